// FilterGraph: a layer's filters, lights and mask run pass after pass over canvas-sized float sheets.
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

#include "Engine/ProjectSnapshot.h"
#include "Media/Texture.h"
#include "Render/EffectBlocks.h"
#include "Render/LayerEffects.h"

namespace zoetra {

class CommandBuffer;
class RenderDevice;

// One per compositor, made on its first layer with effects. texture() and lut() lock the graph;
// apply() runs inside the owning compositor's lock, so one graph serves one frame at a time.
//
// Scratch slots: 0 and 1 take turns as the outputs of successive passes, 2 holds sharpen's blurred
// copy, 3 is the sheet the compositor draws the layer onto before its effects.
class FilterGraph {
 public:
  // The scratch sheets kept before a new one empties the cache.
  static constexpr size_t scratchCapacity = 24;

  // Checks that the kernel manifest has the entries of the filter, sharpen, mask and light
  // passes; throws RenderDevice::Failure::pipeline naming the first one missing. Look tables come
  // from `lookTableFolder` (none: the bundle's "LUTs").
  explicit FilterGraph(std::shared_ptr<const RenderDevice> render,
                       std::optional<QString> lookTableFolder = std::nullopt);

  // The rgbaFloat scratch sheet of that size and slot, made when missing; none when it cannot be.
  std::optional<Texture> texture(int width, int height, int32_t slot);

  // Runs the effects over `input` (a rgbaFloat sheet): filters in order, then lights, then the
  // mask. Returns the sheet holding the result: `input` itself when no pass ran. A pass whose
  // sheet cannot be had, or whose numbers are not finite, is skipped.
  Texture apply(const LayerEffects& effects, const Texture& input, CommandBuffer& commandBuffer);

  // The look table of kinds 9 to 17, loaded on first use and kept; none for other kinds and when
  // the file is missing or no look table (tried again on the next use).
  std::optional<Texture> lut(ProjectSnapshot::FilterKind kind);

  // A look-table PNG as rgba8Raw; none unless it decodes to lookTableWidth × lookTableSide.
  static std::optional<Texture> loadLookTable(const QString& path);

  // Whether apply() runs `filter`: its amount and parameters are finite.
  static bool finite(const ProjectSnapshot::Filter& filter);

  // The block a filter pass sees for `filter` on a width × height sheet.
  static FilterBlock block(const ProjectSnapshot::Filter& filter, int width, int height);

 private:
  void draw(const ProjectSnapshot::Filter& filter, const Texture& image, const Texture& second,
            const Texture& out);

  std::shared_ptr<const RenderDevice> render_;
  std::optional<QString> lookTableFolder_;
  std::mutex lock_;
  std::map<std::tuple<int, int, int32_t>, Texture> scratch_;
  std::map<ProjectSnapshot::FilterKind, Texture> luts_;
};

}  // namespace zoetra
