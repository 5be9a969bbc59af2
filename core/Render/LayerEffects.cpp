// LayerEffects: the clip behind a layer, its enabled filters, active lights and mask.
#include "Render/LayerEffects.h"

#include <algorithm>

#include "Engine/EngineProject.h"
#include "Render/MaskTextures.h"
#include "Render/RenderDevice.h"

namespace zoetra {

namespace {

// The clip whose effects a layer gets, or none for a layer that gets none.
const ProjectSnapshot::Clip* effectsClip(const ZtLayer& layer, const ProjectSnapshot& snapshot) {
  if (layer.kind == ZT_LAYER_SOLID) return nullptr;
  // Both positions are checked against this snapshot before indexing: with two tracks, a
  // track_index of 2 yields null instead of a read past the end.
  if (layer.track_index >= snapshot.tracks.size()) return nullptr;
  const ProjectSnapshot::Track& track = snapshot.tracks[layer.track_index];
  if (layer.clip_index >= track.clips.size()) return nullptr;
  return &track.clips[layer.clip_index];
}

}  // namespace

// Errs toward true: a mask counts without being drawn, and an enabled light without asking whether
// it is active at some time. An effect added to `of` needs its test here too, or this could answer
// false for a layer that has one.
bool LayerEffects::mayApply(const ZtLayer& layer, const ProjectSnapshot& snapshot) {
  const ProjectSnapshot::Clip* clip = effectsClip(layer, snapshot);
  if (!clip) return false;
  const auto enabled = [](const auto& item) { return item.enabled; };
  return clip->mask || clip->adjust || std::any_of(clip->filters.begin(), clip->filters.end(), enabled) ||
         std::any_of(clip->animations.begin(), clip->animations.end(), [](const auto& animation) {
           return animation.enabled && snapshot::isLight(animation.kind);
         });
}

std::optional<LayerEffects> LayerEffects::of(const ZtLayer& layer, const ProjectSnapshot& snapshot,
                                             const EngineProject* project, int64_t time,
                                             const RenderDevice& device) {
  const ProjectSnapshot::Clip* found = effectsClip(layer, snapshot);
  if (!found) return std::nullopt;
  const ProjectSnapshot::Clip& clip = *found;

  LayerEffects effects;
  std::copy_if(clip.filters.begin(), clip.filters.end(), std::back_inserter(effects.filters),
               [](const ProjectSnapshot::Filter& filter) { return filter.enabled; });

  // Spares the engine call for clips without an enabled light.
  const bool hasLight = std::any_of(
      clip.animations.begin(), clip.animations.end(),
      [](const auto& animation) { return animation.enabled && snapshot::isLight(animation.kind); });
  if (project && hasLight) {
    for (const ZtLight& state : project->lights(layer.track_index, layer.clip_index, time)) {
      // The index counts within all the clip's animations, enabled or not, so that list must not
      // be filtered before this lookup. A state pointing past its end is dropped.
      if (state.index < clip.animations.size())
        effects.lights.push_back({clip.animations[state.index], state});
    }
  }

  if (clip.mask) {
    const int64_t width = snapshot.canvas.width, height = snapshot.canvas.height;
    // Compared as 64-bit values, so the casts to int below cannot truncate. A canvas outside the
    // range leaves the mask empty.
    if (width > 0 && height > 0 && width <= Texture::maxSide && height <= Texture::maxSide)
      effects.mask = MaskTextures::shared().texture(*clip.mask, static_cast<int>(width),
                                                    static_cast<int>(height), &device.pool());
    effects.maskInvert = clip.mask->invert;
  }
  effects.adjust = clip.adjust;
  std::copy(std::begin(layer.transform), std::end(layer.transform), effects.placement.begin());

  // Tests the mask texture, not the clip's mask record: a mask that could not be drawn counts as
  // none, even with maskInvert set.
  if (effects.filters.empty() && effects.lights.empty() && !effects.mask && !effects.adjust)
    return std::nullopt;
  return effects;
}

}  // namespace zoetra
