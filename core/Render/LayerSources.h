// LayerSources: what the compositor draws for one evaluated layer; ZtLayerKind, the engine's layer
// kinds.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "Engine/ProjectSnapshot.h"
#include "Media/ExportSourceInfo.h"
#include "Render/Compositor.h"
#include "zoetra_engine.h"

namespace zoetra {

class RenderDevice;

enum class ZtLayerKind : uint32_t { video, image, gif, caption, solid, adjustment };

// Nothing for a raw value the engine does not define (6 and above).
std::optional<ZtLayerKind> ztLayerKind(uint32_t raw);
std::optional<ZtLayerKind> layerKind(const ZtLayer& layer);

namespace LayerSources {

// A layer resolved: ready to draw, a movie frame the caller fetches itself (the preview from its
// players, the exporters from their readers), or nothing to draw.
struct Resolved {
  enum class Case { ready, video, missing };

  Case kind = Case::missing;
  LayerSource source;      // ready: rotation 0, nothing to keep alive beyond the texture
  ExportSourceInfo video;  // video

  static Resolved ready(Texture texture);
  static Resolved ofVideo(ExportSourceInfo info);
  static Resolved missing() { return {}; }
};

// By the layer's raw kind: solids and adjustment layers from SolidTextures::shared(), captions from
// TextTextures::shared(), everything else through its asset's media: video as video, images and animations
// from ImageTextures::shared() at the layer's source time. An asset without media is missing. May be called
// from any thread.
Resolved resolve(const ZtLayer& layer, const ProjectSnapshot& snapshot,
                 const std::map<uint32_t, ExportSourceInfo>& media, const RenderDevice& device);

}  // namespace LayerSources

}  // namespace zoetra
