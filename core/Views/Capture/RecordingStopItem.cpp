// The tray item that stops a running recording.
#include "Views/Capture/RecordingStopItem.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTransform>
#include <algorithm>
#include <optional>

#include "Capture/CaptureCoordinator.h"
#include "DesignSystem/Brand/ZoetraIcons.h"

namespace zoetra {

namespace {

// A tray's bar may be dark or light (sway's is black): the dark glyph gets a light rim that reads
// on either, at each size a tray may ask for.
QIcon outlinedStopIcon() {
  const std::optional<QPainterPath> unit = ZoetraIcons::path(QStringLiteral("stop.circle.fill"));
  if (!unit) return {};
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48}) {
    const double rim = std::max(1.0, size / 16.0);
    const double inner = size - 2 * rim;
    QPainterPath shape = QTransform(inner, 0, 0, inner, rim, rim).map(*unit);
    shape.setFillRule(Qt::WindingFill);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.strokePath(shape,
                         QPen(QColor(250, 250, 250), 2 * rim, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.fillPath(shape, QColor(24, 24, 24));
    }
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace

RecordingStopItem::RecordingStopItem(CaptureCoordinator& coordinator, QObject* parent)
    : QObject(parent), coordinator_(coordinator) {}

RecordingStopItem::~RecordingStopItem() { remove(); }

void RecordingStopItem::install() {
  if (icon_ || !QSystemTrayIcon::isSystemTrayAvailable()) return;
  icon_ = new QSystemTrayIcon(this);
  icon_->setIcon(outlinedStopIcon());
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
