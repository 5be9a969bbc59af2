// Test movies written with libavformat and libx264 (or another encoder) for the media readers' tests and
// benchmarks: exact timing, display matrices, colour tags, 10-bit, audio-only and frameless files.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

namespace zoetra::testing {

struct TestMovie {
  int width = 64;
  int height = 48;
  int frames = 3;
  // Every frame lasts `frameTicks` of the time base, except the last when `lastFrameTicks` is given.
  AVRational timeBase{1, 30};
  int64_t frameTicks = 1;
  std::optional<int64_t> lastFrameTicks{};
  // The display matrix's a, b, c, d; none writes no matrix.
  std::optional<std::array<double, 4>> matrix{};
  AVColorPrimaries primaries = AVCOL_PRI_BT709;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_BT709;
  AVColorSpace colorSpace = AVCOL_SPC_BT709;
  bool tenBit = false;
  bool video = true;
  bool audio = false;        // one second of silent 16-bit PCM
  int keyframeInterval = 0;  // frames; 0 leaves it to the encoder
  // Frames coded after the later picture they refer to, as broadcast and disc encoders make them.
  int bFrames = 0;
  // libx264, libx265 (lossless; 10-bit with tenBit) or any encoder of 4:2:0 pictures without
  // options ("mpeg1video").
  const char* codec = "libx264";
  const char* container = "mov";
  // The QuickTime muxer's movflags ("empty_moov" keeps a track that receives no frames).
  const char* movflags = nullptr;
  // Paints frame `index` as B, G, R, A rows `stride` bytes apart; the default is a flat mid grey.
  std::function<void(int index, uint8_t* bgra, int stride)> paint{};
};

// Writes the movie at `path`; fails the calling test (and throws std::runtime_error) when it cannot.
void writeTestMovie(const QString& path, const TestMovie& movie);

}  // namespace zoetra::testing
