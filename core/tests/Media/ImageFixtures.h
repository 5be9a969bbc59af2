// Small image files built in memory: PNG and animated PNG, GIF, animated WebP, JPEG with an EXIF
// orientation, HEIC through libheif's encoder.
#pragma once

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <optional>
#include <vector>

namespace zoetra::testing {

// A w x h picture with a different colour per `seed`, so encoders never merge two frames.
QImage testPicture(int w, int h, int seed, bool alpha = false);

QByteArray pngBytes(const QImage& image);

struct ApngFrame {
  uint16_t delayNum;
  uint16_t delayDen;
};
// An animated PNG of a 4 x 4 picture whose animation control chunk declares `declaredFrames`
// (the frame count by default) and which holds one frame control chunk per entry of `frames`.
QByteArray apngBytes(const std::vector<ApngFrame>& frames, std::optional<uint32_t> declaredFrames = {});

// A 2 x 2 GIF89a with one frame per delay; a delay of nothing writes no graphic control block.
QByteArray gifBytes(const std::vector<std::optional<uint16_t>>& delaysCs, bool transparent = false,
                    uint16_t screenWidth = 2, uint16_t screenHeight = 2);

// An animated WebP of 8 x 8 frames lasting the given milliseconds each.
QByteArray animatedWebpBytes(const std::vector<int>& durationsMs);

// A JPEG of the image with an EXIF orientation tag (1 ... 8).
QByteArray jpegWithOrientation(const QImage& image, uint16_t orientation);

// A HEIC of the image stored with the given orientation (1 ... 8); nothing when libheif has no
// HEVC encoder here.
std::optional<QByteArray> heicBytes(const QImage& image, int orientation = 1);

}  // namespace zoetra::testing
