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
// One PNG chunk: length, type, data and CRC.
QByteArray pngChunk(const char* type, const QByteArray& data);
// The image data of a PNG, its IDAT chunks' contents joined.
QByteArray pngImageData(const QByteArray& png);

struct ApngFrame {
  uint16_t delayNum;
  uint16_t delayDen;
};
// An animated PNG of a 4 x 4 picture whose animation control chunk declares `declaredFrames`
// (the frame count by default) and which holds one frame control chunk per entry of `frames`.
QByteArray apngBytes(const std::vector<ApngFrame>& frames, std::optional<uint32_t> declaredFrames = {});

// One frame of an animated PNG built from pictures: its place on the canvas, its dispose operation
// (0 none, 1 background, 2 previous) and blend operation (0 source, 1 over).
struct ApngPicture {
  QImage image;
  uint32_t x = 0;
  uint32_t y = 0;
  uint8_t dispose = 0;
  uint8_t blend = 0;
  // The sequence number of the frame's control chunk, when not the next one in order.
  std::optional<uint32_t> sequence = {};
};
// An animated PNG of a canvas of the given size, 10 cs a frame; the first picture is the default
// image and should cover the canvas. Every picture is stored as 8-bit RGBA.
QByteArray apngFromPictures(uint32_t width, uint32_t height, const std::vector<ApngPicture>& frames);

// An opaque 8-bit RGB PNG of one colour, written a row at a time: a 12000 x 12000 picture takes
// half a megabyte of file and never a whole picture's memory here.
QByteArray flatPng(uint32_t width, uint32_t height, QRgb colour);

// A 2 x 2 GIF89a with one frame per delay; a delay of nothing writes no graphic control block.
QByteArray gifBytes(const std::vector<std::optional<uint16_t>>& delaysCs, bool transparent = false,
                    uint16_t screenWidth = 2, uint16_t screenHeight = 2);

// An animated WebP of 8 x 8 frames lasting the given milliseconds each.
QByteArray animatedWebpBytes(const std::vector<int>& durationsMs);

// A still lossy WebP of the image at `quality` (0 ... 100), its alpha kept.
QByteArray webpBytes(const QImage& image, float quality = 90);

// A JPEG of the image with an EXIF orientation tag (1 ... 8).
QByteArray jpegWithOrientation(const QImage& image, uint16_t orientation);

// A HEIC of the image stored with the given orientation (1 ... 8), and with a thumbnail of
// `thumbnail` (same orientation) within `thumbnailSide` pixels when that is positive; nothing when
// libheif has no HEVC encoder here.
std::optional<QByteArray> heicBytes(const QImage& image, int orientation = 1, const QImage& thumbnail = {},
                                    int thumbnailSide = 0);

}  // namespace zoetra::testing
