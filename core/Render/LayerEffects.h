// LayerEffects and LayerLight: which filters, lights and mask one evaluated layer gets at one time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "Engine/ProjectSnapshot.h"
#include "Media/Texture.h"
#include "zoetra_engine.h"

namespace zoetra {

class EngineProject;
class RenderDevice;

// One active light animation of a clip: the clip's record and the engine's state of it.
struct LayerLight {
  ProjectSnapshot::Animation animation;
  ZtLight state{};
};

// A value; the mask texture is shared with the mask cache and never written.
struct LayerEffects {
  // The clip's enabled filters, in the clip's order.
  std::vector<ProjectSnapshot::Filter> filters;
  // The clip's lights active at the time, in the engine's order.
  std::vector<LayerLight> lights;
  // The mask's coverage at canvas size.
  std::optional<Texture> mask;
  bool maskInvert = false;
  // An adjustment clip: its effects work on everything drawn below it.
  bool adjust = false;
  // The layer's transform a, b, c, d, tx, ty (unit square to canvas pixels).
  std::array<float, 6> placement{};

  // The layer's effects, or none when it has none: solid layers, layers whose track or clip
  // position is out of range, and clips without enabled filters, active lights or a drawable mask
  // that are no adjustment clip. Lights are asked of `project` only (none: no lights). Safe from
  // any thread; the mask is drawn through MaskTextures::shared() on the device's pool.
  static std::optional<LayerEffects> of(const ZtLayer& layer, const ProjectSnapshot& snapshot,
                                        const EngineProject* project, int64_t time,
                                        const RenderDevice& device);
  // Whether `of` may give the layer effects at some time: false only when it gives none at any.
  // Asks neither the engine nor the device, so the main thread can tell cheaply.
  static bool mayApply(const ZtLayer& layer, const ProjectSnapshot& snapshot);
};

}  // namespace zoetra
