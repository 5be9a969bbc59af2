// Sheet kernels: clearing linear float sheets and crossing the 8-bit boundary a whole sheet at a time.
#pragma once

#include "Media/Texture.h"

namespace zoetra {

class RowBandPool;

// Fills a rgbaFloat sheet with one premultiplied linear colour (R, G, B, A).
void clearSheet(const Texture& sheet, const float premultiplied[4], RowBandPool* pool);

// Writes a rgbaFloat sheet into a bgra8Srgb texture (unpremultiply, encode, premultiply), over the
// size the two share. Other formats: nothing happens.
void storeSheet(const Texture& sheet, const Texture& target, RowBandPool* pool);

// Reads a bgra8Srgb texture into a rgbaFloat sheet (unpremultiply, decode, premultiply), over the
// size the two share. Other formats: nothing happens.
void loadSheet(const Texture& source, const Texture& sheet, RowBandPool* pool);

}  // namespace zoetra
