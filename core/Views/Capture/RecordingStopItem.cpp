// The tray item that stops a running recording.
#include "Views/Capture/RecordingStopItem.h"

#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "Capture/CaptureCoordinator.h"
#include "DesignSystem/Brand/ZoetraIcons.h"

namespace zoetra {

RecordingStopItem::RecordingStopItem(CaptureCoordinator& coordinator, QObject* parent)
    : QObject(parent), coordinator_(coordinator) {}

RecordingStopItem::~RecordingStopItem() { remove(); }

void RecordingStopItem::install() {
  if (icon_ || !QSystemTrayIcon::isSystemTrayAvailable()) return;
  icon_ = new QSystemTrayIcon(this);
  const QImage image =
      ZoetraIcons::templateImage(QStringLiteral("stop.circle.fill"), 16, QStringLiteral("Stop Recording"));
  if (!image.isNull()) icon_->setIcon(QIcon(QPixmap::fromImage(image)));
  icon_->setToolTip(QStringLiteral("Stop Recording"));
  // No menu: any click on the item stops.
  connect(icon_, &QSystemTrayIcon::activated, this, &RecordingStopItem::stopFromMenuBar);
  icon_->show();
}

void RecordingStopItem::remove() {
  if (!icon_) return;
  icon_->hide();
  delete icon_;
}

void RecordingStopItem::stopFromMenuBar() { coordinator_.stop(QStringLiteral("menubar")); }

}  // namespace zoetra

#include "moc_RecordingStopItem.cpp"
