// Compositor: work items, pre-scaling and upright copies, the effect path, and the frame readback.
//
// The frame is composed on a canvas-sized linear float sheet kept between frames and written to the
// 8-bit target once at the end, so the effect path's "reload of the canvas" costs nothing and an
// adjustment layer reads the canvas so far by copying that sheet.
#include "Render/Compositor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Integration/ZoetraEventSink.h"
#include "Render/CommandBuffer.h"
#include "Render/EffectBands.h"
#include "Render/FilterGraph.h"
#include "Render/LanczosScale.h"
#include "Render/RenderDevice.h"
#include "Render/RowKernels.h"

namespace zoetra {

namespace {

int reducedRotation(int degrees) { return ((degrees % 360) + 360) % 360; }

// Both handles show the same pixels in the same shape.
bool samePixels(const Texture& a, const Texture& b) {
  return a.sharesPixelsWith(b) && a.width() == b.width() && a.height() == b.height() &&
         a.format() == b.format() && a.bytesPerRow() == b.bytesPerRow();
}

bool usableTransform(const ZtLayer& layer) {
  const float* t = layer.transform;
  if (!std::all_of(t, t + 6, [](float v) { return std::isfinite(v); })) return false;
  return static_cast<double>(t[0]) * t[3] - static_cast<double>(t[1]) * t[2] != 0.0;
}

// Halves away from zero, and none for a value no int holds.
std::optional<int> rounded(double v) {
  if (!(std::fabs(v) < 1e9)) return std::nullopt;
  return static_cast<int>(std::lround(v));
}

void noteOnMainThread(const QString& area, const QString& domain, int64_t code) {
  auto note = [=] { ZoetraEventSink::shared().noteFailure(area, domain, code); };
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, note, Qt::QueuedConnection);
  else
    note();
}

// Whether an upright layer's rectangle holds the centre of every pixel of a width × height sheet.
bool coversSheet(const ZtLayer& layer, int width, int height) {
  const float* t = layer.transform;
  return t[1] == 0 && t[2] == 0 && t[0] > 0 && t[3] > 0 && t[4] <= 0.5f && t[5] <= 0.5f &&
         t[0] + t[4] > width - 0.5f && t[3] + t[5] > height - 0.5f;
}

void copySheet(const Texture& from, const Texture& to) {
  const int width = std::min(from.width(), to.width()), height = std::min(from.height(), to.height());
  for (int y = 0; y < height; ++y)
    std::memcpy(to.mutableFloatRow(y), from.floatRow(y), sizeof(float) * 4 * static_cast<size_t>(width));
}

}  // namespace

ZtLayer quad(int width, int height) {
  ZtLayer layer{};
  const float transform[6] = {static_cast<float>(width), 0, 0, static_cast<float>(height), 0, 0};
  std::copy(transform, transform + 6, layer.transform);
  const float source[4] = {0, 0, 1, 1};
  std::copy(source, source + 4, layer.src_rect);
  layer.opacity = 1;
  layer.blend = 0;
  const float noClip[4] = {-1e9f, -1e9f, 1e9f, 1e9f};
  std::copy(noClip, noClip + 4, layer.mask);
  layer.reveal = 1;
  layer.motion_scale = 0;
  return layer;
}

struct Compositor::Item {
  size_t position;
  ZtLayer layer;
  Texture texture;
  int rotation;
  bool prescaled;

  LayerBlock block() const {
    LayerBlock block;
    block.a = layer.transform[0], block.b = layer.transform[1];
    block.c = layer.transform[2], block.d = layer.transform[3];
    block.tx = layer.transform[4], block.ty = layer.transform[5];
    if (!prescaled) std::copy(layer.src_rect, layer.src_rect + 4, block.sourceRect);
    block.setRotation(rotation);
    block.opacity = layer.opacity;
    block.blend = layer.blend;
    std::copy(layer.mask, layer.mask + 4, block.clipRect);
    return block;
  }
};

Compositor::Compositor(std::shared_ptr<const RenderDevice> device, FailureNote note)
    : device_(std::move(device)), note_(note ? std::move(note) : FailureNote(noteOnMainThread)) {}

Compositor::~Compositor() = default;

size_t Compositor::scaledCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return scaled_.size();
}

size_t Compositor::uprightCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return uprights_.size();
}

std::optional<Texture> Compositor::cachedSheet(SheetCache& cache, size_t capacity, int width, int height,
                                               uint32_t slot) {
  const auto key = std::make_tuple(width, height, slot);
  if (const auto found = cache.find(key); found != cache.end()) return found->second;
  std::optional<Texture> made = device_->makeTarget(width, height, PixelFormat::rgbaFloat);
  if (!made) return std::nullopt;
  if (cache.size() > capacity) cache.clear();
  cache.emplace(key, *made);
  return made;
}

std::optional<Texture> Compositor::uprightCopy(const Texture& texture, int rotation, uint32_t slot) {
  const bool turned = reducedRotation(rotation) % 180 != 0;
  const int width = turned ? texture.height() : texture.width();
  const int height = turned ? texture.width() : texture.height();
  const std::optional<Texture> upright = cachedSheet(uprights_, uprightCapacity, width, height, slot);
  if (!upright) return std::nullopt;
  LayerBlock block = LayerBlock::covering(width, height);
  block.setRotation(rotation);
  device_->drawLayer(*upright, texture, block, LayerDraw::replace);
  return upright;
}

std::optional<Texture> Compositor::prescaled(const ZtLayer& layer, const Texture& upright, int width,
                                             int height, uint32_t slot) {
  const std::optional<Texture> scaled = cachedSheet(scaled_, scaledCapacity, width, height, slot);
  if (!scaled) return std::nullopt;
  const double part[4] = {layer.src_rect[0] * static_cast<double>(upright.width()),
                          layer.src_rect[1] * static_cast<double>(upright.height()),
                          layer.src_rect[2] * static_cast<double>(upright.width()),
                          layer.src_rect[3] * static_cast<double>(upright.height())};
  lanczosScale(upright, part, *scaled, &device_->pool());
  return scaled;
}

std::optional<Compositor::Item> Compositor::workItem(const ZtLayer& layer, const LayerSource& source,
                                                     uint32_t slot) {
  if (source.texture.isNull() || !usableTransform(layer)) return std::nullopt;
  Item item{slot, layer, source.texture, source.rotation, false};
  const float a = layer.transform[0], d = layer.transform[3];
  if (layer.transform[1] != 0 || layer.transform[2] != 0 || !(a > 0) || !(d > 0)) return item;
  // A crop outside the picture is left to the direct draw, which clamps it.
  const float* crop = layer.src_rect;
  if (!std::all_of(crop, crop + 4, [](float v) { return v >= -1.0f && v <= 2.0f; }) || !(crop[2] > 0) ||
      !(crop[3] > 0))
    return item;
  const int rotation = reducedRotation(source.rotation);
  const bool turned = rotation % 180 != 0;
  const double uprightWidth = turned ? source.texture.height() : source.texture.width();
  const double uprightHeight = turned ? source.texture.width() : source.texture.height();
  if (!(a < 0.75 * layer.src_rect[2] * uprightWidth && d < 0.75 * layer.src_rect[3] * uprightHeight))
    return item;
  const std::optional<int> width = rounded(a), height = rounded(d);
  if (!width || !height || *width <= 0 || *height <= 0) return item;
  KeptScale made{source.texture, rotation, {crop[0], crop[1], crop[2], crop[3]}, Texture()};
  if (const auto kept = keptScales_.find(slot); kept != keptScales_.end()) {
    const KeptScale& last = kept->second;
    if (samePixels(last.source, made.source) && last.rotation == rotation && last.crop == made.crop &&
        last.scaled.width() == *width && last.scaled.height() == *height) {
      scaledThisFrame_.insert_or_assign(slot, last);
      return Item{slot, layer, last.scaled, 0, true};
    }
  }
  std::optional<Texture> upright = source.texture;
  if (rotation != 0) upright = uprightCopy(source.texture, rotation, slot);
  if (!upright) return item;
  const std::optional<Texture> scaled = prescaled(layer, *upright, *width, *height, slot);
  if (!scaled) return item;
  made.scaled = *scaled;
  scaledThisFrame_.insert_or_assign(slot, std::move(made));
  return Item{slot, layer, *scaled, 0, true};
}

FilterGraph* Compositor::filters() {
  if (filtersTried_) return filters_.get();
  filtersTried_ = true;
  try {
    filters_ = std::make_unique<FilterGraph>(device_);
  } catch (const RenderDevice::Failure& failure) {
    note_(QStringLiteral("render.filters"), QStringLiteral("zoetra.render"), failure.position());
  } catch (const std::exception&) {
    note_(QStringLiteral("render.filters"), QStringLiteral("zoetra.render"),
          RenderDevice::Failure::pipeline(QString()).position());
  }
  return filters_.get();
}

std::optional<Texture> Compositor::process(const Item& item, const LayerEffects& effects, FilterGraph& graph,
                                           CommandBuffer& commandBuffer) {
  const int width = canvas_->width(), height = canvas_->height();
  const std::optional<Texture> scratch = graph.texture(width, height, 3);
  if (!scratch) return std::nullopt;
  if (effects.adjust) {
    // What an adjustment layer's effects work on is everything below it; its own picture is never
    // drawn. The passes never write their input, so they may read the canvas where it lies; only
    // when no pass runs is a copy needed, as the canvas is then drawn over itself.
    if (RowKernels::active().fused) {
      const Texture result = graph.apply(effects, *canvas_, commandBuffer);
      if (!result.sharesPixelsWith(*canvas_)) return result;
    }
    copySheet(*canvas_, *scratch);
  } else {
    // The replacing draw sets every pixel of the layer's rectangle; only a layer that leaves some
    // of the sheet untouched needs the sheet cleared first.
    if (!coversSheet(item.layer, width, height)) {
      const float clear[4] = {0, 0, 0, 0};
      device_->clear(*scratch, clear);
    }
    LayerBlock block = item.block();
    block.opacity = 1;
    block.blend = 0;
    device_->drawLayer(*scratch, item.texture, block, LayerDraw::replace);
  }
  return graph.apply(effects, *scratch, commandBuffer);
}

void Compositor::encode(const std::vector<ZtLayer>& layers,
                        const std::unordered_map<uint32_t, LayerSource>& sources, bool sourcesByLayer,
                        const std::map<size_t, LayerEffects>& effects, const std::array<float, 4>& background,
                        const Texture& into, CommandBuffer& commandBuffer) {
  std::lock_guard<std::mutex> hold(lock_);
  // Running out of memory for a scaling or effect buffer ends the frame where it is, as a failed
  // allocation on a graphics device leaves a layer out; the caller still gets its target back.
  try {
    draw(layers, sources, sourcesByLayer, effects, background, into, commandBuffer);
  } catch (const std::bad_alloc&) {
    // The frame shows what was drawn before memory ran out; the next frame tries again.
  }
}

void Compositor::draw(const std::vector<ZtLayer>& layers,
                      const std::unordered_map<uint32_t, LayerSource>& sources, bool sourcesByLayer,
                      const std::map<size_t, LayerEffects>& effects, const std::array<float, 4>& background,
                      const Texture& into, CommandBuffer& commandBuffer) {
  if (into.isNull() || (into.format() != PixelFormat::bgra8Srgb && into.format() != PixelFormat::rgbaFloat))
    return;
  const int width = into.width(), height = into.height();
  if (!canvas_ || canvas_->width() != width || canvas_->height() != height) {
    canvas_ = device_->makeTarget(width, height, PixelFormat::rgbaFloat);
    if (!canvas_) return;
  }
  float clear[4];
  const float alpha = std::isfinite(background[3]) ? std::clamp(background[3], 0.0f, 1.0f) : 0.0f;
  for (int k = 0; k < 3; ++k)
    clear[k] = (std::isfinite(background[static_cast<size_t>(k)])
                    ? std::clamp(background[static_cast<size_t>(k)], 0.0f, 1.0f)
                    : 0.0f) *
               alpha;
  clear[3] = alpha;
  // Fused, the clear waits for the first layer drawn, which clears each row as it draws it.
  bool clearPending = RowKernels::active().fused;
  if (!clearPending) device_->clear(*canvas_, clear);
  const auto takeClear = [&]() -> const float* {
    const bool pending = clearPending;
    clearPending = false;
    return pending ? clear : nullptr;
  };

  std::vector<Item> items;
  scaledThisFrame_.clear();
  for (size_t i = 0; i < layers.size(); ++i) {
    const auto source = sources.find(sourcesByLayer ? static_cast<uint32_t>(i) : layers[i].asset_index);
    if (source == sources.end()) continue;
    if (std::optional<Item> item = workItem(layers[i], source->second, static_cast<uint32_t>(i)))
      items.push_back(std::move(*item));
  }
  // Only this frame's reductions are kept, with the sources they hold.
  keptScales_.swap(scaledThisFrame_);
  scaledThisFrame_.clear();

  for (const Item& item : items) {
    const auto layerEffects = effects.find(item.position);
    FilterGraph* graph = layerEffects != effects.end() ? filters() : nullptr;
    if (!graph) {
      device_->drawLayer(*canvas_, item.texture, item.block(), LayerDraw::composite, takeClear());
      continue;
    }
    if (RowKernels::active().fused && runsByBands(layerEffects->second)) {
      drawByBands(*canvas_, item.texture, item.block(), item.layer.opacity, item.layer.blend,
                  layerEffects->second, *graph, &device_->pool(), takeClear());
      continue;
    }
    // An adjustment layer reads the canvas so far.
    if (layerEffects->second.adjust && clearPending) device_->clear(*canvas_, takeClear());
    const std::optional<Texture> result = process(item, layerEffects->second, *graph, commandBuffer);
    if (!result) continue;
    LayerBlock block = LayerBlock::covering(width, height);
    block.opacity = item.layer.opacity;
    block.blend = item.layer.blend;
    device_->drawLayer(*canvas_, *result, block, LayerDraw::composite, takeClear());
  }
  if (clearPending) device_->clear(*canvas_, takeClear());

  if (into.format() == PixelFormat::bgra8Srgb)
    device_->store(*canvas_, into);
  else
    copySheet(*canvas_, into);
}

std::unique_ptr<FrameReadback> FrameReadback::make(const RenderDevice& device, int width, int height) {
  std::optional<Texture> target = device.makeTarget(width, height, RenderDevice::canvasFormat);
  if (!target) return nullptr;
  std::vector<uint8_t> buffer;
  try {
    buffer.resize(static_cast<size_t>(width) * height * 4);
  } catch (const std::bad_alloc&) {
    // Callers treat a missing readback as a frame that could not be made and say so.
    return nullptr;
  }
  return std::unique_ptr<FrameReadback>(
      new FrameReadback(width, height, std::move(*target), std::move(buffer)));
}

void FrameReadback::encodeCopy(CommandBuffer&) {
  for (int y = 0; y < height_; ++y)
    std::memcpy(buffer_.data() + static_cast<size_t>(y) * bytesPerRow(), target_.row(y),
                static_cast<size_t>(bytesPerRow()));
}

QImage FrameReadback::image() const {
  QImage image(width_, height_, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return image;
  for (int y = 0; y < height_; ++y)
    std::memcpy(image.scanLine(y), buffer_.data() + static_cast<size_t>(y) * bytesPerRow(),
                static_cast<size_t>(bytesPerRow()));
  return image;
}

}  // namespace zoetra
