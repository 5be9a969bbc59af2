// PlaybackStats: what the preview counts while it plays and scrubs, and its JSON form.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <vector>

namespace zoetra {

// A plain value; the preview updates it on the main thread and the diagnostics harness reads and
// resets it around its measurements.
struct PlaybackStats {
  int64_t framesDrawn = 0;               // playing draws that showed a new output frame
  int64_t lateFrames = 0;                // moves to a new frame while the previous one was stale
  int64_t driftSeeks = 0;                // corrective seeks of players during forward playback
  int64_t skippedFrames = 0;             // output frames jumped over in the direction of play
  std::vector<double> scrubLatenciesMs;  // show to the first ready frame on screen
  std::vector<double> scrubSeekMs;       // show to each landed seek chain
  std::vector<double> scrubReadyMs;      // show to the first paused presentation with fresh videos

  int64_t droppedFrames() const { return skippedFrames + lateFrames; }

  // An object with exactly the seven keys above (droppedFrames is not stored).
  QByteArray toJson() const;
  // Nothing unless every one of the seven keys is present with a value of its type.
  static std::optional<PlaybackStats> fromJson(const QByteArray& json);

  friend bool operator==(const PlaybackStats&, const PlaybackStats&) = default;
};

}  // namespace zoetra
