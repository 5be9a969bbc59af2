// Stickers and image overlays: files and pasted images imported into the sticker library and laid
// over the video, each on a track of its own, and the notice that tells what the library did; and
// where each file and image dropped on the window or the timeline goes.
#include "App/Model/Stickers/DocumentStickers.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include "App/Model/Media/DocumentMedia.h"
#include "App/Model/Shared/DocumentRules.h"
#include "App/Model/Shared/PartHost.h"
#include "Base/NewID.h"
#include "Base/Rounding.h"
#include "Engine/EngineError.h"
#include "Integration/ZoetraEventSink.h"
#include "Media/ImageDrop.h"
#include "Media/StickerLibrary.h"

namespace zoetra {

namespace {

// Brings images into the sticker library and onto the canvas through coroutines that take a weak
// pointer to the host's object before they wait and test it before they use this object again.
// Pasted images, and images dropped on a ready window, go from a library import to `place`, which
// shows the notice and starts an overlay for each library copy; `addOverlay` then loads the file
// and applies one batch edit. Timeline drops share the import and the notice but hand the copies
// to the host as ordinary media. A window that is not ready opens one file instead.
constexpr std::int64_t kStillLength = 2'116'800'000;  // 3 s

// The clipboard's image types in the order they are tried.
constexpr ContentType::Id kPastedTypes[] = {ContentType::gif,  ContentType::png,  ContentType::webp,
                                            ContentType::jpeg, ContentType::heic, ContentType::tiff};

QString couldNotAdd(const QUrl& url) {
  return QStringLiteral("Couldn't add %1: unsupported or unreadable.").arg(url.fileName());
}

const QString kVia = QStringLiteral("drop");

// Recognised by the extension alone: a project package dropped from anywhere opens as a document.
bool isProjectPackage(const QUrl& url) {
  // The suffix is what follows the last dot, lowercased, so "Trip.v2.ZOETRA" counts as a package
  // too.
  return QFileInfo(url.path()).suffix().toLower() == QLatin1String("zoetra");
}

// The drop's image files once each, in drop order.
std::vector<QUrl> distinctImageFiles(const ImageDrop& drop) {
  std::vector<QUrl> distinct;
  for (const QUrl& file : drop.imageFiles()) {
    // A linear search rather than a set keeps the order: a, b, a gives a, b.
    if (std::find(distinct.begin(), distinct.end(), file) == distinct.end()) distinct.push_back(file);
  }
  return distinct;
}

// Into the library without a category.
QCoro::Task<StickerImportResult> importImage(StickerLibrary& library, ImageDrop::Image image) {
  return library.importImageData(std::move(image.data), image.type, std::move(image.name), std::nullopt);
}

bool contains(const std::vector<QUrl>& urls, const QUrl& url) {
  return std::find(urls.begin(), urls.end(), url) != urls.end();
}

}  // namespace

DocumentStickers::DocumentStickers(PartHost& host, Seams seams, std::chrono::milliseconds noticeDuration)
    : host_(host), seams_(seams), noticeDuration_(noticeDuration) {}

// The host owns this object: after a wait, a host still there means `this` is too.

QCoro::Task<> DocumentStickers::addOverlay(QUrl url, double scale, std::optional<double> seconds,
                                           QString trackName) {
  QPointer<QObject> self(&host_.hostObject());
  std::exception_ptr failure;
  QCoro::Task<std::optional<MediaAsset>> loading = DocumentMedia::loadCatching(url, &failure);
  const std::optional<MediaAsset> asset = co_await std::move(loading);
  if (!self) co_return;
  // An empty result is how a failed load shows up here: the banner names the file and the project
  // stays untouched.
  if (!asset) {
    host_.showBanner(couldNotAdd(url));
    co_return;
  }
  // The ids are made up front because the operations of the batch refer to one another: the clip
  // names a track and an asset that the same batch creates.
  const QString assetID = zoetra::newID(u"a"), trackID = zoetra::newID(u"t"), clipID = zoetra::newID(u"c");
  // A given length wins even over a GIF's own duration, which is how stickers get their fixed
  // time. For example 2.5 s becomes 2.5 × 705,600,000 = 1,764,000,000 flicks. Without one, a GIF
  // plays once through and a still gets the constant.
  const std::int64_t length = seconds ? roundHalfAwayTo(*seconds * Flicks::perSecond)
                              : asset->kind == MediaAsset::Kind::gif ? asset->duration
                                                                     : kStillLength;
  // Registered before the edit, so the host knows the file under this id when the project first
  // refers to it.
  host_.registerMedia(*asset, assetID);
  // In a 10 s project a playhead at 9.8 s gives a start of 9.5 s, and one at 4 s stays at 4 s. The
  // inner maximum keeps the limit from going negative when the project is shorter than half a
  // second; the start is then 0.
  const std::int64_t start =
      std::min(std::max<std::int64_t>(host_.duration() - Flicks::perSecond / 2, 0), host_.playhead());
  // Counts all tracks of the project, not just those of stickers: with two tracks present the new
  // one is named "Sticker 3". It is read after the load, so overlays added meanwhile are included.
  const std::size_t tracks = host_.snapshot() ? host_.snapshot()->tracks.size() : 0;
  // Order matters: the asset and the track must exist before the clip that names them. As one
  // batch the three operations make a single undo step.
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
  // This edit's own outcome decides: a banner left by an earlier refusal says nothing about it.
  const bool applied = host_.applyEdit({{"op", "batch"}, {"ops", ops}}, QStringLiteral("Add ") + trackName);
  // After a refused edit no clip has this id, so the selection is left as it was.
  if (applied) host_.selectClip(clipID);
}

void DocumentStickers::addSticker(const QUrl& url, const QString& via) {
  seams_.sink.reach(ZoetraEvent::Milestone::firstSticker);
  seams_.sink.note(ZoetraEvent::mediaAdded(QStringLiteral("sticker"), via));
  // Not awaited: the task runs on by itself. Several stickers therefore load side by side, and a
  // file that loads more slowly can land on a later track.
  addOverlay(url, DocumentRules::stickerScale, DocumentRules::stickerSeconds, QStringLiteral("Sticker"));
}

void DocumentStickers::runAddOverlayPanel() {
  const FileChooser& chooseFiles = seams_.chooseFiles;
  if (!chooseFiles) return;
  OpenPanelRequest request;
  request.message = QStringLiteral("Add an image or GIF over the video");
  request.types = MediaAsset::imageTypes();
  request.multiple = false;
  const std::vector<QUrl> chosen = chooseFiles(request);
  if (chosen.empty()) return;
  const QUrl& url = chosen.front();
  // The suffix decides just the name in the usage event; the overlay's length follows from the
  // kind found when the file is loaded.
  const bool gif = QFileInfo(url.fileName()).suffix().toLower() == QLatin1String("gif");
  seams_.sink.note(ZoetraEvent::mediaAdded(
      gif ? QStringLiteral("gif_overlay") : QStringLiteral("image_overlay"), QStringLiteral("panel")));
  // `url` refers into the local `chosen`, but `addOverlay` takes it by value, so the task keeps
  // its own copy after this method returns.
  addOverlay(url, 0.5, std::nullopt, QStringLiteral("Overlay"));
}

void DocumentStickers::place(const StickerImportResult& result, const QString& via) {
  noteStickers(result);
  // Counts new library entries alone. Images the library already had are still placed below,
  // without this event.
  if (result.added > 0) {
    // The library event knows two origins, so whatever is not "paste" is reported as "drop"; the
    // stickers themselves keep `via` unchanged.
    seams_.sink.note(ZoetraEvent::stickerLibrary(
        via == QLatin1String("paste") ? QStringLiteral("paste") : QStringLiteral("drop"), result.added));
  }
  for (const QUrl& sticker : result.stickers) addSticker(sticker, via);
}

QCoro::Task<> DocumentStickers::addImagesAsStickers(std::vector<QUrl> urls, StickerLibrary* library,
                                                    QString via) {
  QPointer<QObject> self(&host_.hostObject());
  QCoro::Task<StickerImportResult> importing = library->importImages(std::move(urls), std::nullopt);
  const StickerImportResult result = co_await std::move(importing);
  // `place` touches members and the host, so it is skipped when the window closed during the
  // import; what the library took in stays there.
  if (self) place(result, via);
}

QCoro::Task<> DocumentStickers::addImageDataAsSticker(QByteArray data, ContentType type,
                                                      std::optional<QString> name, StickerLibrary* library,
                                                      QString via) {
  QPointer<QObject> self(&host_.hostObject());
  QCoro::Task<StickerImportResult> importing =
      library->importImageData(std::move(data), type, std::move(name), std::nullopt);
  const StickerImportResult result = co_await std::move(importing);
  if (self) place(result, via);
}

QCoro::Task<> DocumentStickers::pasteImageAsSticker(const QMimeData* clipboard, StickerLibrary* library) {
  std::vector<QUrl> files;
  for (const QUrl& url : clipboard->urls()) {
    // Web addresses and files that are not stickers are passed over, so a clipboard holding
    // nothing else falls through to its image data.
    if (url.isLocalFile() && stickers::isStickerFile(url.toLocalFile())) files.push_back(url);
  }
  // Files win: when the clipboard carries both files and image data, the data is not looked at.
  if (!files.empty()) {
    QCoro::Task<> adding = addImagesAsStickers(std::move(files), library, QStringLiteral("paste"));
    co_await std::move(adding);
    co_return;
  }
  for (const ContentType::Id id : kPastedTypes) {
    const ContentType type(id);
    const QByteArray data = clipboard->data(type.mimeName());
    // The first type with data ends the search, so one picture offered as both PNG and TIFF is
    // added once, as PNG.
    if (data.isEmpty()) continue;
    QCoro::Task<> adding =
        addImageDataAsSticker(data, type, QStringLiteral("Pasted"), library, QStringLiteral("paste"));
    co_await std::move(adding);
    co_return;
  }
  host_.showBanner(QStringLiteral(
      "There's no image on the clipboard. Copy an image (or an image file), then paste it as a sticker."));
}

void DocumentStickers::showNotice(const std::optional<QString>& notice) {
  // Stored before the signal, so a slot that reads `notice()` already gets the new value.
  notice_ = notice;
  emit noticeChanged();
}

void DocumentStickers::noteStickers(const StickerImportResult& result) {
  // Images that were all in the library already make no notice: 0 added, 2 already there and none
  // skipped returns here and leaves an earlier notice standing.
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
  // With 2 added, 1 already there and 1 skipped, the text starts "Added 2 stickers to your library
  // · 1 was already there · 1 skipped".
  const QString notice = parts.join(QStringLiteral(" \u00B7 "));
  showNotice(notice);
  host_.announce(notice);
  if (!noticeTimer_) {
    noticeTimer_ = new QTimer(&host_.hostObject());
    noticeTimer_->setObjectName(QStringLiteral("stickerNoticeTimer"));
    noticeTimer_->setSingleShot(true);
    // Never early: a notice stays at least its whole time.
    noticeTimer_->setTimerType(Qt::PreciseTimer);
    // The timer belongs to the host's object, but `this` is the connection's context, so the
    // callback is disconnected once this object is destroyed.
    QObject::connect(noticeTimer_, &QTimer::timeout, this, [this] { showNotice(std::nullopt); });
  }
  // Restarting cancels the earlier notice's time: the new one gets its full duration.
  noticeTimer_->start(noticeDuration_);
}

// --- Drops ---

QCoro::Task<> DocumentStickers::handleWindowDrop(ImageDrop drop, StickerLibrary* library) {
  QPointer<QObject> self(&host_.hostObject());
  if (host_.isReady()) {
    const std::vector<QUrl> stickerImages = distinctImageFiles(drop);
    std::vector<QUrl> media;
    for (const QUrl& file : drop.files) {
      // Packages are tested first and leave the loop here, so they are never added to the project
      // as media.
      if (isProjectPackage(file)) {
        seams_.openElsewhere(file);
      } else if (!contains(stickerImages, file)) {
        media.push_back(file);
      }
    }
    if (!stickerImages.empty() || !drop.images.empty()) {
      // Tasks made before they are awaited: GCC 12 destroys temporaries of a co_await twice.
      ImageDrop images{stickerImages, std::move(drop.images)};
      QCoro::Task<> placing = placeDroppedImages(std::move(images), library);
      co_await std::move(placing);
      if (!self) co_return;
    }
    // The playhead is read after the images were placed, so media lands where it stands now, not
    // where it stood at the drop.
    if (!media.empty()) host_.addMedia(std::move(media), host_.playhead(), std::nullopt, kVia);
    co_return;
  }

  std::optional<QUrl> opening;
  // The first file opens whatever its kind, and from its own place: the library copies made below
  // are not what is opened.
  if (!drop.files.empty()) opening = drop.files.front();
  if (std::vector<QUrl> images = drop.imageFiles(); !images.empty()) {
    QCoro::Task<StickerImportResult> importing = library->importImages(std::move(images), std::nullopt);
    co_await std::move(importing);
  }
  // Without files just the first image is used, and its library copy gives the window a file to
  // open. If the import yields no sticker, nothing opens.
  if (!opening && !drop.images.empty()) {
    QCoro::Task<StickerImportResult> importing = importImage(*library, std::move(drop.images.front()));
    const StickerImportResult imported = co_await std::move(importing);
    if (!imported.stickers.empty()) opening = imported.stickers.front();
  }
  if (!self || !opening) co_return;
  // Asked after the imports, since the window may have been filled while they ran.
  if (host_.isReplaceable()) {
    host_.open(*opening);
  } else {
    seams_.openElsewhere(*opening);
  }
}

QCoro::Task<> DocumentStickers::placeDroppedImages(ImageDrop drop, StickerLibrary* library) {
  QPointer<QObject> self(&host_.hostObject());
  if (std::vector<QUrl> files = drop.imageFiles(); !files.empty()) {
    QCoro::Task<StickerImportResult> importing = library->importImages(std::move(files), std::nullopt);
    const StickerImportResult imported = co_await std::move(importing);
    if (!self) co_return;
    place(imported, kVia);
  }
  for (ImageDrop::Image& image : drop.images) {
    QCoro::Task<StickerImportResult> importing = importImage(*library, std::move(image));
    const StickerImportResult imported = co_await std::move(importing);
    if (!self) co_return;
    // Placed one image at a time, so each result that has something to tell replaces the notice
    // before it.
    place(imported, kVia);
  }
}

QCoro::Task<> DocumentStickers::addDroppedMedia(ImageDrop drop, std::int64_t at, std::optional<QString> track,
                                                StickerLibrary* library) {
  QPointer<QObject> self(&host_.hostObject());
  const std::vector<QUrl> stickerImages = distinctImageFiles(drop);
  QCoro::Task<StickerImportResult> importingFiles = library->importImages(drop.imageFiles(), std::nullopt);
  // Collects the results of all imports, so the drop gets one notice with the totals: 2 added from
  // files and 1 from an image read as 3.
  StickerImportResult running = co_await std::move(importingFiles);
  for (ImageDrop::Image& image : drop.images) {
    QCoro::Task<StickerImportResult> importing = importImage(*library, std::move(image));
    const StickerImportResult imported = co_await std::move(importing);
    running.stickers.insert(running.stickers.end(), imported.stickers.begin(), imported.stickers.end());
    running.added += imported.added;
    running.alreadyInLibrary += imported.alreadyInLibrary;
    running.skipped << imported.skipped;
  }
  if (!self) co_return;
  // Shows the notice without `place`, because here the library copies join the timeline as media
  // instead of becoming overlays.
  noteStickers(running);
  std::vector<QUrl> urls;
  for (const QUrl& file : drop.files) {
    // Image files are left out because their library copies are added below; otherwise such an
    // image would come in twice.
    if (!contains(stickerImages, file)) urls.push_back(file);
  }
  // Copies follow the other files whatever the drop order: a.png, b.mp4 gives b.mp4, then the copy
  // of a.png.
  urls.insert(urls.end(), running.stickers.begin(), running.stickers.end());
  if (urls.empty()) co_return;
  // Must be worked out before `urls` is moved away below. A single file passes no track, even when
  // the drop named one.
  const std::optional<QString> onto = urls.size() >= 2 ? track : std::nullopt;
  host_.addMedia(std::move(urls), at, onto, kVia);
}

}  // namespace zoetra
