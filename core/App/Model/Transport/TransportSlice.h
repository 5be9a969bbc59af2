// TransportSlice: a document window's transport as its views see it: the playhead, playing, auto-key
// and the export range to read and follow, and the operations of the transport bar, the scrubber and
// the playback keys.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

namespace zoetra {

class PlayheadClock;
class ZoetraEvent;

// The transport's state for views that only show it. Interfaces only: the document window's
// transport part implements them, and nothing here writes its state directly. Main thread only.
// Times are flicks.
class TransportReader : public QObject {
  Q_OBJECT

 public:
  // Ticks on every move of the playhead, so the busiest views observe it alone.
  virtual PlayheadClock& clock() const = 0;
  virtual std::int64_t playhead() const = 0;
  virtual bool isPlaying() const = 0;
  // Changes at the playhead add keyframes.
  virtual bool autoKey() const = 0;
  // The project's duration; 0 without a project.
  virtual std::int64_t duration() const = 0;
  virtual std::optional<std::int64_t> rangeStart() const = 0;
  virtual std::optional<std::int64_t> rangeEnd() const = 0;
  // One source frame of the first loaded video in asset order, else 1/30 s.
  virtual std::int64_t frameStep() const = 0;

 signals:
  void isPlayingChanged();
  void autoKeyChanged();
  // The project was published again: its duration and export range may differ.
  void rangeChanged();

 protected:
  using QObject::QObject;
};

// The transport's operations; whether one does anything is the transport's rule, never the view's.
class TransportSlice : public TransportReader {
 public:
  virtual void togglePlay() = 0;
  // Only in a ready window with a project; leaves crop editing first.
  virtual void play() = 0;
  virtual void pause() = 0;
  // J/K/L: 0 pauses; repeated presses one way double the speed up to 4×, the other way starts at 1×.
  virtual void shuttle(int direction) = 0;
  // Stops playback and moves the playhead into 0 ... duration − 1; no snapping to frames.
  virtual void seek(std::int64_t time) = 0;
  virtual void step(std::int64_t frames) = 0;
  virtual void goToStart() = 0;
  // The last frame of the range rather than its end.
  virtual void goToEnd() = 0;
  // Screen-reader announcement; this platform offers none, so it does nothing.
  virtual void announce(const QString& text) = 0;

  virtual void setStart() = 0;
  virtual void setEnd() = 0;
  // Kept at least the shortest export range long and inside the project; one undo step per drag.
  virtual void setRange(std::int64_t start, std::int64_t end) = 0;

  virtual void setAutoKey(bool on) = 0;
  // Notes a usage event of a transport view on the window's sink.
  virtual void note(const ZoetraEvent& event) = 0;

 protected:
  using TransportReader::TransportReader;
};

}  // namespace zoetra
