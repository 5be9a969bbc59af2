// The range scrubber: drawing, the one drag and the accessibility element.
#include "Views/Transport/RangeScrubber.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "App/Model/Transport/PlayheadClock.h"
#include "App/Model/Transport/Timecode.h"
#include "App/Model/Transport/TransportSlice.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Integration/ZoetraEvent.h"

namespace zoetra {

namespace {

// Draws the strip and turns one left-button drag into range edits and seeks on the model. Painting
// and hit testing share xOf, which maps a time to a pixel, while timeAt maps the pointer back to a
// time. A press records its position and calls dragTo, moves call it again, and the release clears
// the drag state. The range and the playhead are not stored here but read from the model and its
// clock when needed.
constexpr qreal kTrackHeight = 6;
constexpr qreal kTrackRadius = 3;
constexpr qreal kCentreLineHeight = 2;
constexpr qreal kCentreLineOpacity = 0.6;
constexpr qreal kPlayheadWidth = 2;
constexpr qreal kKnobSide = 10;
constexpr qreal kMarkerWidth = 3;
constexpr qreal kMarkerRadius = 2;

}  // namespace

RangeScrubber::RangeScrubber(TransportSlice& model, QWidget* parent) : QWidget(parent), model_(model) {
  setFixedHeight(stripHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Opaque on the bar's panel colour, so a playhead tick repaints this strip and not the bar.
  setAttribute(Qt::WA_OpaquePaintEvent);
  G::followTheme(*this);
  // update() only schedules a paint, so several ticks before the next paint cost one repaint.
  connect(&model.clock(), &PlayheadClock::timeChanged, this, qOverload<>(&QWidget::update));
  connect(&model, &TransportSlice::rangeChanged, this, qOverload<>(&QWidget::update));
}

std::int64_t RangeScrubber::scale() const { return std::max<std::int64_t>(model_.duration(), 1); }
// Without a range both ends read as 0, which puts both markers at the left edge.
std::int64_t RangeScrubber::rangeStart() const { return model_.rangeStart().value_or(0); }
std::int64_t RangeScrubber::rangeEnd() const { return model_.rangeEnd().value_or(0); }

qreal RangeScrubber::xOf(std::int64_t time) const {
  // The casts keep the fraction: at width 200 and scale 1000, time 250 gives x = 50, where integer
  // division would give 0.
  return width() * (static_cast<double>(time) / static_cast<double>(scale()));
}

std::int64_t RangeScrubber::timeAt(qreal x) const {
  const double w = width();
  const double held = std::max(0.0, std::min(x, w));
  // Truncates to a whole flick: x = 50.5 at width 200 and scale 1000 is 252.5, so 252. The divisor
  // of at least 1 keeps a strip of width 0 from dividing by zero.
  return static_cast<std::int64_t>(std::trunc(held / std::max(w, 1.0) * static_cast<double>(scale())));
}

void RangeScrubber::paintEvent(QPaintEvent*) {
  const ZoetraPalette& palette = G::palette();
  const qreal w = width();
  const qreal h = height();
  const qreal cy = h / 2;
  const qreal s = xOf(rangeStart());
  const qreal e = xOf(rangeEnd());
  const qreal p = xOf(model_.clock().time());
  // A range that is empty or reversed still shows where it is.
  const qreal band = std::max(e - s, 1.0);

  QPainter painter(this);
  // The fill has to cover the whole strip, since Qt does not clear the background of an opaque
  // widget.
  painter.fillRect(rect(), palette.panel());
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QPainterPath track = G::continuousRect({0, cy - kTrackHeight / 2, w, kTrackHeight}, kTrackRadius);
  painter.fillPath(track, palette.surface());
  painter.strokePath(track, QPen(palette.border(), 1));
  painter.fillRect(QRectF(s, cy - kTrackHeight / 2, band, kTrackHeight), palette.rangeFill());
  painter.fillRect(QRectF(s, cy - kCentreLineHeight / 2, band, kCentreLineHeight),
                   G::withAlpha(palette.textMuted(), kCentreLineOpacity));
  painter.fillRect(QRectF(p - kPlayheadWidth / 2, 0, kPlayheadWidth, h), palette.playhead());
  painter.setBrush(palette.playhead());
  painter.drawEllipse(QRectF(p - kKnobSide / 2, cy - kKnobSide / 2, kKnobSide, kKnobSide));
  // The markers are painted last, so they stay visible where the playhead or its knob overlaps
  // them.
  painter.fillPath(G::continuousRect({s - kMarkerWidth / 2, 0, kMarkerWidth, h}, kMarkerRadius),
                   palette.markerIn());
  painter.fillPath(G::continuousRect({e - kMarkerWidth / 2, 0, kMarkerWidth, h}, kMarkerRadius),
                   palette.markerOut());
}

// ---- Dragging

void RangeScrubber::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A press without movement is a drag of length 0: it already moves what it chose.
  pressedAt_ = event->position().x();
  dragTo(*pressedAt_);
}

void RangeScrubber::mouseMoveEvent(QMouseEvent* event) {
  if (pressedAt_) dragTo(event->position().x());
}

void RangeScrubber::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing another button during a left drag does not end it.
  if (event->button() != Qt::LeftButton || !pressedAt_) return;
  endDrag();
}

void RangeScrubber::dragTo(qreal x) {
  const std::int64_t t = timeAt(x);
  const std::int64_t start = rangeStart();
  const std::int64_t end = rangeEnd();
  if (!dragging_) {
    // Chosen once where the drag began, the start first when both markers are in reach.
    const qreal x0 = pressedAt_.value_or(x);
    // With the markers at 100 and 115, a press at 108 takes the start, although the end is nearer.
    // The choice then holds until endDrag, even when the pointer crosses the other marker.
    if (std::abs(x0 - xOf(start)) <= markerReach) {
      dragging_ = Handle::start;
    } else if (std::abs(x0 - xOf(end)) <= markerReach) {
      dragging_ = Handle::end;
    } else {
      dragging_ = Handle::playhead;
    }
  }
  std::int64_t target = t;
  switch (*dragging_) {
    case Handle::start:
      model_.setRange(t, end);
      // Read back after setRange, so the playhead goes to the start the model holds, not to the
      // raw pointer time.
      target = rangeStart();
      break;
    case Handle::end:
      // With a frame step of 40, a range of 0 to 1000 seeks to 960, while a range of 100 to 120
      // seeks to 100.
      model_.setRange(start, t);
      // The playhead shows the range's last frame, never one before its start.
      target = std::max(rangeStart(), rangeEnd() - model_.frameStep());
      break;
    case Handle::playhead:
      break;
  }
  model_.seek(target);
}

void RangeScrubber::endDrag() {
  // Only a playhead drag is noted as a scrub. The check has to come before the reset, which
  // forgets the handle.
  if (dragging_ == Handle::playhead) model_.note(ZoetraEvent::scrubbed(QStringLiteral("transport")));
  dragging_.reset();
  pressedAt_.reset();
}

// ---- Accessibility

QString RangeScrubber::accessibleValue() const {
  return QStringLiteral("Playhead ") + Timecode::clock(model_.clock().time()) + QStringLiteral(", range ") +
         Timecode::clock(rangeStart()) + QStringLiteral(" to ") + Timecode::clock(rangeEnd());
}

void RangeScrubber::accessibleIncrease() { model_.step(1); }

void RangeScrubber::accessibleDecrease() { model_.step(-1); }

namespace {
constexpr double flicksPerSecond = 705'600'000;
}  // namespace

std::optional<GAccessibleControl::Range> RangeScrubber::accessibleRange() const {
  // Flicks become seconds here: a frame step of 29,400,000 flicks is 1/24 s.
  return Range{double(model_.clock().time()) / flicksPerSecond, 0,
               double(model_.duration()) / flicksPerSecond, double(model_.frameStep()) / flicksPerSecond};
}

void RangeScrubber::setAccessibleCurrent(double seconds) {
  // NaN would pass through the clamp and has no meaningful rounding, so non-finite values are
  // dropped and the playhead stays put.
  if (!std::isfinite(seconds)) return;
  const double held = std::clamp(seconds, 0.0, double(model_.duration()) / flicksPerSecond);
  // Rounds to the nearest flick, so a small floating-point error in the seconds does not pull the
  // time one flick down. For example, 1.5 s becomes 1,058,400,000.
  model_.seek(static_cast<std::int64_t>(std::llround(held * flicksPerSecond)));
}

}  // namespace zoetra

#include "moc_RangeScrubber.cpp"
