// ZoetraIntegration: the hooks through which the application reaches the telemetry and update
// SDK without calling it. The integration layer fills them once at launch; until then, and for a
// whole run without reporting, each keeps a default under which the application works alone.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

namespace zoetra {

namespace ZoetraIntegration {

struct Sharing {
  bool usage = true;
  bool diagnostics = true;
  bool chosen = false;  // whether the person has chosen at all

  friend bool operator==(const Sharing&, const Sharing&) = default;
};

// Builds a view for a place in a screen; returns a new widget the caller owns.
using ViewBuilder = std::function<QWidget*()>;

// Main thread only; each hook is replaced as a whole. An empty optional action means the feature
// is not available in this run; readers check at the moment of the call.
std::function<void(const QString&)>& screen();  // never empty: does nothing by default
std::function<void()>& showFeedback();
std::function<void()>& checkForUpdates();
ViewBuilder& surveyCard();
ViewBuilder& morePanel();
ViewBuilder& dataControls();
Sharing& sharing();
std::function<void(bool usage, bool diagnostics, const QString& source)>& setSharing();
bool& automaticUpdates();  // true
std::function<void(bool)>& setAutomaticUpdates();
bool& isConfigured();  // false

// Puts every hook back to its default: for tests.
void resetToDefaults();

}  // namespace ZoetraIntegration

// The consent texts beside the two sharing switches.
namespace ZoetraSharingCopy {
extern const QString usage;
extern const QString diagnostics;
}  // namespace ZoetraSharingCopy

// Reports a screen's name through ZoetraIntegration::screen each time the watched object is shown,
// and the new name when it changes while shown. The call is queued to the main thread. Watches
// any object that receives show and hide events (a widget, a window); a child of it.
class ScreenNameReporter : public QObject {
  Q_OBJECT

 public:
  ScreenNameReporter(QObject* watched, QString name);

  const QString& name() const { return name_; }
  void setName(const QString& name);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void report();

  QString name_;
  bool shown_ = false;
};

}  // namespace zoetra
