// YUVFromBGRA: the conversion of opaque BGRA frames to the BT.709 4:2:0 planes the movie encoders take.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zoetra {

// `height` rows of `width` BGRA pixels (sRGB bytes, opaque; rows `stride` bytes apart) to BT.709
// limited-range planes: Y at full size, U and V at half size rounded up. Each luma sample is its
// pixel's; each chroma sample is the average of its 2×2 block, centred between the four as the
// movie formats place it (an odd last column or row pairs with itself). Values round to nearest.
// `planes` and `strides` are Y, U, V.
void bgraToYuv420(const uint8_t* bgra, std::ptrdiff_t stride, int width, int height, uint8_t* const planes[3],
                  const int strides[3]);

// The same, one pixel at a time: the version the vector code's row ends use, kept for tests.
void bgraToYuv420Plain(const uint8_t* bgra, std::ptrdiff_t stride, int width, int height,
                       uint8_t* const planes[3], const int strides[3]);

}  // namespace zoetra
