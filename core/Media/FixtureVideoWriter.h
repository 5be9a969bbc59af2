// FixtureVideoWriter: synthetic movies whose every pixel follows from the frame number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stop_token>

namespace zoetra::FixtureVideoWriter {

enum class Codec { h264, hevc };

// One movie. Sizes are in pixels; 4:2:0 needs both even.
struct Spec {
  int width = 640;
  int height = 360;
  // Frames per second, also the time scale of the frame times: frame i is shown at i / fps seconds.
  int fps = 30;
  int frames = 90;
  Codec codec = Codec::h264;
  // Degrees, recorded as the track's display rotation; the pixels themselves are never rotated.
  int rotation = 0;
  // BT.2020 primaries and matrix with the HLG transfer, in place of BT.709 at a fixed bit rate.
  bool hdrTagged = false;

  friend bool operator==(const Spec&, const Spec&) = default;
};

// The number of bits of the frame number the code bar at the top of each frame shows.
inline constexpr int codeBits = 8;

// Writes the movie `spec` describes at `path` (a QuickTime movie, 8-bit 4:2:0), replacing what is
// there only once the whole movie is written: a failed or cancelled write leaves the target as it
// was and no temporary file behind. Blocks for the whole encode, so call it off the main thread;
// `stop` is looked at before each frame.
// Throws std::system_error: std::errc::invalid_argument for a spec that cannot be written (checked
// before anything is touched), std::errc::operation_canceled, the "ffmpeg" category for the
// library's failures, std::errc::io_error when the library fails without saying why, and the
// system's own error when the folder cannot be written.
void write(const Spec& spec, const std::filesystem::path& path, std::stop_token stop = {});

// The frame number modulo 256 read from the code bar of a frame of 4-byte B, G, R, A pixels whose
// rows start `bytesPerRow` apart. Reliable for frames at least 6 pixels high and 8, 12 or at least
// 14 pixels wide (in other narrow frames a column centre falls into its neighbour). Answers 0 for a
// frame without pixels.
int decodeIndex(const uint8_t* pixels, int width, int height, std::ptrdiff_t bytesPerRow);

}  // namespace zoetra::FixtureVideoWriter
