// PlayheadClock, ExportProgress and TimelineViewport: the small observable objects a document
// window's busiest views redraw from, so a playhead tick or a scroll notifies only them.
#pragma once

#include <QObject>
#include <cstdint>

#include "Export/ExportPhase.h"

namespace zoetra {

// Main thread only. Every assignment signals, also of an unchanged value; the document model's
// forwarding setters are the ones that compare first.
class PlayheadClock : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  std::int64_t time() const { return time_; }  // flicks
  void setTime(std::int64_t time);

 signals:
  void timeChanged();

 private:
  std::int64_t time_ = 0;
};

// The phase of the window's running export; it keeps the last export's phase until the next one
// resets it.
class ExportProgress : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  const ExportPhase& phase() const { return phase_; }
  void setPhase(const ExportPhase& phase);

 signals:
  void phaseChanged();

 private:
  ExportPhase phase_ = ExportPhase::rendering(0, 1);
};

// Zoom and scroll of the timeline as raw values: the edits that write them keep them in range.
class TimelineViewport : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  double zoom() const { return zoom_; }  // points per second of project time
  void setZoom(double zoom);
  std::int64_t scroll() const { return scroll_; }  // flicks at the left edge
  void setScroll(std::int64_t scroll);
  double laneScroll() const { return laneScroll_; }  // points
  void setLaneScroll(double laneScroll);
  double lanesHeight() const { return lanesHeight_; }  // points, as the timeline last measured
  void setLanesHeight(double lanesHeight);

 signals:
  void zoomChanged();
  void scrollChanged();
  void laneScrollChanged();
  void lanesHeightChanged();

 private:
  double zoom_ = 120.0;
  std::int64_t scroll_ = 0;
  double laneScroll_ = 0;
  double lanesHeight_ = 0;
};

}  // namespace zoetra
