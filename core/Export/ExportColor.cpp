// ExportColor: hexadecimal colour texts to linear-light floats.
#include "Export/ExportColor.h"

#include <cmath>
#include <cstdint>

#include "Render/TextRasterizer.h"

namespace zoetra::ExportColor {

namespace {

// The sRGB transfer function removed, in single precision as the compositor's textures hold it.
float decode(float encoded) {
  // The byte the text held, exactly.
  const float c = static_cast<float>(std::lround(encoded * 255.0f)) / 255.0f;
  if (c <= 0.04045f) return c / 12.92f;
  return std::pow((c + 0.055f) / 1.055f, 2.4f);
}

}  // namespace

std::array<float, 4> linear(QStringView text) {
  // The same reading as every other colour of the project; only the transfer differs.
  const std::array<float, 4> encoded = TextRasterizer::rgba(text);
  return {decode(encoded[0]), decode(encoded[1]), decode(encoded[2]), encoded[3]};
}

}  // namespace zoetra::ExportColor
