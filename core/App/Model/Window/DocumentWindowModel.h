// DocumentWindowModel: one project window's model; the project itself lives in the engine.
#pragma once

// Strings, URLs, images, the snapshot, assets and the preview come with the bases' headers, which only
// declare JSON values and coroutine tasks: the model's sources use both in full.
#include <qcoro/qcorotask.h>

#include <QMap>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QUuid>
#include <QWindow>
#include <array>
#include <nlohmann/json.hpp>

#include "App/Edits/CropGeometry.h"
#include "App/Edits/TrackMoves.h"
#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Selection/DocumentSelection.h"
#include "App/Model/Shared/DocumentRules.h"
#include "App/Model/Shared/EditedDocument.h"
#include "App/Model/Shared/PartHost.h"
#include "App/Model/Transport/PlayheadClock.h"
#include "App/Model/Window/DocumentServices.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/DocumentWindowSlices.h"
#include "App/Model/Window/EditFields.h"
#include "Engine/EngineProject.h"
#include "Export/ExportOptions.h"
#include "Export/ExportPreset.h"
#include "Media/ExportSourceInfo.h"

namespace zoetra {

class CropSession;
class Document;
class CanvasTools;
class DocumentCanvasTools;
class DocumentCrop;
class DocumentExports;
class DocumentMedia;
class DocumentOutputFrames;
class DocumentPanels;
class DocumentPictures;
class DocumentTransport;
class DocumentStickers;
class DocumentUndo;
class FrameThumbnailStore;
class OutputFrames;
class MediaPictures;
class StickerLibrary;
class ThumbnailCache;
struct ImageDrop;
struct StickerImportResult;

// Main thread only: every member, observer and forwarding setter runs there, and asynchronous work
// returns to it before it writes anything here. The published properties are the base's; the
// forwarding properties onto the clock and the viewport store only a different value. Export jobs,
// media pictures, the media held, stickers with drops, the crop session, the undo steps, the
// transport, the selection, the panels, the canvas tools and the output frames are parts the model
// owns, its operations of those names forwarding to them; all but the pictures, the selection and
// the output frames reach the model only as the PartHost it hands each, and those three not at all.
// Nothing here throws to its caller.
class DocumentWindowModel : public DocumentWindowSlices, private PartHost {
  Q_OBJECT

 public:
  // Both the host and the published base name the clock; one name here keeps gcc from calling it ambiguous.
  using Clock = std::chrono::steady_clock;

 public:
  using Services = DocumentServices;

#ifdef ZT_TEST_HOOKS
  // The snapshot's setter, for the tests that set a window up: the model publishes a snapshot only
  // from what it refreshed or loaded, and views ask through an operation instead.
  using DocumentWindowProperties::setSnapshot;
#endif

  // Sets every field to its initial value without running an observer, installs the playback-time
  // function on the preview and registers the model with the registry.
  explicit DocumentWindowModel(Services services = {}, QObject* parent = nullptr);
  ~DocumentWindowModel() override;

  // --- Project and snapshot ---
  const QUuid& id() const { return id_; }
  void setPhase(const Phase& phase) override;
  // Shared with the preview; a new instance replaces it on load and on undo.
  const DocumentPhase& phase() const override { return phase_; }
  const std::optional<ProjectSnapshot>& snapshot() const override { return snapshot_; }
  // The published base's, which the parts reach through their host too.
  Clock::time_point now() const override { return now_(); }
  void note(const ZoetraEvent& event) override { DocumentWindowProperties::note(event); }
  const std::shared_ptr<EngineProject>& project() const override { return project_; }
  void setProject(std::shared_ptr<EngineProject> project) override { project_ = std::move(project); }
  const std::optional<QUrl>& packageURL() const override { return packageURL_; }
  // Weak: the document owns the model.
  Document* document() const override;
  EditedDocument* editedDocument() const override { return document_.data(); }
  void setDocument(EditedDocument* document);
  // Weak: the window that shows the model.
  QWindow* window() const override { return window_.data(); }
  void setWindow(QWindow* window) { window_ = window; }

  // --- Media held (DocumentMedia) and its pictures (DocumentPictures) ---
  const MediaFiles& mediaFiles() const override;
  // The part's files and their setters, for what holds the model itself.
  const std::map<QString, MediaAsset>& media() const override;
  const std::map<QString, ProjectSnapshot::Asset>& missingMedia() const;
  void setMedia(std::map<QString, MediaAsset> media);
  void setMissingMedia(std::map<QString, ProjectSnapshot::Asset> missing);
  // File name in the package's media folder → the file to copy there at the next save.
  std::map<QString, QUrl>& collectedMedia();
  // Records a loaded file under an asset id, takes the id off the missing list, starts its pictures.
  void registerMedia(const MediaAsset& asset, const QString& id) override;
  // The stills and strips of the media, with their signal.
  const MediaPictures& pictures() const override;
  // Video assets' thumbnail strips (24 frames, 56 points high).
  const std::map<QString, ThumbnailCache*>& thumbnails() const override;
  const std::map<QString, QImage>& stillThumbs() const;

  static constexpr int stillThumbnailSide = 160;
  std::optional<QImage> stillThumbnail(const QString& assetID, const QUrl& url);
  void requestStillThumbnail(const QString& assetID, const QUrl& url) override;
  const std::set<QString>& stillThumbsRequested() const;
  static std::optional<QImage> decodeStillThumbnail(const QUrl& url);
  std::optional<QImage> binThumbnail(const QString& assetID, const MediaAsset& asset) override;
  static std::optional<QImage> stripPicture(const QMap<int, QImage>& images);
  // The main media file.
  std::optional<MediaAsset> asset() const override;
  std::map<std::uint32_t, ExportSourceInfo> mediaSources() const override;
  std::map<std::uint32_t, ExportSourceInfo> mediaSources(const ProjectSnapshot& snapshot) const;
  static std::vector<QUrl> candidates(const ProjectSnapshot::Asset& asset,
                                      const std::optional<QUrl>& packageURL);

  // --- Playback and preview ---
  DocumentPreview& preview() const override { return *preview_; }
  // The document's thumbnails of output frames for the frames inspector: made with the model, a
  // child of it, kept for its life (not published).
  FrameThumbnailStore& frameThumbnails() const override { return *frameThumbnails_; }

  // --- Export jobs and the size estimate (DocumentExports) ---
  // Made with the model and kept for its life; the views see it only through its interfaces.
  DocumentExports& exports() const { return *exports_; }
  ExportJobs& exportJobs() const override;
  ExportOperations& exportOperations() const override;

  // --- Forwarding onto the viewport: each stores only a different value ---
  TimelineViewport& viewport() const override { return *viewport_; }
  double timelineZoom() const override { return viewport_->zoom(); }
  std::int64_t timelineScroll() const override { return viewport_->scroll(); }
  void setTimelineScroll(std::int64_t scroll) override;
  double laneScroll() const override { return viewport_->laneScroll(); }
  void setLaneScroll(double scroll) override;
  double timelineLanesHeight() const override { return viewport_->lanesHeight(); }
  void setTimelineLanesHeight(double height) override;

  // --- Opening and creating projects ---
  // Opens a media file as a new one-clip project. A window already showing a project is not
  // reopened; the file is meant for that project instead. A file that cannot be opened leaves the
  // window failed with the sentence openFailureMessage gives.
  void open(const QUrl& url) override;
  // Shows a saved project, then finds its media files.
  void load(const QByteArray& projectJSON, const std::optional<QUrl>& packageURL);
  bool isEmpty() const;
  // A window with nothing in it may take the next opened file instead of a new window; one that is
  // closing never does.
  bool isReplaceable() const override;
  // The main media file's name, else "Zoetra".
  QString title() const;
  // The engine's saved project; throws FileError::writeFailed without a project.
  QByteArray projectJSONForSaving() const;
  // Its window closed: what plays stops, and no file is opened into it any more.
  void windowClosed();

  // --- Missing media (DocumentMedia) ---
  static QCoro::Task<std::optional<MediaAsset>> resolve(ProjectSnapshot::Asset asset,
                                                        std::optional<QUrl> packageURL);
  void relink(const std::optional<QString>& assetID = std::nullopt) override;
  void collectMedia() override;
  bool mediaIsCollected() const override;

  // --- Edits ---
  enum class ApplyOutcome { noProject, failed, unchanged, applied };

  // The one way a project changes: applies the edit operation, refreshes, and records one undo
  // step that restores the whole project as it was, or merges into the last step when `coalesce`
  // repeats the last edit's key less than a second after it. A failure never leaves this: the
  // project is unchanged where the engine refused, and the banner shows the sentence (it is never
  // cleared here). Untitled edits note no usage event. A merge counts as applied.
  ApplyOutcome apply(const nlohmann::json& op, const std::optional<QString>& actionName = std::nullopt,
                     const std::optional<QString>& coalesce = std::nullopt);

  // Rebuilds what the views read of the project: snapshot, output frames, stale count, the preview
  // and the selection. Throws the first failure of saving, decoding or listing frames, before
  // anything is published; the caller decides what it means.
  void refresh();
  // refresh(), and on failure the banner says why and the model stays consistent: the project goes
  // back to the saved project the snapshot shows, or the phase shows the failure when none was good.
  // False when the refresh failed.
  bool refreshOrReport() override;
  // The output frames that are not dropped, in order.
  std::vector<OutputFrameSummary> shownFrames() const override;

  // --- The selection part ---
  const SelectionReader& selection() const override;
  // The part's state and setters, for what holds the model itself: its own operations, the
  // automation and the tests that set a window up.
  const std::optional<QString>& selectedClipID() const { return selection_->selectedClipID(); }
  const QSet<QString>& selectedClipIDs() const { return selection_->selectedClipIDs(); }
  const std::optional<QString>& selectedTransitionID() const { return selection_->selectedTransitionID(); }
  const std::set<std::int64_t>& frameSelection() const { return selection_->frameSelection(); }
  bool extendingSelection() const { return selection_->extendingSelection(); }
  void setSelectedClipID(const std::optional<QString>& id) { selection_->setSelectedClipID(id); }
  void setSelectedClipIDs(QSet<QString> ids) { selection_->setSelectedClipIDs(std::move(ids)); }
  void setExtendingSelection(bool extending) { selection_->setExtendingSelection(extending); }
  void setSelectedTransitionID(const std::optional<QString>& id) { selection_->setSelectedTransitionID(id); }
  void setFrameSelection(std::set<std::int64_t> times) { selection_->setFrameSelection(std::move(times)); }

  // --- The transport part, and output and frame edits (times in flicks) ---
  TransportSlice& transport() const override;
  // The owner's writes to the transport's state, which its slice does not offer. The playhead
  // stores and ticks only a different time; playing signals on every assignment, and the preview
  // is the caller's.
  void setPlayhead(std::int64_t time);
  void setIsPlaying(bool playing);
  // Output fields by their keys, titled by the first titled key.
  void setOutput(const nlohmann::json& fields);
  void setOutput(const OutputFields& fields) override;
  // "frames.set" on the given frames; nothing for an empty list.
  void editFrames(const std::vector<std::int64_t>& times, const nlohmann::json& fields,
                  const QString& actionName);
  // "frames.set" on the selected frames that are in the current output list: a selected time that
  // left the list would get a new override that counts at once as a stale frame edit. Nothing when
  // no selected frame is listed.
  void editSelectedFrames(const nlohmann::json& fields, const QString& actionName);
  void editSelectedFrames(const FrameFields& fields, const QString& actionName) override;
  void dropSelectedFrames() override;
  void clearFrameEdits() override;

  // --- Clip and track primitives (flicks; each edit goes through apply) ---
  // The clip's fields as one "clip.set"; repeats of the same fields on the same clip within a
  // second merge into one undo step.
  void setClip(const QString& id, const nlohmann::json& fields, const QString& actionName);
  void setClip(const QString& id, const ClipFields& fields, const QString& actionName) override;
  // One undo step of its own, never merged with a repeat.
  void setClipOnce(const QString& id, const ClipFields& fields, const QString& actionName) override;
  void setTrack(const QString& id, const nlohmann::json& fields, const QString& actionName);
  void setTrack(const QString& id, const TrackFields& fields, const QString& actionName) override;
  // Copies: they outlive the next refresh.
  std::vector<ProjectSnapshot::Clip> allClips() const override;
  std::optional<ProjectSnapshot::Track> track(const QString& clipID) const override;
  std::optional<ProjectSnapshot::Clip> selectedClip() const override;
  // Clips on a track above the bottom one: the overlays.
  bool isOverlayClip(const QString& clipID) const override;
  // The clip of that id among all clips; nothing for an unknown id.
  std::optional<ProjectSnapshot::Clip> clip(const QString& id) const override;

  // --- Keyframes and auto-key (clip-local flicks: 0 is the clip's first frame) ---
  // The playhead inside the clip: 0 before it, its last flick at or past its end.
  std::int64_t localTime(const ProjectSnapshot::Clip& clip) const;
  // The engine's value at the playhead (keyframes over the static value); the static value
  // without a project or when the engine has no such clip.
  double value(const ProjectSnapshot::Clip& clip, ProjectSnapshot::KeyProperty property) const override;
  // The first keyframe of the property within half a frame step of the playhead.
  std::optional<ProjectSnapshot::Keyframe> keyAtPlayhead(
      const ProjectSnapshot::Clip& clip, ProjectSnapshot::KeyProperty property) const override;
  void toggleKeyframe(const QString& clipID, ProjectSnapshot::KeyProperty property) override;
  // Writes the values at the playhead: keyed when the property has keyframes, or when auto-key is
  // on and it is not reveal; static otherwise. At most one edit.
  void setAnimated(const QString& clipID, const KeyValues& values, const QString& actionName) override;
  void moveKeyframes(const QString& clipID, std::int64_t from, std::int64_t to) override;
  void copyKeyframes(const QString& clipID, std::int64_t from, std::int64_t to) override;
  void setInterpolation(const QString& clipID, std::int64_t at, ProjectSnapshot::Interp interp,
                        const std::optional<std::vector<double>>& bezier = std::nullopt) override;
  void deleteKeyframes(const QString& clipID, std::int64_t at) override;
  // Those at or past the clip's end, in stored order.
  std::vector<ProjectSnapshot::Keyframe> offscreenKeyframes(const ProjectSnapshot::Clip& clip) const override;
  void removeOffscreenKeyframes(const QString& clipID) override;

  // --- Layer transforms ---
  // x, y, scale and rotation in effect at the playhead, each read from the engine on its own.
  ProjectSnapshot::Transform currentTransform(const ProjectSnapshot::Clip& clip) const override;
  // Hands the properties whose wanted value differs exactly from the one in effect to setAnimated;
  // a preset caption becomes free text first, except for "Reset Scale & Rotation".
  void setTransform(const QString& clipID, const ProjectSnapshot::Transform& transform,
                    const QString& actionName) override;
  // The selected clip's layer at the playhead as canvas points: the images of the unit square's
  // corners (0, 0), (1, 0), (1, 1), (0, 1).
  std::optional<std::array<QPointF, 4>> selectedLayerQuad() const override;

  // --- Transitions (flicks) ---
  // On the selected clip's cut (as the left clip first), else on the cut nearest the playhead; a
  // banner when there is none.
  void addTransition(ProjectSnapshot::TransitionKind kind) override;
  void addTransition(ProjectSnapshot::TransitionKind kind, const QString& track, const QString& left,
                     const QString& right) override;
  // Notes when the engine stored less than a requested "duration".
  void setTransition(const QString& id, const nlohmann::json& fields, const QString& actionName);
  void setTransition(const QString& id, const TransitionFields& fields, const QString& actionName) override;
  void removeTransition(const QString& id) override;
  std::optional<ProjectSnapshot::Transition> selectedTransition() const override;

  // --- Filters: each command writes the clip's whole list as its single field "filters" ---
  void addFilter(const QString& clipID, ProjectSnapshot::FilterKind kind) override;
  // Replaces the clip's filter of the same id.
  void setFilter(const QString& clipID, const ProjectSnapshot::Filter& filter,
                 const QString& actionName) override;
  void removeFilter(const QString& clipID, const QString& filterID) override;
  void moveFilter(const QString& clipID, const QString& filterID, bool up) override;

  // --- Animations and lights: each command writes the clip's whole list as "animations" ---
  // Fitted into the clip (at least 0.1 s) unless it loops, which Ken Burns never counts as.
  void addAnimation(const QString& clipID, ProjectSnapshot::AnimationKind kind,
                    std::optional<ProjectSnapshot::AnimationPhase> phase = {}) override;
  void setAnimation(const QString& clipID, const ProjectSnapshot::Animation& animation,
                    const QString& actionName) override;
  void removeAnimation(const QString& clipID, const QString& animationID) override;
  // One place earlier or later among the animations of its own group (motions or lights).
  void moveAnimation(const QString& clipID, const QString& animationID, bool up) override;
  // A new top track with an adjustment clip over the whole project carrying one light.
  void addLightOverEverything(ProjectSnapshot::AnimationKind kind) override;

  // --- Adjustment clips, cinemagraph, masks and key colour ---
  // A new track with an adjustment clip at the playhead (no later than 0.5 s before the end, at
  // least 1 s long), with one default filter of `kind` or none.
  void addAdjustmentClip(std::optional<ProjectSnapshot::FilterKind> kind = std::nullopt) override;
  // A video clip keeps moving only inside a painted mask, over a still copy of its frame at the
  // playhead on a new track below it; then the mask is open for painting.
  void makeCinemagraph(const QString& clipID) override;
  // None removes the mask.
  void setMask(const QString& clipID, const std::optional<ProjectSnapshot::Mask>& mask,
               const QString& actionName) override;
  // Paints into the clip's painted mask, replacing a mask of any other kind.
  void addStroke(const QString& clipID, const ProjectSnapshot::Stroke& stroke) override;
  // The filter's colour becomes the presented canvas's colour at `at` (fractions of the canvas, y
  // down), as it shows: un-premultiplied, always opaque.
  void pickKeyColor(const QString& clipID, const QString& filterID, const QPointF& at) override;

  // --- Captions and caption animation presets ---
  // A caption on a new track at the playhead (no later than 0.5 s before the end). Without a
  // string it takes the preset's default one and asks the canvas to open it for editing.
  void addText(ProjectSnapshot::TextPreset preset,
               const std::optional<QString>& string = std::nullopt) override;
  // Writes the record measured, with a preset caption's placement; nothing when it is unchanged.
  // Any clip id is written to: the engine decides whether the clip takes text.
  void setText(const QString& clipID, const ProjectSnapshot::Text& text, const QString& actionName) override;
  // Restyles a caption for a preset, or frees it (`none`) keeping its look and place.
  void convertText(const QString& clipID, ProjectSnapshot::TextPreset preset) override;
  // Replaces every keyframe of the caption with the preset's and sets its reveal fields: one edit.
  // Without options a preset applied again keeps its length and direction.
  void applyTextAnimation(const QString& clipID, TextAnimation animation,
                          const std::optional<TextAnimationOptions>& options = std::nullopt) override;

  // --- Timeline viewport (zoom in points per second, scroll in flicks, lanes in points) ---
  // Each writes a viewport field only when its value changes.
  std::int64_t timelineVisibleSpan() const override;
  std::int64_t timelineScrollLimit() const override;
  void scrollTimeline(std::int64_t to) override;
  // Keeps `around` in place on screen; without it the playhead when in view, else the middle.
  void setTimelineZoom(double zoom, std::optional<std::int64_t> around = std::nullopt) override;
  void zoomTimeline(double by, std::optional<std::int64_t> around = std::nullopt) override;
  void zoomToFit(double width) override;
  void revealPlayhead() override;
  double clampedLaneScroll() const override;
  void scrollLanes(double to) override;
  void layOutTimeline(double width) override;
  std::vector<std::int64_t> snapTargets(const std::optional<QString>& excluding) const override;

  // --- Clip selection and edit points ---
  void selectClip(const std::optional<QString>& id) override;
  void toggleClipSelection(const QString& id) override;
  void focusClip(const QString& id) override;
  void selectClips(const QSet<QString>& ids, bool adding) override;
  void selectAllClips() override;
  void selectTransition(const std::optional<QString>& id) override { setSelectedTransitionID(id); }
  void selectFrames(std::set<std::int64_t> times) override { setFrameSelection(std::move(times)); }
  std::vector<std::int64_t> editPoints() const override;
  void goToEditPoint(bool next) override;

  // --- Tracks (index 0 is the bottom of the stacking order) ---
  void addTrack() override;
  void removeTrack(const QString& id) override;
  void moveTrack(const QString& id, TrackMove move) override;
  void moveTrack(const QString& id, bool up) override;

  // --- Adding media (times in flicks) ---
  // Reads the files one after another and adds the readable ones in one undo step: each on a new
  // track of its own starting at `at`, or one after another on `track`. Files that do not read are
  // named in the banner. The returned task may be dropped; it ends early when the model goes.
  QCoro::Task<> addMedia(std::vector<QUrl> urls, std::int64_t at, std::optional<QString> track,
                         QString via) override;
  // The open panel of movies and images; the chosen files are added at the playhead.
  void runAddMediaPanel() override;
  // A loaded asset as a new clip at `at` on `track`, or on a new track; nothing for an unknown id.
  void placeAsset(const QString& assetID, std::int64_t at, const std::optional<QString>& track) override;

  // --- Clip operations (times in flicks) ---
  void deleteSelectedClip(bool ripple) override;
  void moveClip(const QString& id, const QString& toTrack, std::int64_t start) override;
  // The other selected clips move by the same offset, which stops where the earliest reaches 0.
  void moveSelection(const QString& dragged, const QString& toTrack, std::int64_t start) override;
  // A copy with the clip's source, speed, fit, opacity and crop; everything else takes defaults.
  void copyClip(const QString& id, const QString& toTrack, std::int64_t start) override;
  void trimClip(const QString& id, bool leading, std::int64_t to) override;
  void splitAtPlayhead() override;
  void duplicateSelectedClip() override;

  // --- Canvas size, and the crop session (DocumentCrop: crops in fractions of the source) ---
  void setCanvasSize(int width, int height, const QString& actionName) override;
  void setCanvas(nlohmann::json fields, const QString& actionName);
  void setCanvas(const CanvasFields& fields, const QString& actionName) override;
  const CropSession& crop() const override;
  const std::optional<ProjectSnapshot::Crop>& cropDraft() const override;
  void setCropDraft(const std::optional<ProjectSnapshot::Crop>& crop) override;
  CropAspect cropAspect() const override;
  void setCropAspect(CropAspect aspect) override;
  bool isCropping() const override;
  std::optional<ProjectSnapshot::Clip> framingClip() const override;
  std::optional<QSizeF> sourceSize() const override;
  std::optional<QSizeF> croppedSourceSize() const override;
  void beginCrop() override;
  void resetCropDraft() override;
  void dragCrop(const ProjectSnapshot::Crop& from, crop::Handle handle, double dx, double dy) override;
  void nudgeCrop(int dx, int dy) override;
  void applyCrop() override;
  void cancelCrop() override;

  // --- Stickers, image overlays and drops (DocumentStickers) ---
  void addSticker(const QUrl& url, const QString& via) override;
  void runAddOverlayPanel() override;
  QCoro::Task<> addImagesAsStickers(std::vector<QUrl> urls, StickerLibrary* library, QString via);
  QCoro::Task<> pasteImageAsSticker(const QMimeData* clipboard, StickerLibrary* library) override;
  void noteStickers(const StickerImportResult& result) override;
  StickerNotice& stickerNotice() const override;
  // Made with the model and kept for its life; the views see its notice only.
  DocumentStickers& stickers() const { return *stickers_; }
  QCoro::Task<> handleWindowDrop(ImageDrop drop, StickerLibrary* library) override;
  QCoro::Task<> addDroppedMedia(ImageDrop drop, std::int64_t at, std::optional<QString> track,
                                StickerLibrary* library) override;
  // The clips of every track above the bottom one, from the top track down, in stored order.
  std::vector<std::pair<ProjectSnapshot::Track, ProjectSnapshot::Clip>> overlayClips() const override;

  // Publishes the project from its saved bytes; throws like refresh().
  void refreshFrom(const QByteArray& saved) override;
  // Selects the first clip of the lowest track that has one, or nothing.
  void selectFirstClip() override;

  // --- The window's panels, canvas tools and output frames: parts of their own ---
  WindowPanels& panels() const override;
  CanvasTools& canvasTools() const override;
  const OutputFrames& outputFrames() const override;
  // Each part itself with its setters, for what holds the model itself, writable: its own
  // operations, its document, the automation and the tests that set a window up. A model seen as
  // const hands out its parts to read only.
  DocumentPanels& panelState() { return *panels_; }
  const DocumentPanels& panelState() const { return *panels_; }
  DocumentCanvasTools& canvasToolState() { return *canvasTools_; }
  const DocumentCanvasTools& canvasToolState() const { return *canvasTools_; }
  DocumentOutputFrames& outputFrameState() { return *outputFrames_; }
  const DocumentOutputFrames& outputFrameState() const { return *outputFrames_; }

 private:
  // --- What the parts are handed of the model (PartHost) ---
  QObject& hostObject() override { return *this; }
  bool isReady() const override { return phase_.kind == Phase::Kind::ready; }
  std::optional<QUrl> savedURL() const override;
  std::optional<QUrl> mainMediaURL() const override;
  bool hasMediaProject() const override;
  QByteArray savedProject() const override;
  std::size_t outputFrameCount() const override;
  void setSelectedClip(const QString& clipID) override { setSelectedClipID(clipID); }
  void writeRange(std::int64_t start, std::int64_t end) override;
  // The transport as the parts read and move it.
  std::int64_t playhead() const override;
  std::int64_t duration() const override;
  void seek(std::int64_t time) override;
  bool isPlaying() const override;
  void announce(const QString& text) override;
  void stopPlaying() override;
  void settlePlayhead() override;
  void showPlayheadFrame() override;
  void leaveCropping() override;
  void showPreviewColours(std::shared_ptr<PreviewQuantizer> session) override;
  bool applyEdit(const nlohmann::json& op, const QString& actionName) override;
  ZoetraEventSink& sink() const override { return *sink_; }
  void showBanner(const QString& text) override;
  void showBannerTitled(const QString& title, const QString& text) override;
  void dismissStickerNotice() override;
  std::unique_ptr<DocumentTransport> makeTransport();

  // Measures and reports openings; filled in with opening projects.
  void noteOpening(const Phase& previous);

  void createProject(const MediaAsset& asset);
  QCoro::Task<> openTask(QUrl url);

  std::function<void(const nlohmann::json&, const std::optional<QString>&, const std::optional<QString>&)>
      applyObserver_;
  QUuid id_;
  std::optional<Clock::time_point> openingSince_;
  QString openingKind_ = QStringLiteral("project");
  bool windowClosed_ = false;
  std::unique_ptr<TimelineViewport> viewport_;
  FrameThumbnailStore* frameThumbnails_;
  std::unique_ptr<DocumentTransport> transport_;
  std::unique_ptr<DocumentSelection> selection_;
  std::unique_ptr<DocumentPanels> panels_;
  std::unique_ptr<DocumentCanvasTools> canvasTools_;
  std::unique_ptr<DocumentOutputFrames> outputFrames_;
  QPointer<QWindow> window_;
  QPointer<EditedDocument> document_;
  std::optional<QUrl> packageURL_;
  std::function<void(const QUrl&)> noteRecent_;
  std::function<void(const QUrl&)> openElsewhere_;
  TextMeasure textMeasure_;
  FileChooser chooseFiles_;
  std::unique_ptr<DocumentPreview> preview_;
  std::shared_ptr<EngineProject> project_;
  std::unique_ptr<DocumentExports> exports_;
  std::unique_ptr<DocumentPictures> pictures_;
  std::unique_ptr<DocumentMedia> mediaFiles_;
  std::unique_ptr<DocumentStickers> stickers_;
  std::unique_ptr<DocumentCrop> crop_;
  std::unique_ptr<DocumentUndo> undo_;
};

}  // namespace zoetra
