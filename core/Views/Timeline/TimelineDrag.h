// TimelineDrag: what a press, the moves after it and the release do on the timeline canvas, by what
// lay under the press: select, move or copy clips, trim, change a transition, move or copy
// keyframes, scrub the playhead or the range marks, or drag a marquee.
#pragma once

#include <QRectF>
#include <QSet>
#include <QString>

#include "Views/Timeline/TimelineDrawing.h"
#include "Views/Timeline/TimelineGeometry.h"

namespace zoetra {

class DocumentWindowProperties;
class TimelineSlice;

// Every edit goes through the model; a clip or transition gone meanwhile makes a step do nothing.
// Main thread.
namespace TimelineDrag {

// Click threshold in points on each axis, and the snap reach in points.
inline constexpr double clickDistance = 2;
inline constexpr double snapDistance = 8;

// The press: its selection changes, and the state with Shift, Alt and Control kept of `flags`.
TimelineDragState began(const TimelineTarget& target, QPointF at, Qt::KeyboardModifiers flags,
                        DocumentWindowProperties& state, TimelineSlice& timeline);
// A move (the press point too): updates `current` and `snapped`, and makes the live edits of the
// ruler and of transition edges. Control held now but not at the press turns snapping off.
void changed(TimelineDragState& drag, QPointF to, bool holdingControl, const DocumentWindowProperties& state,
             TimelineSlice& timeline, const TimelineGeometry& g);
// The release: a click seeks (clips without Shift or Control, empty space); a drag makes its edit.
void ended(const TimelineDragState& drag, QPointF at, DocumentWindowProperties& state,
           TimelineSlice& timeline, const TimelineGeometry& g);
// The clips whose rectangles meet `rect`, hidden and locked tracks included.
QSet<QString> marqueeHits(const QRectF& rect, const TimelineGeometry& g);

}  // namespace TimelineDrag

}  // namespace zoetra
