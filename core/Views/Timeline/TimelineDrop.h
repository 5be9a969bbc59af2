// TimelineDrop: what a drop on the timeline canvas does: media files go to the document's media
// import, the media bin's asset and transition payloads become a placed clip or a transition.
#pragma once

#include <QPointF>
#include <QString>
#include <cstdint>
#include <optional>

#include "App/Model/Window/WindowParts.h"
#include "Engine/ProjectSnapshot.h"
#include "Views/Timeline/TimelineGeometry.h"

class QMimeData;

namespace zoetra {

class DocumentWindowProperties;
class StickerLibrary;
class TimelineSlice;

// Made for one drop with the geometry of that moment; keeps nothing afterwards. The work it starts
// runs later on the main thread with the time, lane and geometry captured at the drop, even when
// the timeline has been zoomed or scrolled since. Main thread.
class TimelineDrop {
 public:
  static constexpr double cutReach = 40;  // points from a cut a transition may land
  static inline const QString assetPrefix = QStringLiteral("zoetra-asset:");
  static inline const QString transitionPrefix = QStringLiteral("zoetra-transition:");
  static inline const QString noCutBanner =
      QStringLiteral("Drop a transition on a cut between two clips that meet.");

  // `library` none: the shared sticker library, where dropped images go.
  TimelineDrop(DocumentWindowProperties& state, TimelineSlice& timeline, TimelineGeometry geometry,
               StickerLibrary* library = nullptr);

  // What a hovering drag offers that a drop could use: files, images or movies, or plain text.
  static bool accepts(const QMimeData& mime);

  // The drop at `at` (canvas points). Files, when there are any, are the drop and its text is
  // ignored; else the text, when it is a payload. Text that is none does nothing.
  void perform(const QMimeData& mime, QPointF at);

  // Where a drop at `at` lands: its time (never below 0) and lane.
  std::int64_t timeAt(double x) const;
  std::optional<QString> trackAt(double y) const;

  // A transition of `kind` dropped at `x` on the track `trackID` of the lane under the drop (none:
  // outside the lanes), with the project as it is when this runs.
  static void dropTransition(const DocumentWindowProperties& state, TimelineSlice& timeline,
                             ProjectSnapshot::TransitionKind kind, const std::optional<QString>& trackID,
                             const TimelineGeometry& geometry, double x);

 private:
  void performText(const QString& text, QPointF at);

  WindowParts timeline_;
  TimelineGeometry geometry_;
  StickerLibrary* library_;
};

}  // namespace zoetra
