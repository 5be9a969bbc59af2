// LinkRefresher: one refresh per install, shared by its fetches.
#include "ModelCatalog/LinkRefresher.h"

namespace beaconry {

// Finds replacements for expired file links by matching one lazily requested manifest record
// against the model the install started with.
LinkRefresher::LinkRefresher(ModelManifest::Model model, Refresh refresh)
    : model_(std::move(model)), refresh_(std::move(refresh)) {}

std::optional<std::string> LinkRefresher::freshURL(const ModelManifest::File& file,
                                                   const std::string& current) {
  std::call_once(asked_, [this] {
    if (!refresh_) return;
    try {
      fresh_ = refresh_();
    } catch (...) {
      // Catching here lets call_once finish; an exception leaving the lambda would keep the flag
      // unset, and the next caller would ask again.
      fresh_.reset();
    }
  });
  if (!fresh_ || fresh_->slug != model_.slug || fresh_->versionKey() != model_.versionKey())
    return std::nullopt;
  for (const auto& candidate : fresh_->files) {
    if (candidate.path == file.path && candidate.sha256 == file.sha256 && candidate.size == file.size &&
        candidate.url != current) {
      return candidate.url;
    }
  }
  return std::nullopt;
}

}  // namespace beaconry
