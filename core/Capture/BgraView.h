// BgraView: memory a caller owns that a capture fills with B, G, R, A pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zoetra {

// Caller-owned BGRA memory, `stride` bytes per row; alpha is written opaque.
struct BgraView {
  uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;
};

}  // namespace zoetra
