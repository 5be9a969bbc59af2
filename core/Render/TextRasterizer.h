// TextRasterizer: caption drawing and the colour strings that captions, filters and lights share.
#pragma once

#include <QStringView>
#include <array>

namespace zoetra::TextRasterizer {

// A colour string "#RRGGBBAA" or "#RRGGBB" ("#" optional, hexadecimal digits in either case) as
// red, green, blue and alpha from 0 to 1, not premultiplied and still sRGB-encoded. Anything else
// (a colour name, three digits, signs or blanks, the empty string) is opaque black.
std::array<float, 4> rgba(QStringView string);

}  // namespace zoetra::TextRasterizer
