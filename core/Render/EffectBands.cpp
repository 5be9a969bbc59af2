// EffectBands: the filters of a layer band by band, in buffers small enough to stay in the cache.
//
// Sheet by sheet, a layer with one filter crosses memory five times (picture drawn to a sheet, read
// by the filter, written, read by the composite, canvas read and written). By bands, only the
// picture and the canvas cross it. Kinds that read other pixels (blur, sharpen, pixelate, halftone,
// dot screen, comic) or where a pixel lies (vignette) keep the sheet passes.
#include "Render/EffectBands.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "Render/FilterGraph.h"
#include "Render/FilterKernels.h"
#include "Render/LayerKernel.h"
#include "Render/RowBandPool.h"
#include "Render/SheetKernels.h"

namespace zoetra {

namespace {

using FilterKind = ProjectSnapshot::FilterKind;

bool pixelByPixel(FilterKind kind) {
  switch (kind) {
    case FilterKind::blur:
    case FilterKind::sharpen:
    case FilterKind::vignette:
    case FilterKind::pixelate:
    case FilterKind::halftone:
    case FilterKind::dotScreen:
    case FilterKind::comic:
      return false;
    default:
      return snapshot::code(kind) < snapshot::caseCount<FilterKind>();
  }
}

// Rows per band: a band of a float sheet near 128 KB, so that the two buffers and the canvas rows of
// one band sit in a core's cache together.
int bandRows(int width) { return std::clamp(131072 / (16 * std::max(width, 1)), 1, 64); }

// A band of `rows` rows of float pixels, `width` wide.
struct BandBuffer {
  std::vector<float> pixels;
  Texture texture(int width, int rows) {
    pixels.resize(4 * static_cast<size_t>(width) * rows);
    return Texture::wrap(width, rows, PixelFormat::rgbaFloat, 16 * static_cast<std::ptrdiff_t>(width),
                         nullptr, reinterpret_cast<const uint8_t*>(pixels.data()));
  }
};

// Rows [first, first + rows) of a float sheet, in place.
Texture rowsOf(const Texture& sheet, int first, int rows) {
  return Texture::wrap(sheet.width(), rows, PixelFormat::rgbaFloat, sheet.bytesPerRow(), nullptr,
                       sheet.row(first));
}

}  // namespace

bool runsByBands(const LayerEffects& effects) {
  if (!effects.lights.empty() || effects.mask || effects.filters.empty()) return false;
  if (!std::all_of(effects.filters.begin(), effects.filters.end(),
                   [](const ProjectSnapshot::Filter& filter) { return pixelByPixel(filter.kind); }))
    return false;
  return std::any_of(effects.filters.begin(), effects.filters.end(), FilterGraph::finite);
}

void drawByBands(const Texture& canvas, const Texture& picture, const LayerBlock& block, float opacity,
                 uint32_t blend, const LayerEffects& effects, FilterGraph& graph, RowBandPool* pool,
                 const float* clearFirst) {
  const int width = canvas.width(), height = canvas.height();
  struct Step {
    FilterBlock values;
    std::optional<Texture> table;
  };
  std::vector<Step> steps;
  for (const ProjectSnapshot::Filter& filter : effects.filters) {
    if (FilterGraph::finite(filter))
      steps.push_back({FilterGraph::block(filter, width, height), graph.lut(filter.kind)});
  }
  LayerBlock drawn = block;
  drawn.opacity = 1;
  drawn.blend = 0;
  const float transparent[4] = {0, 0, 0, 0};
  const int rows = bandRows(width);
  RowBandPool::run(pool, (height + rows - 1) / rows, [&](int firstBand, int endBand) {
    BandBuffer buffers[2];
    for (int band = firstBand; band < endBand; ++band) {
      const int first = band * rows, count = std::min(rows, height - first);
      const Texture canvasRows = rowsOf(canvas, first, count);
      const Texture sheets[2] = {buffers[0].texture(width, count), buffers[1].texture(width, count)};
      int next = 0;
      Texture current = canvasRows;
      if (!effects.adjust) {
        drawLayer(sheets[0], picture, drawn, LayerDraw::replace, nullptr, transparent, first);
        current = sheets[0];
        next = 1;
      } else if (clearFirst) {
        // The canvas under an adjustment layer is its clear colour.
        clearSheet(canvasRows, clearFirst, nullptr);
      }
      for (const Step& step : steps) {
        filterPass(step.values, current, step.table ? *step.table : current, sheets[next], nullptr);
        current = sheets[next];
        next = 1 - next;
      }
      LayerBlock over = LayerBlock::covering(width, count);
      over.opacity = opacity;
      over.blend = blend;
      drawLayer(canvasRows, current, over, LayerDraw::composite, nullptr,
                effects.adjust ? nullptr : clearFirst);
    }
  });
}

}  // namespace zoetra
