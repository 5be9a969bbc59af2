// The media a document holds: registering loaded files, the main media file, the sources handed to
// the renderers, finding a project's files again, pointing a missing asset at a file, and
// collecting the project's media into its package.
#include "App/Model/Media/DocumentMedia.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <utility>

#include "App/Model/Pictures/DocumentPictures.h"
#include "App/Model/Shared/EditedDocument.h"
#include "App/Model/Shared/PartHost.h"
#include "Base/ContainedFile.h"
#include "Engine/EngineProject.h"
#include "Export/ExportFailure.h"
#include "Integration/ZoetraEventSink.h"
#include "Media/AssetFingerprint.h"
#include "Media/MediaBookmark.h"

namespace zoetra {

namespace {

const std::vector<ContentType>& locateTypes() {
  static const std::vector<ContentType> types = [] {
    std::vector<ContentType> all = {ContentType::movie, ContentType::mpeg4Movie, ContentType::quickTimeMovie};
    for (const ContentType& image : MediaAsset::imageTypes()) all.push_back(image);
    return all;
  }();
  return types;
}

// Where the person last had an asset's file, for the missing-media screen: the place a file
// collected into the package has there ("media/clip.mp4") tells them nothing, while its bookmark
// still holds where it came from.
QString lastPath(const ProjectSnapshot::Asset& asset) {
  if (!asset.path.startsWith(QLatin1Char('/'))) {
    if (std::optional<QString> recorded = MediaBookmark::recordedPath(asset.bookmark)) return *recorded;
  }
  return asset.path;
}

}  // namespace

DocumentMedia::DocumentMedia(PartHost& host, DocumentPictures& pictures, ZoetraEventSink& sink,
                             OpenPanel openPanel)
    : host_(host), pictures_(pictures), sink_(sink), openPanel_(std::move(openPanel)) {}

void DocumentMedia::setMedia(std::map<QString, MediaAsset> media) {
  media_ = std::move(media);
  emit mediaChanged();
}

void DocumentMedia::setMissingMedia(std::map<QString, ProjectSnapshot::Asset> missing) {
  missing_ = std::move(missing);
  emit missingMediaChanged();
}

void DocumentMedia::registerMedia(const MediaAsset& asset, const QString& id) {
  std::map<QString, MediaAsset> media = media_;
  media.insert_or_assign(id, asset);
  setMedia(std::move(media));
  if (missing_.contains(id)) {
    std::map<QString, ProjectSnapshot::Asset> missing = missing_;
    missing.erase(id);
    setMissingMedia(std::move(missing));
  }
  pictures_.start(asset, id);
}

std::optional<MediaAsset> DocumentMedia::mainAsset() const {
  const std::map<QString, MediaAsset>& media = media_;
  if (const std::optional<ProjectSnapshot>& snapshot = host_.snapshot()) {
    for (const ProjectSnapshot::Asset& record : snapshot->assets) {
      if (auto loaded = media.find(record.id); loaded != media.end()) return loaded->second;
    }
  }
  // The lowest id, so the answer never depends on hashing.
  if (media.empty()) return std::nullopt;
  return media.begin()->second;
}

std::map<std::uint32_t, ExportSourceInfo> DocumentMedia::sources(const ProjectSnapshot& snapshot) const {
  const std::map<QString, MediaAsset>& media = media_;
  std::map<std::uint32_t, ExportSourceInfo> sources;
  for (std::size_t index = 0; index < snapshot.assets.size(); ++index) {
    const auto loaded = media.find(snapshot.assets[index].id);
    if (loaded == media.end()) continue;
    const MediaAsset& file = loaded->second;
    sources.emplace(
        static_cast<std::uint32_t>(index),
        ExportSourceInfo{file.url, file.rotation, file.kind, file.frameDelaysCs, file.width, file.height});
  }
  return sources;
}

std::vector<QUrl> DocumentMedia::candidates(const ProjectSnapshot::Asset& asset,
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

QCoro::Task<std::optional<MediaAsset>> DocumentMedia::loadCatching(QUrl url, std::exception_ptr* failure) {
  try {
    QCoro::Task<MediaAsset> loading = MediaAsset::load(url);
    co_return co_await std::move(loading);
  } catch (...) {
    *failure = std::current_exception();
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<MediaAsset>> DocumentMedia::resolve(ProjectSnapshot::Asset asset,
                                                              std::optional<QUrl> packageURL) {
  const bool ownCopyFirst = packageURL && !asset.path.startsWith(QLatin1Char('/'));
  bool first = true;
  for (const QUrl& candidate : candidates(asset, packageURL)) {
    const bool ownCopy = std::exchange(first, false) && ownCopyFirst;
    if (!QFileInfo::exists(candidate.toLocalFile())) continue;
    // The package's media are its own regular files: a link there (to the recipient's key or one
    // of their movies) or a path that climbs out would have the package play, export and copy a
    // file it was never given.
    if (ownCopy && !ContainedFile::isRegularInside(packageURL->toLocalFile(), asset.path)) continue;
    // Any other file is one of the person's own, which a received package may name at will (their
    // pictures, their key): only the fingerprint recorded when the file was added says it is the
    // file the project was made with, so without one it is not even read.
    if (!ownCopy && asset.fingerprint.isEmpty()) continue;
    std::optional<MediaAsset> loaded;
    try {
      QCoro::Task<MediaAsset> loading = MediaAsset::load(candidate);
      loaded = co_await std::move(loading);
    } catch (...) {
      // Not this candidate; when none loads, the asset is listed missing and the banner says so.
      continue;
    }
    // The same size and bytes are the same file whatever its time: a package copied with cp, a
    // movie touched or copied back from a backup.
    if (!asset.fingerprint.isEmpty() && !AssetFingerprint::sameBytes(loaded->fingerprint, asset.fingerprint))
      continue;
    co_return loaded;
  }
  co_return std::nullopt;
}

QCoro::Task<> DocumentMedia::resolveAll(std::vector<ProjectSnapshot::Asset> assets) {
  using Phase = DocumentPhase;
  // The host owns this object: while the host lives, so does `this`.
  QPointer<QObject> self(&host_.hostObject());
  std::map<QString, ProjectSnapshot::Asset> missing;
  for (const ProjectSnapshot::Asset& asset : assets) {
    QCoro::Task<std::optional<MediaAsset>> resolving = resolve(asset, host_.packageURL());
    std::optional<MediaAsset> found = co_await std::move(resolving);
    if (!self) co_return;
    if (found) {
      registerMedia(*found, asset.id);
    } else {
      missing.insert_or_assign(asset.id, asset);
    }
  }
  const std::size_t missingCount = missing.size();
  setMissingMedia(std::move(missing));
  if (!assets.empty() && missingCount == assets.size()) {
    host_.setPhase(Phase::missingMedia(assets.front().name, lastPath(assets.front())));
    co_return;
  }
  if (!host_.refreshOrReport()) co_return;
  host_.selectFirstClip();
  host_.settlePlayhead();
  host_.setPhase(Phase::ready());
  if (missingCount > 0) {
    // Nothing was changed: the project opened without some of its files.
    host_.showBannerTitled(
        QStringLiteral("Missing media"),
        QString::number(missingCount) +
            (missingCount == 1 ? QStringLiteral(" media file is") : QStringLiteral(" media files are")) +
            QStringLiteral(" missing. Select a hatched clip and choose Locate… in the Clip panel."));
  }
}

void DocumentMedia::relink(const std::optional<QString>& assetID) {
  using Phase = DocumentPhase;
  if (!host_.project()) return;
  const std::map<QString, ProjectSnapshot::Asset>& missing = missing_;
  const std::optional<ProjectSnapshot>& snapshot = host_.snapshot();
  std::optional<ProjectSnapshot::Asset> asset;
  if (assetID) {
    if (auto entry = missing.find(*assetID); entry != missing.end()) asset = entry->second;
  }
  // Project order, so the answer never depends on how the map happens to sort ids.
  if (!asset && !missing.empty() && snapshot) {
    for (const ProjectSnapshot::Asset& record : snapshot->assets) {
      if (missing.contains(record.id)) {
        asset = missing.at(record.id);
        break;
      }
    }
  }
  if (!asset && !missing.empty()) asset = missing.begin()->second;
  if (!asset && snapshot && !snapshot->assets.empty()) asset = snapshot->assets.front();
  if (!asset) return;

  const std::optional<QUrl> chosen =
      openPanel_(QStringLiteral("Locate “%1”").arg(asset->name), locateTypes());
  if (!chosen || chosen->isEmpty()) return;
  const bool notReady = !host_.isReady();
  if (notReady) host_.setPhase(Phase::loading(chosen->fileName()));
  relinkTask(*chosen, *asset, notReady);
}

QCoro::Task<> DocumentMedia::relinkTask(QUrl url, ProjectSnapshot::Asset asset, bool notReady) {
  using Phase = DocumentPhase;
  // The host owns this object: while the host lives, so does `this`.
  QPointer<QObject> self(&host_.hostObject());
  const std::shared_ptr<EngineProject> project = host_.project();
  std::exception_ptr failure;
  QCoro::Task<std::optional<MediaAsset>> loading = loadCatching(url, &failure);
  std::optional<MediaAsset> loaded = co_await std::move(loading);
  if (!self) co_return;
  nlohmann::json record;
  if (!failure) {
    if (!asset.fingerprint.isEmpty() &&
        !AssetFingerprint::sameBytes(loaded->fingerprint, asset.fingerprint)) {
      host_.showBanner(
          QStringLiteral("“%1” isn't the original file. Its length or timing may differ.").arg(loaded->name));
    }
    try {
      record = loaded->engineAsset(asset.id);
      record["op"] = "asset.set";
      record.erase("kind");
      project->apply(record);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) {
    sink_.note(ZoetraEvent::mediaRelinked(false));
    if (notReady) host_.setPhase(Phase::missingMedia(asset.name, lastPath(asset)));
    host_.showBanner(QStringLiteral("That file couldn't be used: ") + ExportFailure::describe(failure));
    co_return;
  }
  // Undo restores whole saved projects; without this, undoing an earlier edit would bring back the path of
  // the file that is gone while the media shown is the new one, and the next save would store it.
  relinks_.push_back({asset.id, asset.path, record});
  registerMedia(*loaded, asset.id);
  if (!host_.refreshOrReport()) co_return;
  if (notReady) {
    host_.selectFirstClip();
    host_.setPhase(Phase::ready());
  }
  host_.showPlayheadFrame();
  if (EditedDocument* document = host_.editedDocument()) document->countChange();
  sink_.note(ZoetraEvent::mediaRelinked(true));
}

bool DocumentMedia::nameTaken(const QString& name, const QUrl& url) const {
  // Already collected from this very file: the copy in the package is its own.
  if (auto entry = collected_.find(name); entry != collected_.end()) return entry->second != url;
  if (const std::optional<ProjectSnapshot>& snapshot = host_.snapshot()) {
    for (const ProjectSnapshot::Asset& record : snapshot->assets) {
      if (record.path == QStringLiteral("media/") + name) return true;
    }
  }
  if (const EditedDocument* document = host_.editedDocument()) {
    if (document->packageMediaNames().contains(name)) return true;
  }
  if (const std::optional<QUrl>& packageURL = host_.packageURL()) {
    if (QFileInfo::exists(QDir(packageURL->toLocalFile()).filePath(QStringLiteral("media/") + name))) {
      return true;
    }
  }
  return false;
}

void DocumentMedia::collect() {
  const std::optional<ProjectSnapshot>& snapshot = host_.snapshot();
  if (!snapshot) return;
  const std::map<QString, MediaAsset>& media = media_;
  nlohmann::json ops = nlohmann::json::array();
  for (const ProjectSnapshot::Asset& record : snapshot->assets) {
    if (!record.path.startsWith(QLatin1Char('/'))) continue;
    const auto loaded = media.find(record.id);
    if (loaded == media.end()) continue;
    const QUrl& url = loaded->second.url;
    const QString base = url.fileName();
    // Two files of one name must not overwrite each other in the package.
    QString name = base;
    if (nameTaken(name, url)) name = record.id + QLatin1Char('-') + base;
    for (int n = 2; nameTaken(name, url); ++n) {
      name = QStringLiteral("%1-%2-%3").arg(record.id).arg(n).arg(base);
    }
    collected_.insert_or_assign(name, url);
    ops.push_back({{"op", "asset.set"},
                   {"id", record.id.toStdString()},
                   {"path", (QStringLiteral("media/") + name).toStdString()}});
  }
  if (ops.empty()) return;
  host_.applyEdit({{"op", "batch"}, {"ops", ops}}, QStringLiteral("Collect Media"));
}

bool DocumentMedia::isCollected() const {
  const std::optional<ProjectSnapshot>& snapshot = host_.snapshot();
  if (!snapshot) return false;
  for (const ProjectSnapshot::Asset& record : snapshot->assets) {
    if (record.path.startsWith(QLatin1Char('/'))) return false;
  }
  return true;
}

void DocumentMedia::replayRelinks(EngineProject& project) const {
  if (relinks_.empty()) return;
  std::optional<ProjectSnapshot> restored;
  try {
    restored = project.snapshot();
  } catch (const std::exception&) {
    // The restore's own refresh meets the same failure and reports it.
    return;
  }
  for (const Relink& relink : relinks_) {
    for (const ProjectSnapshot::Asset& asset : restored->assets) {
      if (asset.id != relink.assetID || asset.path != relink.replacedPath) continue;
      try {
        project.apply(relink.record);
      } catch (const std::exception&) {
        // The engine refused the record; the asset stays as the project had it.
      }
    }
  }
}

}  // namespace zoetra
