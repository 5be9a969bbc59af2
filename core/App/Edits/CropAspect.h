// CropAspect: the aspect that constrains dragging the crop rectangle, and its case names.
#pragma once

#include <QString>
#include <array>

namespace zoetra {

enum class CropAspect { free, original, square, fourThree, sixteenNine, nineSixteen };

inline constexpr std::array<CropAspect, 6> allCropAspects = {
    CropAspect::free,      CropAspect::original,    CropAspect::square,
    CropAspect::fourThree, CropAspect::sixteenNine, CropAspect::nineSixteen};

// The case name ("free" ... "nineSixteen").
QString rawValue(CropAspect aspect);

}  // namespace zoetra
