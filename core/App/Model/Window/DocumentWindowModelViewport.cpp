// The timeline's zoom and scroll, the lane scroll, keeping the playhead in view, and snapping.
#include "App/Edits/EditPoints.h"
#include "App/Edits/ViewportMath.h"
#include "App/Model/Panels/DocumentPanels.h"
#include "App/Model/Transport/DocumentTransport.h"
#include "App/Model/Window/DocumentWindowModel.h"

namespace zoetra {

// Computed on each call from the panel's width and the stored zoom, so callers see a new span as
// soon as the zoom is set.
std::int64_t DocumentWindowModel::timelineVisibleSpan() const {
  return viewport::visibleSpan(panels_->timelineWidth(), viewport_->zoom());
}

std::int64_t DocumentWindowModel::timelineScrollLimit() const {
  return viewport::scrollLimit(duration(), timelineVisibleSpan());
}

// Keeps the requested scroll within the limit for the current duration and span.
void DocumentWindowModel::scrollTimeline(std::int64_t to) {
  setTimelineScroll(viewport::clampScroll(to, timelineScrollLimit()));
}

void DocumentWindowModel::setTimelineZoom(double zoom, std::optional<std::int64_t> around) {
  // The old zoom, the scroll and the default anchor must all be read before the new zoom is
  // stored: the anchor rests on the old span, and the scroll is worked out from the change between
  // both zooms.
  const double oldZoom = viewport_->zoom();
  const std::int64_t scroll = viewport_->scroll();
  const std::int64_t anchor =
      around.value_or(viewport::zoomAnchor(scroll, timelineVisibleSpan(), playhead()));
  const double newZoom = viewport::clampZoom(zoom);
  if (viewport_->zoom() != newZoom) viewport_->setZoom(newZoom);
  // The limit is read after the zoom is stored: it depends on the new span.
  scrollTimeline(viewport::anchoredScroll(anchor, scroll, oldZoom, newZoom));
}

// Zooms by a factor: from a zoom of 2, a factor of 1.5 asks for 3, which setTimelineZoom then
// clamps.
void DocumentWindowModel::zoomTimeline(double by, std::optional<std::int64_t> around) {
  setTimelineZoom(viewport_->zoom() * by, around);
}

void DocumentWindowModel::zoomToFit(double width) {
  const double zoom = viewport::fitZoom(width, duration());
  if (viewport_->zoom() != zoom) viewport_->setZoom(zoom);
  setTimelineScroll(0);
}

void DocumentWindowModel::revealPlayhead() {
  const std::optional<std::int64_t> scroll =
      viewport::revealScroll(playhead(), viewport_->scroll(), timelineVisibleSpan(), transport_->isPlaying());
  // No value means the view can stay where it is.
  if (scroll) scrollTimeline(*scroll);
}

double DocumentWindowModel::clampedLaneScroll() const {
  const std::size_t tracks = snapshot_ ? snapshot_->tracks.size() : 0;
  // Limits the value on reading without writing it back. A stored scroll of 120 with a limit of
  // 80, as after tracks are removed, reads as 80.
  return std::min(viewport_->laneScroll(), viewport::laneScrollLimit(tracks, viewport_->lanesHeight()));
}

void DocumentWindowModel::scrollLanes(double to) {
  const std::size_t tracks = snapshot_ ? snapshot_->tracks.size() : 0;
  // A negative request becomes 0 before the upper limit is applied.
  setLaneScroll(std::min(std::max(to, 0.0), viewport::laneScrollLimit(tracks, viewport_->lanesHeight())));
}

// The playhead's time is passed along with the snapshot, so targets are worked out from both on
// each call.
std::vector<std::int64_t> DocumentWindowModel::snapTargets(const std::optional<QString>& excluding) const {
  return zoetra::snapTargets(snapshot_ ? &*snapshot_ : nullptr, playhead(), excluding);
}

}  // namespace zoetra
