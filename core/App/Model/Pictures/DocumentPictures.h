// DocumentPictures: the pictures of a document's media: stills of images and GIFs, decoded once per
// asset off the main thread, and the thumbnail strips of videos; owned by the model.
#pragma once

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QMap>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "App/Model/Pictures/MediaPictures.h"
#include "Media/MediaAsset.h"

namespace zoetra {

// Main thread only.
class DocumentPictures final : public MediaPictures {
 public:
  static constexpr int stillSide = 160;

  // An empty decoder takes decodeStill.
  explicit DocumentPictures(std::function<std::optional<QImage>(const QUrl&)> decode);

  // Starts an asset's pictures: a still for images and GIFs, a thumbnail strip (24 frames, 56
  // points high, a child of this object) for a video that has none yet.
  void start(const MediaAsset& asset, const QString& id);
  // The decoded picture, or none after asking for it.
  std::optional<QImage> still(const QString& assetID, const QUrl& url);
  // One decode per asset id for the model's life, off the main thread; a failure is not retried.
  void requestStill(const QString& assetID, const QUrl& url);
  const std::set<QString>& stillsRequested() const { return requested_; }
  // The image file's first frame within stillSide pixels.
  static std::optional<QImage> decodeStill(const QUrl& url);
  // Images and GIFs: their still; videos: their strip's first frame, else any frame it has.
  std::optional<QImage> binPicture(const QString& assetID, const MediaAsset& asset);
  static std::optional<QImage> stripPicture(const QMap<int, QImage>& images);
  const std::map<QString, QImage>& stills() const override { return stills_; }
  const std::map<QString, ThumbnailCache*>& strips() const override { return strips_; }

 private:
  QCoro::Task<> decodeTask(QString assetID, QUrl url);

  std::function<std::optional<QImage>(const QUrl&)> decode_;
  std::set<QString> requested_;
  std::map<QString, QImage> stills_;
  std::map<QString, ThumbnailCache*> strips_;
};

}  // namespace zoetra
