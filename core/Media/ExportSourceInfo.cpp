// ExportSourceInfo made from a loaded media asset.
#include "Media/ExportSourceInfo.h"

#include "Media/MediaAsset.h"

namespace zoetra {

ExportSourceInfo ExportSourceInfo::of(const MediaAsset& asset) {
  return {asset.url, asset.rotation, asset.kind, asset.frameDelaysCs, asset.width, asset.height};
}

}  // namespace zoetra
