// TextRasterizer: colour strings.
#include "Render/TextRasterizer.h"

#include <cstdint>

namespace zoetra::TextRasterizer {

namespace {

int hexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

}  // namespace

std::array<float, 4> rgba(QStringView string) {
  constexpr std::array<float, 4> black{0.0f, 0.0f, 0.0f, 1.0f};
  if (string.startsWith(u'#')) string = string.mid(1);
  if (string.size() != 6 && string.size() != 8) return black;
  // Digit by digit rather than a number parser, which would take a sign or leading blanks.
  uint32_t value = 0;
  for (const QChar c : string) {
    const int digit = hexDigit(c);
    if (digit < 0) return black;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  if (string.size() == 6) value = value << 8 | 0xFFu;
  return {static_cast<float>(value >> 24 & 0xFF) / 255.0f, static_cast<float>(value >> 16 & 0xFF) / 255.0f,
          static_cast<float>(value >> 8 & 0xFF) / 255.0f, static_cast<float>(value & 0xFF) / 255.0f};
}

}  // namespace zoetra::TextRasterizer
