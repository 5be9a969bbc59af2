// The media a document holds: registering loaded files, the main media file, the sources handed to
// the renderers, and where to look for an asset's file.
#include <QDir>

#include "App/Model/DocumentWindowModel.h"
#include "Media/MediaBookmark.h"

namespace zoetra {

void DocumentWindowModel::registerMedia(const MediaAsset& asset, const QString& id) {
  std::map<QString, MediaAsset> media = media_;
  media.insert_or_assign(id, asset);
  setMedia(std::move(media));
  if (missingMedia_.contains(id)) {
    std::map<QString, ProjectSnapshot::Asset> missing = missingMedia_;
    missing.erase(id);
    setMissingMedia(std::move(missing));
  }
  startPictures(asset, id);
}

std::optional<MediaAsset> DocumentWindowModel::asset() const {
  if (snapshot_) {
    for (const ProjectSnapshot::Asset& record : snapshot_->assets) {
      if (auto loaded = media_.find(record.id); loaded != media_.end()) return loaded->second;
    }
  }
  // The lowest id, so the answer never depends on hashing.
  if (media_.empty()) return std::nullopt;
  return media_.begin()->second;
}

std::map<std::uint32_t, ExportSourceInfo> DocumentWindowModel::mediaSources() const {
  if (!snapshot_) return {};
  return mediaSources(*snapshot_);
}

std::map<std::uint32_t, ExportSourceInfo> DocumentWindowModel::mediaSources(
    const ProjectSnapshot& snapshot) const {
  std::map<std::uint32_t, ExportSourceInfo> sources;
  for (std::size_t index = 0; index < snapshot.assets.size(); ++index) {
    const auto loaded = media_.find(snapshot.assets[index].id);
    if (loaded == media_.end()) continue;
    const MediaAsset& file = loaded->second;
    sources.emplace(
        static_cast<std::uint32_t>(index),
        ExportSourceInfo{file.url, file.rotation, file.kind, file.frameDelaysCs, file.width, file.height});
  }
  return sources;
}

std::vector<QUrl> DocumentWindowModel::candidates(const ProjectSnapshot::Asset& asset,
                                                  const std::optional<QUrl>& packageURL) {
  std::vector<QUrl> urls;
  const bool absolute = asset.path.startsWith(QLatin1Char('/'));
  if (!absolute && packageURL) {
    urls.push_back(QUrl::fromLocalFile(QDir(packageURL->toLocalFile()).filePath(asset.path)));
  }
  // A bookmark that is not strict Base64 or finds no file adds nothing; one that found the file
  // elsewhere (stale) still adds it.
  if (std::optional<MediaBookmark::Resolved> resolved = MediaBookmark::resolve(asset.bookmark)) {
    urls.push_back(QUrl::fromLocalFile(resolved->path));
  }
  if (absolute) urls.push_back(QUrl::fromLocalFile(asset.path));
  return urls;
}

}  // namespace zoetra
