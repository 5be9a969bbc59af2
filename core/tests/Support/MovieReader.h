// A movie read back through libavformat/libavcodec, as tests check what a writer made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

namespace zoetra::testing {

// One decoded frame as 4-byte B, G, R, A pixels (rows `bytesPerRow` apart), valid during the call.
struct MovieFrame {
  const uint8_t* pixels;
  int width;
  int height;
  int bytesPerRow;
  int64_t pts;  // in the stream's time base
};

// What a movie's first video stream says about itself, and its frames in presentation order.
struct MovieFacts {
  std::string codecName;  // "h264", "hevc", ...
  uint32_t codecTag = 0;  // the container's four-character code, e.g. MKTAG('h','v','c','1')
  int width = 0;
  int height = 0;
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
  double rotation = 0;  // degrees, from the display matrix; 0 without one
  AVRational timeBase{0, 1};
  std::vector<int64_t> framePts;  // each decoded frame's time, in timeBase
  std::vector<int> frameIndices;  // each decoded frame's code bar, read with decodeIndex
};

// Opens `path` and decodes every frame of its first video stream. `onFrame`, when given, sees each
// frame converted to B, G, R, A. Throws std::system_error ("ffmpeg" category) when it cannot.
MovieFacts readMovie(const std::filesystem::path& path,
                     const std::function<void(const MovieFrame&)>& onFrame = {});

}  // namespace zoetra::testing
