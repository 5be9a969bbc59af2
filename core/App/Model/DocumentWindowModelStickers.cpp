// Stickers and image overlays: files and pasted images imported into the sticker library and laid
// over the video, each on a track of its own, and the notice that tells what the library did.
#include <QFileInfo>
#include <QPointer>

#include "App/Model/DocumentWindowModel.h"
#include "App/Support/NewID.h"
#include "App/Support/Rounding.h"
#include "Integration/ZoetraEventSink.h"
#include "Media/StickerLibrary.h"

namespace zoetra {

namespace {

// Times are in flicks, 705,600,000 to the second; this is half of that, and the still length below
// is three times it.
constexpr std::int64_t kHalfSecond = 352'800'000;
constexpr std::int64_t kStillLength = 2'116'800'000;  // 3 s

// The clipboard's image types in the order they are tried.
constexpr ContentType::Id kPastedTypes[] = {ContentType::gif,  ContentType::png,  ContentType::webp,
                                            ContentType::jpeg, ContentType::heic, ContentType::tiff};

QString couldNotAdd(const QUrl& url) {
  return QStringLiteral("Couldn't add %1: unsupported or unreadable.").arg(url.fileName());
}

}  // namespace

// Loads the file, then adds asset, track and clip in one batch, so a single undo removes the whole
// overlay. If the load fails, the project is left alone and only the banner changes.
QCoro::Task<> DocumentWindowModel::addOverlay(QUrl url, double scale, std::optional<double> seconds,
                                              QString trackName) {
  QPointer<DocumentWindowModel> self(this);
  std::exception_ptr failure;
  const std::optional<MediaAsset> asset = co_await loadCatching(url, &failure);
  if (!self) co_return;
  if (!asset) {
    setBanner(couldNotAdd(url));
    co_return;
  }
  // The ids are made here rather than read back from the engine, because the clip names a track
  // and an asset that the same batch creates.
  const QString assetID = zoetra::newID(u"a"), trackID = zoetra::newID(u"t"), clipID = zoetra::newID(u"c");
  // An explicit length wins, then a GIF's own duration, then three seconds for a still. For
  // example, 1.5 seconds becomes 1,058,400,000 flicks.
  const std::int64_t length = seconds ? roundHalfAwayTo(*seconds * Flicks::perSecond)
                              : asset->kind == MediaAsset::Kind::gif ? asset->duration
                                                                     : kStillLength;
  // Has to come before apply(): its refresh looks the new asset up in media_, and an asset not
  // found there is left out of the preview's sources.
  registerMedia(*asset, assetID);
  // Starts at the playhead, but no later than half a second before the end, so an overlay added at
  // the very end can still be seen. In a 10 s project a playhead at 9.8 s gives 9.5 s; a project
  // shorter than half a second gives 0.
  const std::int64_t start = std::min(std::max<std::int64_t>(duration() - kHalfSecond, 0), clock_->time());
  // Counted after the load, so stickers that were started together still get different numbers:
  // the first to finish has added its track before the next one counts. With two tracks present,
  // the new one is "Sticker 3".
  const std::size_t tracks = snapshot_ ? snapshot_->tracks.size() : 0;
  // The order matters, as the clip refers to the asset and the track added before it.
  const nlohmann::json ops = nlohmann::json::array(
      {{{"op", "asset.add"}, {"asset", asset->engineAsset(assetID)}},
       {{"op", "track.add"},
        {"id", trackID.toStdString()},
        {"name", QStringLiteral("%1 %2").arg(trackName).arg(tracks + 1).toStdString()}},
       {{"op", "clip.add"},
        {"track", trackID.toStdString()},
        {"clip",
         {{"id", clipID.toStdString()},
          {"asset", assetID.toStdString()},
          {"source_out", length},
          {"start", start},
          {"transform", {{"x", 0.5}, {"y", 0.5}, {"scale", scale}, {"rotation", 0}}}}}}});
  const ApplyOutcome outcome = apply({{"op", "batch"}, {"ops", ops}}, QStringLiteral("Add ") + trackName);
  // This edit's own outcome decides: a banner left by an earlier refusal says nothing about it.
  if (outcome == ApplyOutcome::applied) selectClip(clipID);
}

void DocumentWindowModel::addSticker(const QUrl& url, const QString& via) {
  sink_->reach(ZoetraEvent::Milestone::firstSticker);
  sink_->note(ZoetraEvent::mediaAdded(QStringLiteral("sticker"), via));
  addOverlay(url, stickerScale, stickerSeconds, QStringLiteral("Sticker"));
}

void DocumentWindowModel::runAddOverlayPanel() {
  if (!chooseFiles_) return;
  FilePanelRequest request;
  request.message = QStringLiteral("Add an image or GIF over the video");
  request.types = MediaAsset::imageTypes();
  request.multiple = false;
  const std::vector<QUrl> chosen = chooseFiles_(request);
  if (chosen.empty()) return;
  const QUrl& url = chosen.front();
  // The file isn't loaded yet, so the event goes by the suffix alone. The clip's length is settled
  // later by the kind the loaded asset reports.
  const bool gif = QFileInfo(url.fileName()).suffix().toLower() == QLatin1String("gif");
  sink_->note(ZoetraEvent::mediaAdded(gif ? QStringLiteral("gif_overlay") : QStringLiteral("image_overlay"),
                                      QStringLiteral("panel")));
  // Without a length, a GIF runs for its own duration and a still for three seconds.
  addOverlay(url, 0.5, std::nullopt, QStringLiteral("Overlay"));
}

// The notice and the library event depend on the counts, but placing does not: each URL in
// result.stickers is laid over the video even when nothing new was added to the library.
void DocumentWindowModel::place(const StickerImportResult& result, const QString& via) {
  noteStickers(result);
  if (result.added > 0) {
    sink_->note(ZoetraEvent::stickerLibrary(
        via == QLatin1String("paste") ? QStringLiteral("paste") : QStringLiteral("drop"), result.added));
  }
  // Each call starts its own load and returns without waiting for it, so the tracks can appear in
  // the order the loads finish rather than in list order.
  for (const QUrl& sticker : result.stickers) addSticker(sticker, via);
}

// The window may close while the library is importing; the result is then dropped and nothing is
// placed. The library is a plain pointer, so the caller must keep it alive for the import.
QCoro::Task<> DocumentWindowModel::addImagesAsStickers(std::vector<QUrl> urls, StickerLibrary* library,
                                                       QString via) {
  QPointer<DocumentWindowModel> self(this);
  const StickerImportResult result = co_await library->importImages(std::move(urls), std::nullopt);
  if (self) place(result, via);
}

QCoro::Task<> DocumentWindowModel::addImageDataAsSticker(QByteArray data, ContentType type,
                                                         std::optional<QString> name, StickerLibrary* library,
                                                         QString via) {
  QPointer<DocumentWindowModel> self(this);
  const StickerImportResult result =
      co_await library->importImageData(std::move(data), type, std::move(name), std::nullopt);
  if (self) place(result, via);
}

// Image files win over raw image data, and of the data only the first type in kPastedTypes that
// has bytes is used: a clipboard offering both GIF and PNG is pasted as GIF. The clipboard is not
// read again after an await, so it need not outlive the import.
QCoro::Task<> DocumentWindowModel::pasteImageAsSticker(const QMimeData* clipboard, StickerLibrary* library) {
  std::vector<QUrl> files;
  for (const QUrl& url : clipboard->urls()) {
    // Web links and files the library can't take are left out. If none remain, the raw data below
    // still gets its chance.
    if (url.isLocalFile() && stickers::isStickerFile(url.toLocalFile())) files.push_back(url);
  }
  if (!files.empty()) {
    co_await addImagesAsStickers(std::move(files), library, QStringLiteral("paste"));
    co_return;
  }
  for (const ContentType::Id id : kPastedTypes) {
    const ContentType type(id);
    const QByteArray data = clipboard->data(type.mimeName());
    if (data.isEmpty()) continue;
    co_await addImageDataAsSticker(data, type, QStringLiteral("Pasted"), library, QStringLiteral("paste"));
    co_return;
  }
  setBanner(QStringLiteral(
      "There's no image on the clipboard. Copy an image (or an image file), then paste it as a sticker."));
}

// Needs no decoding: it asks for image data first, then judges local files by the type their path
// gives.
bool DocumentWindowModel::pasteboardHasImage(const QMimeData* clipboard) {
  if (clipboard->hasImage()) return true;
  for (const QUrl& url : clipboard->urls()) {
    if (!url.isLocalFile()) continue;
    const std::optional<ContentType> type = ContentType::fromPath(url.toLocalFile());
    if (type && type->conformsTo(ContentType::image)) return true;
  }
  return false;
}

// Stays silent when nothing was added or skipped, even if some images were already there. Two
// added, one present and one skipped read "Added 2 stickers to your library · 1 was already there
// · 1 skipped (not an image Zoetra can use)".
void DocumentWindowModel::noteStickers(const StickerImportResult& result) {
  if (result.added < 1 && result.skipped.isEmpty()) return;
  QStringList parts;
  if (result.added > 0) {
    parts << QStringLiteral("Added %1 sticker%2 to your library")
                 .arg(result.added)
                 .arg(result.added == 1 ? "" : "s");
  }
  if (result.alreadyInLibrary > 0) {
    parts << QStringLiteral("%1 %2 already there")
                 .arg(result.alreadyInLibrary)
                 .arg(result.alreadyInLibrary == 1 ? QStringLiteral("was") : QStringLiteral("were"));
  }
  if (!result.skipped.isEmpty()) {
    parts << QStringLiteral("%1 skipped (not an image Zoetra can use)").arg(result.skipped.size());
  }
  const QString notice = parts.join(QStringLiteral(" \u00B7 "));
  setStickerNotice(notice);
  announce(notice);
  // Made at the first notice and reused after that, so the timeout is connected only once. The
  // model is its parent and deletes it.
  if (!stickerNoticeTimer_) {
    stickerNoticeTimer_ = new QTimer(this);
    stickerNoticeTimer_->setObjectName(QStringLiteral("stickerNoticeTimer"));
    stickerNoticeTimer_->setSingleShot(true);
    // Never early: a notice stays at least its whole time.
    stickerNoticeTimer_->setTimerType(Qt::PreciseTimer);
    connect(stickerNoticeTimer_, &QTimer::timeout, this, [this] { setStickerNotice(std::nullopt); });
  }
  // Restarting cancels the earlier notice's time: the new one gets its full duration.
  stickerNoticeTimer_->start(stickerNoticeDuration_);
}

// Goes from the last track down to track 1 and leaves out track 0; with three tracks the order is
// 2, 1. The pairs are copies, so they stay valid when a refresh replaces the snapshot.
std::vector<std::pair<ProjectSnapshot::Track, ProjectSnapshot::Clip>> DocumentWindowModel::overlayClips()
    const {
  std::vector<std::pair<ProjectSnapshot::Track, ProjectSnapshot::Clip>> pairs;
  // Also keeps size() - 1 below from wrapping round to a huge index when there are no tracks.
  if (!snapshot_ || snapshot_->tracks.size() < 2) return pairs;
  for (std::size_t index = snapshot_->tracks.size() - 1; index >= 1; --index) {
    const ProjectSnapshot::Track& track = snapshot_->tracks[index];
    for (const ProjectSnapshot::Clip& clip : track.clips) pairs.emplace_back(track, clip);
  }
  return pairs;
}

}  // namespace zoetra
