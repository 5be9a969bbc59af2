// The timeline canvas widget and its playhead.
#include "Views/Timeline/TimelineCanvas.h"

#include <QDropEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

#include "App/Model/Media/MediaFiles.h"
#include "App/Model/Pictures/MediaPictures.h"
#include "App/Model/Selection/SelectionReader.h"
#include "App/Model/Transport/PlayheadClock.h"
#include "App/Model/Transport/TransportSlice.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/TimelineSlice.h"
#include "DesignSystem/Components/GFocusRing.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Integration/ZoetraEvent.h"
#include "Media/ThumbnailCache.h"
#include "Views/Timeline/TimelineAccessibility.h"
#include "Views/Timeline/TimelineDrag.h"
#include "Views/Timeline/TimelineDrop.h"
#include "Views/Timeline/TimelineEventCatcher.h"
#include "Views/Timeline/TimelineMenus.h"

namespace zoetra {

TimelinePlayhead::TimelinePlayhead(PlayheadClock& clock, QWidget* parent) : QWidget(parent), clock_(clock) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setAccessibleName(QString());
  connect(&clock_, &PlayheadClock::timeChanged, this, &TimelinePlayhead::tick);
  shownX_ = playheadX();
}

void TimelinePlayhead::setTimeline(double zoom, std::int64_t scroll) {
  if (timeline_.zoom == zoom && timeline_.scroll == scroll) return;
  timeline_.zoom = zoom;
  timeline_.scroll = scroll;
  shownX_ = playheadX();
  update();
}

double TimelinePlayhead::playheadX() const { return timeline_.x(clock_.time()); }

void TimelinePlayhead::tick() {
  const double x = playheadX();
  if (x == shownX_) return;
  update(TimelineDrawing::playheadStrip(shownX_, height()).toAlignedRect());
  update(TimelineDrawing::playheadStrip(x, height()).toAlignedRect());
  shownX_ = x;
}

void TimelinePlayhead::paintEvent(QPaintEvent* event) {
#ifdef ZT_TEST_HOOKS
  lastPainted_ = event->region();
#else
  Q_UNUSED(event);
#endif
  QPainter painter(this);
  TimelineDrawing::drawPlayhead(painter, size(), shownX_, ZoetraThemeManager::shared().palette());
}

TimelineCanvas::TimelineCanvas(DocumentWindowProperties& state, TimelineSlice& timeline, QWidget* parent)
    : QWidget(parent),
      state_(state),
      timeline_(timeline),
      playhead_(new TimelinePlayhead(timeline.transport().clock(), this)) {
  TimelineAccessibility::install(staticMetaObject);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAccessibleName(QStringLiteral("Timeline"));
  // A reader's clip takes the keys here (the document's keys act on the selected clip); Tab comes
  // here too, but a click leaves the keys where they were.
  setFocusPolicy(Qt::TabFocus);
  GFocusRing::attach(*this, 0);
  setAcceptDrops(true);
  curvePopover_ = new TimelineCurvePopover(*this, *this, state, timeline);
  connect(this, &TimelineCanvas::curveChanged, curvePopover_, &TimelineCurvePopover::sync);
  new TimelineAccessibility(*this, state, timeline);
  const auto changed = [this] { invalidate(); };
  connect(&state_, &DocumentWindowProperties::snapshotChanged, this, changed);
  connect(&timeline_.mediaFiles(), &MediaFiles::mediaChanged, this, [this] {
    watchStrips();
    invalidate();
  });
  connect(&timeline_.pictures(), &MediaPictures::stillsChanged, this, changed);
  connect(&state_.selection(), &SelectionReader::selectedClipIDChanged, this, changed);
  connect(&state_.selection(), &SelectionReader::selectedClipIDsChanged, this, changed);
  connect(&state_.selection(), &SelectionReader::selectedTransitionIDChanged, this, changed);
  TimelineViewport& viewport = timeline_.viewport();
  connect(&viewport, &TimelineViewport::zoomChanged, this, changed);
  connect(&viewport, &TimelineViewport::scrollChanged, this, changed);
  connect(&viewport, &TimelineViewport::laneScrollChanged, this, changed);
  // The clamped lane scroll depends on the lanes' height.
  connect(&viewport, &TimelineViewport::lanesHeightChanged, this, changed);
  connect(&ZoetraThemeManager::shared(), &ZoetraThemeManager::paletteChanged, this, [this] {
    invalidate();
    playhead_->update();
  });
  new TimelineEventCatcher(timeline_, false, *this);
  watchStrips();
  invalidate();
}

// The curve's popover goes before the widget: a canvas closed as its own window hides its
// children, and the popover dismissed by that would call back into a canvas already destroyed.
TimelineCanvas::~TimelineCanvas() { delete curvePopover_; }

Qt::CursorShape TimelineCanvas::cursorFor(const Target& target, Qt::KeyboardModifiers now, bool dragging) {
  const bool copying = now.testFlag(Qt::AltModifier);
  switch (target.kind) {
    case Target::Kind::move:
      if (copying) return Qt::DragCopyCursor;
      return dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
    case Target::Kind::keyframe:
      return copying ? Qt::DragCopyCursor : Qt::PointingHandCursor;
    case Target::Kind::transition:
      return Qt::PointingHandCursor;
    case Target::Kind::trimLeading:
    case Target::Kind::trimTrailing:
    case Target::Kind::transitionEdge:
    case Target::Kind::rangeStart:
    case Target::Kind::rangeEnd:
      return Qt::SizeHorCursor;
    case Target::Kind::playhead:
    case Target::Kind::empty:
      break;
  }
  return Qt::ArrowCursor;
}

void TimelineCanvas::setDrag(std::optional<DragState> drag) {
  if (drag_ == drag) return;
  drag_ = std::move(drag);
  invalidate();
}

void TimelineCanvas::setCurve(std::optional<CurveTarget> curve) {
  if (curve_ == curve) return;
  curve_ = std::move(curve);
  emit curveChanged();
}

void TimelineCanvas::invalidate() {
  const ProjectSnapshot* snapshot = state_.snapshot() ? &*state_.snapshot() : nullptr;
  geometry_ = TimelineGeometry::of(timeline_.viewport(), timeline_.clampedLaneScroll(), snapshot);
  playhead_->setTimeline(geometry_.zoom, geometry_.scroll);
  const int tracks = snapshot ? static_cast<int>(snapshot->tracks.size()) : 0;
  setAccessibleDescription(QStringLiteral("%1 tracks").arg(tracks));
  dirty_ = true;
  update();
}

void TimelineCanvas::watchStrips() {
  for (const auto& entry : timeline_.thumbnails()) {
    // A named copy: clang 14 cannot capture a structured binding.
    auto* const strip = entry.second;
    if (watchedStrips_.contains(strip)) continue;
    watchedStrips_.insert(strip);
    connect(strip, &ThumbnailCache::imagesChanged, this, [this] { invalidate(); });
    connect(strip, &QObject::destroyed, this, [this, strip] { watchedStrips_.remove(strip); });
  }
}

void TimelineCanvas::render() {
  const qreal ratio = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * ratio).toSize();
  if (cache_.size() != pixels) {
    cache_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    cache_.setDevicePixelRatio(ratio);
  }
  const ZoetraPalette& colors = ZoetraThemeManager::shared().palette();
  cache_.fill(colors.panel());
  QPainter painter(&cache_);
  TimelineDrawState state = TimelineDrawState::of(state_, timeline_, &tiles_);
  state.drag = drag_;
  TimelineDrawing::draw(painter, size(), geometry_, colors, state);
  dirty_ = false;
#ifdef ZT_TEST_HOOKS
  ++renderCount_;
#endif
}

void TimelineCanvas::paintEvent(QPaintEvent* event) {
  const qreal ratio = devicePixelRatioF();
  if (dirty_ || cache_.size() != (QSizeF(size()) * ratio).toSize()) render();
  QPainter painter(this);
  const QRect area = event->rect();
  painter.drawImage(QRectF(area), cache_,
                    QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
}

void TimelineCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  playhead_->setGeometry(rect());
  timeline_.setTimelineLanesHeight(height());
  invalidate();
}

void TimelineCanvas::updateCursor(QPointF at, Qt::KeyboardModifiers now) {
  setCursor(cursorFor(timelineTarget(at, geometry_, state_), now, drag_.has_value()));
}

void TimelineCanvas::press(const QMouseEvent& event) {
  const QPointF at = event.position();
  DragState drag =
      TimelineDrag::began(timelineTarget(at, geometry_, state_), at, event.modifiers(), state_, timeline_);
  TimelineDrag::changed(drag, at, event.modifiers().testFlag(Qt::ControlModifier), state_, timeline_,
                        geometry_);
  setDrag(drag);
  updateCursor(at, event.modifiers());
}

void TimelineCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  press(*event);
}

void TimelineCanvas::mouseMoveEvent(QMouseEvent* event) {
  hover_ = event->position();
  if (drag_ && event->buttons().testFlag(Qt::LeftButton)) {
    DragState drag = *drag_;
    TimelineDrag::changed(drag, event->position(), event->modifiers().testFlag(Qt::ControlModifier), state_,
                          timeline_, geometry_);
    setDrag(drag);
  }
  updateCursor(event->position(), event->modifiers());
  QWidget::mouseMoveEvent(event);
}

void TimelineCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !drag_) return QWidget::mouseReleaseEvent(event);
  // The preview goes before the edit lands.
  const DragState drag = *drag_;
  setDrag(std::nullopt);
  TimelineDrag::ended(drag, event->position(), state_, timeline_, geometry_);
  updateCursor(event->position(), event->modifiers());
}

void TimelineCanvas::leaveEvent(QEvent* event) {
  hover_.reset();
  setCursor(Qt::ArrowCursor);
  QWidget::leaveEvent(event);
}

void TimelineCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  // Qt sends press, release, double click, release: the double click stands for the second press,
  // unless that press came as well.
  const Target hit = timelineTarget(event->position(), geometry_, state_);
  if (!drag_) press(*event);
  if (hit.kind == Target::Kind::keyframe) {
    state_.note(ZoetraEvent::panelOpened(QStringLiteral("curve_editor"), QStringLiteral("double_click")));
    setCurve(CurveTarget{hit.id, hit.t, event->position()});
  }
}

void TimelineCanvas::dragEnterEvent(QDragEnterEvent* event) {
  if (TimelineDrop::accepts(*event->mimeData())) event->acceptProposedAction();
}

void TimelineCanvas::dragMoveEvent(QDragMoveEvent* event) {
  if (TimelineDrop::accepts(*event->mimeData())) event->acceptProposedAction();
}

void TimelineCanvas::dropEvent(QDropEvent* event) {
  TimelineDrop(state_, timeline_, geometry_).perform(*event->mimeData(), event->position());
  // Taken whatever it held: what cannot be used is dropped without a word.
  event->acceptProposedAction();
}

}  // namespace zoetra

#include "moc_TimelineCanvas.cpp"
