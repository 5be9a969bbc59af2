// Global analysis and per-frame palette choice.
#include "quant/analysis.h"

#include <algorithm>

#include "quant/median_cut.h"

namespace zt::quant {

namespace {

// Compared with a mean of squared distances, so it stands for a root mean square Oklab distance of
// 0.03 (0.03 x 0.03 = 0.0009).
constexpr double kAutoThreshold = 0.0009;

std::unique_ptr<PaletteSet> makeSet(Histogram& hist, const std::vector<BinRecord>& bins,
                                    const PaletteSettings& settings, bool transparency,
                                    const TaskRunner& runner) {
  const bool reserve = reservesSlot(settings, transparency);
  // The reserved slot comes out of the colour budget: 256 colours with a reserve leave 255 to
  // build, and 2 with transparency leave 1. The subtraction is signed, so 0 minus 1 gives -1 and
  // is raised to 1 instead of wrapping.
  const size_t limit = std::max<int64_t>(int64_t(settings.colors) - reserve, 1);
  std::vector<base::Rgb8> palette = buildPalette(hist, bins, limit, settings.build, runner);
  return std::make_unique<PaletteSet>(palette, reserve, settings.lossy);
}

}  // namespace

bool reservesSlot(const PaletteSettings& settings, bool transparency) {
  return transparency || (settings.optimize && settings.colors > 2);
}

GlobalPalette analyze(const FrameSource& frames, const PaletteSettings& settings, const TaskRunner& runner) {
  std::unique_ptr<Histogram> hist = analyzeFrames(frames, runner);
  GlobalPalette out;
  // Must be known before makeSet, which sizes the palette by it. Pixels skipped by the sampling
  // step don't count.
  out.transparency = hist->transparent > 0;
  std::vector<BinRecord> bins = collectBins(*hist);
  out.set = makeSet(*hist, bins, settings, out.transparency, runner);
  return out;
}

double meanError(const std::vector<BinRecord>& bins, const RemapPalette& palette) {
  double error = 0;
  double weight = 0;
  for (const BinRecord& bin : bins) {
    base::Oklab lab = bin.lab();
    float d = distance2(lab, palette.lab(palette.nearest(lab)));
    error += double(bin.weight) * d;
    weight += bin.weight;
  }
  // Bins of weight 3 at distance 0 and weight 1 at 0.004 give 0.004 / 4 = 0.001, just above
  // kAutoThreshold.
  return weight > 0 ? error / weight : 0;
}

std::unique_ptr<PaletteSet> FramePalettes::choose(const uint8_t* bgra, uint32_t width, uint32_t height,
                                                  size_t stride, const PaletteSet& global,
                                                  const TaskRunner& runner) {
  if (mode_ == PaletteMode::Global) return nullptr;
  if (hist_ == nullptr) {
    hist_ = Histogram::make();
  } else {
    // Without this, the previous frame's counts would leak into this frame's palette.
    hist_->clear();
  }
  addFrame(*hist_, bgra, width, height, stride);
  std::vector<BinRecord> bins = collectBins(*hist_);
  if (mode_ == PaletteMode::Auto && (bins.empty() || !(meanError(bins, global.remap()) > kAutoThreshold)))
    return nullptr;
  // transparency_ was fixed at construction, so a frame without transparent pixels still gives up
  // a slot when it is set.
  return makeSet(*hist_, bins, settings_, transparency_, runner);
}

}  // namespace zt::quant
