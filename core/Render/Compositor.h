// Compositor: one frame of evaluated layers drawn over the canvas background; FrameReadback, its bytes.
#pragma once

#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "Media/Texture.h"
#include "Render/LayerEffects.h"
#include "zoetra_engine.h"

namespace zoetra {

class CommandBuffer;
class FilterGraph;
class RenderDevice;

// One layer's picture as stored, premultiplied.
struct LayerSource {
  Texture texture;
  // Degrees the stored picture must turn clockwise to stand upright (reduced into 0 to 359).
  int rotation = 0;
  // Kept alive by the caller until the frame's command buffer has completed.
  std::vector<std::shared_ptr<const void>> retain;
};

// A layer drawing a whole texture over a width × height target: transform (width, 0, 0, height,
// 0, 0), the whole source, opaque, normal blend, no clipping, reveal 1.
ZtLayer quad(int width, int height);

// One per preview and per offline renderer, never shared between them. encode holds the
// compositor's lock for the whole frame, so one compositor draws one frame at a time; distinct
// compositors draw in parallel.
class Compositor {
 public:
  // How the one-time failure to make the filter graph is noted: area, domain, code.
  using FailureNote = std::function<void(const QString& area, const QString& domain, int64_t code)>;

  static constexpr size_t scaledCapacity = 32;
  static constexpr size_t uprightCapacity = 16;

  // `note` defaults to ZoetraEventSink::shared().noteFailure, queued to the main thread.
  explicit Compositor(std::shared_ptr<const RenderDevice> device, FailureNote note = {});
  ~Compositor();

  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  // Draws `layers` (bottom to top) over `background` (linear R, G, B, A, not premultiplied) into
  // `into` (bgra8Srgb or rgbaFloat). A layer's source is sources[i] when `sourcesByLayer`, else
  // sources[asset_index]; a layer without a source, or with a transform that is not finite or has
  // no area, is left out. `effects` is keyed by layer position. Always returns normally.
  void encode(const std::vector<ZtLayer>& layers, const std::unordered_map<uint32_t, LayerSource>& sources,
              bool sourcesByLayer, const std::map<size_t, LayerEffects>& effects,
              const std::array<float, 4>& background, const Texture& into, CommandBuffer& commandBuffer);

  // For tests: the entries of the pre-scale and upright caches.
  size_t scaledCount() const;
  size_t uprightCount() const;

 private:
  struct Item;
  using SheetCache = std::map<std::tuple<int, int, uint32_t>, Texture>;

  // The rgbaFloat sheet for (width, height, slot), made when missing; a cache holding more than
  // `capacity` sheets is emptied before a new one goes in.
  std::optional<Texture> cachedSheet(SheetCache& cache, size_t capacity, int width, int height,
                                     uint32_t slot);

  std::optional<Texture> uprightCopy(const Texture& texture, int rotation, uint32_t slot);
  std::optional<Texture> prescaled(const ZtLayer& layer, const Texture& upright, int width, int height,
                                   uint32_t slot);
  std::optional<Item> workItem(const ZtLayer& layer, const LayerSource& source, uint32_t slot);
  FilterGraph* filters();
  // encode's work, with the lock held.
  void draw(const std::vector<ZtLayer>& layers, const std::unordered_map<uint32_t, LayerSource>& sources,
            bool sourcesByLayer, const std::map<size_t, LayerEffects>& effects,
            const std::array<float, 4>& background, const Texture& into, CommandBuffer& commandBuffer);
  std::optional<Texture> process(const Item& item, const LayerEffects& effects, FilterGraph& graph,
                                 CommandBuffer& commandBuffer);

  std::shared_ptr<const RenderDevice> device_;
  FailureNote note_;
  mutable std::mutex lock_;
  SheetCache scaled_;
  SheetCache uprights_;
  // The reduction each layer slot was drawn with in the last frame and what it was made from. A
  // texture's pixels never change while a handle to them lives, and one is held here, so a layer
  // whose source, turn, crop and size are unchanged (a still picture) is not scaled again.
  struct KeptScale {
    Texture source;
    int rotation;
    std::array<float, 4> crop;
    Texture scaled;
  };
  std::unordered_map<uint32_t, KeptScale> keptScales_, scaledThisFrame_;
  bool filtersTried_ = false;
  std::unique_ptr<FilterGraph> filters_;
  // The canvas being drawn, linear and premultiplied, kept between frames.
  std::optional<Texture> canvas_;
};

// The offline renderer's target and the bytes read back from it.
class FrameReadback {
 public:
  // None when the target or the buffer cannot be had (never half made).
  static std::unique_ptr<FrameReadback> make(const RenderDevice& device, int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  int bytesPerRow() const { return width_ * 4; }
  // bgra8Srgb; the compositor draws into it.
  const Texture& target() const { return target_; }
  // B, G, R, A bytes, premultiplied, rows packed; valid once the copying command buffer completes.
  const uint8_t* bytes() const { return buffer_.data(); }

  // Copies the target into the buffer.
  void encodeCopy(CommandBuffer& commandBuffer);
  // A copy of the buffer (ARGB32 premultiplied: B, G, R, A in memory) that outlives later frames.
  QImage image() const;

 private:
  FrameReadback(int width, int height, Texture target, std::vector<uint8_t> buffer)
      : width_(width), height_(height), target_(std::move(target)), buffer_(std::move(buffer)) {}

  int width_;
  int height_;
  Texture target_;
  std::vector<uint8_t> buffer_;
};

}  // namespace zoetra
