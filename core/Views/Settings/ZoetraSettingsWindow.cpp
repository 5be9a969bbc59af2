// The settings window and the harness's hook to open one.
#include "Views/Settings/ZoetraSettingsWindow.h"

#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include "DesignSystem/Components/ZoetraHeaderStrip.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"
#include "Views/ZoetraWindowConfigurator.h"

namespace zoetra {

namespace {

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

ZoetraSettingsWindow& ZoetraSettingsWindow::show() {
  static QPointer<ZoetraSettingsWindow> window;
  if (!window) window = new ZoetraSettingsWindow(ZoetraSettingsView::firstSection(processEnvironment()));
  bringForward(*window);
  return *window;
}

void installSettingsWindows() {
  ZoetraEvidenceHarness::settingsOpener() = [](const QString& value) {
    static QPointer<ZoetraSettingsWindow> held;
    if (held) held->deleteLater();
    held = new ZoetraSettingsWindow(
        ZoetraSettingsView::firstSection({{QStringLiteral("ZOETRA_SETTINGS"), value}}));
    if (const QScreen* screen = held->screen()) {
      QRect frame = held->frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      held->move(frame.topLeft());
    }
    bringForward(*held);
  };
}

}  // namespace zoetra
