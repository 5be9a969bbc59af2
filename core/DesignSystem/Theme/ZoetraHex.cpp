// Colour-string reading shared by the palette, the colour well and the theme picker's swatches.
#include "DesignSystem/Theme/ZoetraHex.h"

#include <cstdint>

namespace zoetra::ZoetraHex {

// Packs hexadecimal text into one 32-bit RRGGBBAA number and splits that into channels; a failed
// read becomes magenta only in the drawing variant.
std::optional<QColor> read(const QString& text) {
  QStringView digits = QStringView(text).trimmed();
  if (digits.startsWith(QLatin1Char('#'))) digits = digits.mid(1);
  if (digits.size() != 6 && digits.size() != 8) return std::nullopt;

  std::uint32_t value = 0;
  for (QChar c : digits) {
    const char16_t u = c.unicode();
    std::uint32_t nibble = 0;
    if (u >= u'0' && u <= u'9') {
      nibble = u - u'0';
    } else if (u >= u'a' && u <= u'f') {
      nibble = u - u'a' + 10;
    } else if (u >= u'A' && u <= u'F') {
      nibble = u - u'A' + 10;
    } else {
      return std::nullopt;
    }
    // The length check above allows at most eight digits of four bits, so no digit is shifted out.
    value = value << 4 | nibble;
  }
  // Appending an opaque alpha lets both lengths share the unpacking below: FF8000 becomes
  // FF8000FF.
  if (digits.size() == 6) value = value << 8 | 0xFF;
  return QColor::fromRgb(int(value >> 24 & 0xFF), int(value >> 16 & 0xFF), int(value >> 8 & 0xFF),
                         int(value & 0xFF));
}

QColor color(const QString& text) { return read(text).value_or(QColor(Qt::magenta)); }

}  // namespace zoetra::ZoetraHex
