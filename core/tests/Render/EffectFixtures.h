// Test helpers of the effect tests: a device, float sheets from sRGB colours, and a fixture picture.
#pragma once

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

#include "Media/Texture.h"
#include "Render/RenderDevice.h"
#include "Render/SRGB.h"

namespace zoetra::testing {

// A device of its own with two workers, so the kernels run split into bands.
inline std::shared_ptr<RenderDevice> effectsDevice() {
  RenderDevice::Settings settings;
  settings.threads = 2;
  return RenderDevice::make(settings);
}

// A device whose kernel manifest has every entry but the light pass's, written into `dir`.
inline std::shared_ptr<RenderDevice> deviceWithoutLights(const QTemporaryDir& dir) {
  const QString path = dir.filePath(QStringLiteral("effects.json"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return nullptr;
  file.write(R"({"entries": ["zoetraLayerVertex", "zoetraLayerFragment", "zoetraBlendFragment",
    "zoetraFullscreenVertex", "zoetraFilterFragment", "zoetraSharpenFragment", "zoetraMaskFragment"]})");
  file.close();
  RenderDevice::Settings settings;
  settings.libraryPath = path;
  settings.threads = 0;
  return RenderDevice::make(settings);
}

// 8-bit unpremultiplied sRGB R, G, B, A.
using Rgba8 = std::array<int, 4>;

// A rgbaFloat sheet whose pixel (x, y) holds colour(x, y), decoded and premultiplied.
inline Texture sheetOf(int width, int height, const std::function<Rgba8(int, int)>& colour) {
  Texture sheet = *Texture::make(width, height, PixelFormat::rgbaFloat);
  const srgb::Codec& codec = srgb::Codec::get();
  for (int y = 0; y < height; ++y) {
    float* row = sheet.mutableFloatRow(y);
    for (int x = 0; x < width; ++x) {
      const Rgba8 c = colour(x, y);
      const float a = static_cast<float>(c[3]) / 255.0f;
      for (int k = 0; k < 3; ++k) row[4 * x + k] = codec.decode8(static_cast<uint8_t>(c[k])) * a;
      row[4 * x + 3] = a;
    }
  }
  return sheet;
}

// Pixel (x, y) of a rgbaFloat sheet back as 8-bit unpremultiplied sRGB (0, 0, 0, 0 when clear).
inline Rgba8 pixelOf(const Texture& sheet, int x, int y) {
  const float* p = sheet.floatRow(y) + 4 * x;
  const srgb::Codec& codec = srgb::Codec::get();
  const float a = p[3];
  if (!(a > 0.0f)) return {0, 0, 0, 0};
  Rgba8 out{};
  for (int k = 0; k < 3; ++k) out[static_cast<size_t>(k)] = codec.encode8(p[k] / a);
  out[3] = static_cast<int>(std::lround(std::min(a, 1.0f) * 255.0f));
  return out;
}

// A small picture with every kind of content a filter meets: hue sweeps across, brightness down,
// a grey ramp along the bottom rows and a translucent corner.
inline Rgba8 fixtureColour(int x, int y, int width, int height) {
  if (y >= height - 4) {
    const int v = x * 255 / std::max(width - 1, 1);
    return {v, v, v, 255};
  }
  const double hue = 6.0 * x / width, value = 1.0 - 0.8 * y / height;
  const int sector = static_cast<int>(hue);
  const double f = hue - sector;
  double r = 0, g = 0, b = 0;
  switch (sector % 6) {
    case 0:
      r = 1, g = f;
      break;
    case 1:
      r = 1 - f, g = 1;
      break;
    case 2:
      g = 1, b = f;
      break;
    case 3:
      g = 1 - f, b = 1;
      break;
    case 4:
      r = f, b = 1;
      break;
    default:
      r = 1, b = 1 - f;
      break;
  }
  const int alpha = (x < width / 6 && y < height / 6) ? 128 : 255;
  auto level = [&](double c) { return static_cast<int>(std::lround((0.15 + 0.85 * c) * value * 255)); };
  return {level(r), level(g), level(b), alpha};
}

inline Texture fixtureSheet(int width, int height) {
  return sheetOf(width, height, [&](int x, int y) { return fixtureColour(x, y, width, height); });
}

// A sheet as a QImage, for galleries.
inline QImage imageOf(const Texture& sheet) {
  QImage image(sheet.width(), sheet.height(), QImage::Format_RGBA8888);
  for (int y = 0; y < sheet.height(); ++y)
    for (int x = 0; x < sheet.width(); ++x) {
      const Rgba8 c = pixelOf(sheet, x, y);
      image.setPixelColor(x, y, QColor(c[0], c[1], c[2], c[3]));
    }
  return image;
}

}  // namespace zoetra::testing
