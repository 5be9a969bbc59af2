// GIFFrameFeed: what the GIF exporter and the GIF preview share: the GIF output size, the kept output
// frames, and the loop that renders times, scales them to the output size and pushes them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <vector>

#include "Engine/GIFEncoderSession.h"
#include "zoetra_engine.h"

namespace zoetra {

class EngineProject;
class FrameRenderer;

namespace GIFFrameFeed {

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// The canvas at a scale of 1 or more, odd sizes kept (a GIF is never enlarged). Below 1: the scale
// raised to 0.05, each side rounded half away from zero, raised to 2, lowered to even. Not the
// movie and image rule, which keeps sizes even at every scale.
Size outputSize(int64_t canvasWidth, int64_t canvasHeight, double scale);

// The project's encoder settings at the output size, spilling into the caches folder (made 0700).
EncodeSettings encodeSettings(const ProjectSnapshot& snapshot, Size size);

// The output frames whose dropped flag is clear, in the engine's order.
std::vector<ZtOutputFrame> keptFrames(const EngineProject& project);

// Renders each of `times` in order, brings it to `size` (the rendered rows pushed as they are when
// the sizes match and no scaling is asked; rows copied when only the scale is below 1; else
// resampled into one scratch buffer) and pushes it with delay(k). `pushed(k + 1)` follows each push.
// Throws TaskCancelled when `stop` is requested before a frame, and the renderer's and encoder's
// errors.
void renderAndPush(FrameRenderer& renderer, GIFEncoderSession& session, Size size, bool scaled,
                   std::span<const int64_t> times, const std::function<uint16_t(size_t)>& delay,
                   std::stop_token stop, const std::function<void(size_t)>& pushed);

}  // namespace GIFFrameFeed

}  // namespace zoetra
