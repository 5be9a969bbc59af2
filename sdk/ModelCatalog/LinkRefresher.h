// LinkRefresher: the one fresh manifest record an install may ask for when a file link has expired.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "ModelCatalog/ModelManifest.h"

namespace beaconry {

// One per install, shared by its concurrent fetches: the first caller asks, every later caller (in
// the same install) waits for and reuses that one answer.
class LinkRefresher {
 public:
  // Blocks until the service answers; nothing when it cannot. A throw counts as nothing.
  using Refresh = std::function<std::optional<ModelManifest::Model>()>;

  LinkRefresher(ModelManifest::Model model, Refresh refresh);

  // A new link for `file` from the fresh record: same slug and version key, and a file with the same
  // path, digest and size whose link differs from `current`. Nothing otherwise.
  std::optional<std::string> freshURL(const ModelManifest::File& file, const std::string& current);

 private:
  const ModelManifest::Model model_;
  const Refresh refresh_;
  std::once_flag asked_;
  std::optional<ModelManifest::Model> fresh_;  // written once under asked_
};

}  // namespace beaconry
