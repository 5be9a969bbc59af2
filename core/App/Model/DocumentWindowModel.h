// DocumentWindowModel: one project window's state; the project itself lives in the engine.
#pragma once

#include <QImage>
#include <QMap>
#include <QMimeData>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWindow>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "App/Document/Document.h"
#include "App/Document/DocumentExporters.h"
#include "App/Document/FileChooser.h"
#include "App/Edits/AnimationSpec.h"
#include "App/Edits/CaptionStyle.h"
#include "App/Edits/CropGeometry.h"
#include "App/Edits/FilterSpec.h"
#include "App/Edits/TextAnimation.h"
#include "App/Edits/TrackMoves.h"
#include "App/Model/DocumentWindowState.h"
#include "App/Model/PlayheadClock.h"
#include "App/Shell/DefaultsStore.h"
#include "Engine/EngineProject.h"
#include "Engine/ProjectSnapshot.h"
#include "Export/ExportOptions.h"
#include "Export/ExportPreset.h"
#include "Export/ExportSourceInfo.h"
#include "Media/MediaAsset.h"
#include "Playback/DocumentPreview.h"

namespace zoetra {

class FrameThumbnailStore;
class StickerLibrary;
class ThumbnailCache;
struct ImageDrop;
struct StickerImportResult;
class WindowRegistry;
class ZoetraEvent;
class ZoetraEventSink;

// What a document model uses of the process; each empty field takes the process's own.
struct DocumentServices {
  ZoetraEventSink* sink = nullptr;                             // ZoetraEventSink::shared()
  std::shared_ptr<DefaultsStore> defaults;                     // ZoetraDefaults::store()
  std::function<std::chrono::steady_clock::time_point()> now;  // throttles and merging
  std::unique_ptr<DocumentPreview> preview;                    // an IdlePreview
  WindowRegistry* registry = nullptr;                          // WindowRegistry::shared()
  // Sees every operation handed to apply, before it runs, with its undo name and merge key: how
  // tests and the automation harness read what a command sent.
  std::function<void(const nlohmann::json& op, const std::optional<QString>& actionName,
                     const std::optional<QString>& coalesce)>
      applyObserver;
  // Asks for one file to stand in for a missing one: the panel's message and the allowed types;
  // nothing when the person cancels. Empty: the process's open panel (sharedOpenPanel), and
  // locating does nothing while none is installed.
  std::function<std::optional<QUrl>(const QString& message, const std::vector<ContentType>& types)> openPanel;
  // Adds an opened media file to the desktop's recent documents; failures are the callee's to ignore.
  std::function<void(const QUrl&)> noteRecent;  // RecentDocuments::noteShared
  // Measures captions; none: the caption renderer's layout.
  TextMeasure textMeasure;
  // Shows the open panels of adding media. Empty: the process's open panel (sharedOpenPanel).
  FileChooser chooseFiles;
  // Decodes a still picture for the timeline and the media bin; runs on a worker. None: the
  // image file's first frame within 160 pixels.
  std::function<std::optional<QImage>(const QUrl&)> decodeStill;
  // How long a sticker-library notice stays.
  std::chrono::milliseconds stickerNoticeDuration{4000};
  // Writes exports and builds size estimates; empty fields: the real exporters.
  DocumentExporters exporters;
  // Opens a file as a document or window of its own. Empty: DocumentRouter::shared().open.
  std::function<void(const QUrl&)> openElsewhere;
};

// Main thread only: every member, observer and forwarding setter runs there, and asynchronous work
// returns to it before it writes anything here. Published properties signal on every assignment,
// also of an equal value; where a property has an observer, the setter stores, runs the observer
// with the old value, then signals. The forwarding properties onto the clock and the viewport store
// only a different value. Nothing here throws to its caller.
class DocumentWindowModel : public QObject {
  Q_OBJECT

 public:
  using Phase = DocumentPhase;
  using ExportState = DocumentExportState;
  using EstimateState = DocumentEstimateState;
  using Clock = std::chrono::steady_clock;

  // The largest output width of a project made from a media file, and its longest first range.
  static constexpr int defaultOutputWidth = 480;
  static constexpr double defaultRangeSeconds = 5.0;

  using Services = DocumentServices;

  // Sets every field to its initial value without running an observer (nothing is noted and the
  // timeline height read from the defaults is not written back), installs the playback-time
  // function on the preview and registers the model with the registry.
  explicit DocumentWindowModel(Services services = {}, QObject* parent = nullptr);
  ~DocumentWindowModel() override;

  // --- Project and snapshot ---
  const QUuid& id() const { return id_; }
  const Phase& phase() const { return phase_; }
  void setPhase(const Phase& phase);
  const std::optional<ProjectSnapshot>& snapshot() const { return snapshot_; }
  void setSnapshot(std::optional<ProjectSnapshot> snapshot);
  // Shared with the preview; a new instance replaces it on load and on undo.
  const std::shared_ptr<EngineProject>& project() const { return project_; }
  void setProject(std::shared_ptr<EngineProject> project) { project_ = std::move(project); }
  const std::optional<QUrl>& packageURL() const { return packageURL_; }
  void setPackageURL(std::optional<QUrl> url) { packageURL_ = std::move(url); }
  // Weak: the document owns the model.
  Document* document() const;
  void setDocument(Document* document);
  // Weak: the window that shows the model.
  QWindow* window() const { return window_.data(); }
  void setWindow(QWindow* window) { window_ = window; }

  // --- Media ---
  const std::map<QString, MediaAsset>& media() const { return media_; }
  void setMedia(std::map<QString, MediaAsset> media);
  const std::map<QString, ProjectSnapshot::Asset>& missingMedia() const { return missingMedia_; }
  void setMissingMedia(std::map<QString, ProjectSnapshot::Asset> missing);
  // File name in the package's media folder → the file to copy there at the next save.
  std::map<QString, QUrl>& collectedMedia() { return collectedMedia_; }
  const std::map<QString, QImage>& stillThumbs() const { return stillThumbs_; }
  void setStillThumbs(std::map<QString, QImage> thumbs);
  std::set<QString>& stillThumbsRequested() { return stillThumbsRequested_; }

  // Records a loaded file under an asset id, takes the id off the missing list and starts its
  // pictures: a still for images and GIFs, a thumbnail strip for a video that has none yet.
  void registerMedia(const MediaAsset& asset, const QString& id);
  // Video assets' thumbnail strips (24 frames, 56 points high), children of the model.
  const std::map<QString, ThumbnailCache*>& thumbnails() const { return thumbnails_; }

  // --- Still and media-bin pictures ---
  static constexpr int stillThumbnailSide = 160;
  // The decoded picture, or none after asking for it.
  std::optional<QImage> stillThumbnail(const QString& assetID, const QUrl& url);
  // One decode per asset id for the model's life, off the main thread; a failure is not retried.
  void requestStillThumbnail(const QString& assetID, const QUrl& url);
  static std::optional<QImage> decodeStillThumbnail(const QUrl& url);
  // Images and GIFs: their still; videos: their strip's first frame, else any frame it has.
  std::optional<QImage> binThumbnail(const QString& assetID, const MediaAsset& asset);
  static std::optional<QImage> stripPicture(const QMap<int, QImage>& images);
  // The main media file: the first loaded one in the snapshot's asset order; without a snapshot,
  // or when none of its assets is loaded, the loaded file of the lowest asset id.
  std::optional<MediaAsset> asset() const;
  // Loaded media by the asset's index in the snapshot; assets not loaded have no entry.
  std::map<std::uint32_t, ExportSourceInfo> mediaSources() const;
  std::map<std::uint32_t, ExportSourceInfo> mediaSources(const ProjectSnapshot& snapshot) const;
  // Where to look for an asset's file, in order: inside the package (relative paths), the
  // bookmark's file, the absolute path. Whether a candidate is the right file is the caller's check.
  static std::vector<QUrl> candidates(const ProjectSnapshot::Asset& asset,
                                      const std::optional<QUrl>& packageURL);

  // --- Selection ---
  const std::optional<QString>& selectedClipID() const { return selectedClipID_; }
  // Unless extendingSelection is set, the selection becomes just this clip (or nothing).
  void setSelectedClipID(const std::optional<QString>& id);
  const QSet<QString>& selectedClipIDs() const { return selectedClipIDs_; }
  void setSelectedClipIDs(QSet<QString> ids);
  bool extendingSelection() const { return extendingSelection_; }
  void setExtendingSelection(bool extending) { extendingSelection_ = extending; }
  const std::optional<QString>& selectedTransitionID() const { return selectedTransitionID_; }
  void setSelectedTransitionID(const std::optional<QString>& id);
  const std::set<std::int64_t>& frameSelection() const { return frameSelection_; }
  void setFrameSelection(std::set<std::int64_t> times);

  // --- Playback and preview ---
  PlayheadClock& clock() const { return *clock_; }
  bool isPlaying() const { return isPlaying_; }
  void setIsPlaying(bool playing);
  DocumentPreview& preview() const { return *preview_; }
  bool gifPreview() const { return gifPreview_; }
  void setGifPreviewFlag(bool on);
  // The document's thumbnails of output frames for the frames inspector: made with the model, a
  // child of it, kept for its life (not published).
  FrameThumbnailStore& frameThumbnails() const { return *frameThumbnails_; }
  const std::vector<OutputFrameSummary>& outputFrames() const { return outputFrames_; }
  void setOutputFrames(std::vector<OutputFrameSummary> frames);
  std::int64_t staleFrameEdits() const { return staleFrameEdits_; }
  void setStaleFrameEdits(std::int64_t count);

  // --- Panels and popovers ---
  InspectorTab inspector() const { return inspector_; }
  void setInspector(InspectorTab tab);
  bool inspectorVisible() const { return inspectorVisible_; }
  void setInspectorVisible(bool visible);
  bool mediaBinVisible() const { return mediaBinVisible_; }
  void setMediaBinVisible(bool visible);
  // Set only around media import opening the bin by itself, which notes nothing.
  bool mediaBinOpensItself() const { return mediaBinOpensItself_; }
  void setMediaBinOpensItself(bool value) { mediaBinOpensItself_ = value; }
  bool mediaBinOpenedAutomatically() const { return mediaBinOpenedAutomatically_; }
  void setMediaBinOpenedAutomatically(bool value) { mediaBinOpenedAutomatically_ = value; }
  bool stickerPickerVisible() const { return stickerPickerVisible_; }
  void setStickerPickerVisible(bool visible);
  bool paletteVisible() const { return paletteVisible_; }
  void setPaletteVisible(bool visible);
  bool exportSheetVisible() const { return exportSheetVisible_; }
  void setExportSheetVisible(bool visible);
  const std::optional<QString>& captionEditRequest() const { return captionEditRequest_; }
  void setCaptionEditRequest(const std::optional<QString>& clipID);
  const std::optional<QString>& stickerNotice() const { return stickerNotice_; }
  void setStickerNotice(const std::optional<QString>& notice);
  std::optional<TaskHandle>& stickerNoticeTask() { return stickerNoticeTask_; }
  const std::optional<QString>& banner() const { return banner_; }
  void setBanner(const std::optional<QString>& banner);
  const std::optional<QString>& transitionNote() const { return transitionNote_; }
  void setTransitionNote(const std::optional<QString>& note);

  // --- Export and estimate ---
  const ExportState& exportState() const { return exportState_; }
  void setExportState(const ExportState& state);
  ExportProgress& exportProgress() const { return *exportProgress_; }
  std::optional<TaskHandle>& exportTask() { return exportTask_; }
  std::int64_t exportsFinished() const { return exportsFinished_; }
  void setExportsFinished(std::int64_t count);
  const std::optional<QString>& exportNote() const { return exportNote_; }
  void setExportNote(const std::optional<QString>& note);
  const ExportOptions& lastExportOptions() const { return lastExportOptions_; }
  void setLastExportOptions(const ExportOptions& options) { lastExportOptions_ = options; }
  const EstimateState& estimate() const { return estimate_; }
  void setEstimate(const EstimateState& estimate);
  std::optional<TaskHandle>& estimateTask() { return estimateTask_; }
  // The session of the latest finished estimate.
  const std::shared_ptr<PreviewQuantizer>& previewSession() const { return previewSession_; }

  // --- Export operations ---
  // A receipt, or the error that ended the export (TaskCancelled or an EngineError `cancelled`
  // for a cancellation).
  using ExportOutcome = std::variant<ExportReceipt, std::exception_ptr>;
  using ExportCompletion = std::function<void(const ExportOutcome&)>;
  // Writes the project to `to` (a folder for a PNG sequence) on a worker thread. Refused without
  // a project, without loaded media or while an export runs: nothing changes and `completion` is
  // never called. A project that cannot be saved fails at once, without a task or completion.
  // Otherwise `completion` runs once on the main thread when the export ends, unless the model is
  // gone by then. `trigger` and `batch` are reported in events only. True when the export started,
  // so a caller waiting for the completion knows whether one will come.
  bool exportTo(const QUrl& to, const ExportOptions& options, const std::optional<QString>& preset,
                bool toClipboard, const QString& trigger, std::int64_t batch,
                ExportCompletion completion = {});
  // Create: a GIF at full size where the save panel says.
  void chooseExportDestination();
  // A GIF of the last export's scale and target in the caches' "Clipboard" folder, then onto the
  // clipboard with a note.
  void copyGIF();
  // One file per item into `folder`, one after the other; the first failure ends the batch.
  // Each preset's limits apply to the canvas as it is when the batch starts.
  void batchExport(const std::vector<ExportPreset>& presets, const QUrl& folder);
  void cancelExport();
  void dismissExportResult();
  // The saved project's name, else the main media file's, without the extension; else "Zoetra".
  QString exportBaseName() const;
  // After 300 ms of quiet, and not while playing, builds the GIF size estimate of the project as it
  // is now; a newer schedule cancels this one.
  void scheduleEstimate();
  // Shows the preview in the estimate's GIF colours, or in the original ones.
  void setGIFPreview(bool on);

  // --- Crop and mask editing ---
  const std::optional<ProjectSnapshot::Crop>& cropDraft() const { return cropDraft_; }
  void setCropDraft(const std::optional<ProjectSnapshot::Crop>& crop);
  CropAspect cropAspect() const { return cropAspect_; }
  // Stores the aspect and, in crop mode with a source size, fits the draft to it.
  void setCropAspect(CropAspect aspect);
  bool maskEditing() const { return maskEditing_; }
  void setMaskEditing(bool editing);
  double brushRadius() const { return brushRadius_; }
  void setBrushRadius(double radius);
  const std::optional<QString>& eyedropperFilter() const { return eyedropperFilter_; }
  void setEyedropperFilter(const std::optional<QString>& filterID);
  bool autoKey() const { return autoKey_; }
  void setAutoKey(bool on);

  // --- Timeline ---
  TimelineViewport& viewport() const { return *viewport_; }
  double timelineWidth() const { return timelineWidth_; }
  void setTimelineWidth(double width) { timelineWidth_ = width; }
  double timelineHeight() const { return timelineHeight_; }
  // Always written to the defaults; a different height is also noted (at most once in 3 s).
  void setTimelineHeight(double height);

  // --- Automation ---
  const std::optional<QImage>& evidenceCanvas() const { return evidenceCanvas_; }
  void setEvidenceCanvas(const std::optional<QImage>& canvas);

  // --- Forwarding onto the clock and the viewport: each stores only a different value ---
  std::int64_t playhead() const { return clock_->time(); }
  void setPlayhead(std::int64_t time);
  double timelineZoom() const { return viewport_->zoom(); }
  std::int64_t timelineScroll() const { return viewport_->scroll(); }
  void setTimelineScroll(std::int64_t scroll);
  double laneScroll() const { return viewport_->laneScroll(); }
  void setLaneScroll(double scroll);
  double timelineLanesHeight() const { return viewport_->lanesHeight(); }
  void setTimelineLanesHeight(double height);

  // Notes "view.changed" {control, value} as tokens.
  void noteView(const QString& control, const QString& value);
  // Notes a usage event of a view of this document on the model's sink.
  void note(const ZoetraEvent& event);

  // --- Opening and creating projects ---
  // Opens a media file as a new one-clip project. A window already showing a project is not
  // reopened; the file is meant for that project instead.
  void open(const QUrl& url);
  // Shows a saved project, then finds its media files.
  void load(const QByteArray& projectJSON, const std::optional<QUrl>& packageURL);
  bool isEmpty() const;
  // A window with nothing in it may take the next opened file instead of a new window.
  bool isReplaceable() const;
  // The main media file's name, else "Zoetra".
  QString title() const;
  // The engine's saved project; throws FileError::writeFailed without a project.
  QByteArray projectJSONForSaving() const;
  void windowClosed();

  // --- Missing media ---
  // The first candidate file that reads and, when the asset has a fingerprint, matches it.
  static QCoro::Task<std::optional<MediaAsset>> resolve(ProjectSnapshot::Asset asset,
                                                        std::optional<QUrl> packageURL);
  // Asks for a file for the missing asset (the first missing one when `assetID` is not missing).
  void relink(const std::optional<QString>& assetID = std::nullopt);
  // Moves every loaded file outside the package into its media folder at the next save: one step.
  void collectMedia();
  bool mediaIsCollected() const;

  // --- Edits ---
  enum class ApplyOutcome { noProject, failed, unchanged, applied };

  // The one way a project changes: applies the edit operation, refreshes, and records one undo
  // step that restores the whole project as it was, or merges into the last step when `coalesce`
  // repeats the last edit's key less than a second after it. A failure never leaves this: the
  // project is unchanged where the engine refused, and the banner shows the sentence (it is never
  // cleared here). Untitled edits note no usage event. A merge counts as applied.
  ApplyOutcome apply(const nlohmann::json& op, const std::optional<QString>& actionName = std::nullopt,
                     const std::optional<QString>& coalesce = std::nullopt);
  // The operation's name for usage events: its "op", or for a batch "batch:" with the distinct
  // first-level names sorted and joined by "+"; nothing when "op" is not a text.
  static std::optional<QString> opName(const nlohmann::json& op);

  // Rebuilds what the views read of the project: snapshot, output frames, stale count, the preview
  // and the selection. Throws the first failure of saving, decoding or listing frames, before
  // anything is published; the caller decides what it means.
  void refresh();
  // refresh(), and on failure the banner says why and the model stays consistent: the project goes
  // back to the state the snapshot shows, or the phase shows the failure when no state was good.
  // False when the refresh failed.
  bool refreshOrReport();
  // The output frames that are not dropped, in order.
  std::vector<OutputFrameSummary> shownFrames() const;

  // --- Transport, range and frame edits (times in flicks) ---
  static constexpr std::int64_t minimumRange = 14'112'000;  // 0.02 s, the shortest export range
  // The undo-title word of each output field ("colors" → "Color Count").
  static const std::map<std::string, QString>& fieldNames();

  // The project's duration; 0 without a snapshot.
  std::int64_t duration() const;
  std::optional<std::int64_t> rangeStart() const;
  std::optional<std::int64_t> rangeEnd() const;
  bool isExporting() const { return exportState_.kind == ExportState::Kind::running; }

  void togglePlay();
  // Only in a ready window with a snapshot; leaves crop editing first.
  void play();
  void pause();
  // J/K/L: 0 pauses; repeated presses one way double the speed up to 4×, the other way starts at 1×.
  void shuttle(int direction);
  // Stops playback and moves the playhead into 0 ... duration − 1; no snapping to frames.
  void seek(std::int64_t time);
  void step(std::int64_t frames);
  // One source frame of the first loaded video in asset order, else 1/30 s.
  std::int64_t frameStep() const;
  void goToStart();
  // The last frame of the range rather than its end.
  void goToEnd();
  // Screen-reader announcement; this platform offers none, so it does nothing.
  void announce(const QString& text);

  void setStart();
  void setEnd();
  // Kept at least minimumRange long and inside the project; one undo step per drag.
  void setRange(std::int64_t start, std::int64_t end);
  // Output fields by their keys, titled by the first titled key.
  void setOutput(const nlohmann::json& fields);
  // "frames.set" on the given frames; nothing for an empty list.
  void editFrames(const std::vector<std::int64_t>& times, const nlohmann::json& fields,
                  const QString& actionName);
  // "frames.set" on the selected frames that are in the current output list: a selected time that
  // left the list would get a new override that counts at once as a stale frame edit. Nothing when
  // no selected frame is listed.
  void editSelectedFrames(const nlohmann::json& fields, const QString& actionName);
  void dropSelectedFrames();
  void clearFrameEdits();

  // --- Clip and track primitives (flicks; each edit goes through apply) ---
  // The clip's fields as one "clip.set"; repeats of the same fields on the same clip within a
  // second merge into one undo step.
  void setClip(const QString& id, const nlohmann::json& fields, const QString& actionName);
  void setTrack(const QString& id, const nlohmann::json& fields, const QString& actionName);
  static QString newID(QStringView prefix);
  static std::int64_t length(const ProjectSnapshot::Clip& clip);
  // Copies: they outlive the next refresh.
  std::vector<ProjectSnapshot::Clip> allClips() const;
  std::optional<ProjectSnapshot::Track> track(const QString& clipID) const;
  std::optional<ProjectSnapshot::Clip> selectedClip() const;
  // Clips on a track above the bottom one: the overlays.
  bool isOverlayClip(const QString& clipID) const;
  // The clip of that id among all clips; nothing for an unknown id.
  std::optional<ProjectSnapshot::Clip> clip(const QString& id) const;

  // --- Keyframes and auto-key (clip-local flicks: 0 is the clip's first frame) ---
  using KeyValues = std::map<ProjectSnapshot::KeyProperty, double>;
  // The playhead inside the clip: 0 before it, its last flick at or past its end.
  std::int64_t localTime(const ProjectSnapshot::Clip& clip) const;
  // The engine's value at the playhead (keyframes over the static value); the static value
  // without a project or when the engine has no such clip.
  double value(const ProjectSnapshot::Clip& clip, ProjectSnapshot::KeyProperty property) const;
  // Opacity as a percentage; reveal 1.
  static double staticValue(const ProjectSnapshot::Clip& clip, ProjectSnapshot::KeyProperty property);
  static bool isAnimated(const ProjectSnapshot::Clip& clip, ProjectSnapshot::KeyProperty property);
  // The first keyframe of the property within half a frame step of the playhead.
  std::optional<ProjectSnapshot::Keyframe> keyAtPlayhead(const ProjectSnapshot::Clip& clip,
                                                         ProjectSnapshot::KeyProperty property) const;
  void toggleKeyframe(const QString& clipID, ProjectSnapshot::KeyProperty property);
  // Writes the values at the playhead: keyed when the property has keyframes, or when auto-key is
  // on and it is not reveal; static otherwise. At most one edit.
  void setAnimated(const QString& clipID, const KeyValues& values, const QString& actionName);
  static std::vector<ProjectSnapshot::Keyframe> sorted(std::vector<ProjectSnapshot::Keyframe> keys);
  void moveKeyframes(const QString& clipID, std::int64_t from, std::int64_t to);
  void copyKeyframes(const QString& clipID, std::int64_t from, std::int64_t to);
  void setInterpolation(const QString& clipID, std::int64_t at, ProjectSnapshot::Interp interp,
                        const std::optional<std::vector<double>>& bezier = std::nullopt);
  void deleteKeyframes(const QString& clipID, std::int64_t at);
  // Those at or past the clip's end, in stored order.
  std::vector<ProjectSnapshot::Keyframe> offscreenKeyframes(const ProjectSnapshot::Clip& clip) const;
  void removeOffscreenKeyframes(const QString& clipID);

  // --- Layer transforms ---
  // x, y, scale and rotation in effect at the playhead, each read from the engine on its own.
  ProjectSnapshot::Transform currentTransform(const ProjectSnapshot::Clip& clip) const;
  // Hands the properties whose wanted value differs exactly from the one in effect to setAnimated;
  // a preset caption becomes free text first, except for "Reset Scale & Rotation".
  void setTransform(const QString& clipID, const ProjectSnapshot::Transform& transform,
                    const QString& actionName);
  // The selected clip's layer at the playhead as canvas points: the images of the unit square's
  // corners (0, 0), (1, 0), (1, 1), (0, 1).
  std::optional<std::array<QPointF, 4>> selectedLayerQuad() const;

  // --- Transitions (flicks) ---
  static constexpr double defaultTransitionSeconds = 0.5;
  static constexpr std::int64_t defaultTransitionDuration = 352'800'000;
  // Clips of one track where one ends exactly where the next starts, in time order.
  struct Cut {
    ProjectSnapshot::Clip left;
    ProjectSnapshot::Clip right;
  };
  static std::vector<Cut> cuts(const ProjectSnapshot::Track& track);
  // On the selected clip's cut (as the left clip first), else on the cut nearest the playhead; a
  // banner when there is none.
  void addTransition(ProjectSnapshot::TransitionKind kind);
  void addTransition(ProjectSnapshot::TransitionKind kind, const QString& track, const QString& left,
                     const QString& right);
  // Notes when the engine stored less than a requested "duration".
  void setTransition(const QString& id, const nlohmann::json& fields, const QString& actionName);
  void removeTransition(const QString& id);
  std::optional<ProjectSnapshot::Transition> selectedTransition() const;

  // --- Filters: each command writes the clip's whole list as its single field "filters" ---
  static const FilterSpec& spec(ProjectSnapshot::FilterKind kind) { return FilterSpec::of(kind); }
  static ProjectSnapshot::Filter defaultFilter(ProjectSnapshot::FilterKind kind);
  void addFilter(const QString& clipID, ProjectSnapshot::FilterKind kind);
  // Replaces the clip's filter of the same id.
  void setFilter(const QString& clipID, const ProjectSnapshot::Filter& filter, const QString& actionName);
  void removeFilter(const QString& clipID, const QString& filterID);
  void moveFilter(const QString& clipID, const QString& filterID, bool up);

  // --- Animations and lights: each command writes the clip's whole list as "animations" ---
  static constexpr std::int64_t shortestAnimation = 70'560'000;  // 0.1 s
  static const AnimationSpec& animationSpec(ProjectSnapshot::AnimationKind kind) {
    return AnimationSpec::of(kind);
  }
  static ProjectSnapshot::Animation defaultAnimation(
      ProjectSnapshot::AnimationKind kind, std::optional<ProjectSnapshot::AnimationPhase> phase = {});
  // Fitted into the clip (at least 0.1 s) unless it loops, which Ken Burns never counts as.
  void addAnimation(const QString& clipID, ProjectSnapshot::AnimationKind kind,
                    std::optional<ProjectSnapshot::AnimationPhase> phase = {});
  void setAnimation(const QString& clipID, const ProjectSnapshot::Animation& animation,
                    const QString& actionName);
  void removeAnimation(const QString& clipID, const QString& animationID);
  // One place earlier or later among the animations of its own group (motions or lights).
  void moveAnimation(const QString& clipID, const QString& animationID, bool up);
  // A new top track with an adjustment clip over the whole project carrying one light.
  void addLightOverEverything(ProjectSnapshot::AnimationKind kind);

  // --- Adjustment clips, cinemagraph, masks and key colour ---
  // A new track with an adjustment clip at the playhead (no later than 0.5 s before the end, at
  // least 1 s long), with one default filter of `kind` or none.
  void addAdjustmentClip(std::optional<ProjectSnapshot::FilterKind> kind = std::nullopt);
  // A video clip keeps moving only inside a painted mask, over a still copy of its frame at the
  // playhead on a new track below it; then the mask is open for painting.
  void makeCinemagraph(const QString& clipID);
  // None removes the mask.
  void setMask(const QString& clipID, const std::optional<ProjectSnapshot::Mask>& mask,
               const QString& actionName);
  // Paints into the clip's painted mask, replacing a mask of any other kind.
  void addStroke(const QString& clipID, const ProjectSnapshot::Stroke& stroke);
  // The filter's colour becomes the presented canvas's colour at `at` (fractions of the canvas, y
  // down), as it shows: un-premultiplied, always opaque.
  void pickKeyColor(const QString& clipID, const QString& filterID, const QPointF& at);

  // --- Captions and caption animation presets ---
  static constexpr double captionSeconds = 3.0;
  static constexpr std::int64_t captionDuration = 2'116'800'000;
  // A caption on a new track at the playhead (no later than 0.5 s before the end). Without a
  // string it takes the preset's default one and asks the canvas to open it for editing.
  void addText(ProjectSnapshot::TextPreset preset, const std::optional<QString>& string = std::nullopt);
  static void applyStyle(ProjectSnapshot::TextPreset preset, ProjectSnapshot::Text& text,
                         const ProjectSnapshot::Canvas& canvas,
                         const TextMeasure& measure = rendererTextMeasure()) {
    captions::applyStyle(preset, text, canvas, measure);
  }
  static ProjectSnapshot::Transform presetTransform(ProjectSnapshot::TextPreset preset,
                                                    const ProjectSnapshot::Text& text,
                                                    const ProjectSnapshot::Canvas& canvas,
                                                    const ProjectSnapshot::Transform& keeping) {
    return captions::presetTransform(preset, text, canvas, keeping);
  }
  // Writes the record measured, with a preset caption's placement; nothing when it is unchanged.
  // Any clip id is written to: the engine decides whether the clip takes text.
  void setText(const QString& clipID, const ProjectSnapshot::Text& text, const QString& actionName);
  // Restyles a caption for a preset, or frees it (`none`) keeping its look and place.
  void convertText(const QString& clipID, ProjectSnapshot::TextPreset preset);
  static double defaultSeconds(TextAnimation animation, const ProjectSnapshot::Text& text) {
    return textanimation::defaultSeconds(animation, text);
  }
  // Replaces every keyframe of the caption with the preset's and sets its reveal fields: one edit.
  // Without options a preset applied again keeps its length and direction.
  void applyTextAnimation(const QString& clipID, TextAnimation animation,
                          const std::optional<TextAnimationOptions>& options = std::nullopt);
  static TextAnimation textAnimation(const ProjectSnapshot::Clip& clip) {
    return textanimation::recognise(clip);
  }
  static std::optional<TextAnimationOptions> textAnimationOptions(const ProjectSnapshot::Clip& clip) {
    return textanimation::options(clip);
  }

  // --- Timeline viewport (zoom in points per second, scroll in flicks, lanes in points) ---
  // Each writes a viewport field only when its value changes.
  static constexpr double timelineZoomMin = 4;
  static constexpr double timelineZoomMax = 2400;
  std::int64_t timelineVisibleSpan() const;
  std::int64_t timelineScrollLimit() const;
  void scrollTimeline(std::int64_t to);
  // Keeps `around` in place on screen; without it the playhead when in view, else the middle.
  void setTimelineZoom(double zoom, std::optional<std::int64_t> around = std::nullopt);
  void zoomTimeline(double by, std::optional<std::int64_t> around = std::nullopt);
  void zoomToFit(double width);
  void revealPlayhead();
  double clampedLaneScroll() const;
  void scrollLanes(double to);
  std::vector<std::int64_t> snapTargets(const std::optional<QString>& excluding) const;
  static std::optional<std::int64_t> snap(std::int64_t time, const std::vector<std::int64_t>& targets,
                                          std::int64_t tolerance);

  // --- Clip selection and edit points ---
  void selectClip(const std::optional<QString>& id);
  void toggleClipSelection(const QString& id);
  void focusClip(const QString& id);
  void selectClips(const QSet<QString>& ids, bool adding);
  void selectAllClips();
  std::vector<std::int64_t> editPoints() const;
  void goToEditPoint(bool next);

  // --- Tracks (index 0 is the bottom of the stacking order) ---
  void addTrack();
  void removeTrack(const QString& id);
  void moveTrack(const QString& id, TrackMove move);
  void moveTrack(const QString& id, bool up);

  // --- Adding media (times in flicks) ---
  // Reads the files one after another and adds the readable ones in one undo step: each on a new
  // track of its own starting at `at`, or one after another on `track`. Files that do not read are
  // named in the banner. The returned task may be dropped; it ends early when the model goes.
  QCoro::Task<> addMedia(std::vector<QUrl> urls, std::int64_t at, std::optional<QString> track, QString via);
  // The open panel of movies and images; the chosen files are added at the playhead.
  void runAddMediaPanel();
  // A loaded asset as a new clip at `at` on `track`, or on a new track; nothing for an unknown id.
  void placeAsset(const QString& assetID, std::int64_t at, const std::optional<QString>& track);

  // --- Clip operations (times in flicks) ---
  void deleteSelectedClip(bool ripple);
  void moveClip(const QString& id, const QString& toTrack, std::int64_t start);
  // The other selected clips move by the same offset, which stops where the earliest reaches 0.
  void moveSelection(const QString& dragged, const QString& toTrack, std::int64_t start);
  // A copy with the clip's source, speed, fit, opacity and crop; everything else takes defaults.
  void copyClip(const QString& id, const QString& toTrack, std::int64_t start);
  void trimClip(const QString& id, bool leading, std::int64_t to);
  void splitAtPlayhead();
  void duplicateSelectedClip();

  // --- Crop mode and canvas size (crop in fractions of the source, sizes in pixels) ---
  static constexpr double minimumCrop = crop::minimum;
  bool isCropping() const { return cropDraft_.has_value(); }
  // The selected clip, else the first clip of the project.
  std::optional<ProjectSnapshot::Clip> framingClip() const;
  // The framing clip's loaded media, upright; none without either.
  std::optional<QSizeF> sourceSize() const;
  std::optional<QSizeF> croppedSourceSize() const;
  static int even(double x) { return crop::even(x); }
  void setCanvasSize(int width, int height, const QString& actionName);
  void setCanvas(nlohmann::json fields, const QString& actionName);
  // Crop mode on the framing clip: selected, paused, the playhead on it, its source shown alone.
  void beginCrop();
  void resetCropDraft();
  void dragCrop(const ProjectSnapshot::Crop& from, crop::Handle handle, double dx, double dy);
  void nudgeCrop(int dx, int dy);
  // One "Crop" step: the clip's crop and the canvas height that keeps its proportions. Leaves crop
  // mode whatever the engine answers.
  void applyCrop();
  void cancelCrop();

  // --- Stickers and image overlays ---
  // Each sticker or overlay is a clip on a track of its own at the playhead, never later than half
  // a second before the end; each is its own task and undo step.
  static constexpr double stickerSeconds = 2.0;
  static constexpr double stickerScale = 0.35;
  void addSticker(const QUrl& url, const QString& via);
  // One image or GIF over the video, at half size: a GIF as long as it plays, a still 3 s.
  void runAddOverlayPanel();
  // Into the library first, then onto the canvas, with the library's notice.
  QCoro::Task<> addImagesAsStickers(std::vector<QUrl> urls, StickerLibrary* library, QString via);
  QCoro::Task<> addImageDataAsSticker(QByteArray data, ContentType type, std::optional<QString> name,
                                      StickerLibrary* library, QString via);
  // Image files on the clipboard first, then image data; what it needs of `clipboard` is read
  // before the task first waits.
  QCoro::Task<> pasteImageAsSticker(const QMimeData* clipboard, StickerLibrary* library);
  static bool pasteboardHasImage(const QMimeData* clipboard);
  // What a library import did, shown for a while; a later notice replaces it with its full time.
  void noteStickers(const StickerImportResult& result);
  // The clips of every track above the bottom one, from the top track down, in stored order.
  std::vector<std::pair<ProjectSnapshot::Track, ProjectSnapshot::Clip>> overlayClips() const;

  // --- Drops (times in flicks) ---
  // A drop on the window. Ready: projects open as documents of their own, images go through the
  // library onto the canvas, other files join the project at the playhead. Otherwise the first
  // file (or, without files, the library copy of the first image) opens, here when the window is
  // replaceable, and the image files go into the library. Imports are awaited; the media import
  // is started last and not awaited.
  QCoro::Task<> handleWindowDrop(ImageDrop drop, StickerLibrary* library);
  // The drop's image files, then each image, imported one after another and placed as stickers.
  QCoro::Task<> placeDroppedImages(ImageDrop drop, StickerLibrary* library);
  // A drop on the timeline: images imported into the library, then the other files and the
  // library copies added at `at`, following one another on `track` when there are several.
  QCoro::Task<> addDroppedMedia(ImageDrop drop, std::int64_t at, std::optional<QString> track,
                                StickerLibrary* library);

 signals:
  void phaseChanged();
  void snapshotChanged();
  void mediaChanged();
  void missingMediaChanged();
  void stillThumbsChanged();
  void selectedClipIDChanged();
  void selectedClipIDsChanged();
  void selectedTransitionIDChanged();
  void frameSelectionChanged();
  void isPlayingChanged();
  void gifPreviewChanged();
  void outputFramesChanged();
  void staleFrameEditsChanged();
  void inspectorChanged();
  void inspectorVisibleChanged();
  void mediaBinVisibleChanged();
  void stickerPickerVisibleChanged();
  void paletteVisibleChanged();
  void exportSheetVisibleChanged();
  void captionEditRequestChanged();
  void stickerNoticeChanged();
  void bannerChanged();
  void transitionNoteChanged();
  void exportStateChanged();
  void exportsFinishedChanged();
  void exportNoteChanged();
  void estimateChanged();
  void cropDraftChanged();
  void cropAspectChanged();
  void maskEditingChanged();
  void brushRadiusChanged();
  void eyedropperFilterChanged();
  void autoKeyChanged();
  void timelineHeightChanged();
  void evidenceCanvasChanged();

 protected:
  ZoetraEventSink& sink() const { return *sink_; }
  Clock::time_point now() const { return now_(); }

 private:
  // Stores, then signals: the setter of every published property without an observer.
  template <class T>
  void publish(T& field, T value, void (DocumentWindowModel::*changed)()) {
    field = std::move(value);
    emit(this->*changed)();
  }
  void panelOpened(const QString& panel, const QString& via);
  void noteViewThrottled(const QString& control, const QString& value, const QString& key,
                         double intervalSeconds);
  // Measures and reports openings; filled in with opening projects.
  void noteOpening(const Phase& previous);

  void registerUndo(const QByteArray& state, const std::optional<QString>& name);
  // Runs an undo or redo step: restores `state` and gives back the state it replaced.
  Document::UndoOutcome runUndoStep(const QByteArray& state, const std::optional<QString>& name, bool redo);
  // Puts the engine back to `state`, the one the snapshot shows, after a refresh failed.
  void revertTo(const QByteArray& state);
  // The banner says why; the engine goes back to what the snapshot shows, or the phase fails.
  void reportRefreshFailure(const std::exception& error);
  // False, with the banner saying why, when `state` no longer loads or refreshes.
  bool restore(const QByteArray& state);
  // Publishes the project from its saved bytes; throws like refresh().
  void refreshFrom(const QByteArray& saved);
  // The project's saved bytes: the ones the snapshot was decoded from while the engine has had no
  // edit since, else a fresh save. Throws EngineError.
  QByteArray currentState() const;
  // Relinked assets whose restored path is still the replaced one get their new file again.
  void replayRelinks(EngineProject& project) const;

  // The loaded file, or nothing with the exception in `failure`: tasks must not throw.
  static QCoro::Task<std::optional<MediaAsset>> loadCatching(QUrl url, std::exception_ptr* failure);
  void createProject(const MediaAsset& asset);
  QCoro::Task<> openTask(QUrl url);
  QCoro::Task<> resolveAll(std::vector<ProjectSnapshot::Asset> assets);
  QCoro::Task<> relinkTask(QUrl url, ProjectSnapshot::Asset asset, bool notReady);
  void selectFirstClip();
  void place(const StickerImportResult& result, const QString& via);
  QCoro::Task<> decodeStillTask(QString assetID, QUrl url);
  void startPictures(const MediaAsset& asset, const QString& id);
  QCoro::Task<> addOverlay(QUrl url, double scale, std::optional<double> seconds, QString trackName);
  // Whether a media-folder name is used by another asset's path or already in the package.
  bool mediaNameTaken(const QString& name, const QUrl& url) const;
  void showFailure(const std::exception& error);
  // Sorts the list and writes it whole as the clip's single field "keyframes".
  void writeKeys(const QString& clipID, const std::vector<ProjectSnapshot::Keyframe>& keys,
                 const QString& actionName);
  struct CutChoice {
    QString track;
    QString left;
    QString right;
  };
  std::optional<CutChoice> cutForTransition() const;
  void writeFilters(const QString& clipID, const std::vector<ProjectSnapshot::Filter>& filters,
                    const QString& actionName);
  void writeAnimations(const QString& clipID, const std::vector<ProjectSnapshot::Animation>& animations,
                       const QString& actionName);
  // The kind of the clip's loaded media; none when its asset is not loaded.
  std::optional<MediaAsset::Kind> mediaKind(const ProjectSnapshot::Clip& clip) const;

  ZoetraEventSink* sink_;
  std::shared_ptr<DefaultsStore> defaults_;
  std::function<Clock::time_point()> now_;
  std::function<void(const nlohmann::json&, const std::optional<QString>&, const std::optional<QString>&)>
      applyObserver_;

  QUuid id_;
  Phase phase_;
  std::optional<Clock::time_point> openingSince_;
  QString openingKind_ = QStringLiteral("project");
  std::optional<ProjectSnapshot> snapshot_;
  std::map<QString, MediaAsset> media_;
  std::map<QString, ProjectSnapshot::Asset> missingMedia_;
  std::optional<QString> selectedClipID_;
  QSet<QString> selectedClipIDs_;
  bool extendingSelection_ = false;
  std::unique_ptr<TimelineViewport> viewport_;
  double timelineWidth_ = 800.0;
  bool mediaBinVisible_ = false;
  bool mediaBinOpensItself_ = false;
  bool stickerPickerVisible_ = false;
  bool autoKey_ = false;
  std::optional<QString> selectedTransitionID_;
  std::optional<QString> transitionNote_;
  bool maskEditing_ = false;
  double brushRadius_ = 0.05;
  std::optional<QString> eyedropperFilter_;
  bool mediaBinOpenedAutomatically_ = false;
  double timelineHeight_ = 0;
  std::map<QString, QImage> stillThumbs_;
  std::set<QString> stillThumbsRequested_;
  std::vector<OutputFrameSummary> outputFrames_;
  FrameThumbnailStore* frameThumbnails_;
  std::unique_ptr<PlayheadClock> clock_;
  bool isPlaying_ = false;
  std::optional<QString> stickerNotice_;
  std::optional<TaskHandle> stickerNoticeTask_;
  std::optional<QString> captionEditRequest_;
  ExportState exportState_;
  std::unique_ptr<ExportProgress> exportProgress_;
  std::optional<QString> banner_;
  std::optional<QString> exportNote_;
  ExportOptions lastExportOptions_;
  bool exportSheetVisible_ = false;
  bool paletteVisible_ = false;
  std::int64_t exportsFinished_ = 0;
  InspectorTab inspector_ = InspectorTab::settings;
  bool inspectorVisible_ = true;
  EstimateState estimate_;
  bool gifPreview_ = false;
  std::optional<TaskHandle> estimateTask_;
  QPointer<QWindow> window_;
  QPointer<Document> document_;
  std::map<QString, QUrl> collectedMedia_;
  std::optional<ProjectSnapshot::Crop> cropDraft_;
  CropAspect cropAspect_ = CropAspect::free;
  std::optional<QImage> evidenceCanvas_;
  std::set<std::int64_t> frameSelection_;
  std::int64_t staleFrameEdits_ = 0;
  std::optional<QUrl> packageURL_;
  std::function<std::optional<QUrl>(const QString&, const std::vector<ContentType>&)> openPanel_;
  std::function<void(const QUrl&)> noteRecent_;
  std::function<void(const QUrl&)> openElsewhere_;
  TextMeasure textMeasure_;
  FileChooser chooseFiles_;
  std::function<std::optional<QImage>(const QUrl&)> decodeStill_;
  std::map<QString, ThumbnailCache*> thumbnails_;
  std::chrono::milliseconds stickerNoticeDuration_;
  QTimer* stickerNoticeTimer_ = nullptr;  // made on the first notice; a child of the model
  // Relinks made outside the undo stack: replayed onto restored states that still hold the old path.
  struct Relink {
    QString assetID;
    QString replacedPath;
    nlohmann::json record;
  };
  std::vector<Relink> relinks_;
  struct Coalesce {
    QString key;
    Clock::time_point time;
  };
  std::optional<Coalesce> lastCoalesce_;
  // What the snapshot shows, as saved bytes, with the project instance and revision they belong to.
  struct SavedState {
    const EngineProject* project = nullptr;
    std::uint64_t revision = 0;
    QByteArray bytes;
  };
  std::optional<SavedState> shown_;
  std::unique_ptr<DocumentPreview> preview_;
  std::shared_ptr<EngineProject> project_;
  std::optional<TaskHandle> exportTask_;
  DocumentExporters exporters_;
  std::shared_ptr<PreviewQuantizer> previewSession_;
  struct EstimateJob;
  struct ExportBatch;
  std::shared_ptr<EstimateJob> estimateJob_;
  void advanceEstimate(const std::shared_ptr<EstimateJob>& job);
  void exportNext(const std::shared_ptr<ExportBatch>& batch);
};

}  // namespace zoetra
