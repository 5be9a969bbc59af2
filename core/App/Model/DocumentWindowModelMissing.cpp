// Finding a project's media files again, pointing a missing asset at a file, and collecting the
// project's media into its package.
#include <QDir>
#include <QFileInfo>

#include "App/Document/ZoetraProjectDocument.h"
#include "App/Model/DocumentWindowModel.h"
#include "Export/ExportFailure.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

// The list is built on the first call and kept, so later calls hand back a reference to the same
// vector. The three movie types come first, followed by whatever image types MediaAsset accepts.
const std::vector<ContentType>& locateTypes() {
  static const std::vector<ContentType> types = [] {
    std::vector<ContentType> all = {ContentType::movie, ContentType::mpeg4Movie, ContentType::quickTimeMovie};
    for (const ContentType& image : MediaAsset::imageTypes()) all.push_back(image);
    return all;
  }();
  return types;
}

}  // namespace

// Turns a throwing load into a result the caller can test after its await, since C++ allows no
// co_await inside a catch block. Either an asset comes back, or the result is empty and *failure
// is set. The pointer must stay valid until the task ends; callers here pass a local of their own
// coroutine and await at once.
QCoro::Task<std::optional<MediaAsset>> DocumentWindowModel::loadCatching(QUrl url,
                                                                         std::exception_ptr* failure) {
  try {
    co_return co_await MediaAsset::load(url);
  } catch (...) {
    *failure = std::current_exception();
  }
  co_return std::nullopt;
}

// Tries the places from candidates() in order and returns the first file that exists, loads and
// matches. With the path "media/a.mp4" that is the file inside the package, then the one the
// bookmark finds; with an absolute path the bookmark goes first and the path second.
QCoro::Task<std::optional<MediaAsset>> DocumentWindowModel::resolve(ProjectSnapshot::Asset asset,
                                                                    std::optional<QUrl> packageURL) {
  for (const QUrl& candidate : candidates(asset, packageURL)) {
    if (!QFileInfo::exists(candidate.toLocalFile())) continue;
    std::optional<MediaAsset> loaded;
    try {
      loaded = co_await MediaAsset::load(candidate);
    } catch (...) {
      // Not this candidate; when none loads, the asset is listed missing and the banner says so.
      continue;
    }
    // A readable file at the right place can still be a different one, so the search moves on to
    // the next candidate. A record with an empty fingerprint takes the first file that loads.
    if (!asset.fingerprint.isEmpty() && loaded->fingerprint != asset.fingerprint) continue;
    co_return loaded;
  }
  co_return std::nullopt;
}

// Tracks without clips are passed over. With no snapshot, or no clip in it, the empty value clears
// the selection.
void DocumentWindowModel::selectFirstClip() {
  std::optional<QString> first;
  if (snapshot_) {
    for (const ProjectSnapshot::Track& track : snapshot_->tracks) {
      if (!track.clips.empty()) {
        first = track.clips.front().id;
        break;
      }
    }
  }
  setSelectedClipID(first);
}

QCoro::Task<> DocumentWindowModel::resolveAll(std::vector<ProjectSnapshot::Asset> assets) {
  QPointer<DocumentWindowModel> self(this);
  std::map<QString, ProjectSnapshot::Asset> missing;
  for (const ProjectSnapshot::Asset& asset : assets) {
    std::optional<MediaAsset> found = co_await resolve(asset, packageURL_);
    // The model may be destroyed during the await, so the weak pointer is tested before any member
    // is touched again.
    if (!self) co_return;
    if (found) {
      registerMedia(*found, asset.id);
    } else {
      missing.insert_or_assign(asset.id, asset);
    }
  }
  const std::size_t missingCount = missing.size();
  setMissingMedia(std::move(missing));
  // Of three assets with three missing, the window stops in the missing-media phase and names the
  // first one; with two missing it opens and the banner counts them. A project without assets goes
  // on to ready.
  if (!assets.empty() && missingCount == assets.size()) {
    setPhase(Phase::missingMedia(assets.front().name, assets.front().path));
    co_return;
  }
  // Must follow the registrations: the refresh gives the preview its sources from media_ and
  // leaves out assets not found there. It also publishes the snapshot that selectFirstClip reads.
  if (!refreshOrReport()) co_return;
  selectFirstClip();
  // The last time that can be shown is one unit before the end. With a duration of 100, a playhead
  // at 250 moves to 99; with a duration of 0 it goes to 0.
  setPlayhead(std::min(clock_->time(), std::max<std::int64_t>(duration() - 1, 0)));
  preview_->show(clock_->time());
  setPhase(Phase::ready());
  if (missingCount > 0) {
    setBanner(QString::number(missingCount) +
              (missingCount == 1 ? QStringLiteral(" media file is") : QStringLiteral(" media files are")) +
              QStringLiteral(" missing. Select a hatched clip and choose Locate… in the Clip panel."));
  }
}

// Picks the asset by falling back step by step: the given id if it is missing, the first missing
// asset in project order, any missing asset, then the project's first asset. Cancelling the panel
// changes nothing.
void DocumentWindowModel::relink(const std::optional<QString>& assetID) {
  if (!project_) return;
  std::optional<ProjectSnapshot::Asset> asset;
  if (assetID) {
    if (auto entry = missingMedia_.find(*assetID); entry != missingMedia_.end()) asset = entry->second;
  }
  // Project order, so the answer never depends on how the map happens to sort ids.
  if (!asset && !missingMedia_.empty() && snapshot_) {
    for (const ProjectSnapshot::Asset& record : snapshot_->assets) {
      if (missingMedia_.contains(record.id)) {
        asset = missingMedia_.at(record.id);
        break;
      }
    }
  }
  // Serves a missing list that the snapshot can't order. When every file is missing, resolveAll
  // returns before its refresh, so there may be no snapshot yet.
  if (!asset && !missingMedia_.empty()) asset = missingMedia_.begin()->second;
  if (!asset && snapshot_ && !snapshot_->assets.empty()) asset = snapshot_->assets.front();
  if (!asset) return;

  const std::optional<QUrl> chosen =
      openPanel_(QStringLiteral("Locate “%1”").arg(asset->name), locateTypes());
  if (!chosen || chosen->isEmpty()) return;
  // Read before the phase turns to loading, because relinkTask needs to know whether it has to
  // bring the window to ready or back to missing media.
  const bool notReady = phase_.kind != Phase::Kind::ready;
  if (notReady) setPhase(Phase::loading(chosen->fileName()));
  relinkTask(*chosen, *asset, notReady);
}

// Sends the change straight to the engine instead of through apply(), so it makes no undo step and
// has to do the refresh and the change count itself. The arguments are copies because relink()
// returns while the load is still running.
QCoro::Task<> DocumentWindowModel::relinkTask(QUrl url, ProjectSnapshot::Asset asset, bool notReady) {
  QPointer<DocumentWindowModel> self(this);
  const std::shared_ptr<EngineProject> project = project_;
  std::exception_ptr failure;
  std::optional<MediaAsset> loaded = co_await loadCatching(url, &failure);
  if (!self) co_return;
  nlohmann::json record;
  if (!failure) {
    // Unlike resolve(), a mismatch here only warns: the user picked this file, so it is used
    // anyway.
    if (!asset.fingerprint.isEmpty() && loaded->fingerprint != asset.fingerprint) {
      setBanner(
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
  // A failed load and an edit the engine refused both end here, before media_ or relinks_ is
  // touched.
  if (failure) {
    sink_->note(ZoetraEvent::mediaRelinked(false));
    if (notReady) setPhase(Phase::missingMedia(asset.name, asset.path));
    setBanner(QStringLiteral("That file couldn't be used: ") + ExportFailure::describe(failure));
    co_return;
  }
  // Undo restores whole states; without this, undoing an earlier edit would bring back the path of
  // the file that is gone while the media shown is the new one, and the next save would store it.
  relinks_.push_back({asset.id, asset.path, record});
  // Takes the id off the missing list and puts the new file in media_, which the refresh below
  // needs in order to hand it to the preview.
  registerMedia(*loaded, asset.id);
  if (!refreshOrReport()) co_return;
  // One found file is enough to open the window; other assets may still be on the missing list.
  if (notReady) {
    selectFirstClip();
    setPhase(Phase::ready());
  }
  preview_->show(clock_->time());
  if (document_) document_->updateChangeCount(Document::Change::done);
  sink_->note(ZoetraEvent::mediaRelinked(true));
}

// The later checks look in the snapshot, the open document and the package folder, since a name
// can be in use in one of them without appearing in the others.
bool DocumentWindowModel::mediaNameTaken(const QString& name, const QUrl& url) const {
  // Already collected from this very file: the copy in the package is its own.
  if (auto entry = collectedMedia_.find(name); entry != collectedMedia_.end()) return entry->second != url;
  if (snapshot_) {
    for (const ProjectSnapshot::Asset& record : snapshot_->assets) {
      if (record.path == QStringLiteral("media/") + name) return true;
    }
  }
  if (const auto* package = qobject_cast<const ZoetraProjectDocument*>(document_.data())) {
    if (package->mediaNames().contains(name)) return true;
  }
  if (packageURL_) {
    if (QFileInfo::exists(QDir(packageURL_->toLocalFile()).filePath(QStringLiteral("media/") + name))) {
      return true;
    }
  }
  return false;
}

// Decides names and paths only, and sends them as one batch so that a single undo takes them all
// back. Assets that already have a relative path, or whose file isn't loaded, keep the path they
// have.
void DocumentWindowModel::collectMedia() {
  if (!snapshot_) return;
  nlohmann::json ops = nlohmann::json::array();
  for (const ProjectSnapshot::Asset& record : snapshot_->assets) {
    if (!record.path.startsWith(QLatin1Char('/'))) continue;
    const auto loaded = media_.find(record.id);
    if (loaded == media_.end()) continue;
    const QUrl& url = loaded->second.url;
    const QString base = url.fileName();
    // Two files of one name must not overwrite each other in the package.
    QString name = base;
    // If a1 and a2 both come from files called clip.mp4, a1 gets clip.mp4 and a2 gets a2-clip.mp4.
    // Should that be taken too, the loop tries a2-2-clip.mp4, then a2-3-clip.mp4.
    if (mediaNameTaken(name, url)) name = record.id + QLatin1Char('-') + base;
    for (int n = 2; mediaNameTaken(name, url); ++n) {
      name = QStringLiteral("%1-%2-%3").arg(record.id).arg(n).arg(base);
    }
    // Recorded inside the loop because the snapshot doesn't change until apply() runs: this entry
    // is what shows the next asset that the name is gone. Two assets of the same file share one
    // name.
    collectedMedia_.insert_or_assign(name, url);
    ops.push_back({{"op", "asset.set"},
                   {"id", record.id.toStdString()},
                   {"path", (QStringLiteral("media/") + name).toStdString()}});
  }
  if (ops.empty()) return;
  apply({{"op", "batch"}, {"ops", ops}}, QStringLiteral("Collect Media"));
}

// One absolute path is enough for false, so an asset collectMedia() passed over because its file
// is missing keeps this false. A project without assets counts as collected.
bool DocumentWindowModel::mediaIsCollected() const {
  if (!snapshot_) return false;
  for (const ProjectSnapshot::Asset& record : snapshot_->assets) {
    if (record.path.startsWith(QLatin1Char('/'))) return false;
  }
  return true;
}

}  // namespace zoetra
