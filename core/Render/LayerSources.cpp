// LayerSources: resolving an evaluated layer to its texture, by the layer's kind.
#include "Render/LayerSources.h"

#include "Render/ImageTextures.h"
#include "Render/SolidTextures.h"
#include "Render/TextTextures.h"

namespace zoetra {

std::optional<ZtLayerKind> ztLayerKind(uint32_t raw) {
  // The bound holds only while adjustment is the last enumerator and the values run from 0 without
  // gaps: 5 passes the cast, 6 gives nothing. A kind added after it must move this check.
  if (raw > uint32_t(ZtLayerKind::adjustment)) return std::nullopt;
  return ZtLayerKind(raw);
}

std::optional<ZtLayerKind> layerKind(const ZtLayer& layer) { return ztLayerKind(layer.kind); }

namespace LayerSources {

Resolved Resolved::ready(Texture texture) {
  Resolved out;
  out.kind = Case::ready;
  out.source.texture = std::move(texture);
  return out;
}

Resolved Resolved::ofVideo(ExportSourceInfo info) {
  Resolved out;
  out.kind = Case::video;
  out.video = std::move(info);
  return out;
}

Resolved resolve(const ZtLayer& layer, const ProjectSnapshot& snapshot,
                 const std::map<uint32_t, ExportSourceInfo>& media, const RenderDevice& device) {
  // An empty optional becomes missing, so callers cannot tell a texture that could not be had from
  // an asset without media.
  auto readyOr = [](std::optional<Texture> texture) {
    return texture ? Resolved::ready(std::move(*texture)) : Resolved::missing();
  };
  switch (layer.kind) {
    case ZT_LAYER_SOLID:
    case ZT_LAYER_ADJUSTMENT:
      return readyOr(SolidTextures::shared().texture(layer, device));
    case ZT_LAYER_CAPTION:
      return readyOr(TextTextures::shared().texture(layer, snapshot, device));
    // Raw values outside the enum also land here; from now on the media's own kind decides, so an
    // image layer whose asset is a video resolves as video.
    default:
      break;
  }
  const auto entry = media.find(layer.asset_index);
  if (entry == media.end()) return Resolved::missing();
  const ExportSourceInfo& info = entry->second;
  // The description is copied out of the map, so the result does not depend on the map's lifetime.
  if (info.kind == ExportSourceInfo::Kind::video) return Resolved::ofVideo(info);
  // A media description's rotation is that of movies; images are decoded upright already.
  return readyOr(ImageTextures::shared().texture(info.url, info.delaysCs, layer.source_time));
}

}  // namespace LayerSources

}  // namespace zoetra
