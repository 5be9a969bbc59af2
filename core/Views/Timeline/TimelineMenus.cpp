// The timeline's context menus and the keyframe curve popover.
#include "Views/Timeline/TimelineMenus.h"

#include <QBoxLayout>

#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/TimelineSlice.h"
#include "App/Model/Window/WindowParts.h"
#include "DesignSystem/Components/GCurveEditor.h"
#include "DesignSystem/Components/GDropdown.h"
#include "Engine/SnapshotEnum.h"
#include "Integration/ZoetraEvent.h"

namespace zoetra {

namespace {

using Interp = ProjectSnapshot::Interp;
using Kind = TimelineTarget::Kind;
using Role = GMenuItem::Role;

constexpr int curvePadding = 16;

GMenuItem item(const QString& title, Role role, std::function<void()> action) {
  return GMenuItem(title, std::nullopt, role, false, std::move(action));
}

// The items hold the window weakly and look the timeline up when chosen, because the window can
// close while the menu is open.
QList<GMenuItem> clipMenu(const WindowParts& weak, const QString& clip) {
  // Wraps an action that works on the selection: the returned closure selects this clip first and
  // then runs `act`.
  const auto onClip = [weak, clip](std::function<void(TimelineSlice&)> act) {
    return [weak, clip, act = std::move(act)] {
      TimelineSlice* timeline = weak.timeline();
      if (!timeline) return;
      // Split, duplicate and delete are called without a clip id, and the clip under the pointer
      // need not be the selected one, so the selection has to come before the action.
      timeline->selectClip(clip);
      act(*timeline);
    };
  };
  return {item(QStringLiteral("Split at Playhead"), Role::normal,
               onClip([](TimelineSlice& t) { t.splitAtPlayhead(); })),
          item(QStringLiteral("Duplicate"), Role::normal,
               onClip([](TimelineSlice& t) { t.duplicateSelectedClip(); })),
          item(QStringLiteral("Add Transition at Cut"), Role::normal,
               [weak, clip] {
                 // Does not go through `onClip`, as addTransitionAfter selects the clip itself.
                 if (TimelineSlice* timeline = weak.timeline())
                   TimelineMenus::addTransitionAfter(*timeline, clip);
               }),
          GMenuItem::divider(),
          item(QStringLiteral("Delete"), Role::destructive,
               onClip([](TimelineSlice& t) { t.deleteSelectedClip(false); }))};
}

QList<GMenuItem> transitionMenu(const WindowParts& weak, const QString& transition) {
  QList<GMenuItem> items;
  // Builds one item per kind by casting the index, which relies on the enumerators running from 0
  // without gaps. A kind added to the enum then appears here by itself.
  for (std::size_t index = 0; index < snapshot::caseCount<ProjectSnapshot::TransitionKind>(); ++index) {
    const auto kind = ProjectSnapshot::TransitionKind(index);
    items.append(item(snapshot::title(kind), Role::normal, [weak, transition, kind] {
      if (TimelineSlice* timeline = weak.timeline())
        timeline->setTransition(transition, TransitionFields{.kind = kind},
                                QStringLiteral("Transition Kind"));
    }));
  }
  items.append(GMenuItem::divider());
  items.append(item(QStringLiteral("Remove Transition"), Role::destructive, [weak, transition] {
    if (TimelineSlice* timeline = weak.timeline()) timeline->removeTransition(transition);
  }));
  return items;
}

// Clip id and clip-local time together name the diamond, so an action concerns the keyframes at
// that time rather than a single property. `at` is kept only to place the curve popover.
QList<GMenuItem> keyframeMenu(const WindowParts& weak, const QString& clip, std::int64_t t, QPointF at,
                              const std::function<void(TimelineCurveTarget)>& openCurve) {
  QList<GMenuItem> items;
  // Bezier is left out because it needs control points; the custom curve item below leads to it.
  for (const Interp interp :
       {Interp::linear, Interp::hold, Interp::easeIn, Interp::easeOut, Interp::easeInOut}) {
    items.append(item(snapshot::title(interp), Role::normal, [weak, clip, t, interp] {
      if (TimelineSlice* timeline = weak.timeline()) timeline->setInterpolation(clip, t, interp);
    }));
  }
  items.append(item(QStringLiteral("Custom Curve…"), Role::normal, [weak, clip, t, at, openCurve] {
    // Tests the window as a whole, since this item uses the state and not the timeline.
    if (!weak) return;
    weak.state()->note(
        ZoetraEvent::panelOpened(QStringLiteral("curve_editor"), QStringLiteral("context_menu")));
    // Changes no keyframe: it only names the one to edit, and the editor writes when a curve is
    // committed.
    openCurve(TimelineCurveTarget{clip, t, at});
  }));
  items.append(GMenuItem::divider());
  items.append(item(QStringLiteral("Delete Keyframes"), Role::destructive, [weak, clip, t] {
    if (TimelineSlice* timeline = weak.timeline()) timeline->deleteKeyframes(clip, t);
  }));
  return items;
}

}  // namespace

namespace TimelineMenus {

// The two control points of a cubic curve from (0, 0) to (1, 1), as x1, y1, x2, y2. The ease
// presets equal the CSS curves of the same names.
Points points(ProjectSnapshot::Interp interp) {
  switch (interp) {
    case Interp::easeIn:
      return {0.42, 0, 1, 1};
    case Interp::easeOut:
      return {0, 0, 0.58, 1};
    case Interp::easeInOut:
      return {0.42, 0, 0.58, 1};
    // Listed without a default so that a compiler can warn when an enumerator is added. These
    // kinds have no preset here and get the straight diagonal.
    case Interp::linear:
    case Interp::hold:
    case Interp::bezier:
      break;
  }
  return {0, 0, 1, 1};
}

Points points(const ProjectSnapshot::Keyframe& keyframe) {
  if (keyframe.interp != Interp::bezier) return points(keyframe.interp);
  // Guards the indexing below: a bezier keyframe without exactly four numbers, an empty list for
  // instance, gets the CSS "ease" curve instead.
  if (keyframe.bezier.size() != 4) return {0.25, 0.1, 0.25, 1};
  return {keyframe.bezier[0], keyframe.bezier[1], keyframe.bezier[2], keyframe.bezier[3]};
}

QList<GMenuItem> contextMenu(DocumentWindowProperties& state, TimelineSlice& timeline,
                             const std::optional<QPointF>& hover, const TimelineGeometry& g,
                             const std::function<void(TimelineCurveTarget)>& openCurve) {
  // No pointer over the canvas means no target, and the list stays empty, as it does over the
  // ruler, the range marks and bare lanes.
  if (!hover) return {};
  // Uses the canvas's own hit test, so its order of precedence decides the menu: a diamond on the
  // focused clip gives the keyframe menu, and the same spot on an unfocused clip the clip menu.
  const TimelineTarget target = timelineTarget(*hover, g, state);
  const WindowParts weak(state, {.timeline = &timeline});
  if (target.isClip()) return clipMenu(weak, target.id);
  if (target.kind == Kind::transition || target.kind == Kind::transitionEdge)
    return transitionMenu(weak, target.id);
  if (target.kind == Kind::keyframe) return keyframeMenu(weak, target.id, target.t, *hover, openCurve);
  return {};
}

void addTransitionAfter(TimelineSlice& timeline, const QString& clipID) {
  timeline.selectClip(clipID);
  // The model's own choice: the cut where the selected clip is left, then right, then the one
  // nearest the playhead; the banner when no two clips meet.
  timeline.addTransition(ProjectSnapshot::TransitionKind::crossfade);
}

}  // namespace TimelineMenus

// The host's curve() is the one record of which keyframe is being edited. The menu sets it,
// dismissing the popover clears it, and sync() and content() read it; this object keeps no copy.
TimelineCurvePopover::TimelineCurvePopover(QWidget& canvas, TimelineCurveHost& host,
                                           DocumentWindowProperties& state, TimelineSlice& timeline)
    : QObject(&canvas), canvas_(host), state_(state), timeline_(timeline), anchor_(new QWidget(&canvas)) {
  anchor_->setObjectName(QStringLiteral("CurvePopoverAnchor"));
  // The anchor lies on top of the canvas, so it must let clicks through to it.
  anchor_->setAttribute(Qt::WA_TransparentForMouseEvents);
  anchor_->setGeometry(0, 0, 1, 1);
  popover_ = GDropdown::popover(*anchor_, [this](qreal, qreal) { return content(); });
  // Without this the host would still name a keyframe after the user dismissed the popover, and
  // the next sync() would open it again.
  connect(popover_, &GDropdown::presentedChanged, this, [this](bool shown) {
    // Setting it true does nothing; only the curve opens it.
    if (!shown) canvas_.setCurve(std::nullopt);
  });
  // Hover and geometry are read when the callback runs, so the hit test uses the view of that
  // moment.
  menu_ = GContextMenu::attach(canvas, [this] {
    return TimelineMenus::contextMenu(state_, timeline_, canvas_.hover(), canvas_.geometry(),
                                      [this](TimelineCurveTarget target) { canvas_.setCurve(target); });
  });
  connect(&state, &DocumentWindowProperties::snapshotChanged, this, [this] {
    // The editor stays while its keyframe does, so a drag in it is never rebuilt under the pointer.
    if (contentShown_ && !keyframe()) popover_->refresh();
  });
}

// The popover and the menu call back into this object: they go with it.
TimelineCurvePopover::~TimelineCurvePopover() {
  delete menu_;
  delete anchor_;
}

// Returns a copy, so the result does not depend on the snapshot staying in place. Where several
// properties have a keyframe at this time, the first one stored supplies the curve.
std::optional<ProjectSnapshot::Keyframe> TimelineCurvePopover::keyframe() const {
  const std::optional<TimelineCurveTarget>& curve = canvas_.curve();
  if (!curve) return std::nullopt;
  const std::optional<ProjectSnapshot::Clip> clip = timeline_.clip(curve->clip);
  if (!clip) return std::nullopt;
  for (const ProjectSnapshot::Keyframe& key : clip->keyframes)
    if (key.t == curve->t) return key;
  return std::nullopt;
}

void TimelineCurvePopover::sync() {
  const std::optional<TimelineCurveTarget>& curve = canvas_.curve();
  const QPointF at = curve ? curve->point : QPointF();
  // Moved before the popover is presented, so that it opens at the right place. Negative positions
  // are pulled to the edge: (-5, 20) becomes (0, 20).
  anchor_->move(int(std::max(at.x(), 0.0)), int(std::max(at.y(), 0.0)));
  if (curve && popover_->isPresented()) {
    // A new keyframe while open: the content follows it.
    popover_->refresh();
    return;
  }
  // Opens when a curve is set and closes when there is none.
  popover_->setPresented(curve.has_value());
}

QWidget* TimelineCurvePopover::content() {
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("CurvePopover"));
  const std::optional<ProjectSnapshot::Keyframe> key = keyframe();
  // Recorded before the early return, so that once the keyframe is gone and the empty holder is
  // shown, later snapshots cause no further refresh.
  contentShown_ = key.has_value();
  if (!key) return holder;
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(curvePadding, curvePadding, curvePadding, curvePadding);
  const TimelineMenus::Points start = TimelineMenus::points(*key);
  // The dereference relies on keyframe() having found something, which it does only with a curve
  // set. Copied because the host's curve may change or be cleared before the editor commits.
  const TimelineCurveTarget curve = *canvas_.curve();
  const WindowParts weak(state_, {.timeline = &timeline_});
  layout->addWidget(new GCurveEditor(
      QList<double>(start.begin(), start.end()), [weak, curve](const GCurveEditor::Points& committed) {
        TimelineSlice* timeline = weak.timeline();
        if (!timeline) return;
        // A commit stores a bezier whatever the keyframe had before: an ease-in opens as 0.42, 0,
        // 1, 1, and after an edit its four numbers are kept, which points() reads back next time.
        timeline->setInterpolation(curve.clip, curve.t, Interp::bezier,
                                   std::vector<double>(committed.begin(), committed.end()));
      }));
  return holder;
}

}  // namespace zoetra

#include "moc_TimelineMenus.cpp"
