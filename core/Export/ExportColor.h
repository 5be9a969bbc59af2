// ExportColor: colour texts of the project read as linear-light RGBA for the compositor.
#pragma once

#include <QStringView>
#include <array>

namespace zoetra::ExportColor {

// "#RRGGBB" or "#RRGGBBAA" ("#" optional) as red, green, blue and alpha in linear light; alpha is
// not converted. Anything else (a sign, spaces, "0x", another length) gives opaque black, so a
// damaged background colour never stops a render. Safe from any thread.
std::array<float, 4> linear(QStringView text);

}  // namespace zoetra::ExportColor
