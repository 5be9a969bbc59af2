// Setters of the playhead clock, the export progress and the timeline viewport.
#include "App/Model/Transport/PlayheadClock.h"

namespace zoetra {

void PlayheadClock::setTime(std::int64_t time) {
  time_ = time;
  emit timeChanged();
}

void ExportProgress::setPhase(const ExportPhase& phase) {
  phase_ = phase;
  emit phaseChanged();
}

void TimelineViewport::setZoom(double zoom) {
  zoom_ = zoom;
  emit zoomChanged();
}

void TimelineViewport::setScroll(std::int64_t scroll) {
  scroll_ = scroll;
  emit scrollChanged();
}

void TimelineViewport::setLaneScroll(double laneScroll) {
  laneScroll_ = laneScroll;
  emit laneScrollChanged();
}

void TimelineViewport::setLanesHeight(double lanesHeight) {
  lanesHeight_ = lanesHeight;
  emit lanesHeightChanged();
}

}  // namespace zoetra
