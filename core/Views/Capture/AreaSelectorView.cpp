// The area selector's overlay: dimming, the selection, its toolbar, the drag and the keys.
#include "Views/Capture/AreaSelectorView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "Capture/AreaSelection.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Typography/ZoetraTypography.h"
#include "Views/Inspector/InspectorText.h"

namespace zoetra {

namespace Typo = ZoetraTheme::Typography;

namespace {

const QString hintText = QStringLiteral("Drag to choose the area to record. Esc cancels.");

// A plate of surfaceElevated, rounded by 6, behind the toolbar's row.
class Plate final : public QWidget {
 public:
  Plate() { G::followTheme(*this); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(G::continuousRect(QRectF(rect()), 6), G::palette().surfaceElevated());
  }
};

}  // namespace

AreaSelectorView::AreaSelectorView(QSizeF size, qreal scale, Done done, QImage still, QWidget* parent)
    : QWidget(parent), size_(size), scale_(scale), done_(std::move(done)), still_(std::move(still)) {
  resize(size.toSize());
  setMouseTracking(true);
  setCursor(Qt::CrossCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Choose the area to record"));
  G::followTheme(*this);

  toolbar_ = new Plate;
  toolbar_->setParent(this);
  toolbar_->setCursor(Qt::ArrowCursor);
  auto* row = new QHBoxLayout(toolbar_);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(8);
  label_ = new InspectorText(Typo::UI::monoMeta(), [](const ZoetraPalette& p) { return p.textPrimary(); });
  record_ = new GButton(QStringLiteral("Record"), QStringLiteral("record.circle"), GButtonRole::primary,
                        GButtonSize::small, false, [this] { finish(rect_); });
  cancel_ = new GButton(QStringLiteral("Cancel"), {}, GButtonRole::secondary, GButtonSize::small, false,
                        [this] { finish(std::nullopt); });
  // The buttons never take the keyboard from the overlay.
  record_->setFocusPolicy(Qt::NoFocus);
  cancel_->setFocusPolicy(Qt::NoFocus);
  row->addWidget(label_, 0, Qt::AlignVCenter);
  row->addWidget(record_);
  row->addWidget(cancel_);
  toolbar_->hide();
}

QPointF AreaSelectorView::toolbarPosition(const QRectF& selection, QSizeF size) {
  const qreal x = std::min(selection.left(), size.width() - 320);
  const qreal below = selection.bottom() + 8;
  const qreal y = below < size.height() - 60 ? below : std::max(selection.top() - 52, qreal(8));
  return {x, y};
}

QString AreaSelectorView::sizeLabel() const {
  return rect_ ? AreaSelection::label(*rect_, scale_) : QString();
}

void AreaSelectorView::setSelection(const std::optional<QRectF>& rect) {
  rect_ = rect;
  layoutToolbar();
  update();
}

void AreaSelectorView::layoutToolbar() {
  if (!rect_) {
    toolbar_->hide();
    return;
  }
  label_->setText(sizeLabel());
  toolbar_->adjustSize();
  toolbar_->move(toolbarPosition(*rect_, size_).toPoint());
  toolbar_->show();
  toolbar_->raise();
}

void AreaSelectorView::paintEvent(QPaintEvent*) {
  const ZoetraPalette& palette = G::palette();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF whole(QPointF(0, 0), size_);
  if (!still_.isNull()) painter.drawImage(whole, still_);
  QPainterPath dim;
  dim.setFillRule(Qt::OddEvenFill);
  dim.addRect(whole);
  if (rect_) dim.addRect(*rect_);
  painter.fillPath(dim, G::withAlpha(palette.canvasBackdrop(), dimming));

  if (!rect_) {
    const QFont font = Typo::UI::heading();
    const QFontMetricsF metrics(font);
    const QSizeF text(std::ceil(metrics.horizontalAdvance(hintText)), std::ceil(metrics.height()));
    QRectF plate(QPointF(0, 0), text + QSizeF(24, 24));
    plate.moveCenter(whole.center());
    painter.fillPath(G::continuousRect(plate, 6), palette.surfaceElevated());
    painter.setFont(font);
    painter.setPen(palette.textPrimary());
    painter.drawText(plate, Qt::AlignCenter, hintText);
    return;
  }
  // The border lies inside the selection.
  painter.setPen(QPen(palette.accent(), 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(rect_->adjusted(1, 1, -1, -1));
}

void AreaSelectorView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  press_ = event->position();
  anchor_.reset();
}

void AreaSelectorView::mouseMoveEvent(QMouseEvent* event) {
  if (!press_ || !(event->buttons() & Qt::LeftButton)) return;
  const QPointF at = event->position();
  if (!anchor_) {
    const QPointF moved = at - *press_;
    if (std::hypot(moved.x(), moved.y()) < dragThreshold) return;
    anchor_ = press_;
  }
  // A rectangle under the minimum keeps the one before.
  if (const std::optional<QRectF> rect =
          AreaSelection::rect(*anchor_, at, QRectF(QPointF(0, 0), size_), scale_))
    setSelection(rect);
}

void AreaSelectorView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  press_.reset();
  anchor_.reset();
}

void AreaSelectorView::keyPressEvent(QKeyEvent* event) {
  // Without a pointer the keyboard selects too: the whole screen, which Return then records. The
  // arrows only move a selection there is.
  if (event->matches(QKeySequence::SelectAll)) {
    setSelection(AreaSelection::rect(QPointF(0, 0), QPointF(size_.width(), size_.height()),
                                     QRectF(QPointF(0, 0), size_), scale_));
    return;
  }
  switch (event->key()) {
    case Qt::Key_Escape:
      finish(std::nullopt);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Without a selection the key is taken and nothing happens.
      if (rect_) finish(rect_);
      return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
      if (!rect_) {
        event->ignore();
        return;
      }
      const qreal step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
      QPointF by;
      if (event->key() == Qt::Key_Left) by = {-step, 0};
      if (event->key() == Qt::Key_Right) by = {step, 0};
      if (event->key() == Qt::Key_Up) by = {0, -step};
      if (event->key() == Qt::Key_Down) by = {0, step};
      setSelection(AreaSelection::clamped(rect_->translated(by), QRectF(QPointF(0, 0), size_)));
      return;
    }
    default:
      QWidget::keyPressEvent(event);
  }
}

void AreaSelectorView::finish(std::optional<QRectF> rect) {
  if (finished_) return;
  finished_ = true;
  if (QWidget::keyboardGrabber() == this) releaseKeyboard();
  if (done_) done_(rect);
}

}  // namespace zoetra

#include "moc_AreaSelectorView.cpp"
