// PreviewQuantizer: the GIF colours the preview shows, as the preview sees them.
#pragma once

#include <cstdint>
#include <span>

namespace zoetra {

// A quantiser built for one frame size, shared with the export side's estimate, which is why
// quantize locks it.
class PreviewQuantizer {
 public:
  virtual ~PreviewQuantizer() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Maps BGRA pixels of width × height (rows of bytesPerRow) to the palette into `out` (the same
  // layout). False on failure. Called on the preview's composing thread; takes the session's own lock.
  virtual bool quantize(const uint8_t* bgra, int64_t bytesPerRow, std::span<uint8_t> out) = 0;
};

}  // namespace zoetra
