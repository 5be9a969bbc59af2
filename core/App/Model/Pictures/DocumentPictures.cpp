// Still pictures of image and GIF assets, decoded once per asset off the main thread, video
// thumbnail strips, and the picture the media bin shows for each kind of asset.
#include "App/Model/Pictures/DocumentPictures.h"

#include <QPointer>

#include "Base/PoolTask.h"
#include "Media/ImageSource.h"
#include "Media/ThumbnailCache.h"

namespace zoetra {

namespace {

constexpr int kStripCount = 24;
constexpr double kStripHeight = 56;

}  // namespace

DocumentPictures::DocumentPictures(std::function<std::optional<QImage>(const QUrl&)> decode)
    : decode_(decode ? std::move(decode) : &DocumentPictures::decodeStill) {}

void DocumentPictures::start(const MediaAsset& asset, const QString& id) {
  if (asset.kind != MediaAsset::Kind::video) {
    requestStill(id, asset.url);
    return;
  }
  if (strips_.contains(id)) return;
  auto* strip = new ThumbnailCache(this);
  strips_.emplace(id, strip);
  strip->load(asset.url, asset.duration, kStripCount, kStripHeight);
}

std::optional<QImage> DocumentPictures::decodeStill(const QUrl& url) {
  return ImageSource::decodeThumbnailFile(url.toLocalFile(), stillSide);
}

std::optional<QImage> DocumentPictures::still(const QString& assetID, const QUrl& url) {
  if (const auto found = stills_.find(assetID); found != stills_.end()) return found->second;
  requestStill(assetID, url);
  return std::nullopt;
}

void DocumentPictures::requestStill(const QString& assetID, const QUrl& url) {
  if (stills_.contains(assetID)) return;
  if (!requested_.insert(assetID).second) return;
  decodeTask(assetID, url);
}

QCoro::Task<> DocumentPictures::decodeTask(QString assetID, QUrl url) {
  QPointer<DocumentPictures> self(this);
  // The strips' pool: few threads at low priority, so pictures never crowd out playback.
  QCoro::Task<std::optional<QImage>> decoding =
      awaitOnPool(&ThumbnailCache::pool(), [decode = decode_, url] { return decode(url); });
  const std::optional<QImage> picture = co_await decoding;
  if (!self || !picture) co_return;
  stills_.insert_or_assign(assetID, *picture);
  emit stillsChanged();
}

std::optional<QImage> DocumentPictures::stripPicture(const QMap<int, QImage>& images) {
  if (images.isEmpty()) return std::nullopt;
  if (const auto first = images.find(0); first != images.end()) return *first;
  return images.first();
}

std::optional<QImage> DocumentPictures::binPicture(const QString& assetID, const MediaAsset& asset) {
  if (asset.kind != MediaAsset::Kind::video) return still(assetID, asset.url);
  const auto strip = strips_.find(assetID);
  if (strip == strips_.end()) return std::nullopt;
  return stripPicture(strip->second->images());
}

}  // namespace zoetra
