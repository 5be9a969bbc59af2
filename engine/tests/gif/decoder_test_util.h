// Shared helpers of the decoder tests: opening bytes, reading frames, naming pixels.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "zoetra_engine.h"

namespace zt::gif::testing {

struct DecoderDeleter {
  void operator()(ZtGifDecoder* d) const { zt_gif_free(d); }
};
using DecoderPtr = std::unique_ptr<ZtGifDecoder, DecoderDeleter>;

inline DecoderPtr openGif(const std::vector<uint8_t>& bytes) {
  ZtGifDecoder* d = nullptr;
  ZtError error{};
  int32_t rc = zt_gif_open(bytes.data(), bytes.size(), &d, &error);
  EXPECT_EQ(rc, 0) << error.message;
  return DecoderPtr(d);
}

inline ZtGifInfo infoOf(const ZtGifDecoder* d) {
  ZtGifInfo info{};
  zt_gif_info(d, &info);
  return info;
}

using Pixel = std::array<uint8_t, 4>;
using Canvas = std::vector<Pixel>;

// The canvas after frame `index`; empty when the call fails.
inline Canvas frameOf(ZtGifDecoder* d, uint32_t index, uint16_t* delay = nullptr) {
  ZtGifInfo info = infoOf(d);
  Canvas canvas(size_t{info.width} * info.height);
  if (zt_gif_frame(d, index, canvas.front().data(), delay) != 0) return {};
  return canvas;
}

constexpr Pixel kClear{0, 0, 0, 0};

}  // namespace zt::gif::testing
