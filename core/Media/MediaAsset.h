// MediaAsset: the application's description of one imported media file, and how files are read.
#pragma once

#include <QString>
#include <QUrl>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "Base/ContentType.h"
#include "Engine/ProjectSnapshot.h"
#include "Media/MediaAssetError.h"

// The loads' task type, declared only: the coroutine library's header is heavy, and only the
// sources that await a load need it.
namespace QCoro {
template <typename T>
class Task;
}  // namespace QCoro

namespace zoetra {

// A plain value, equal when every field is equal; immutable once loaded and safe to share.
struct MediaAsset {
  // The engine's asset kinds; `gif` is every animated image (GIF, animated PNG or WebP, any image
  // file with two or more frames).
  using Kind = ProjectSnapshot::AssetKind;
  using Failure = MediaAssetError::Failure;

  Kind kind = Kind::video;
  std::vector<int> frameDelaysCs;  // animated images only, in frame order
  bool hasAlpha = false;           // always false for videos
  QUrl url;                        // a file URL
  QString name;                    // the file name with its extension
  int width = 0;                   // upright display pixels
  int height = 0;
  int rotation = 0;             // degrees 0 ... 359 of a video's display matrix; 0 for images
  int64_t duration = 0;         // flicks
  double nominalFrameRate = 0;  // frames per second of a video; 0 for images
  bool isHDR = false;
  QString fingerprint;  // empty when it could not be made

  static constexpr double defaultStillSeconds = 3.0;
  // The content types the open panels offer for images, in this order.
  static const std::vector<ContentType>& imageTypes();
  static QString displayName(Kind kind);

  // Reads a file chosen by its name extension: a type of the built-in table that conforms to image
  // as an image, everything else (unknown extensions too) as a movie, probed and fingerprinted;
  // both on worker threads of their own, while the caller's event loop
  // keeps running. Anything but a regular file is refused unread (MediaAssetError notAFile). Throws
  // MediaAssetError, or std::system_error with the system's message for I/O failures of movies.
  // The exception reaches whoever co_awaits the task; catch it there (QCoro::waitFor of this
  // QCoro version never returns when the task throws).
  static QCoro::Task<MediaAsset> load(QUrl url);
  // Images: unreadable files throw MediaAssetError(unreadable), as do files whose first frame does
  // not decode (damaged data, a size beyond the decoders' limits); that frame is decoded to know.
  // Anything but a regular file throws MediaAssetError(notAFile). Synchronous; any thread.
  static MediaAsset loadImage(const QUrl& url);
  static QCoro::Task<MediaAsset> loadVideo(QUrl url);

  // The engine's record of this asset for "asset.add" and "asset.set": 12 keys.
  nlohmann::json engineAsset(const QString& id) const;

  // The display rotation in degrees (0 ... 359) of a transform's linear part; a mirrored transform
  // is measured without its mirroring.
  static int uprightRotation(double a, double b, double c, double d);

  friend bool operator==(const MediaAsset&, const MediaAsset&) = default;
};

}  // namespace zoetra
