// Test helpers for encoder sessions: solid BGRA frames and the kind of a thrown EngineError.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Engine/EngineError.h"

namespace zoetra::testing {

// The kind of the EngineError that `body` throws; the encoder's errors never carry path or message.
template <class Body>
EngineError::Kind thrownKind(Body&& body) {
  try {
    body();
  } catch (const EngineError& error) {
    EXPECT_TRUE(error.path().isEmpty());
    EXPECT_TRUE(error.message().isEmpty());
    return error.kind();
  }
  ADD_FAILURE() << "no EngineError thrown";
  return EngineError::Kind::unknown;
}

// A BGRA frame of solid colour with rows padded to `bytesPerRow`.
inline std::vector<uint8_t> solidFrame(int width, int height, int bytesPerRow, uint32_t rgb) {
  std::vector<uint8_t> pixels(static_cast<size_t>(bytesPerRow) * height, 0xEE);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[static_cast<size_t>(y) * bytesPerRow + x * 4];
      p[0] = rgb & 0xFF;
      p[1] = (rgb >> 8) & 0xFF;
      p[2] = (rgb >> 16) & 0xFF;
      p[3] = 0xFF;
    }
  return pixels;
}

}  // namespace zoetra::testing
