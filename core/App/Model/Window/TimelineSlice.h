// TimelineSlice: what the timeline and the media bin ask of a document window: the viewport,
// the selection, tracks, clips, keyframe moves, transitions and placing media.
#pragma once

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QSet>
#include <QUrl>
#include <map>
#include <vector>

#include "App/Edits/TrackMoves.h"
#include "App/Model/Window/EditFields.h"
#include "Engine/ProjectSnapshot.h"
#include "Media/MediaAsset.h"

namespace zoetra {

class MediaFiles;
class MediaPictures;
class DocumentPreview;
class StickerLibrary;
class ThumbnailCache;
class TimelineViewport;
class TransportSlice;
class WindowPanels;
struct ImageDrop;

// The views of a document hold the slices they use, never the model itself, so that the model's own
// header changes without recompiling them and a view reaches only what it asks for. Each slice is an
// interface of its own; DocumentWindowModel implements them all (DocumentWindowSlices gathers them
// with the published state). Main thread only, like the model. Times are flicks.
//
// Zoom in points per second, scroll in flicks, lanes in points; track index 0 is the bottom of the
// stacking order.
class TimelineSlice {
 public:
  // --- The transport part, and the preview the canvas shows ---
  virtual TransportSlice& transport() const = 0;
  virtual DocumentPreview& preview() const = 0;

  // --- Viewport: each writes a field only when its value changes ---
  virtual TimelineViewport& viewport() const = 0;
  virtual double timelineZoom() const = 0;
  virtual std::int64_t timelineScroll() const = 0;
  virtual void setTimelineScroll(std::int64_t scroll) = 0;
  virtual double laneScroll() const = 0;
  virtual void setLaneScroll(double scroll) = 0;
  virtual double timelineLanesHeight() const = 0;
  virtual void setTimelineLanesHeight(double height) = 0;
  virtual std::int64_t timelineVisibleSpan() const = 0;
  virtual std::int64_t timelineScrollLimit() const = 0;
  virtual void scrollTimeline(std::int64_t to) = 0;
  // Keeps `around` in place on screen; without it the playhead when in view, else the middle.
  virtual void setTimelineZoom(double zoom, std::optional<std::int64_t> around = std::nullopt) = 0;
  virtual void zoomTimeline(double by, std::optional<std::int64_t> around = std::nullopt) = 0;
  virtual void zoomToFit(double width) = 0;
  virtual void revealPlayhead() = 0;
  virtual double clampedLaneScroll() const = 0;
  virtual void scrollLanes(double to) = 0;
  // The width in points the timeline is laid out at, which the visible span is measured against.
  virtual void layOutTimeline(double width) = 0;
  virtual std::vector<std::int64_t> snapTargets(const std::optional<QString>& excluding) const = 0;

  // --- Selection and edit points ---
  virtual void selectClip(const std::optional<QString>& id) = 0;
  virtual void toggleClipSelection(const QString& id) = 0;
  virtual void focusClip(const QString& id) = 0;
  virtual void selectClips(const QSet<QString>& ids, bool adding) = 0;
  virtual void selectAllClips() = 0;
  // Nothing deselects; the clip selection stays.
  virtual void selectTransition(const std::optional<QString>& id) = 0;
  virtual std::vector<std::int64_t> editPoints() const = 0;
  virtual void goToEditPoint(bool next) = 0;

  // --- Tracks ---
  virtual void addTrack() = 0;
  virtual void removeTrack(const QString& id) = 0;
  virtual void moveTrack(const QString& id, TrackMove move) = 0;
  virtual void moveTrack(const QString& id, bool up) = 0;
  virtual void setTrack(const QString& id, const TrackFields& fields, const QString& actionName) = 0;

  // --- Clips: copies, which outlive the next refresh ---
  virtual std::vector<ProjectSnapshot::Clip> allClips() const = 0;
  virtual std::optional<ProjectSnapshot::Track> track(const QString& clipID) const = 0;
  virtual std::optional<ProjectSnapshot::Clip> selectedClip() const = 0;
  // Clips on a track above the bottom one: the overlays.
  virtual bool isOverlayClip(const QString& clipID) const = 0;
  // Nothing for an unknown id.
  virtual std::optional<ProjectSnapshot::Clip> clip(const QString& id) const = 0;

  virtual void deleteSelectedClip(bool ripple) = 0;
  virtual void moveClip(const QString& id, const QString& toTrack, std::int64_t start) = 0;
  // The other selected clips move by the same offset, which stops where the earliest reaches 0.
  virtual void moveSelection(const QString& dragged, const QString& toTrack, std::int64_t start) = 0;
  // A copy with the clip's source, speed, fit, opacity and crop; everything else takes defaults.
  virtual void copyClip(const QString& id, const QString& toTrack, std::int64_t start) = 0;
  virtual void trimClip(const QString& id, bool leading, std::int64_t to) = 0;
  virtual void splitAtPlayhead() = 0;
  virtual void duplicateSelectedClip() = 0;

  // --- Keyframes on the lanes (clip-local flicks: 0 is the clip's first frame) ---
  virtual void moveKeyframes(const QString& clipID, std::int64_t from, std::int64_t to) = 0;
  virtual void copyKeyframes(const QString& clipID, std::int64_t from, std::int64_t to) = 0;
  virtual void setInterpolation(const QString& clipID, std::int64_t at, ProjectSnapshot::Interp interp,
                                const std::optional<std::vector<double>>& bezier = std::nullopt) = 0;
  virtual void deleteKeyframes(const QString& clipID, std::int64_t at) = 0;

  // --- Transitions ---
  // On the selected clip's cut (as the left clip first), else on the cut nearest the playhead; a
  // banner when there is none.
  virtual void addTransition(ProjectSnapshot::TransitionKind kind) = 0;
  virtual void addTransition(ProjectSnapshot::TransitionKind kind, const QString& track, const QString& left,
                             const QString& right) = 0;
  // Notes when the engine stored less than a requested duration.
  virtual void setTransition(const QString& id, const TransitionFields& fields,
                             const QString& actionName) = 0;
  virtual void removeTransition(const QString& id) = 0;
  virtual std::optional<ProjectSnapshot::Transition> selectedTransition() const = 0;

  // --- Media and its pictures ---
  // The files loaded and missing, with their signals.
  virtual const MediaFiles& mediaFiles() const = 0;
  virtual const MediaPictures& pictures() const = 0;
  // Video assets' thumbnail strips, as pictures() holds them.
  virtual const std::map<QString, ThumbnailCache*>& thumbnails() const = 0;
  virtual void requestStillThumbnail(const QString& assetID, const QUrl& url) = 0;
  virtual std::optional<QImage> binThumbnail(const QString& assetID, const MediaAsset& asset) = 0;
  // A loaded asset as a new clip at `at` on `track`, or on a new track; nothing for an unknown id.
  virtual void placeAsset(const QString& assetID, std::int64_t at, const std::optional<QString>& track) = 0;
  virtual QCoro::Task<> addDroppedMedia(ImageDrop drop, std::int64_t at, std::optional<QString> track,
                                        StickerLibrary* library) = 0;
  // The open panel of movies and images; the chosen files are added at the playhead.
  virtual void runAddMediaPanel() = 0;

  // --- The window's panels, popovers and messages ---
  virtual WindowPanels& panels() const = 0;

 protected:
  ~TimelineSlice() = default;
};

}  // namespace zoetra
