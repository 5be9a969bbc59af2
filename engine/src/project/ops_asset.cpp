// The media list's operations: asset.add appends one asset, asset.set merges into one.
#include "project/edit_records.h"
#include "project/list_edit.h"
#include "project/merge.h"
#include "project/ops.h"

namespace zt::project::ops {

// No operation removes an asset: one that no clip uses stays in the project.

core::Status assetAdd(const OpContext& c) {
  Asset asset;
  ZT_TRY(recordArg(c, "asset.add", "asset", asset));
  if (Model::findAsset(c.model.assets, asset.id)) {
    c.detail.setPath("asset.id");
    c.detail.setMessage("An asset with id ");
    c.detail.append(asset.id).append(" already exists");
    return core::Err::Invalid;
  }
  return appended(c.arena, c.model.assets, asset, c.model.assets);
}

core::Status assetSet(const OpContext& c) {
  std::string_view id;
  ZT_TRY(str(c, "id", id));
  std::optional<size_t> position = Model::findAsset(c.model.assets, id);
  if (!position) {
    c.detail.setPath("id");
    c.detail.setMessage("No asset ");
    c.detail.append(id);
    return core::Err::Invalid;
  }
  return mergeAsset(c, c.model.assets[*position]);
}

}  // namespace zt::project::ops
