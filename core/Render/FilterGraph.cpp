// FilterGraph: pass order, slot turns, look-table loading and the light and mask blocks.
#include "Render/FilterGraph.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Render/CommandBuffer.h"
#include "Render/FilterKernels.h"
#include "Render/GaussianBlur.h"
#include "Render/LightKernels.h"
#include "Render/RenderDevice.h"
#include "Render/TextRasterizer.h"
#include "Resources/ZoetraResources.h"

namespace zoetra {

namespace {

using FilterKind = ProjectSnapshot::FilterKind;

// The constructor only looks these names up in the library; the passes below run as plain function
// calls.
constexpr char kFullscreenVertex[] = "zoetraFullscreenVertex";
constexpr const char* kFragments[] = {"zoetraFilterFragment", "zoetraSharpenFragment", "zoetraMaskFragment",
                                      "zoetraLightFragment"};

// Relies on the kinds from sepia to transfer having consecutive codes: a kind inserted between
// them would count as a look, and lut() would search for its table file.
bool isLookKind(FilterKind kind) {
  return snapshot::code(kind) >= snapshot::code(FilterKind::sepia) &&
         snapshot::code(kind) <= snapshot::code(FilterKind::transfer);
}

// Checks no more than four params because block() copies no more, so a non-finite fifth one does
// not stop the filter. An empty list passes.
bool finiteFilter(const ProjectSnapshot::Filter& filter) {
  if (!std::isfinite(filter.amount)) return false;
  const size_t passed = std::min<size_t>(filter.params.size(), 4);
  return std::all_of(filter.params.begin(), filter.params.begin() + static_cast<std::ptrdiff_t>(passed),
                     [](double v) { return std::isfinite(v); });
}

void copyColour(const std::array<float, 4>& from, float* to) { std::copy(from.begin(), from.end(), to); }

// The light's block, or none when the layer's placement has no inverse or a number is not finite.
std::optional<LightBlock> lightBlock(const LayerLight& light, const std::array<float, 6>& placement,
                                     int width, int height) {
  // The placement takes layer point (u, v) to canvas pixel (a·u + c·v + tx, b·u + d·v + ty), and
  // the block stores the reverse. With placement (200, 0, 0, 100, 50, 20), det is 20000, the
  // inverse is (0.005, 0, 0, 0.01) and its translation (−0.25, −0.2), so pixel (150, 70) maps to
  // (0.5, 0.5), the layer's middle.
  const double a = placement[0], b = placement[1], c = placement[2], d = placement[3];
  const double tx = placement[4], ty = placement[5];
  const double det = a * d - b * c;
  // A non-finite a, b, c or d makes det non-finite too, so the list below needs to hold only tx
  // and ty of the placement. The absolute value lets mirrored layers, whose det is negative,
  // through.
  if (!std::isfinite(det) || std::fabs(det) <= 1e-6) return std::nullopt;
  const ProjectSnapshot::Animation& animation = light.animation;
  const double numbers[] = {tx,
                            ty,
                            light.state.progress,
                            light.state.strength,
                            light.state.cycle,
                            animation.angle,
                            animation.width,
                            animation.softness};
  if (!std::all_of(std::begin(numbers), std::end(numbers), [](double v) { return std::isfinite(v); }))
    return std::nullopt;
  LightBlock block;
  block.width = width;
  block.height = height;
  block.style = static_cast<int32_t>(snapshot::code(animation.kind));
  block.blend = snapshot::code(animation.blend);
  block.inverse[0] = static_cast<float>(d / det);
  block.inverse[1] = static_cast<float>(-b / det);
  block.inverse[2] = static_cast<float>(-c / det);
  block.inverse[3] = static_cast<float>(a / det);
  block.inverseTranslation[0] = static_cast<float>(-(d * tx - c * ty) / det);
  block.inverseTranslation[1] = static_cast<float>(-(a * ty - b * tx) / det);
  // (a, b) is the canvas step for u going from 0 to 1, so its length is the layer's width even
  // when turned: (0, 200) gives 200.
  block.layerSize[0] = static_cast<float>(std::hypot(a, b));
  block.layerSize[1] = static_cast<float>(std::hypot(c, d));
  copyColour(TextRasterizer::rgba(animation.color), block.color);
  block.progress = light.state.progress;
  block.strength = light.state.strength;
  block.cycle = light.state.cycle;
  block.angle = static_cast<float>(animation.angle * 3.14159265358979 / 180.0);
  block.bandWidth = static_cast<float>(animation.width);
  block.softness = static_cast<float>(animation.softness);
  return block;
}

}  // namespace

FilterGraph::FilterGraph(std::shared_ptr<const RenderDevice> render, std::optional<QString> lookTableFolder)
    : render_(std::move(render)), lookTableFolder_(std::move(lookTableFolder)) {
  for (const char* fragment : kFragments) {
    for (const char* entry : {kFullscreenVertex, fragment}) {
      if (!render_->library().has(entry)) throw RenderDevice::Failure::pipeline(QString::fromLatin1(entry));
    }
  }
}

std::optional<Texture> FilterGraph::texture(int width, int height, int32_t slot) {
  std::lock_guard<std::mutex> hold(lock_);
  const auto key = std::make_tuple(width, height, slot);
  if (const auto found = scratch_.find(key); found != scratch_.end()) return found->second;
  std::optional<Texture> made = render_->makeTarget(width, height, PixelFormat::rgbaFloat);
  if (!made) return std::nullopt;
  // The size is tested before the insert, so the map can reach 25 sheets; the next new key then
  // empties it and leaves one. A sheet that could not be made has already returned, leaving the
  // cache as it was.
  if (scratch_.size() > scratchCapacity) scratch_.clear();
  scratch_.emplace(key, *made);
  return made;
}

bool FilterGraph::finite(const ProjectSnapshot::Filter& filter) { return finiteFilter(filter); }

FilterBlock FilterGraph::block(const ProjectSnapshot::Filter& filter, int width, int height) {
  FilterBlock block;
  block.width = width;
  block.height = height;
  block.kind = static_cast<int32_t>(snapshot::code(filter.kind));
  block.amount = static_cast<float>(filter.amount);
  // Params the filter lacks keep the block's 0, which a kernel may take as a request for its
  // default, as vignette does for its radius.
  for (size_t i = 0; i < 4 && i < filter.params.size(); ++i)
    block.params[i] = static_cast<float>(filter.params[i]);
  copyColour(TextRasterizer::rgba(filter.color), block.color);
  copyColour(TextRasterizer::rgba(filter.color2), block.color2);
  return block;
}

// `second` is the blurred copy for sharpen and the look table for looks; other kinds ignore it.
// Blur does not come through here, since apply() calls gaussianBlur itself.
void FilterGraph::draw(const ProjectSnapshot::Filter& filter, const Texture& image, const Texture& second,
                       const Texture& out) {
  RowBandPool* pool = &render_->pool();
  const FilterBlock values = block(filter, out.width(), out.height());
  switch (filter.kind) {
    case FilterKind::sharpen:
      return sharpenPass(values, image, second, out, pool);
    default:
      return filterPass(values, image, second, out, pool);
  }
}

Texture FilterGraph::apply(const LayerEffects& effects, const Texture& input, CommandBuffer&) {
  if (input.isNull() || input.format() != PixelFormat::rgbaFloat) return input;
  const int width = input.width(), height = input.height();
  RowBandPool* pool = &render_->pool();
  Texture current = input;
  // −1 means the current image is the caller's input, which lies in neither turn slot. Passes then
  // write 0, 1, 0 and so on. A pass must not write the sheet it reads: the kernels leave the
  // output untouched when both share pixels.
  int32_t currentSlot = -1;
  // The slot the next pass writes: whichever of 0 and 1 does not hold the current image.
  auto takeOther = [&]() -> std::optional<std::pair<Texture, int32_t>> {
    const int32_t slot = currentSlot == 0 ? 1 : 0;
    // Taking a sheet changes no state; only advance() does. A pass given up after this point
    // therefore leaves the current image in place, and the next pass is offered the same slot.
    if (auto sheet = texture(width, height, slot)) return std::make_pair(*sheet, slot);
    return std::nullopt;
  };
  auto advance = [&](const std::pair<Texture, int32_t>& next) {
    current = next.first;
    currentSlot = next.second;
  };

  for (const ProjectSnapshot::Filter& filter : effects.filters) {
    if (!finiteFilter(filter)) continue;
    if (filter.kind == FilterKind::sharpen) {
      // Sharpen needs three sheets at once, the current image, its blurred copy and the output, so
      // the copy cannot use slot 0 or 1.
      const std::optional<Texture> blurred = texture(width, height, 2);
      if (!blurred) continue;
      // A missing, zero or negative first param gives a sigma of 2.
      const double sigma = !filter.params.empty() && filter.params[0] > 0 ? filter.params[0] : 2.0;
      gaussianBlur(current, *blurred, sigma, BlurEdge::zero, pool);
      const auto next = takeOther();
      if (!next) continue;
      draw(filter, current, *blurred, next->first);
      advance(*next);
    } else if (filter.kind == FilterKind::blur) {
      const auto next = takeOther();
      if (!next) continue;
      // The floor keeps sigma above zero: an amount of 0 or −3 blurs with 0.1.
      gaussianBlur(current, next->first, std::max(filter.amount, 0.1), BlurEdge::zero, pool);
      advance(*next);
    } else {
      const auto next = takeOther();
      if (!next) continue;
      const std::optional<Texture> table = lut(filter.kind);
      // When a look has no table, the float sheet passed instead fails filterPass's table check,
      // and the pass copies the picture unchanged.
      draw(filter, current, table ? *table : current, next->first);
      advance(*next);
    }
  }

  for (const LayerLight& light : effects.lights) {
    const auto next = takeOther();
    if (!next) continue;
    const std::optional<LightBlock> values = lightBlock(light, effects.placement, width, height);
    if (!values) continue;
    lightPass(*values, current, next->first, pool);
    advance(*next);
  }

  // Running last, the mask also cuts what the lights have added.
  if (effects.mask) {
    if (const auto next = takeOther()) {
      ProjectSnapshot::Filter mask;
      mask.id = QStringLiteral("mask");
      mask.kind = FilterKind::invert;
      mask.amount = 0;
      // maskPass reads only this first param and inverts when it is exactly 1; the other values
      // merely complete the filter that block() takes.
      mask.params = {effects.maskInvert ? 1.0 : 0.0, 0, 0, 0};
      mask.color = QStringLiteral("#00FF00FF");
      mask.color2 = QStringLiteral("#FFFFFFFF");
      mask.enabled = true;
      maskPass(block(mask, width, height), current, *effects.mask, next->first, pool);
      advance(*next);
    }
  }
  return current;
}

std::optional<Texture> FilterGraph::loadLookTable(const QString& path) {
  QImage image;
  if (!image.load(path, "PNG")) return std::nullopt;
  if (image.width() != lookTableWidth || image.height() != lookTableSide) return std::nullopt;
  // Fixes the byte order as red, green, blue, alpha, which the look kernel reads by index.
  image = image.convertToFormat(QImage::Format_RGBA8888);
  std::optional<Texture> table = Texture::make(lookTableWidth, lookTableSide, PixelFormat::rgba8Raw);
  // The conversion can itself yield a null image, so the image is tested again before its rows are
  // read.
  if (!table || image.isNull()) return std::nullopt;
  for (int y = 0; y < lookTableSide; ++y)
    std::memcpy(table->mutableRow(y), image.constScanLine(y), static_cast<size_t>(lookTableWidth) * 4);
  return table;
}

std::optional<Texture> FilterGraph::lut(FilterKind kind) {
  if (!isLookKind(kind)) return std::nullopt;
  // Held through the file load, so a second caller waits and then finds the table kept. The mutex
  // is not recursive: nothing called from here may use texture() or lut().
  std::lock_guard<std::mutex> hold(lock_);
  if (const auto found = luts_.find(kind); found != luts_.end()) return found->second;
  const std::optional<QString> folder =
      lookTableFolder_ ? lookTableFolder_ : ZoetraResources::directory(QStringLiteral("LUTs"));
  if (!folder) return std::nullopt;
  // The kind's raw value is the file's base name, so changing either one alone loses the table.
  const QString name = QString::fromLatin1(snapshot::rawValue(kind).data(),
                                           static_cast<qsizetype>(snapshot::rawValue(kind).size()));
  std::optional<Texture> table = loadLookTable(*folder + QLatin1Char('/') + name + QStringLiteral(".png"));
  if (table) luts_.emplace(kind, *table);
  return table;
}

}  // namespace zoetra
