// The settings window and the harness's hook to open one.
#include "Views/Settings/ZoetraSettingsWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include "DesignSystem/Components/ZoetraHeaderStrip.h"
#include "Integration/HarnessHooks.h"
#include "Views/ZoetraWindowConfigurator.h"

namespace zoetra {

namespace {

void centreOn(QWidget& window, const QScreen* screen) {
  if (!screen) return;
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

void bringForward(QWidget& window) {
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace

ZoetraSettingsWindow::ZoetraSettingsWindow(ZoetraSettingsView::Section first)
    : QWidget(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      strip_(new ZoetraHeaderStrip(this)),
      view_(new ZoetraSettingsView(first)) {
  setWindowTitle(QString::fromLatin1(title));
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  stack->addWidget(strip_);
  stack->addWidget(view_);
  setFixedSize(view_->width(), ZoetraHeaderStrip::height + view_->height());
  ZoetraWindowConfigurator::configure(*this, ZoetraWindowConfigurator::Kind::settings);
}

void ZoetraSettingsWindow::keyPressEvent(QKeyEvent* event) {
  const QKeyCombination keys = event->keyCombination();
  if (keys == QKeyCombination(Qt::Key_Escape) || keys == QKeyCombination(Qt::ControlModifier, Qt::Key_W)) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

ZoetraSettingsWindow& ZoetraSettingsWindow::show() {
  static QPointer<ZoetraSettingsWindow> window;
  const QWidget* from = QApplication::activeWindow();
  if (!window) window = new ZoetraSettingsWindow(ZoetraSettingsView::firstSection(processEnvironment()));
  if (!window->isVisible()) {
    const QScreen* screen = from && from != window ? from->screen() : nullptr;
    centreOn(*window, screen ? screen : QGuiApplication::primaryScreen());
  }
  bringForward(*window);
  return *window;
}

void installSettingsWindows() {
  ZoetraEvidenceHarness::settingsOpener() = [](const QString& value) {
    static QPointer<ZoetraSettingsWindow> held;
    if (held) held->deleteLater();
    held = new ZoetraSettingsWindow(
        ZoetraSettingsView::firstSection({{QStringLiteral("ZOETRA_SETTINGS"), value}}));
    centreOn(*held, held->screen());
    bringForward(*held);
  };
}

}  // namespace zoetra

#include "moc_ZoetraSettingsWindow.cpp"
