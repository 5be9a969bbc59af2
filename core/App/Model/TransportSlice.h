// TransportSlice: what the transport's views ask of a document window: the playhead, playing and
// the export range. The first of the model's slices; each later slice adds to the one before it.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "App/Model/DocumentRules.h"
#include "App/Model/DocumentWindowProperties.h"

namespace zoetra {

class DocumentPreview;
class PlayheadClock;

// The views of a document hold one of the slices, never the model itself, so that the model's own
// header changes without recompiling them. The slices are interfaces only, in one line from the
// most widely used (the playhead) to the most particular (export); DocumentWindowModel implements
// them all. Main thread only, like the model. Times are flicks.
class TransportSlice : public DocumentWindowProperties, public DocumentRules {
 public:
  virtual PlayheadClock& clock() const = 0;
  virtual DocumentPreview& preview() const = 0;
  virtual std::int64_t playhead() const = 0;
  virtual void setPlayhead(std::int64_t time) = 0;
  // The project's duration; 0 without a snapshot.
  virtual std::int64_t duration() const = 0;
  virtual std::optional<std::int64_t> rangeStart() const = 0;
  virtual std::optional<std::int64_t> rangeEnd() const = 0;

  virtual void togglePlay() = 0;
  // Only in a ready window with a snapshot; leaves crop editing first.
  virtual void play() = 0;
  virtual void pause() = 0;
  // J/K/L: 0 pauses; repeated presses one way double the speed up to 4×, the other way starts at 1×.
  virtual void shuttle(int direction) = 0;
  // Stops playback and moves the playhead into 0 ... duration − 1; no snapping to frames.
  virtual void seek(std::int64_t time) = 0;
  virtual void step(std::int64_t frames) = 0;
  // One source frame of the first loaded video in asset order, else 1/30 s.
  virtual std::int64_t frameStep() const = 0;
  virtual void goToStart() = 0;
  // The last frame of the range rather than its end.
  virtual void goToEnd() = 0;
  // Screen-reader announcement; this platform offers none, so it does nothing.
  virtual void announce(const QString& text) = 0;

  virtual void setStart() = 0;
  virtual void setEnd() = 0;
  // Kept at least minimumRange long and inside the project; one undo step per drag.
  virtual void setRange(std::int64_t start, std::int64_t end) = 0;

 protected:
  using DocumentWindowProperties::DocumentWindowProperties;
};

}  // namespace zoetra
