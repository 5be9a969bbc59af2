// The document model's fields: initial values, setters with their observers and usage notes, and
// the forwarding properties onto the clock and the viewport.
#include "App/Model/Window/DocumentWindowModel.h"

#include "App/Model/CanvasTools/DocumentCanvasTools.h"
#include "App/Model/Crop/DocumentCrop.h"
#include "App/Model/Exports/DocumentExports.h"
#include "App/Model/Frames/DocumentOutputFrames.h"
#include "App/Model/Media/DocumentMedia.h"
#include "App/Model/Panels/DocumentPanels.h"
#include "App/Model/Pictures/DocumentPictures.h"
#include "App/Model/Stickers/DocumentStickers.h"
#include "App/Model/Transport/DocumentTransport.h"
#include "App/Model/Undo/DocumentUndo.h"
#include "App/Model/Window/ModelRegistry.h"
#include "Base/FilePanels.h"
#include "Export/FrameThumbnailStore.h"
#include "Integration/ZoetraEventSink.h"
#include "Media/ImageDrop.h"
#include "Media/StickerLibrary.h"

namespace zoetra {

namespace {

// The process's panel, asked for one file; looked up at each call, since the widget library may
// install it after the model was made.
std::optional<QUrl> sharedPanelForOneFile(const QString& message, const std::vector<ContentType>& types) {
  // The holder itself is read on each call, and an empty std::function tests false, so the next
  // line covers a process where no panel is installed.
  const OpenPanelFunction& panel = sharedOpenPanel();
  // No panel and a cancelled panel both end as nothing, so a caller can't tell them apart and has
  // only one case to handle.
  if (!panel) return std::nullopt;
  const std::vector<QUrl> chosen =
      panel({.message = message, .prompt = {}, .types = types, .multiple = false, .folders = false});
  // An empty list is how a cancelled choice arrives; calling front() on an empty vector is
  // undefined behaviour, so this test has to come first.
  if (chosen.empty()) return std::nullopt;
  return chosen.front();
}

// The process's panel for adding media; it offers no folders and keeps its own button title.
std::vector<QUrl> sharedPanelForFiles(const OpenPanelRequest& request) {
  const OpenPanelFunction& panel = sharedOpenPanel();
  if (!panel) return {};
  // The request is const, so a copy is adjusted. Its message, types and choice of one or several
  // files go through as the caller set them.
  OpenPanelRequest files = request;
  files.prompt.clear();
  files.folders = false;
  return panel(files);
}

}  // namespace

// Members are built in the order the class declares them, whatever the order here. Several depend
// on it: the media part takes *pictures_, the stickers part takes chooseFiles_ and openElsewhere_,
// and the undo part takes *mediaFiles_, so moving a declaration can hand over something not yet
// built. The parts also receive the host while the model is still under construction, so their
// constructors must not call back into members built after them. Each optional service is tested
// before it is moved from.
DocumentWindowModel::DocumentWindowModel(Services services, QObject* parent)
    : DocumentWindowSlices(services.sink, std::move(services.defaults), std::move(services.now), parent),
      applyObserver_(std::move(services.applyObserver)),
      id_(QUuid::createUuid()),
      viewport_(std::make_unique<TimelineViewport>()),
      transport_(makeTransport()),
      selection_(std::make_unique<DocumentSelection>()),
      panels_(std::make_unique<DocumentPanels>(static_cast<PartHost&>(*this), defaults_)),
      canvasTools_(std::make_unique<DocumentCanvasTools>(static_cast<PartHost&>(*this))),
      outputFrames_(std::make_unique<DocumentOutputFrames>()),
      noteRecent_(services.noteRecent ? std::move(services.noteRecent) : [](const QUrl&) {}),
      openElsewhere_(services.openElsewhere ? std::move(services.openElsewhere) : [](const QUrl& url) {
        // Calling an empty std::function throws std::bad_function_call, so with no opener
        // installed the request is dropped here.
        if (const auto& open = processOpener()) open(url);
      }),
      chooseFiles_(services.chooseFiles ? std::move(services.chooseFiles) : sharedPanelForFiles),
      preview_(services.preview ? std::move(services.preview) : std::make_unique<IdlePreview>()),
      exports_(std::make_unique<DocumentExports>(static_cast<PartHost&>(*this), services.exporters.completed())),
      pictures_(std::make_unique<DocumentPictures>(std::move(services.decodeStill))),
      mediaFiles_(std::make_unique<DocumentMedia>(
          static_cast<PartHost&>(*this), *pictures_, sink(),
          services.openPanel ? std::move(services.openPanel) : sharedPanelForOneFile)),
      stickers_(std::make_unique<DocumentStickers>(
          static_cast<PartHost&>(*this), DocumentStickers::Seams{sink(), chooseFiles_, openElsewhere_},
          services.stickerNoticeDuration)),
      crop_(std::make_unique<DocumentCrop>(static_cast<PartHost&>(*this), sink())),
      undo_(std::make_unique<DocumentUndo>(static_cast<PartHost&>(*this), *mediaFiles_, sink())) {
  // A plain pointer, since the model is its QObject parent and deletes it. That happens in the
  // base destructor, after the owned parts are already gone, so the store must not reach for them
  // while it is being destroyed.
  frameThumbnails_ = new FrameThumbnailStore(this);
  textMeasure_ = services.textMeasure ? std::move(services.textMeasure) : rendererTextMeasure();
  // The preview keeps the function below, and a QPointer doesn't own the model: it reads null once
  // the model's QObject is gone, and a late tick then returns at once.
  QPointer<DocumentWindowModel> weak(this);
  preview_->setOnPlaybackTime([weak](std::int64_t time) {
    if (!weak) return;
    // The time goes straight to the transport and not back to the preview, which is where it came
    // from. It is stored before the timeline is scrolled, because revealing works from the current
    // playhead.
    weak->transport_->setPlayhead(time);
    weak->revealPlayhead();
  });
  // Registered last, so whoever the registry tells finds every part and callback in place.
  if (services.registry != nullptr) services.registry->registerModel(this);
}

// Defaulted here and not in the header: unique_ptr needs the complete type of each part to delete
// it, and the header only declares them.
DocumentWindowModel::~DocumentWindowModel() = default;

// The pointer clears itself when the document is destroyed, so callers must expect null after that
// as well as before setDocument.
Document* DocumentWindowModel::document() const { return document_ ? &document_->asDocument() : nullptr; }

void DocumentWindowModel::setDocument(EditedDocument* document) { document_ = document; }

// --- Project and snapshot ---

void DocumentWindowModel::setPhase(const Phase& phase) {
  // A copy, because the next line overwrites the field. noteOpening gets the old phase as its
  // argument and can read the new one from phase_.
  const Phase previous = phase_;
  phase_ = phase;
  noteOpening(previous);
  // Emitted on every call, even for an equal phase, and only after the field is stored, so a
  // listener that reads phase() sees the new one.
  emit phaseChanged();
}

// --- What the parts are handed ---

void DocumentWindowModel::stopPlaying() {
  if (transport_->isPlaying()) transport_->pause();
}

// Pulls the playhead back onto the last flick after the project got shorter. With a duration of
// 100, a playhead at 150 becomes 99 and one at 40 stays. With a duration of 0 the inner max turns
// -1 into 0, so the playhead lands on 0.
void DocumentWindowModel::settlePlayhead() {
  setPlayhead(std::min(playhead(), std::max<std::int64_t>(duration() - 1, 0)));
  // Needed even when the playhead did not move: setPlayhead leaves the preview alone, and the
  // picture at that same time may have changed.
  showPlayheadFrame();
}

void DocumentWindowModel::showPlayheadFrame() { preview_->show(playhead()); }

void DocumentWindowModel::leaveCropping() {
  if (isCropping()) cancelCrop();
}

bool DocumentWindowModel::isPlaying() const { return transport_->isPlaying(); }

void DocumentWindowModel::showPreviewColours(std::shared_ptr<PreviewQuantizer> session) {
  preview_->setGifSession(std::move(session));
}

// Nothing has two meanings here: no document is attached, or the document has no file yet.
std::optional<QUrl> DocumentWindowModel::savedURL() const {
  return document_ ? document_->fileURL() : std::nullopt;
}

std::optional<QUrl> DocumentWindowModel::mainMediaURL() const {
  const std::optional<MediaAsset> main = asset();
  return main ? std::optional<QUrl>(main->url) : std::nullopt;
}

// Only media actually held counts. A project whose files are all on the missing list answers
// false.
bool DocumentWindowModel::hasMediaProject() const { return project_ && !media().empty(); }

// Dereferences the project, so call it only while one is held; hasMediaProject() being true is
// enough.
QByteArray DocumentWindowModel::savedProject() const { return undo_->savedProject(*project_); }

// Folds the four outcomes into one answer: an edit that changed nothing returns false, just like a
// refused one or a missing project. No merge key is passed, so an applied edit gets an undo step
// of its own.
bool DocumentWindowModel::applyEdit(const nlohmann::json& op, const QString& actionName) {
  return apply(op, actionName) == ApplyOutcome::applied;
}

// --- Media held and its pictures ---

const MediaFiles& DocumentWindowModel::mediaFiles() const { return *mediaFiles_; }
const std::map<QString, MediaAsset>& DocumentWindowModel::media() const { return mediaFiles_->media(); }
const std::map<QString, ProjectSnapshot::Asset>& DocumentWindowModel::missingMedia() const {
  return mediaFiles_->missingMedia();
}
void DocumentWindowModel::setMedia(std::map<QString, MediaAsset> media) {
  mediaFiles_->setMedia(std::move(media));
}
void DocumentWindowModel::setMissingMedia(std::map<QString, ProjectSnapshot::Asset> missing) {
  mediaFiles_->setMissingMedia(std::move(missing));
}
// Hands out the part's own map for writing; what a caller adds or removes takes effect there
// directly.
std::map<QString, QUrl>& DocumentWindowModel::collectedMedia() { return mediaFiles_->collected(); }

void DocumentWindowModel::registerMedia(const MediaAsset& asset, const QString& id) {
  mediaFiles_->registerMedia(asset, id);
}

const MediaPictures& DocumentWindowModel::pictures() const { return *pictures_; }

const std::map<QString, ThumbnailCache*>& DocumentWindowModel::thumbnails() const {
  return pictures_->strips();
}

const std::map<QString, QImage>& DocumentWindowModel::stillThumbs() const { return pictures_->stills(); }

std::optional<QImage> DocumentWindowModel::stillThumbnail(const QString& assetID, const QUrl& url) {
  return pictures_->still(assetID, url);
}

void DocumentWindowModel::requestStillThumbnail(const QString& assetID, const QUrl& url) {
  pictures_->requestStill(assetID, url);
}

const std::set<QString>& DocumentWindowModel::stillThumbsRequested() const {
  return pictures_->stillsRequested();
}

// Static, so it can't use a decoder handed in through the services; it runs the pictures part's
// own one.
std::optional<QImage> DocumentWindowModel::decodeStillThumbnail(const QUrl& url) {
  return DocumentPictures::decodeStill(url);
}

std::optional<QImage> DocumentWindowModel::binThumbnail(const QString& assetID, const MediaAsset& asset) {
  return pictures_->binPicture(assetID, asset);
}

std::optional<QImage> DocumentWindowModel::stripPicture(const QMap<int, QImage>& images) {
  return DocumentPictures::stripPicture(images);
}

std::optional<MediaAsset> DocumentWindowModel::asset() const { return mediaFiles_->mainAsset(); }

std::map<std::uint32_t, ExportSourceInfo> DocumentWindowModel::mediaSources() const {
  // Before a first snapshot is published the answer is an empty map, not an error. The overload
  // below takes the caller's snapshot and has no such case.
  if (!snapshot_) return {};
  return mediaFiles_->sources(*snapshot_);
}

std::map<std::uint32_t, ExportSourceInfo> DocumentWindowModel::mediaSources(
    const ProjectSnapshot& snapshot) const {
  return mediaFiles_->sources(snapshot);
}

std::vector<QUrl> DocumentWindowModel::candidates(const ProjectSnapshot::Asset& asset,
                                                  const std::optional<QUrl>& packageURL) {
  return DocumentMedia::candidates(asset, packageURL);
}

// Both arguments come by value and are moved on, because the task may still be running after the
// caller's own objects are gone.
QCoro::Task<std::optional<MediaAsset>> DocumentWindowModel::resolve(ProjectSnapshot::Asset asset,
                                                                    std::optional<QUrl> packageURL) {
  return DocumentMedia::resolve(std::move(asset), std::move(packageURL));
}

void DocumentWindowModel::relink(const std::optional<QString>& assetID) { mediaFiles_->relink(assetID); }

void DocumentWindowModel::collectMedia() { mediaFiles_->collect(); }

bool DocumentWindowModel::mediaIsCollected() const { return mediaFiles_->isCollected(); }

// --- Export jobs and the size estimate ---

ExportJobs& DocumentWindowModel::exportJobs() const { return *exports_; }

// The same object as exportJobs() returns, seen through its other interface, so the two share
// their state.
ExportOperations& DocumentWindowModel::exportOperations() const { return *exports_; }

// --- Stickers, image overlays and drops ---

void DocumentWindowModel::addSticker(const QUrl& url, const QString& via) { stickers_->addSticker(url, via); }

void DocumentWindowModel::runAddOverlayPanel() { stickers_->runAddOverlayPanel(); }

// Not a coroutine itself: it returns the part's task as it is. The library is passed as a plain
// pointer, and nothing here keeps it alive while the task runs.
QCoro::Task<> DocumentWindowModel::addImagesAsStickers(std::vector<QUrl> urls, StickerLibrary* library,
                                                       QString via) {
  return stickers_->addImagesAsStickers(std::move(urls), library, std::move(via));
}

QCoro::Task<> DocumentWindowModel::pasteImageAsSticker(const QMimeData* clipboard, StickerLibrary* library) {
  return stickers_->pasteImageAsSticker(clipboard, library);
}

void DocumentWindowModel::noteStickers(const StickerImportResult& result) { stickers_->noteStickers(result); }
StickerNotice& DocumentWindowModel::stickerNotice() const { return *stickers_; }
// Showing no notice is how the current one is taken down.
void DocumentWindowModel::dismissStickerNotice() { stickers_->showNotice(std::nullopt); }
WindowPanels& DocumentWindowModel::panels() const { return *panels_; }
CanvasTools& DocumentWindowModel::canvasTools() const { return *canvasTools_; }
const OutputFrames& DocumentWindowModel::outputFrames() const { return *outputFrames_; }
std::size_t DocumentWindowModel::outputFrameCount() const { return outputFrames_->frames().size(); }
void DocumentWindowModel::showBanner(const QString& text) { panels_->setBanner(text); }
void DocumentWindowModel::showBannerTitled(const QString& title, const QString& text) {
  // The part takes the text first and the title second, the reverse of this method's order; both
  // are strings, so a swap would compile unnoticed.
  panels_->setBanner(text, title);
}
// The width is kept by the panels part, while the height of the lanes goes to the viewport.
void DocumentWindowModel::layOutTimeline(double width) { panels_->setTimelineWidth(width); }

QCoro::Task<> DocumentWindowModel::handleWindowDrop(ImageDrop drop, StickerLibrary* library) {
  return stickers_->handleWindowDrop(std::move(drop), library);
}

QCoro::Task<> DocumentWindowModel::addDroppedMedia(ImageDrop drop, std::int64_t at,
                                                   std::optional<QString> track, StickerLibrary* library) {
  return stickers_->addDroppedMedia(std::move(drop), at, std::move(track), library);
}

// --- Forwarding ---

void DocumentWindowModel::setTimelineScroll(std::int64_t scroll) {
  // An equal value stops here, so a view that writes back the scroll it has just read sets off no
  // further change. The value is not limited here; timelineScrollLimit() is for the caller to
  // apply.
  if (viewport_->scroll() != scroll) viewport_->setScroll(scroll);
}

void DocumentWindowModel::setLaneScroll(double scroll) {
  // An exact comparison of doubles: 10.0 over 10.0 is dropped, while 10.0001 is stored. No range
  // is applied either; clampedLaneScroll() is the separate, limited reading.
  if (viewport_->laneScroll() != scroll) viewport_->setLaneScroll(scroll);
}

void DocumentWindowModel::setTimelineLanesHeight(double height) {
  if (viewport_->lanesHeight() != height) viewport_->setLanesHeight(height);
}

}  // namespace zoetra
