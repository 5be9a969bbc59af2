// TimelineMenus: the timeline canvas's context menu for the clip, transition or keyframe under the
// pointer, the starting points of a keyframe's curve, and the curve popover at the menu's place.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "DesignSystem/Components/GContextMenu.h"
#include "Views/Timeline/TimelineCurveHost.h"

namespace zoetra {

class DocumentWindowProperties;
class GDropdown;
class TimelineSlice;

namespace TimelineMenus {

using Points = std::array<double, 4>;  // x1, y1, x2, y2

// The curve an interpolation starts from.
Points points(ProjectSnapshot::Interp interp);
// The keyframe's own curve when it is a Bézier, else its interpolation's; a list that is not four
// numbers gives 0.25, 0.1, 0.25, 1.
Points points(const ProjectSnapshot::Keyframe& keyframe);

// The items for what lies under `hover` (none before the pointer was over the canvas): a clip, a
// transition or a keyframe; nothing anywhere else. The ids and times are fixed now; `openCurve`
// opens the curve popover of a keyframe at the menu's place.
QList<GMenuItem> contextMenu(DocumentWindowProperties& state, TimelineSlice& timeline,
                             const std::optional<QPointF>& hover, const TimelineGeometry& g,
                             const std::function<void(TimelineCurveTarget)>& openCurve);

// Selects the clip, then adds a crossfade at the cut the model picks for it (its own cut first);
// without any cut the banner says how to make one.
void addTransitionAfter(TimelineSlice& timeline, const QString& clipID);

}  // namespace TimelineMenus

// The canvas's right-click menu and its curve popover: a 1-pt anchor at the menu's place carrying
// a popover while the canvas's curve is set, with the curve editor seeded from the keyframe. Each
// commit sets every keyframe of the clip at that time to the curve; the popover stays open. Its
// closing clears the curve. Main thread; lives as a child of the canvas, which is `host` and
// hands on each change of its curve (sync).
class TimelineCurvePopover : public QObject {
  Q_OBJECT

 public:
  TimelineCurvePopover(QWidget& canvas, TimelineCurveHost& host, DocumentWindowProperties& state,
                       TimelineSlice& timeline);
  ~TimelineCurvePopover() override;

  // Moves the anchor to the curve's place and opens, follows or closes the popover.
  void sync();

  QWidget& anchor() const { return *anchor_; }
  GDropdown& popover() const { return *popover_; }
  GContextMenu& menu() const { return *menu_; }

 private:
  QWidget* content();
  // The keyframe the curve points at now, if it still exists.
  std::optional<ProjectSnapshot::Keyframe> keyframe() const;

  TimelineCurveHost& canvas_;
  DocumentWindowProperties& state_;
  TimelineSlice& timeline_;
  QWidget* anchor_;
  GDropdown* popover_;
  GContextMenu* menu_;
  bool contentShown_ = false;
};

}  // namespace zoetra
