// ThumbnailFrameMaker: makes the strip's frames of one movie, one requested time after another.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace zoetra {

// Used by one background request at a time, on its thread. Tests stand in their own to hold a frame
// back or fail one.
class ThumbnailFrameMaker {
 public:
  virtual ~ThumbnailFrameMaker() = default;
  // The upright picture at `seconds` (strip index `index`), fitted into the maximum size; nothing
  // when that frame cannot be made.
  virtual std::optional<QImage> frame(int index, double seconds) = 0;
  // From now on, a frame that takes long stands aside while a preview plays, between the pieces
  // it is made of, until playback pauses; it gives up (nothing) once `givenUp` answers true or the
  // application ends. Only for makers used on pool threads; a maker may make its frames in one
  // piece and ignore this.
  virtual void yieldToPlayback(std::function<bool()> givenUp) { (void)givenUp; }
};

// Opens the movie at `path` for frames fitted into `maximum` pixels; nothing when it cannot be
// opened. Called on the request's thread.
using ThumbnailFrameMakerFactory =
    std::function<std::unique_ptr<ThumbnailFrameMaker>(const QString& path, QSize maximum)>;

// The real maker: its own demuxer and software decoder per movie. Per time it seeks back to a
// keyframe and decodes forward to the first frame within half a second of the time, skipping the
// loop filter and, before the target, frames no other frame refers to (the tolerance absorbs the
// difference); converts it to the fitted size in one step and turns it by the display matrix.
std::unique_ptr<ThumbnailFrameMaker> openMovieThumbnailMaker(const QString& path, QSize maximum);

}  // namespace zoetra
