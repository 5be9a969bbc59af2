// The integration hooks with their defaults, the sharing texts and the screen-name reporter.
#include "Integration/ZoetraIntegration.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

namespace zoetra {

namespace ZoetraIntegration {

namespace {

// Keeps the defaults in the member initialisers, so a fresh Hooks{} is the default state and a
// hook added here is reset along with the rest.
struct Hooks {
  // Calling an empty std::function throws, so this one gets a target that report() can call
  // without a check.
  std::function<void(const QString&)> screen = [](const QString&) {};
  std::function<void()> showFeedback;
  std::function<void()> checkForUpdates;
  ViewBuilder surveyCard;
  ViewBuilder morePanel;
  ViewBuilder dataControls;
  Sharing sharing;
  std::function<void(bool, bool, const QString&)> setSharing;
  bool automaticUpdates = true;
  std::function<void(bool)> setAutomaticUpdates;
  bool isConfigured = false;
};

// Built on first use, so code running during static initialisation can reach it too.
Hooks& hooks() {
  static Hooks table;
  return table;
}

}  // namespace

// Each accessor returns a reference into the table, so assigning to the result replaces the hook.
std::function<void(const QString&)>& screen() { return hooks().screen; }
std::function<void()>& showFeedback() { return hooks().showFeedback; }
std::function<void()>& checkForUpdates() { return hooks().checkForUpdates; }
ViewBuilder& surveyCard() { return hooks().surveyCard; }
ViewBuilder& morePanel() { return hooks().morePanel; }
ViewBuilder& dataControls() { return hooks().dataControls; }
Sharing& sharing() { return hooks().sharing; }
std::function<void(bool, bool, const QString&)>& setSharing() { return hooks().setSharing; }
bool& automaticUpdates() { return hooks().automaticUpdates; }
std::function<void(bool)>& setAutomaticUpdates() { return hooks().setAutomaticUpdates; }
bool& isConfigured() { return hooks().isConfigured; }

// Assigns in place, so references already taken stay valid. It destroys the stored callables, so
// it must not be called from inside a hook.
void resetToDefaults() { hooks() = Hooks{}; }

}  // namespace ZoetraIntegration

namespace ZoetraSharingCopy {

const QString usage = QStringLiteral(
    "Anonymous usage, on unless you turn it off: sessions, the screens, menu commands, shortcuts, tools and "
    "settings you use, which controls you edit with, media and recordings, export formats with their size "
    "and "
    "timing, theme, language, time zone and your computer's chip and memory. Never names, paths, captions, "
    "typed "
    "text or pixels.");

const QString diagnostics = QStringLiteral(
    "Diagnostics: whether opening, saving, recording and exporting worked and how long they took, plus error "
    "and "
    "crash reports (the error type and code, never memory, media or paths).");

}  // namespace ZoetraSharingCopy

// The watched object becomes the parent and deletes the reporter with it; it must not be null. An
// object already visible is not reported until its next show event.
ScreenNameReporter::ScreenNameReporter(QObject* watched, QString name)
    : QObject(watched), name_(std::move(name)) {
  watched->installEventFilter(this);
}

void ScreenNameReporter::setName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  // While hidden the new name is only stored, and the next show reports it.
  if (shown_) report();
}

bool ScreenNameReporter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show) {
    shown_ = true;
    report();
  } else if (event->type() == QEvent::Hide) {
    shown_ = false;
  }
  // The base returns false, so the event still reaches the watched object.
  return QObject::eventFilter(watched, event);
}

// The name is copied, so the queued call survives the reporter's deletion, while the hook is
// looked up only when the call runs.
void ScreenNameReporter::report() {
  // Queued, so a hook that shows or hides views never runs inside the show that reported.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [name = name_] { ZoetraIntegration::screen()(name); },
      Qt::QueuedConnection);
}

}  // namespace zoetra
