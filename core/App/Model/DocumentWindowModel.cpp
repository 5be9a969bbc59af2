// The document model's state: initial values, setters with their observers and usage notes, and
// the forwarding properties onto the clock and the viewport.
#include "App/Model/DocumentWindowModel.h"

#include "App/Document/DocumentRouter.h"
#include "App/Document/FilePanels.h"
#include "App/Document/RecentDocuments.h"
#include "App/Document/WindowRegistry.h"
#include "App/Shell/ZoetraDefaults.h"
#include "Export/FrameThumbnailStore.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

// Holds the window's observable state and tells views and the usage sink when it changes. Plain
// setters hand field, value and signal to publish; the others keep the previous value, store the
// new one, note a real change and then emit, also for an equal value. Storing comes first so that
// whoever reacts to a note or signal reads the new state. Playhead, scroll and lane height live in
// the clock and the viewport, and their setters here only forward. The constructor fills in the
// services it was not given and connects the preview's playback time to the clock.
QString onOff(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

// The process's panel, asked for one file; looked up at each call, since the widget library may
// install it after the model was made.
std::optional<QUrl> sharedPanelForOneFile(const QString& message, const std::vector<ContentType>& types) {
  const OpenPanelFunction& panel = sharedOpenPanel();
  // With no panel installed the answer is the same none as when nothing was chosen, so the caller
  // has one case to handle.
  if (!panel) return std::nullopt;
  const std::vector<QUrl> chosen = panel({.message = message, .types = types, .multiple = false});
  if (chosen.empty()) return std::nullopt;
  return chosen.front();
}

// The process's panel for adding media; it offers no folders and keeps its own button title.
std::vector<QUrl> sharedPanelForFiles(const FilePanelRequest& request) {
  const OpenPanelFunction& panel = sharedOpenPanel();
  // An empty list stands both for a panel that is not installed and for nothing chosen.
  if (!panel) return {};
  return panel({.message = request.message, .types = request.types, .multiple = request.multiple});
}

}  // namespace

// Services left empty fall back to the process-wide ones or to built-in defaults, so a caller can
// replace just the ones it cares about. Members are initialised in the order the class declares
// them, not in the order of this list: timelineHeight_ reads *defaults_, so defaults_ must stay
// declared before it. Services is taken by value because its parts are moved out one by one; a
// part that has been moved must not be read again in the body.
DocumentWindowModel::DocumentWindowModel(Services services, QObject* parent)
    : QObject(parent),
      sink_(services.sink != nullptr ? services.sink : &ZoetraEventSink::shared()),
      defaults_(services.defaults ? std::move(services.defaults) : ZoetraDefaults::store()),
      now_(services.now ? std::move(services.now) : [] { return Clock::now(); }),
      applyObserver_(std::move(services.applyObserver)),
      id_(QUuid::createUuid()),
      viewport_(std::make_unique<TimelineViewport>()),
      timelineHeight_(ZoetraDefaults::timelineHeight(*defaults_)),
      clock_(std::make_unique<PlayheadClock>()),
      exportProgress_(std::make_unique<ExportProgress>()),
      openPanel_(services.openPanel ? std::move(services.openPanel) : sharedPanelForOneFile),
      noteRecent_(services.noteRecent ? std::move(services.noteRecent) : RecentDocuments::noteShared),
      openElsewhere_(services.openElsewhere ? std::move(services.openElsewhere)
                                            : [](const QUrl& url) { DocumentRouter::shared().open(url); }),
      chooseFiles_(services.chooseFiles ? std::move(services.chooseFiles) : sharedPanelForFiles),
      decodeStill_(services.decodeStill ? std::move(services.decodeStill)
                                        : &DocumentWindowModel::decodeStillThumbnail),
      stickerNoticeDuration_(services.stickerNoticeDuration),
      preview_(services.preview ? std::move(services.preview) : std::make_unique<IdlePreview>()) {
  frameThumbnails_ = new FrameThumbnailStore(this);
  textMeasure_ = services.textMeasure ? std::move(services.textMeasure) : rendererTextMeasure();
  exporters_ = services.exporters.completed();
  // The callback holds a guarded pointer rather than `this`: QPointer turns null when the model is
  // destroyed, so a playback time that arrives later is dropped.
  QPointer<DocumentWindowModel> weak(this);
  preview_->setOnPlaybackTime([weak](std::int64_t time) {
    if (!weak) return;
    // The clock is set only for a new time, while the reveal below runs on each report, so a
    // playhead scrolled out of view is handled even when the time stands still.
    if (time != weak->clock_->time()) weak->clock_->setTime(time);
    weak->revealPlayhead();
  });
  WindowRegistry& registry = services.registry != nullptr ? *services.registry : WindowRegistry::shared();
  // Registration comes last, so the registry receives a model whose thumbnails, text measure,
  // exporters and playback callback are already in place.
  registry.registerModel(this);
}

DocumentWindowModel::~DocumentWindowModel() = default;

Document* DocumentWindowModel::document() const { return document_.data(); }

void DocumentWindowModel::setDocument(Document* document) { document_ = document; }

// --- Project and snapshot ---

void DocumentWindowModel::setPhase(const Phase& phase) {
  // noteOpening needs both ends of the change: the old phase is copied here and passed in, and
  // phase_ already holds the new one when it runs.
  const Phase previous = phase_;
  phase_ = phase;
  noteOpening(previous);
  emit phaseChanged();
}

void DocumentWindowModel::setSnapshot(std::optional<ProjectSnapshot> snapshot) {
  publish(snapshot_, std::move(snapshot), &DocumentWindowModel::snapshotChanged);
}

// --- Media ---

void DocumentWindowModel::setMedia(std::map<QString, MediaAsset> media) {
  // Taken by value and moved on, so a caller that gives up its map pays for no copy.
  publish(media_, std::move(media), &DocumentWindowModel::mediaChanged);
}

void DocumentWindowModel::setMissingMedia(std::map<QString, ProjectSnapshot::Asset> missing) {
  publish(missingMedia_, std::move(missing), &DocumentWindowModel::missingMediaChanged);
}

void DocumentWindowModel::setStillThumbs(std::map<QString, QImage> thumbs) {
  publish(stillThumbs_, std::move(thumbs), &DocumentWindowModel::stillThumbsChanged);
}

// --- Selection ---

void DocumentWindowModel::setSelectedClipID(const std::optional<QString>& id) {
  selectedClipID_ = id;
  // Normally the set follows the single selection: with {a, b} selected, choosing c leaves {c},
  // and choosing none empties it. While extendingSelection_ is on, the set is left alone, since
  // replacing it would drop the other clips. The set is updated before selectedClipIDChanged goes
  // out, so its handlers see both values agree.
  if (!extendingSelection_) setSelectedClipIDs(id ? QSet<QString>{*id} : QSet<QString>{});
  emit selectedClipIDChanged();
}

void DocumentWindowModel::setSelectedClipIDs(QSet<QString> ids) {
  publish(selectedClipIDs_, std::move(ids), &DocumentWindowModel::selectedClipIDsChanged);
}

void DocumentWindowModel::setSelectedTransitionID(const std::optional<QString>& id) {
  publish(selectedTransitionID_, id, &DocumentWindowModel::selectedTransitionIDChanged);
}

void DocumentWindowModel::setFrameSelection(std::set<std::int64_t> times) {
  // The std::set keeps the frame times ascending and free of duplicates.
  publish(frameSelection_, std::move(times), &DocumentWindowModel::frameSelectionChanged);
}

// --- Playback and preview ---

void DocumentWindowModel::setIsPlaying(bool playing) {
  publish(isPlaying_, playing, &DocumentWindowModel::isPlayingChanged);
}

void DocumentWindowModel::setGifPreviewFlag(bool on) {
  publish(gifPreview_, on, &DocumentWindowModel::gifPreviewChanged);
}

void DocumentWindowModel::setOutputFrames(std::vector<OutputFrameSummary> frames) {
  publish(outputFrames_, std::move(frames), &DocumentWindowModel::outputFramesChanged);
}

void DocumentWindowModel::setStaleFrameEdits(std::int64_t count) {
  publish(staleFrameEdits_, count, &DocumentWindowModel::staleFrameEditsChanged);
}

// --- Panels and popovers ---

void DocumentWindowModel::setInspector(InspectorTab tab) {
  const InspectorTab previous = inspector_;
  inspector_ = tab;
  // A tab chosen while the inspector is hidden is not noted here; setInspectorVisible reports the
  // current tab once the inspector is shown.
  if (tab != previous && inspectorVisible_) noteView(QStringLiteral("inspector"), rawValue(tab));
  emit inspectorChanged();
}

void DocumentWindowModel::setInspectorVisible(bool visible) {
  const bool previous = inspectorVisible_;
  inspectorVisible_ = visible;
  if (visible != previous) {
    // Showing notes the tab that comes into view and hiding notes "hidden", so one control name
    // covers both the tab and the visibility.
    noteView(QStringLiteral("inspector"), visible ? rawValue(inspector_) : QStringLiteral("hidden"));
  }
  emit inspectorVisibleChanged();
}

void DocumentWindowModel::setMediaBinVisible(bool visible) {
  const bool previous = mediaBinVisible_;
  mediaBinVisible_ = visible;
  // mediaBinOpensItself_ holds back the note for a change the person did not make; views still get
  // the signal.
  if (visible != previous && !mediaBinOpensItself_) noteView(QStringLiteral("media_bin"), onOff(visible));
  emit mediaBinVisibleChanged();
}

void DocumentWindowModel::setStickerPickerVisible(bool visible) {
  const bool previous = stickerPickerVisible_;
  stickerPickerVisible_ = visible;
  // Only the step from hidden to shown is noted. Closing, or showing again what is already shown,
  // just signals; the palette and the export sheet below follow the same rule.
  if (visible && !previous) panelOpened(QStringLiteral("stickers"), QStringLiteral("toolbar"));
  emit stickerPickerVisibleChanged();
}

void DocumentWindowModel::setPaletteVisible(bool visible) {
  const bool previous = paletteVisible_;
  paletteVisible_ = visible;
  if (visible && !previous) panelOpened(QStringLiteral("command_palette"), QStringLiteral("ui"));
  emit paletteVisibleChanged();
}

void DocumentWindowModel::setExportSheetVisible(bool visible) {
  const bool previous = exportSheetVisible_;
  exportSheetVisible_ = visible;
  if (visible && !previous) panelOpened(QStringLiteral("export_sheet"), QStringLiteral("ui"));
  emit exportSheetVisibleChanged();
}

void DocumentWindowModel::setCaptionEditRequest(const std::optional<QString>& clipID) {
  const bool wasNone = !captionEditRequest_.has_value();
  captionEditRequest_ = clipID;
  // A request that replaces a pending one is not another opening, so only the step from none to a
  // clip is noted.
  if (wasNone && clipID) panelOpened(QStringLiteral("inline_caption"), QStringLiteral("add_text"));
  emit captionEditRequestChanged();
}

void DocumentWindowModel::setStickerNotice(const std::optional<QString>& notice) {
  publish(stickerNotice_, notice, &DocumentWindowModel::stickerNoticeChanged);
}

void DocumentWindowModel::setBanner(const std::optional<QString>& banner) {
  publish(banner_, banner, &DocumentWindowModel::bannerChanged);
}

void DocumentWindowModel::setTransitionNote(const std::optional<QString>& note) {
  publish(transitionNote_, note, &DocumentWindowModel::transitionNoteChanged);
}

// --- Export and estimate ---

void DocumentWindowModel::setExportState(const ExportState& state) {
  publish(exportState_, state, &DocumentWindowModel::exportStateChanged);
}

void DocumentWindowModel::setExportsFinished(std::int64_t count) {
  publish(exportsFinished_, count, &DocumentWindowModel::exportsFinishedChanged);
}

void DocumentWindowModel::setExportNote(const std::optional<QString>& note) {
  publish(exportNote_, note, &DocumentWindowModel::exportNoteChanged);
}

void DocumentWindowModel::setEstimate(const EstimateState& estimate) {
  publish(estimate_, estimate, &DocumentWindowModel::estimateChanged);
}

// --- Crop and mask editing ---

void DocumentWindowModel::setCropDraft(const std::optional<ProjectSnapshot::Crop>& crop) {
  publish(cropDraft_, crop, &DocumentWindowModel::cropDraftChanged);
}

void DocumentWindowModel::setMaskEditing(bool editing) {
  const bool previous = maskEditing_;
  maskEditing_ = editing;
  // The comparison with the old value keeps repeated calls out of the usage notes, although the
  // signal goes out each time.
  if (editing != previous) noteView(QStringLiteral("mask_edit"), onOff(editing));
  emit maskEditingChanged();
}

void DocumentWindowModel::setBrushRadius(double radius) {
  const double previous = brushRadius_;
  brushRadius_ = radius;
  if (radius != previous) {
    // A changing radius can arrive in many small steps; the note is limited to one per 2 s under
    // the key "brush", while storing and signalling are not limited.
    noteViewThrottled(QStringLiteral("mask_brush_size"), QStringLiteral("changed"), QStringLiteral("brush"),
                      2.0);
  }
  emit brushRadiusChanged();
}

void DocumentWindowModel::setEyedropperFilter(const std::optional<QString>& filterID) {
  const bool wasPicking = eyedropperFilter_.has_value();
  eyedropperFilter_ = filterID;
  // Compares picking with not picking, not the filter ids: going from filter a to filter b stays
  // "on" and is not noted.
  if (wasPicking != filterID.has_value()) noteView(QStringLiteral("eyedropper"), onOff(filterID.has_value()));
  emit eyedropperFilterChanged();
}

void DocumentWindowModel::setAutoKey(bool on) {
  const bool previous = autoKey_;
  autoKey_ = on;
  // The value is noted as "on" or "off" and only when it flips.
  if (on != previous) noteView(QStringLiteral("auto_key"), onOff(on));
  emit autoKeyChanged();
}

// --- Timeline ---

void DocumentWindowModel::setTimelineHeight(double height) {
  const double previous = timelineHeight_;
  timelineHeight_ = height;
  // Written to the defaults on each call, also for an equal height. The constructor takes its
  // starting height from the defaults, so the stored value carries over to models made later with
  // the same store. No range is applied here; the height is saved as given.
  ZoetraDefaults::setTimelineHeight(*defaults_, height);
  if (height != previous) {
    // Uses its own key, "timelineHeight", so that resizing and brush changes are throttled apart
    // from each other.
    noteViewThrottled(QStringLiteral("timeline_height"), QStringLiteral("resized"),
                      QStringLiteral("timelineHeight"), 3.0);
  }
  emit timelineHeightChanged();
}

// --- Automation ---

void DocumentWindowModel::setEvidenceCanvas(const std::optional<QImage>& canvas) {
  publish(evidenceCanvas_, canvas, &DocumentWindowModel::evidenceCanvasChanged);
}

// --- Forwarding ---

void DocumentWindowModel::setPlayhead(std::int64_t time) {
  // An equal time is not passed on, which keeps the clock from being set again when a handler
  // writes back the value it was just given.
  if (clock_->time() != time) clock_->setTime(time);
}

void DocumentWindowModel::setTimelineScroll(std::int64_t scroll) {
  // The scroll is forwarded as given; limiting it to the project's range is not done here.
  if (viewport_->scroll() != scroll) viewport_->setScroll(scroll);
}

void DocumentWindowModel::setLaneScroll(double scroll) {
  if (viewport_->laneScroll() != scroll) viewport_->setLaneScroll(scroll);
}

void DocumentWindowModel::setTimelineLanesHeight(double height) {
  // Compared exactly, without a tolerance, so even a tiny difference in height reaches the
  // viewport.
  if (viewport_->lanesHeight() != height) viewport_->setLanesHeight(height);
}

// --- Usage notes ---

void DocumentWindowModel::noteView(const QString& control, const QString& value) {
  sink_->note(ZoetraEvent::viewChanged(control, value));
}

void DocumentWindowModel::note(const ZoetraEvent& event) { sink_->note(event); }

void DocumentWindowModel::noteViewThrottled(const QString& control, const QString& value, const QString& key,
                                            double intervalSeconds) {
  // The time comes from now_, so a clock supplied through Services also governs the throttling,
  // and a test can step past an interval without waiting.
  sink_->noteThrottled(ZoetraEvent::viewChanged(control, value), key, intervalSeconds, now_());
}

void DocumentWindowModel::panelOpened(const QString& panel, const QString& via) {
  sink_->note(ZoetraEvent::panelOpened(panel, via));
}

}  // namespace zoetra
