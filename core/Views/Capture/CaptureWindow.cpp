// The New Recording window: at most one, closed by its rule.
#include "Views/Capture/CaptureWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include "Capture/CaptureCoordinator.h"
#include "DesignSystem/Theme/ZoetraDesign.h"
#include "Integration/HarnessHooks.h"
#include "Views/Capture/CaptureSourcePicker.h"
#include "Views/WelcomeView.h"

namespace zoetra::CaptureWindow {

namespace {

// A closing window lets the live preview go unless a recording holds it, then forgets itself.
class Window final : public QWidget {
 public:
  Window(CaptureCoordinator& coordinator, CaptureSource source)
      : QWidget(nullptr,
                Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
        coordinator_(&coordinator) {
    setWindowTitle(QStringLiteral("New Recording"));
    setAttribute(Qt::WA_DeleteOnClose);
    picker_ = new CaptureSourcePicker(
        coordinator, source, [] { CaptureWindow::close(); }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picker_);
    setFixedSize(ZoetraDesign::Layout::captureWindow.toSize());
  }
  CaptureSourcePicker* picker() const { return picker_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override {
    // With the keys on the window itself, its content's keys: Return starts, Escape cancels.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
      QCoreApplication::sendEvent(picker_, event);
      return;
    }
    QWidget::keyPressEvent(event);
  }

 private:
  QPointer<CaptureCoordinator> coordinator_;
  CaptureSourcePicker* picker_;
};

QPointer<Window>& open() {
  static QPointer<Window> window;
  return window;
}

QPointer<CaptureCoordinator>& chosen() {
  static QPointer<CaptureCoordinator> coordinator;
  return coordinator;
}

void Window::closeEvent(QCloseEvent* event) {
  if (coordinator_ && !coordinator_->isBusy() && !coordinator_->cameraClaimed())
    coordinator_->releaseCamera();
  if (open() == this) open() = nullptr;
  event->accept();
}

void bringForward(QWidget& window) {
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace

void useCoordinator(CaptureCoordinator* coordinator) { chosen() = coordinator; }

CaptureCoordinator& coordinator() { return chosen() ? *chosen() : CaptureCoordinator::shared(); }

void show(CaptureSource source) {
  if (Window* window = open()) {
    bringForward(*window);
    return;
  }
  auto* window = new Window(coordinator(), source);
  open() = window;
  if (const QScreen* screen = window->screen()) {
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
  }
  bringForward(*window);
}

void close() {
  if (Window* window = open()) window->close();
  open() = nullptr;
}

QWidget* window() { return open(); }

CaptureSourcePicker* picker() { return open() ? open()->picker() : nullptr; }

void installOpeners() {
  ZoetraEvidenceHarness::captureWindowOpener() = [](const QString& value) {
    if (const std::optional<CaptureSource> source = CaptureSources::fromRawValue(value)) show(*source);
  };
  ZoetraEvidenceHarness::captureWindowCloser() = [] { close(); };
  welcomeRecorder() = [](WelcomeRecording recording) {
    show(recording == WelcomeRecording::camera ? CaptureSource::camera : CaptureSource::area);
  };
}

}  // namespace zoetra::CaptureWindow
