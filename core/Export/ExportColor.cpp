// ExportColor: hexadecimal colour texts to linear-light floats.
#include "Export/ExportColor.h"

#include <cmath>
#include <cstdint>

namespace zoetra::ExportColor {

namespace {

constexpr std::array<float, 4> kOpaqueBlack{0.0f, 0.0f, 0.0f, 1.0f};

int hexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

// The sRGB transfer function removed, in single precision as the compositor's textures hold it.
float decode(uint32_t byte) {
  const float c = static_cast<float>(byte) / 255.0f;
  if (c <= 0.04045f) return c / 12.92f;
  return std::pow((c + 0.055f) / 1.055f, 2.4f);
}

}  // namespace

std::array<float, 4> linear(QStringView text) {
  if (text.startsWith(u'#')) text = text.mid(1);
  if (text.size() != 6 && text.size() != 8) return kOpaqueBlack;
  // Digits only: a general number parser would also take "+", "-" or "0x" in front.
  uint32_t value = 0;
  for (QChar c : text) {
    const int digit = hexDigit(c);
    if (digit < 0) return kOpaqueBlack;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  const uint32_t rgb = text.size() == 8 ? value >> 8 : value;
  const float alpha = text.size() == 8 ? static_cast<float>(value & 0xFF) / 255.0f : 1.0f;
  return {decode(rgb >> 16 & 0xFF), decode(rgb >> 8 & 0xFF), decode(rgb & 0xFF), alpha};
}

}  // namespace zoetra::ExportColor
