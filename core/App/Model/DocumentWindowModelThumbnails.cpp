// Still pictures of image and GIF assets, decoded once per asset off the main thread, and the
// picture the media bin shows for each kind of asset.
#include <qcoro/qcorofuture.h>

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "App/Model/DocumentWindowModel.h"
#include "Media/ImageSource.h"
#include "Media/ThumbnailCache.h"

namespace zoetra {

namespace {

constexpr int kStripCount = 24;
constexpr double kStripHeight = 56;

}  // namespace

void DocumentWindowModel::startPictures(const MediaAsset& asset, const QString& id) {
  if (asset.kind != MediaAsset::Kind::video) {
    requestStillThumbnail(id, asset.url);
    return;
  }
  if (thumbnails_.contains(id)) return;
  // The model is the parent and owns the strip; the map only holds the pointer.
  auto* strip = new ThumbnailCache(this);
  thumbnails_.emplace(id, strip);
  strip->load(asset.url, asset.duration, kStripCount, kStripHeight);
}

std::optional<QImage> DocumentWindowModel::decodeStillThumbnail(const QUrl& url) {
  return ImageSource::decodeThumbnailFile(url.toLocalFile(), stillThumbnailSide);
}

// Never waits: the first call starts the decode and returns nothing, and the picture is there for
// calls made after setStillThumbs has run.
std::optional<QImage> DocumentWindowModel::stillThumbnail(const QString& assetID, const QUrl& url) {
  if (const auto found = stillThumbs_.find(assetID); found != stillThumbs_.end()) return found->second;
  requestStillThumbnail(assetID, url);
  return std::nullopt;
}

void DocumentWindowModel::requestStillThumbnail(const QString& assetID, const QUrl& url) {
  if (stillThumbs_.contains(assetID)) return;
  // The id goes in before the decode starts and stays in if it fails, so a view that keeps asking
  // doesn't decode a bad file again and again.
  if (!stillThumbsRequested_.insert(assetID).second) return;
  decodeStillTask(assetID, url);
}

// The worker gets its own copies of the decoder and the URL, so it doesn't touch the model, which
// may be gone before the decode ends.
QCoro::Task<> DocumentWindowModel::decodeStillTask(QString assetID, QUrl url) {
  QPointer<DocumentWindowModel> self(this);
  // The strips' pool: few threads at low priority, so pictures never crowd out playback.
  QFuture<std::optional<QImage>> decoding =
      QtConcurrent::run(&ThumbnailCache::pool(), [decode = decodeStill_, url] { return decode(url); });
  const std::optional<QImage> picture = co_await decoding;
  if (!self || !picture) co_return;
  // Copied after the await, so pictures that other decodes finished in the meantime are kept.
  std::map<QString, QImage> thumbs = stillThumbs_;
  thumbs.insert_or_assign(assetID, *picture);
  setStillThumbs(std::move(thumbs));
}

// Prefers picture 0; until that has arrived, the lowest index present stands in, such as 3 when
// only 3 and 7 are loaded.
std::optional<QImage> DocumentWindowModel::stripPicture(const QMap<int, QImage>& images) {
  if (images.isEmpty()) return std::nullopt;
  if (const auto first = images.find(0); first != images.end()) return *first;
  return images.first();
}

// For a video this only reads the strip that startPictures began, and is empty until its first
// picture arrives; for other kinds it may start a decode.
std::optional<QImage> DocumentWindowModel::binThumbnail(const QString& assetID, const MediaAsset& asset) {
  if (asset.kind != MediaAsset::Kind::video) return stillThumbnail(assetID, asset.url);
  const auto strip = thumbnails_.find(assetID);
  if (strip == thumbnails_.end()) return std::nullopt;
  return stripPicture(strip->second->images());
}

}  // namespace zoetra
