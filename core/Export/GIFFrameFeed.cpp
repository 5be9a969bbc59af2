// GIFFrameFeed: output sizes, kept frames and the render, scale and push loop of GIF encoding.
#include "Export/GIFFrameFeed.h"

#include <algorithm>
#include <cmath>

#include "Base/ZoetraPaths.h"
#include "Engine/EngineProject.h"
#include "Engine/GIFEncoderSession.h"
#include "Export/ExportScaler.h"
#include "Export/FrameRenderer.h"
#include "Export/TaskCancelled.h"
#include "Render/Compositor.h"

namespace zoetra::GIFFrameFeed {

// Prepares and runs the feeding of an encoder: the dropped frames are filtered out, the output
// size goes into the encoder settings, and one loop renders, optionally scales and pushes each
// time. The size given to the loop has to be the one the session was set up with, because scaled
// rows are laid out from it.
Size outputSize(int64_t canvasWidth, int64_t canvasHeight, double scale) {
  // Written as a negation so that a NaN scale also takes the canvas size.
  if (!(scale < 1)) return {int(canvasWidth), int(canvasHeight)};
  const double s = std::max(scale, 0.05);
  auto side = [s](int64_t canvas) {
    // A side of 333 at 0.5 gives 166.5, rounded to 167 and lowered to 166; a side of 10 at 0.05
    // gives 1, raised to 2.
    const int64_t rounded = std::max<int64_t>(std::llround(s * double(canvas)), 2);
    return int(rounded - rounded % 2);
  };
  return {side(canvasWidth), side(canvasHeight)};
}

EncodeSettings encodeSettings(const ProjectSnapshot& snapshot, Size size) {
  EncodeSettings settings(snapshot);
  settings.width = size.width;
  settings.height = size.height;
  settings.tempDirectory = ZoetraPaths::caches();
  return settings;
}

std::vector<ZtOutputFrame> keptFrames(const EngineProject& project) {
  std::vector<ZtOutputFrame> kept;
  for (const ZtOutputFrame& frame : project.outputFrames()) {
    if (!(frame.flags & ZT_FRAME_DROPPED)) kept.push_back(frame);
  }
  return kept;
}

void renderAndPush(FrameRenderer& renderer, GIFEncoderSession& session, Size size, bool scaled,
                   std::span<const int64_t> times, const std::function<uint16_t(size_t)>& delay,
                   std::stop_token stop, const std::function<void(size_t)>& pushed) {
  ExportScaler scaler;
  std::vector<uint8_t> scratch;
  if (scaled) scratch.assign(size_t(size.width) * size_t(size.height) * 4, 0);
  for (size_t k = 0; k < times.size(); ++k) {
    // Checked here as well because render looks at the stop only before reading video.
    throwIfCancelled(stop);
    renderer.render(times[k], stop);
    const FrameReadback& frame = renderer.readback();
    if (!scaled) {
      session.push(frame.bytes(), frame.bytesPerRow(), delay(k));
    } else {
      // A failed resample would push stale pixels as if they were this frame.
      if (!scaler.scale(frame.bytes(), frame.width(), frame.height(), frame.bytesPerRow(), scratch.data(),
                        size.width, size.height, int64_t(size.width) * 4))
        throw EngineError(EngineError::Kind::invalid, QString(), QString());
      session.push(scratch.data(), int64_t(size.width) * 4, delay(k));
    }
    if (pushed) pushed(k + 1);
  }
}

}  // namespace zoetra::GIFFrameFeed
