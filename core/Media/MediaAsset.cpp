// MediaAsset: reading images and movies into the record, the engine record and upright rotation.
#include "Media/MediaAsset.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>
#include <numbers>

#include "Base/PoolTask.h"
#include "Base/Rounding.h"
#include "Engine/EngineError.h"
#include "Media/AssetFingerprint.h"
#include "Media/ImageSource.h"
#include "Media/LoadedAssets.h"
#include "Media/MediaBookmark.h"
#include "Media/ProbePool.h"

namespace zoetra {

namespace {

constexpr int64_t kFlicksPerCs = Flicks::perSecond / 100;

QString fingerprintOrEmpty(const QString& path) {
  try {
    return AssetFingerprint::compute(path);
  } catch (...) {
    // An empty fingerprint only means later relinks cannot tell this file from another.
    return {};
  }
}

// A frame's delay in centiseconds from the delay its file states; very short delays play as 2 cs,
// as in browsers, and a frame that states none gets 10.
int delayCs(const std::optional<double>& seconds) {
  if (!seconds) return 10;
  return std::max(2, roundHalfAwayTo<int>(*seconds * 100.0));
}

// Opening a pipe for reading waits for a writer, and a device may never end: only regular files
// (through links too) are read. A missing file is left to the readers, which say so their way.
void requireRegularFile(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode))
    throw MediaAssetError(MediaAssetError::Failure::notAFile);
}

struct ProbeOutcome {
  std::shared_ptr<const MovieInfo> info;
  std::exception_ptr error;
};

// Steps after the probe; throws the failure the probe's values call for.
MediaAsset videoRecord(const MovieInfo& info, const QUrl& url) {
  using Failure = MediaAssetError::Failure;
  if (info.hasProtectedContent) throw MediaAssetError(Failure::protected_);
  if (!info.hasVideo) throw MediaAssetError(info.playable ? Failure::noVideo : Failure::unreadable);
  if (info.duration <= 0 || info.naturalWidth <= 0 || info.naturalHeight <= 0)
    throw MediaAssetError(Failure::empty);
  MediaAsset asset;
  asset.kind = MediaAsset::Kind::video;
  asset.url = url;
  asset.name = QFileInfo(url.toLocalFile()).fileName();
  asset.rotation = MediaAsset::uprightRotation(info.a, info.b, info.c, info.d);
  const bool turned = asset.rotation == 90 || asset.rotation == 270;
  asset.width = turned ? info.naturalHeight : info.naturalWidth;
  asset.height = turned ? info.naturalWidth : info.naturalHeight;
  asset.duration = info.duration;
  asset.nominalFrameRate = info.nominalFrameRate;
  asset.isHDR = info.isHDR;
  return asset;
}

}  // namespace

const std::vector<ContentType>& MediaAsset::imageTypes() {
  static const std::vector<ContentType> types = {ContentType::image, ContentType::gif,  ContentType::png,
                                                 ContentType::jpeg,  ContentType::heic, ContentType::webp,
                                                 ContentType::tiff};
  return types;
}

QString MediaAsset::displayName(Kind kind) {
  switch (kind) {
    case Kind::video:
      return QStringLiteral("Video");
    case Kind::image:
      return QStringLiteral("Image");
    case Kind::gif:
      return QStringLiteral("GIF");
  }
  return {};
}

QCoro::Task<MediaAsset> MediaAsset::load(QUrl url) {
  const auto type = ContentType::fromPath(url.path());
  if (type && type->conformsTo(ContentType::image)) {
    // gcc 12 destroys a temporary of a co_await expression (here the capturing lambda, below the
    // parameter the url moves into) twice: each task is made first.
    QCoro::Task<MediaAsset> image = awaitOnPool(probePool(), [url] { return loadImage(url); });
    co_return co_await image;
  }
  QCoro::Task<MediaAsset> video = loadVideo(std::move(url));
  co_return co_await std::move(video);
}

MediaAsset MediaAsset::loadImage(const QUrl& url) {
  const QString path = url.toLocalFile();
  requireRegularFile(path);
  const std::optional<ImageSource> source = ImageSource::probeFile(path);
  if (!source) throw MediaAssetError(Failure::unreadable);
  // Larger than any texture: said as such, not as damage, and never handed to a decoder.
  if (source->width > imagedecode::kMaxSide || source->height > imagedecode::kMaxSide)
    throw MediaAssetError(Failure::tooLarge);
  // A header can claim any size and still be followed by data that does not decode: such a file
  // would open and then render as nothing. Its first frame is decoded once here, as the renderer
  // will, at the size the renderer will.
  if (!ImageSource::decodeFrameFileWithin(path, 0)) throw MediaAssetError(Failure::unreadable);
  MediaAsset asset;
  asset.url = url;
  asset.name = QFileInfo(path).fileName();
  asset.width = source->width;
  asset.height = source->height;
  asset.hasAlpha = source->hasAlpha;
  if (source->frameCount() < 2) {
    asset.kind = Kind::image;
    asset.duration = Flicks::from(defaultStillSeconds);
  } else {
    asset.kind = Kind::gif;
    int64_t totalCs = 0;
    for (const auto& delay : source->frameDelays) {
      asset.frameDelaysCs.push_back(delayCs(delay));
      totalCs += asset.frameDelaysCs.back();
    }
    asset.duration = totalCs * kFlicksPerCs;
  }
  asset.fingerprint = fingerprintOrEmpty(path);
  return asset;
}

QCoro::Task<MediaAsset> MediaAsset::loadVideo(QUrl url) {
  const QString path = url.toLocalFile();
  // The kind of file is known before either reader opens it. (A task of its own, as in load().)
  QCoro::Task<void> regular = awaitOnPool(probePool(), [path] { requireRegularFile(path); });
  co_await regular;
  // The fingerprint reads up to 2 MiB while the container is parsed; both off the caller's thread.
  QCoro::Task<QString> fingerprint = awaitOnPool(probePool(), [path] { return fingerprintOrEmpty(path); });
  QCoro::Task<ProbeOutcome> probe = awaitOnPool(probePool(), [path] {
    ProbeOutcome outcome;
    try {
      outcome.info = LoadedAssets::shared().asset(path);
    } catch (...) {
      outcome.error = std::current_exception();
    }
    return outcome;
  });
  const ProbeOutcome outcome = co_await probe;
  std::exception_ptr error = outcome.error;
  MediaAsset asset;
  if (!error) {
    try {
      asset = videoRecord(*outcome.info, url);
    } catch (...) {
      error = std::current_exception();
    }
  }
  // The fingerprint is awaited on every path, so no worker outlives a failed load unnoticed.
  QString print = co_await fingerprint;
  if (error) std::rethrow_exception(error);
  asset.fingerprint = std::move(print);
  co_return asset;
}

nlohmann::json MediaAsset::engineAsset(const QString& id) const {
  const QString path = url.toLocalFile();
  return {
      {"id", id.toStdString()},
      {"kind", std::string(snapshot::rawValue(kind))},
      {"name", name.toStdString()},
      {"has_alpha", hasAlpha},
      {"path", path.toStdString()},
      {"bookmark", MediaBookmark::make(path).toStdString()},
      {"fingerprint", fingerprint.toStdString()},
      {"width", width},
      {"height", height},
      {"duration", duration},
      {"fps_num", roundHalfAwayTo<int64_t>(nominalFrameRate)},
      {"fps_den", 1},
  };
}

int MediaAsset::uprightRotation(double a, double b, double c, double d) {
  const bool mirrored = a * d < b * c;
  const double first = mirrored ? -a : a;
  const double second = mirrored ? -b : b;
  const int degrees = roundHalfAwayTo<int>(std::atan2(second, first) * 180.0 / std::numbers::pi);
  const int r = degrees % 360;
  return r < 0 ? r + 360 : r;
}

}  // namespace zoetra
