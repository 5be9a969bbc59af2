// The failure of a recording told where the person is looking.
#include "Views/Capture/RecordingFailureAlert.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPointer>
#include <QUuid>
#include <memory>
#include <optional>
#include <variant>

#include "Capture/CaptureCoordinator.h"
#include "DesignSystem/Components/GNotice.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Views/Capture/CaptureWindow.h"
#include "Views/Splash/ZoetraSplash.h"

namespace zoetra::RecordingFailureAlert {

namespace {

const QString kTitle = QStringLiteral("The recording didn't work");

// A window with nothing but the notice: it goes once the notice is acknowledged, and closing it
// acknowledges the notice.
class AlertWindow final : public QWidget {
 public:
  AlertWindow(const QUuid& notice, const QString& title)
      : QWidget(nullptr,
                Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
        notice_(notice) {
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(480, 260);
    GNotice::install(*this);
    connect(&GNotice::shared(), &GNotice::pendingChanged, this, [this] {
      if (!pending()) close();
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), G::palette().panel()); }
  void closeEvent(QCloseEvent* event) override {
    if (pending()) GNotice::shared().dismiss(notice_);
    QWidget::closeEvent(event);
  }

 private:
  bool pending() const {
    for (const GNotice::Item& item : GNotice::shared().pending())
      if (item.id == notice_) return true;
    return false;
  }

  QUuid notice_;
};

QPointer<AlertWindow>& alert() {
  static QPointer<AlertWindow> window;
  return window;
}

void post(const QString& title, const QString& message) {
  const bool seen = GNotice::shownSomewhere();
  GNotice::shared().post(title, message);
  if (seen || alert()) return;
  // The start window gave way to a recording that never began: it comes back, showing the notice,
  // as a person who started there expects.
  if (ZoetraSplash::showStartClosedForRecording()) return;
  // Nothing is left on screen, and a process without windows would quit without a word.
  alert() = new AlertWindow(GNotice::shared().pending().last().id, title);
  alert()->show();
  alert()->raise();
  alert()->activateWindow();
}

void tell(const QString& message) {
  // The New Recording window's banner shows the coordinator's failure itself.
  if (const QWidget* recording = CaptureWindow::window(); recording && recording->isVisible()) return;
  post(kTitle, message);
}

}  // namespace

void follow(CaptureCoordinator& coordinator) {
  QObject::connect(&coordinator, &CaptureCoordinator::stoppedEarly, &coordinator,
                   [](const QString& sentence) { post(QStringLiteral("The recording stopped"), sentence); });
  QObject::connect(&coordinator, &CaptureCoordinator::askingAgain, &coordinator, [](const QString& sentence) {
    post(QStringLiteral("Another display was shared"), sentence);
  });
  auto told = std::make_shared<std::optional<QString>>();
  QObject::connect(&coordinator, &CaptureCoordinator::stateChanged, &coordinator, [&coordinator, told] {
    const auto* failed = std::get_if<CaptureCoordinator::Failed>(&coordinator.state());
    if (!failed) {
      told->reset();
      return;
    }
    if (*told == failed->message) return;
    *told = failed->message;
    tell(failed->message);
  });
}

void followShared() {
  CaptureCoordinator::whenShared([](CaptureCoordinator& coordinator) { follow(coordinator); });
}

QWidget* window() { return alert(); }

}  // namespace zoetra::RecordingFailureAlert
