// Sheet kernels: clear, store and load by row bands.
#include "Render/SheetKernels.h"

#include <algorithm>
#include <cstring>

#include "Render/RowBandPool.h"
#include "Render/RowKernels.h"
#include "Render/SRGB.h"

namespace zoetra {

void clearSheet(const Texture& sheet, const float premultiplied[4], RowBandPool* pool) {
  if (sheet.isNull() || sheet.format() != PixelFormat::rgbaFloat) return;
  // A true array, so that sizeof below gives all four floats; the parameter is really a pointer
  // and would give only the pointer's size.
  const float colour[4] = {premultiplied[0], premultiplied[1], premultiplied[2], premultiplied[3]};
  // Each call fills the rows from first up to but not including end and touches no others, so
  // bands need no locking between them.
  RowBandPool::run(pool, sheet.height(), [&](int first, int end) {
    const int width = sheet.width();
    for (int y = first; y < end; ++y) {
      float* row = sheet.mutableFloatRow(y);
      for (int x = 0; x < width; ++x) std::memcpy(row + 4 * x, colour, sizeof colour);
    }
  });
}

void storeSheet(const Texture& sheet, const Texture& target, RowBandPool* pool) {
  if (sheet.isNull() || target.isNull() || sheet.format() != PixelFormat::rgbaFloat ||
      target.format() != PixelFormat::bgra8Srgb)
    return;
  // Only the top-left area common to both is written; rows and columns of the target beyond it
  // keep what they held.
  const int width = std::min(sheet.width(), target.width());
  // Looked up once, before the bands start, so that one kernel table serves every row of the
  // sheet.
  const RowKernels& kernels = RowKernels::active();
  RowBandPool::run(pool, std::min(sheet.height(), target.height()), [&](int first, int end) {
    for (int y = first; y < end; ++y) kernels.storeBgra(sheet.floatRow(y), target.mutableRow(y), width);
  });
}

void loadSheet(const Texture& source, const Texture& sheet, RowBandPool* pool) {
  if (source.isNull() || sheet.isNull() || source.format() != PixelFormat::bgra8Srgb ||
      sheet.format() != PixelFormat::rgbaFloat)
    return;
  // A sheet larger than the source keeps its old pixels outside the shared area, so clear it first
  // if those must be blank.
  const int width = std::min(sheet.width(), source.width());
  const RowKernels& kernels = RowKernels::active();
  RowBandPool::run(pool, std::min(sheet.height(), source.height()), [&](int first, int end) {
    for (int y = first; y < end; ++y) kernels.loadBgra(source.row(y), sheet.mutableFloatRow(y), width);
  });
}

}  // namespace zoetra
