// The media list's operations: asset.add appends one asset, asset.set merges into one.
#include "project/edit_records.h"
#include "project/list_edit.h"
#include "project/merge.h"
#include "project/ops.h"

namespace zt::project::ops {

// No operation removes an asset: one that no clip uses stays in the project.

base::Status assetAdd(const OpContext& c) {
  Asset asset;
  ZT_TRY(recordArg(c, "asset.add", "asset", asset));
  if (Model::findAsset(c.model.assets, asset.id))
    return refuse(c.detail, "asset.id", "An asset with id ", asset.id, " already exists");
  return appended(c.arena, c.model.assets, asset, c.model.assets);
}

base::Status assetSet(const OpContext& c) {
  std::string_view id;
  ZT_TRY(str(c, "id", id));
  std::optional<size_t> position = Model::findAsset(c.model.assets, id);
  if (!position) return refuse(c.detail, "id", "No asset ", id);
  return mergeAsset(c, c.model.assets[*position]);
}

}  // namespace zt::project::ops
