// The media bin's asset and transition rows: painting, sizes, accessibility and the drag.
#include "Views/Timeline/MediaBinRows.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include "App/Model/Transport/Timecode.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Engine/SnapshotEnum.h"

namespace zoetra {

namespace {

// The size hints and thumbnailRect all work from this size, so a change here moves the text and
// the row height along with the picture.
const QSizeF kThumbnail(56, 36);

// The size hints measure with the same two fonts that paintEvent draws with; a font changed in
// only one place would cut or misplace the lines.
QFont nameFont() { return G::font(12, G::FontWeight::medium); }
QFont detailFont() { return G::font(11, G::FontWeight::regular, true); }

// Drawn on one line, cut with an ellipsis where the row is too narrow.
void drawLine(QPainter& painter, const QRectF& rect, const QString& text) {
  // Measured with the painter's current font, so the caller sets the font before it calls this.
  const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, int(rect.width()));
  painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

}  // namespace

// Dragging -----------------------------------------------------------------------------------------

MediaBinDragRow::MediaBinDragRow(QString payload, QWidget* parent)
    : QWidget(parent), payload_(std::move(payload)) {
  G::followTheme(*this);
}

std::unique_ptr<QMimeData> MediaBinDragRow::dragData(const QString& payload) {
  auto mime = std::make_unique<QMimeData>();
  mime->setText(payload);
  return mime;
}

void MediaBinDragRow::mousePressEvent(QMouseEvent* event) {
  // Cleared for any button first, so pressing another button while the left one is held calls off
  // a drag that has not started yet.
  pressedAt_.reset();
  if (event->button() == Qt::LeftButton) pressedAt_ = event->position().toPoint();
  event->accept();
}

void MediaBinDragRow::mouseMoveEvent(QMouseEvent* event) {
  // The distance is the sum of both axes. With a platform distance of 10, a move by (6, 4) starts
  // the drag and one by (5, 4) does not.
  if (!pressedAt_ || !(event->buttons() & Qt::LeftButton) ||
      (event->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance())
    return;
  // Cleared before exec, which runs its own event loop; the release that ends the drag may not
  // come back to this row, and a press left over would start another drag at the next move.
  pressedAt_.reset();
  auto* drag = new QDrag(this);
  // The drag takes ownership of the data, hence the release.
  drag->setMimeData(dragData(payload_).release());
  drag->setPixmap(grab());
  // The pixmap is the whole row, so the pointer's place in the row is also its place in the
  // picture.
  drag->setHotSpot(event->position().toPoint());
  // Blocks until the drop or the cancel. Only copying is offered, as the bin keeps its row
  // whatever the target does.
  drag->exec(Qt::CopyAction);
}

void MediaBinDragRow::mouseReleaseEvent(QMouseEvent* event) {
  pressedAt_.reset();
  event->accept();
}

// Assets -------------------------------------------------------------------------------------------

MediaAssetRow::MediaAssetRow(Content content, QWidget* parent)
    : MediaBinDragRow(payloadOf(content.id), parent), content_(std::move(content)) {}

// The payload was built from the id in the constructor and is not renewed here, so the new content
// must have the same id; the bin finds the row by id before it calls this. Repainting is enough,
// as the size hints do not depend on the content.
void MediaAssetRow::setContent(Content content) {
  if (content == content_) return;
  content_ = std::move(content);
  update();
}

QString MediaAssetRow::detail(const MediaAsset* media) {
  if (!media) return QStringLiteral("Missing");
  const QString size = QStringLiteral("%1\u00d7%2").arg(media->width).arg(media->height);
  if (media->kind == MediaAsset::Kind::image) return QStringLiteral("Image \u00b7 ") + size;
  return Timecode::seconds(media->duration) + QStringLiteral(" \u00b7 ") + size;
}

QSize MediaAssetRow::sizeHint() const {
  const int text = QFontMetrics(nameFont()).height() + QFontMetrics(detailFont()).height();
  // The taller of the picture and the two lines of text decides: lines of 15 and 14 make 29, so
  // the row stays 36 high, and only larger fonts make it grow.
  return {200, std::max(int(kThumbnail.height()), text)};
}

// The text may shrink to nothing because it is elided, so only the picture's width is held.
QSize MediaAssetRow::minimumSizeHint() const { return {int(kThumbnail.width()), sizeHint().height()}; }

QRectF MediaAssetRow::thumbnailRect() const {
  return {0, (height() - kThumbnail.height()) / 2, kThumbnail.width(), kThumbnail.height()};
}

void MediaAssetRow::paintEvent(QPaintEvent*) {
  const ZoetraPalette& palette = G::palette();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF frame = thumbnailRect();
  const QPainterPath clip = G::continuousRect(frame, thumbnailRadius);
  // The surface colour stays visible behind the folder icon and through the transparent parts of a
  // picture.
  painter.fillPath(clip, palette.surface());
  if (content_.picture && !content_.picture->isNull()) {
    // Aspect fill: the picture covers the frame and the rounded clip cuts what sticks out.
    const QSizeF covered =
        QSizeF(content_.picture->size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
    // The clip is for the picture alone; without the restore below, the name and the detail would
    // be clipped away too.
    painter.save();
    painter.setClipPath(clip);
    // Centred on the frame: a 1920×1080 picture is scaled to 64×36 for the 56×36 frame, so 4 are
    // cut off at each side.
    painter.drawImage(QRectF(frame.center() - QPointF(covered.width() / 2, covered.height() / 2), covered),
                      *content_.picture);
    painter.restore();
  } else {
    // Also reached when the media is loaded but its picture is not there yet; the name turns to
    // the warning colour only when the media itself is missing.
    const QRectF icon(frame.center() - QPointF(missingIconSize / 2, missingIconSize / 2),
                      QSizeF(missingIconSize, missingIconSize));
    G::paintIcon(painter, icon, QStringLiteral("questionmark.folder"), palette.warning());
  }
  const qreal left = frame.right() + spacing;
  const qreal width = std::max<qreal>(0, this->width() - left);
  const int nameHeight = QFontMetrics(nameFont()).height();
  const int detailHeight = QFontMetrics(detailFont()).height();
  const qreal top = (height() - nameHeight - detailHeight) / 2.0;
  painter.setFont(nameFont());
  painter.setPen(content_.missing ? palette.warning() : palette.textPrimary());
  drawLine(painter, QRectF(left, top, width, nameHeight), content_.name);
  painter.setFont(detailFont());
  painter.setPen(palette.textMuted());
  drawLine(painter, QRectF(left, top + nameHeight, width, detailHeight), content_.detail);
}

// Transitions --------------------------------------------------------------------------------------

TransitionKindRow::TransitionKindRow(ProjectSnapshot::TransitionKind kind,
                                     std::function<void()> addAtNearestCut, QWidget* parent)
    : MediaBinDragRow(payloadOf(kind), parent), kind_(kind), addAtNearestCut_(std::move(addAtNearestCut)) {}

QString TransitionKindRow::payloadOf(ProjectSnapshot::TransitionKind kind) {
  // The prefix differs from the asset rows' one, which is all that tells the two payloads apart in
  // a plain-text drop.
  return QStringLiteral("zoetra-transition:") + QString::fromLatin1(snapshot::rawValue(kind));
}

QString TransitionKindRow::accessibleName() const { return snapshot::title(kind_); }

void TransitionKindRow::accessibleDoAction(const QString& name) {
  if (name == addAction && addAtNearestCut_) addAtNearestCut_();
}

QSize TransitionKindRow::sizeHint() const {
  // The icon or the text line, whichever is taller, with the padding above and below: a line of 15
  // beside the icon of 14 gives 15 + 2 × 4 = 23.
  const int line = std::max(int(iconSize), QFontMetrics(nameFont()).height());
  return {200, line + 2 * verticalPadding};
}

void TransitionKindRow::paintEvent(QPaintEvent*) {
  const ZoetraPalette& palette = G::palette();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal middle = height() / 2.0;
  // Centred in its 16 wide frame, so the 14 wide icon starts at x 1 and the title at 16 + 8 = 24.
  const QRectF icon((iconFrame - iconSize) / 2, middle - iconSize / 2, iconSize, iconSize);
  G::paintIcon(painter, icon, snapshot::systemImage(kind_), palette.accent());
  painter.setFont(nameFont());
  painter.setPen(palette.textPrimary());
  const qreal left = iconFrame + spacing;
  drawLine(painter, QRectF(left, 0, std::max<qreal>(0, width() - left), height()), snapshot::title(kind_));
}

}  // namespace zoetra

#include "moc_MediaBinRows.cpp"
