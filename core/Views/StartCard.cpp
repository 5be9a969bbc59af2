// The start screen's cards: their texts and icons, drawing and hover.
#include "Views/StartCard.h"

#include <QFocusEvent>
#include <QPainter>
#include <algorithm>

#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/ZoetraDesign.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

namespace {

constexpr qreal kPadding = 16;
constexpr qreal kSpacing = 8;
constexpr qreal kRadius = 12;
constexpr qreal kTileRadius = 8;
constexpr qreal kTileIconSize = 22;

struct Texts {
  const char* raw;
  const char* title;
  const char* description;
  const char* icon;
};

const Texts& texts(StartAction action) {
  static const Texts table[] = {
      {"video", "Open Video", "MOV, MP4 or M4V, iPhone HDR clips included.", "film.stack"},
      {"image", "Open Image", "An animated GIF, or a PNG, JPEG, HEIC or WebP.", "photo"},
      {"screen", "Record Screen", "An area you drag out, a window or a whole display.",
       "rectangle.dashed.badge.record"},
      {"camera", "Record Webcam", "Any camera on this computer.", "video"},
  };
  return table[static_cast<int>(action)];
}

QFont titleFont() { return G::font(14, G::FontWeight::semibold); }
QFont descriptionFont() { return G::font(11, G::FontWeight::regular); }

}  // namespace

namespace StartActions {

QString rawValue(StartAction action) { return QString::fromLatin1(texts(action).raw); }

std::optional<StartAction> fromRawValue(const QString& rawValue) {
  for (const StartAction action : all) {
    if (rawValue == QLatin1String(texts(action).raw)) return action;
  }
  return std::nullopt;
}

QString title(StartAction action) { return QString::fromLatin1(texts(action).title); }
QString description(StartAction action) { return QString::fromLatin1(texts(action).description); }
QString icon(StartAction action) { return QString::fromLatin1(texts(action).icon); }

}  // namespace StartActions

StartCard::StartCard(StartAction action, std::function<void()> perform, QWidget* parent)
    : QAbstractButton(parent), action_(action), hover_(new G::Transition(this)) {
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  G::followTheme(*this);
  connect(hover_, &G::Transition::changed, this, [this] {
    update();
    emit hoverProgressChanged();
  });
  connect(this, &QAbstractButton::clicked, this, [perform = std::move(perform)] {
    if (perform) perform();
  });
}

double StartCard::hoverProgress() const { return hover_->value(); }

QSize StartCard::sizeHint() const { return ZoetraDesign::Layout::startCard.toSize(); }

void StartCard::enterEvent(QEnterEvent* event) {
  setHovering(true);
  QAbstractButton::enterEvent(event);
}

void StartCard::leaveEvent(QEvent* event) {
  setHovering(false);
  QAbstractButton::leaveEvent(event);
}

void StartCard::setHovering(bool hovering) {
  if (hovering_ == hovering) return;
  hovering_ = hovering;
  const bool reduce = ZoetraMotion::reduceMotion();
  hover_->setTarget(
      hovering,
      reduce ? std::nullopt : std::optional(ZoetraMotion::Animation::easeOut(ZoetraMotion::Duration::fast)));
}

void StartCard::focusInEvent(QFocusEvent* event) {
  // Only focus reached with the keyboard is drawn: the window focuses the first card by itself.
  keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  QAbstractButton::focusInEvent(event);
}

bool StartCard::hitButton(const QPoint& position) const {
  return G::continuousRect(QRectF(rect()), kRadius).contains(position);
}

void StartCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ZoetraPalette& palette = G::palette();
  const double hover = hover_->value();
  const QRectF bounds(rect());
  painter.fillPath(G::continuousRect(bounds, kRadius),
                   G::mix(palette.surface(), palette.surfaceElevated(), hover));
  G::strokeInside(painter, bounds, kRadius, G::mix(palette.border(), palette.accent(), hover));

  const QRectF tile(kPadding, kPadding, ZoetraDesign::Layout::startCardIconTile,
                    ZoetraDesign::Layout::startCardIconTile);
  painter.fillPath(G::continuousRect(tile, kTileRadius), palette.accentSubtle());
  const QRectF icon(tile.center() - QPointF(kTileIconSize, kTileIconSize) / 2,
                    QSizeF(kTileIconSize, kTileIconSize));
  G::paintIcon(painter, icon, StartActions::icon(action_), palette.accent());

  // The column fills the frame: the icon at the top, the texts at the bottom. The descriptions
  // take the room of the longest of the four, each from its top, so that the titles of the cards
  // in the row stand on one line whether a description wraps or not.
  const qreal textWidth = bounds.width() - 2 * kPadding;
  painter.setFont(descriptionFont());
  qreal descriptionRoom = 0;
  for (const StartAction each : StartActions::all) {
    descriptionRoom = std::max(
        descriptionRoom, painter
                             .boundingRect(QRectF(0, 0, textWidth, bounds.height()),
                                           Qt::TextWordWrap | Qt::AlignLeft, StartActions::description(each))
                             .height());
  }
  const qreal descriptionTop = bounds.height() - kPadding - descriptionRoom;
  painter.setPen(palette.textSecondary());
  painter.drawText(QRectF(kPadding, descriptionTop, textWidth, descriptionRoom),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, StartActions::description(action_));
  painter.setFont(titleFont());
  const qreal titleHeight = QFontMetricsF(titleFont()).height();
  painter.setPen(palette.textPrimary());
  painter.drawText(QRectF(kPadding, descriptionTop - kSpacing - titleHeight, textWidth, titleHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, StartActions::title(action_));
  if (keyboardFocus_ && hasFocus())
    G::strokeInside(painter, bounds.adjusted(1, 1, -1, -1), kRadius - 1, palette.accent());
}

}  // namespace zoetra

#include "moc_StartCard.cpp"
