// MovieWriter: opaque BGRA frames converted to BT.709 4:2:0, encoded and muxed into a movie that is
// written beside its destination and moved into place when finished.
#pragma once

#include <QSize>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <map>

extern "C" {
#include <libavutil/rational.h>
}

#include "Base/WriteAtomically.h"
#include "Export/EncodedFile.h"
#include "Media/FFmpegPointers.h"

namespace zoetra {

// One movie. Used by one thread at a time (it may be made on one thread and fed on another); the
// partial file is removed when the writer goes unless finish() moved it into place, so a failed or
// abandoned movie leaves nothing at the destination.
class MovieWriter {
 public:
  struct Params {
    QString path;                   // the destination
    QString partialSuffix;          // the partial file's extension, ".mp4" or ".mov"
    const char* muxer = "mp4";      // "mp4" or "mov"
    const char* codec = "libx264";  // "libx264" or "libx265"
    QSize size;                     // pixels
    double fps = 10;                // the nominal rate the encoder plans for
    AVRational timeBase{1, 100};    // of `pts` and `duration`, the stream and the track
    // Recordings: x264's "veryfast" preset at constant quality 20 with a keyframe every 2 seconds,
    // as frames come in real time, in fragments of about a second (what a crash leaves plays up to
    // its last whole fragment), the partial file locked (flock) while written. Otherwise a bit rate
    // of 8 bits per pixel (at least 1 Mbit/s).
    bool recording = false;
  };

  // Opens the encoder and writes the header. Throws std::system_error ("ffmpeg" category, or for
  // memory and the file) and, when no encoder of that name exists, CodecMissing.
  explicit MovieWriter(const Params& params);
  ~MovieWriter();

  struct CodecMissing {};

  // One opaque BGRA frame, rows `stride` bytes apart, at `pts` lasting `duration` (both in the time
  // base). Throws like the constructor.
  void append(const uint8_t* bgra, std::ptrdiff_t stride, int64_t pts, int64_t duration);
  // The last frame appended once more, at `pts` lasting `duration`, without converting it again.
  // Throws like the constructor; logic_error before any frame.
  void appendAgain(int64_t pts, int64_t duration);
  // Drains the encoder, writes the trailer and moves the file into place.
  void finish();

  const QString& destination() const { return file_.destination(); }
  QSize size() const { return {encoded_.encoder().width, encoded_.encoder().height}; }

 private:
  void stampDuration(AVPacket& packet);

  // First, so the file is removed after the muxer closed it.
  PartialFile file_;
  EncodedFile encoded_;
  FramePtr frame_;
  // The encoder holds frames back, so each packet's duration is looked up by its pts.
  std::map<int64_t, int64_t> durations_;
};

}  // namespace zoetra
