// Test helper: writes small GIF files byte by byte, so decoder tests know every pixel they expect.
#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zoetra::testing {

struct GifFrame {
  std::vector<uint8_t> indices;  // one palette index per pixel of the whole screen, rows top to bottom
  uint16_t delayCs = 10;
  std::optional<uint8_t> transparentIndex;
};

// A GIF89a with a 256-entry global palette (entry i is {i, 255 - i, i / 2}), every frame covering the
// whole screen. loopCount is written as a NETSCAPE2.0 block when given.
inline QByteArray gifBytes(uint16_t width, uint16_t height, const std::vector<GifFrame>& frames,
                           std::optional<uint16_t> loopCount = std::nullopt) {
  QByteArray out("GIF89a");
  auto u8 = [&](unsigned v) { out.append(static_cast<char>(v & 0xFF)); };
  auto u16 = [&](unsigned v) {
    u8(v);
    u8(v >> 8);
  };
  u16(width);
  u16(height);
  u8(0xF7);  // global table of 256 entries, 8 bits of colour resolution
  u8(0);
  u8(0);
  for (unsigned i = 0; i < 256; ++i) {
    u8(i);
    u8(255 - i);
    u8(i / 2);
  }
  if (loopCount) {
    u8(0x21);
    u8(0xFF);
    u8(11);
    out.append("NETSCAPE2.0");
    u8(3);
    u8(1);
    u16(*loopCount);
    u8(0);
  }
  for (const GifFrame& frame : frames) {
    u8(0x21);
    u8(0xF9);
    u8(4);
    u8(frame.transparentIndex ? 0x01 : 0x00);
    u16(frame.delayCs);
    u8(frame.transparentIndex.value_or(0));
    u8(0);
    u8(0x2C);
    u16(0);
    u16(0);
    u16(width);
    u16(height);
    u8(0);
    // LZW with 9-bit codes only: a clear code every 200 literals keeps the code table from growing
    // to where the width would change, so no compression logic is needed.
    constexpr unsigned kClear = 256, kEnd = 257;
    std::vector<uint8_t> packed;
    uint32_t bits = 0;
    int bitCount = 0;
    auto code = [&](unsigned c) {
      bits |= c << bitCount;
      bitCount += 9;
      while (bitCount >= 8) {
        packed.push_back(static_cast<uint8_t>(bits));
        bits >>= 8;
        bitCount -= 8;
      }
    };
    for (size_t i = 0; i < frame.indices.size(); ++i) {
      if (i % 200 == 0) code(kClear);
      code(frame.indices[i]);
    }
    code(kEnd);
    if (bitCount > 0) packed.push_back(static_cast<uint8_t>(bits));
    u8(8);
    for (size_t at = 0; at < packed.size(); at += 255) {
      const size_t n = std::min<size_t>(255, packed.size() - at);
      u8(static_cast<unsigned>(n));
      out.append(reinterpret_cast<const char*>(packed.data() + at), static_cast<qsizetype>(n));
    }
    u8(0);
  }
  u8(0x3B);
  return out;
}

// The colour gifBytes() writes for a palette index.
inline std::array<uint8_t, 3> gifColor(uint8_t index) {
  return {index, static_cast<uint8_t>(255 - index), static_cast<uint8_t>(index / 2)};
}

}  // namespace zoetra::testing
