// The slider's model and control.
#include "DesignSystem/Components/GSlider.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "DesignSystem/Components/GFocusRing.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

// The grid is counted from zero, not from lower. With a range of 1 to 10 and a step of 4, a
// candidate of 2.1 gives 4 and 9.9 gives 8, while 1.5 rounds to 0 and 10 rounds to 12, which the
// range then turns into 1 and 10. Both bounds can therefore be reached even when they lie off the
// grid.
double SliderModel::snapped(double candidate) const {
  // std::round takes halves away from zero.
  double c = std::round(candidate / step) * step;
  // The tests are negated because a comparison with NaN is false. With a step of 0, a candidate of
  // 3 becomes infinity times 0, which is NaN, and lands on lower.
  if (!(c >= lower)) c = lower;
  if (!(c < upper)) c = upper;
  return c;
}

// The current value is compared as it stands, even off the grid. In a range of 0 to 10 with a step
// of 1, current 2.4 and candidate 2.4 write 2.
std::optional<double> SliderModel::set(double current, double candidate) const {
  const double c = snapped(candidate);
  if (c == current) return std::nullopt;
  return c;
}

// The test also keeps an empty range from dividing by zero.
double SliderModel::fraction(double value) const {
  return lower < upper ? (value - lower) / (upper - lower) : 0;
}

// The knob's left edge moves over the width less the knob: 114 gives 100. The floor of 1 keeps
// valueAt() from dividing by zero on a widget no wider than the knob.
double SliderModel::travel(double width) { return std::max(width - knob, 1.0); }

double SliderModel::knobLeft(double width, double value) const { return travel(width) * fraction(value); }

// The fill starts at half a knob, so this width ends it under the knob's centre. At width 114 the
// middle value gives 50, and the lower bound gives the minimum of 4.
double SliderModel::fillWidth(double width, double value) const {
  return std::max(travel(width) * fraction(value), minimumFill);
}

// The ticks sit where the knob's centre stops: width 114 with 5 ticks gives 7, 32, 57, 82 and 107.
// A single tick would divide by zero, so it gives none.
std::vector<double> SliderModel::tickLefts(double width, int ticks) {
  std::vector<double> lefts;
  if (ticks < 2) return lefts;
  for (int i = 0; i < ticks; ++i) lefts.push_back(knob / 2 + travel(width) * i / (ticks - 1));
  return lefts;
}

// Inverts knobLeft() for the knob's centre: at width 114, x 57 is half the travel. A NaN fails the
// test below and counts as 0.
double SliderModel::valueAt(double x, double width) const {
  double t = (x - knob / 2) / travel(width);
  t = t >= 0 ? std::min(t, 1.0) : 0.0;
  return lower + (upper - lower) * t;
}

// An empty format is replaced by plain number text, because painting and accessibleValue() call
// format_ without a check. The starting value is kept as given, neither snapped nor clamped.
GSlider::GSlider(const QString& label, double value, SliderModel model, int ticks, bool showsFill,
                 bool labelHidden, Format format, QWidget* parent)
    : QWidget(parent),
      label_(label),
      value_(value),
      model_(model),
      ticks_(ticks),
      showsFill_(showsFill),
      labelHidden_(labelHidden),
      format_(format ? std::move(format) : Format([](double v) { return QString::number(v); })) {
  setFocusPolicy(Qt::StrongFocus);
  GFocusRing::attach(*this);
  // Without tracking, moves arrive only while a button is held, and hovering_ could not follow the
  // pointer.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  G::followTheme(*this);
}

void GSlider::setValue(double value) {
  if (value == value_) return;
  value_ = value;
  update();
  // The ring is drawn round the knob, so a new value moves it.
  GFocusRing::shapeChanged(*this);
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent event(this, accessibleValue());
    QAccessible::updateAccessibility(&event);
  }
}

// The value is stored before the signal goes out. A listener therefore reads the new one, and
// handing the same value back through setValue() ends there.
void GSlider::set(double candidate) {
  const std::optional<double> written = model_.set(value_, candidate);
  if (!written) return;
  setValue(*written);
  emit valueWritten(*written);
}

// The label and the value use different fonts on one row, so the taller one sets its height.
double GSlider::captionHeight() const {
  if (labelHidden_) return 0;
  return std::ceil(std::max(QFontMetricsF(G::font(12, G::FontWeight::regular)).height(),
                            QFontMetricsF(G::font(12, G::FontWeight::regular, true)).height()));
}

QRectF GSlider::trackRow() const {
  const double top = labelHidden_ ? 0 : captionHeight() + captionSpacing;
  return {0, top, static_cast<qreal>(width()), SliderModel::rowHeight};
}

QSize GSlider::sizeHint() const {
  const double height = (labelHidden_ ? 0 : captionHeight() + captionSpacing) + SliderModel::rowHeight;
  return {200, static_cast<int>(std::ceil(height))};
}

QSize GSlider::minimumSizeHint() const { return {static_cast<int>(SliderModel::knob), sizeHint().height()}; }

QRectF GSlider::focusRingRect() const {
  const QRectF row = trackRow();
  return {model_.knobLeft(row.width(), value_), row.center().y() - SliderModel::knob / 2, SliderModel::knob,
          SliderModel::knob};
}

void GSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) painter.setOpacity(disabledOpacity);
  const ZoetraPalette& colours = G::palette();
  if (!labelHidden_) {
    const QRectF caption(0, 0, width(), captionHeight());
    painter.setPen(colours.textPrimary());
    painter.setFont(G::font(12, G::FontWeight::regular, true));
    // The value is drawn first because its width decides where the label's room ends, 8 px before
    // it.
    const QString text = format_(value_);
    painter.drawText(caption, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
    const double valueWidth = QFontMetricsF(painter.font()).horizontalAdvance(text);
    painter.setFont(G::font(12, G::FontWeight::regular));
    painter.drawText(caption.adjusted(0, 0, -valueWidth - 8, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label_);
  }
  const QRectF row = trackRow();
  const double w = row.width(), centre = row.center().y();
  const double k = SliderModel::knob;
  // Inset by half a knob at both ends, so the track runs between the outermost positions of the
  // knob's centre.
  const QRectF track(k / 2, centre - SliderModel::trackHeight / 2, std::max(0.0, w - k),
                     SliderModel::trackHeight);
  painter.fillPath(G::capsule(track), colours.border());
  if (showsFill_)
    painter.fillPath(
        G::capsule(QRectF(k / 2, track.top(), model_.fillWidth(w, value_), SliderModel::trackHeight)),
        colours.accent());
  for (double left : SliderModel::tickLefts(w, ticks_))
    painter.fillRect(QRectF(left, centre + 8 - 2, 1, 4), colours.textMuted());
  const QRectF knob(model_.knobLeft(w, value_), centre - k / 2, k, k);
  painter.setPen(Qt::NoPen);
  painter.setBrush(G::withAlpha(colours.shadow(), 0.3));
  painter.drawEllipse(knob.translated(0, 1));
  painter.setBrush(colours.surfaceElevated());
  painter.drawEllipse(knob);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(hovering_ ? colours.accent() : colours.border(), 1));
  // Moving the outline in by half a pixel keeps the 1 px stroke inside the knob's edge.
  painter.drawEllipse(knob.adjusted(0.5, 0.5, -0.5, -0.5));
}

// The pointer's position is absolute: a press brings the knob's centre under it, wherever in the
// row it lands.
void GSlider::drag(double x) { set(model_.valueAt(x, width())); }

void GSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !trackRow().contains(event->position())) {
    QWidget::mousePressEvent(event);
    return;
  }
  dragging_ = true;
  drag(event->position().x());
}

void GSlider::mouseMoveEvent(QMouseEvent* event) {
  const bool over = trackRow().contains(event->position());
  if (over != hovering_) {
    hovering_ = over;
    update();
  }
  // The row is not tested here, so a drag goes on when the pointer strays above or below it. Past
  // the ends, valueAt() holds the result at a bound.
  if (dragging_) drag(event->position().x());
}

void GSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (dragging_ && event->button() == Qt::LeftButton) dragging_ = false;
}

void GSlider::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (hovering_) {
    hovering_ = false;
    update();
  }
}

// The step is added before snapping, so with a step of 1 an off-grid 2.4 goes to 3 on Right and to
// 1 on Left.
void GSlider::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
      set(value_ - model_.step);
      event->accept();
      return;
    case Qt::Key_Right:
      set(value_ + model_.step);
      event->accept();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

}  // namespace zoetra
