// The timeline's clips and transitions as accessibility elements with named actions.
#include "Views/Timeline/TimelineAccessibility.h"

#include <QAccessibleWidget>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "App/Model/Media/MediaFiles.h"
#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Selection/SelectionReader.h"
#include "App/Model/Shared/DocumentRules.h"
#include "App/Model/Transport/PlayheadClock.h"
#include "App/Model/Transport/Timecode.h"
#include "App/Model/Transport/TransportSlice.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/TimelineSlice.h"
#include "DesignSystem/Components/GAccessibleText.h"
#include "Views/Timeline/TimelineCurveHost.h"
#include "Views/Timeline/TimelineGeometry.h"
#include "Views/Timeline/TimelineMenus.h"

namespace zoetra {

namespace {

// In the unit of the clips' start times; the two move actions add it to the start or take it away.
constexpr std::int64_t oneSecond = 705'600'000;

// Gives "1 keyframe" but "3 keyframes". The plural is a bare s, so only nouns that form it that
// way can be passed.
QString counted(std::size_t count, const char* noun) {
  return QString::number(count) + QLatin1Char(' ') + QLatin1String(noun) +
         (count == 1 ? QString() : QStringLiteral("s"));
}

std::vector<std::int64_t> keyframeTimes(const ProjectSnapshot::Clip& clip) {
  // The set sorts the times and drops repeats: keys at 50, 0 and 50 in a clip that starts at 100
  // give 100 and 150. The binary searches in jump need the order, and clipValue counts moments
  // rather than single keys. Key times are relative to the clip, hence the added start.
  std::set<std::int64_t> times;
  for (const ProjectSnapshot::Keyframe& key : clip.keyframes) times.insert(clip.start + key.t);
  return {times.begin(), times.end()};
}

const QString select = QStringLiteral("Select");

// The canvas's class, as the first install() was told it: the canvas includes this file, not the
// other way round, so it names its own class.
const QMetaObject* canvasMeta = nullptr;

// The elements share what an accessibility interface without a widget of its own must answer.
class Element : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  Element(QWidget* canvas, WindowParts timeline) : canvas_(canvas), timeline_(std::move(timeline)) {}

  // An element can outlive its canvas, since old ones are deleted later through a timer. The
  // pointer to the canvas turns null by itself, and the methods that need the model ask this
  // first.
  bool isValid() const override { return canvas_ && timeline_; }
  // There is no QObject behind an element, so Qt cannot find its interface by object; it is
  // registered and deleted by id instead.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return canvas_ ? canvas_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(canvas_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  void setText(QAccessible::Text, const QString&) override {}
  // Where the element is drawn in the canvas, in global coordinates as a widget's interface has
  // them; a reader that finds no frame cannot point at the element or show where it is.
  QRect rect() const override {
    // Must come before drawnIn, whose overrides use the timeline without checking it.
    if (!isValid()) return {};
    // Cut to the visible canvas and rounded outwards to whole pixels. An element scrolled fully
    // out of view ends up empty and reports no frame.
    const QRect drawn = drawnIn().intersected(QRectF(canvas_->rect())).toAlignedRect();
    return drawn.isEmpty() ? QRect() : QRect(canvas_->mapToGlobal(drawn.topLeft()), drawn.size());
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 protected:
  // The element's rectangle in the canvas's coordinates; empty when it is not drawn.
  virtual QRectF drawnIn() const = 0;
  // The canvas's geometry now and the top of the lane that shows `track`.
  std::optional<std::pair<const TimelineGeometry*, double>> lane(const QString& track) const {
    // The canvas's class is not known here, so its geometry is reached through the host interface
    // it also implements. A widget that does not implement it gives no lane, and so no frame.
    const auto* host = dynamic_cast<const TimelineCurveHost*>(canvas_.data());
    if (!host) return std::nullopt;
    const TimelineGeometry& geometry = host->geometry();
    for (std::size_t index = 0; index < geometry.tracks.size(); ++index)
      if (geometry.tracks[index].id == track) return std::pair(&geometry, geometry.laneTop(index));
    return std::nullopt;
  }

  QPointer<QWidget> canvas_;
  WindowParts timeline_;
};

// A clip takes the keys as the selected clip of the focused timeline, where Delete and the arrows
// act on it; its value is words, which the desktop's bridge carries only as text.
class ClipElement : public Element, public G::ReadOnlyAccessibleText {
 public:
  ClipElement(QWidget* canvas, WindowParts timeline, ProjectSnapshot::Clip clip)
      : Element(canvas, std::move(timeline)), clip_(std::move(clip)) {}

  // The result travels as an untyped pointer, so it must be cast to the exact interface asked for
  // before it is returned; the bases of this class lie at different addresses.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return Element::interface_cast(type);
  }
  QString readText() const override {
    return isValid() ? TimelineAccessibility::clipValue(*timeline_.timeline(), clip_) : QString();
  }
  using G::ReadOnlyAccessibleText::text;

  QString text(QAccessible::Text kind) const override {
    if (!isValid()) return {};
    if (kind == QAccessible::Name)
      return TimelineAccessibility::clipLabel(timeline_.timeline()->mediaFiles(), clip_);
    // The same words as readText gives, so a reader gets one answer whichever way it asks.
    if (kind == QAccessible::Value) return TimelineAccessibility::clipValue(*timeline_.timeline(), clip_);
    return {};
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.selectable = true;
    // Worked out from the model at each question, so a change of selection needs no rebuild of the
    // elements.
    state.selected = isValid() && timeline_.state()->selection().selectedClipID() == clip_.id;
    state.focusable = true;
    // The canvas holds the real keyboard focus, and the selected clip stands for it. Without a
    // selected clip no clip element reports the focus.
    state.focused = state.selected && canvas_->hasFocus();
    return state;
  }
  // Press is what a click on the clip does: it selects it.
  QStringList actionNames() const override {
    // doAction switches on the position in this list, so a name added, removed or moved here needs
    // its case numbers changed there.
    return {select,
            QStringLiteral("Move later by one second"),
            QStringLiteral("Move earlier by one second"),
            QStringLiteral("Delete"),
            QStringLiteral("Next keyframe"),
            QStringLiteral("Previous keyframe"),
            QStringLiteral("Add transition after this clip"),
            setFocusAction(),
            pressAction()};
  }
  void doAction(const QString& name) override {
    if (!isValid()) return;
    TimelineSlice& timeline = *timeline_.timeline();
    const QStringList names = actionNames();
    // An unknown name has the index -1 and falls to the default. Cases 0 and 8 are Select and
    // press, which do the same.
    switch (names.indexOf(name)) {
      case 0:
      case 8:
        timeline.selectClip(clip_.id);
        break;
      case 1:
        move(clip_.start + oneSecond);
        break;
      case 2:
        // Held at zero, so a clip that starts half a second in moves to the very start instead of
        // before it.
        move(std::max<std::int64_t>(clip_.start - oneSecond, 0));
        break;
      case 3:
        // The model deletes whatever clip is selected, so this one must be selected first or
        // another would go.
        timeline.selectClip(clip_.id);
        timeline.deleteSelectedClip(false);
        break;
      case 4:
        jump(true);
        break;
      case 5:
        jump(false);
        break;
      case 6:
        TimelineMenus::addTransitionAfter(timeline, clip_.id);
        break;
      case 7: {
        // Selected before the focus moves and before the event is sent, because state() calls a
        // clip focused only when it is selected and the canvas has the focus.
        timeline.selectClip(clip_.id);
        canvas_->setFocus(Qt::OtherFocusReason);
        // Qt reports the focus of the canvas widget; that it rests on this clip has to be told
        // separately.
        QAccessibleEvent focused(this, QAccessible::Focus);
        QAccessible::updateAccessibility(&focused);
        break;
      }
      default:
        break;
    }
  }

 private:
  void move(std::int64_t start) {
    TimelineSlice& timeline = *timeline_.timeline();
    // The track is looked up at the time of the move and kept, so only the time changes. A clip
    // that is no longer on a track is left alone.
    if (const std::optional<ProjectSnapshot::Track> track = timeline.track(clip_.id))
      timeline.moveClip(clip_.id, track->id, start);
  }
  // Goes to the nearest keyframe strictly after or before the playhead. With times 100 and 150 and
  // the playhead at 100, next goes to 150 and previous finds none; at 120, previous goes to 100.
  void jump(bool next) {
    const std::vector<std::int64_t> times = keyframeTimes(clip_);
    TransportSlice& transport = timeline_.timeline()->transport();
    const std::int64_t now = transport.clock().time();
    std::optional<std::int64_t> to;
    if (next) {
      // upper_bound passes over a key right at the playhead; lower_bound would return that key
      // again and the action would never get past it.
      const auto after = std::upper_bound(times.begin(), times.end(), now);
      if (after != times.end()) to = *after;
    } else {
      // The first key at or after the playhead, so the one in front of it is the last that lies
      // earlier. At the beginning of the list there is none to step back to.
      const auto before = std::lower_bound(times.begin(), times.end(), now);
      if (before != times.begin()) to = *(before - 1);
    }
    // Without a keyframe that way the playhead stays put and nothing is announced.
    if (!to) return;
    transport.seek(*to);
    transport.announce(Timecode::clock(*to));
  }

  QRectF drawnIn() const override {
    // Looked up afresh at each question, so the frame follows a scroll or zoom. A clip without a
    // track or a lane has an empty rectangle.
    const std::optional<ProjectSnapshot::Track> track = timeline_.timeline()->track(clip_.id);
    const auto at = track ? lane(track->id) : std::nullopt;
    return at ? at->first->clipRect(clip_, at->second) : QRectF();
  }

  ProjectSnapshot::Clip clip_;
};

// Unlike a clip it never reports itself as focusable and offers no text interface: it can be
// selected or removed, and its name and value come from the copied transition alone.
class TransitionElement : public Element {
 public:
  TransitionElement(QWidget* canvas, WindowParts timeline, ProjectSnapshot::Transition transition)
      : Element(canvas, std::move(timeline)), transition_(std::move(transition)) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return snapshot::title(transition_.kind) + QStringLiteral(" transition");
    if (kind == QAccessible::Value) return Timecode::seconds(transition_.duration);
    return {};
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.selectable = true;
    state.selected = isValid() && timeline_.state()->selection().selectedTransitionID() == transition_.id;
    return state;
  }
  QStringList actionNames() const override { return {select, QStringLiteral("Remove"), pressAction()}; }
  void doAction(const QString& name) override {
    if (!isValid()) return;
    TimelineSlice& timeline = *timeline_.timeline();
    if (name == select || name == pressAction()) {
      timeline.selectTransition(transition_.id);
      // Selecting is not all that happens: the inspector is also switched to its clip tab.
      timeline.panels().chooseInspectorTab(InspectorTab::clip);
    } else if (name == QStringLiteral("Remove")) {
      timeline.removeTransition(transition_.id);
    }
  }

 private:
  QRectF drawnIn() const override {
    // The lane gives only its top and the geometry, while transitionRect also needs the track
    // itself, so the loop below finds it by id again. A transition that has no rectangle there
    // counts as not drawn.
    const auto at = lane(transition_.track);
    if (!at) return {};
    const TimelineGeometry& geometry = *at->first;
    for (const ProjectSnapshot::Track& track : geometry.tracks)
      if (track.id == transition_.track)
        return transitionRect(geometry, transition_, track, at->second).value_or(QRectF());
    return {};
  }

  ProjectSnapshot::Transition transition_;
};

// The canvas: "Timeline", its track count as the value, the elements as its children. A surface
// drawn with elements on it, which takes the keys for its selected clip: no picture to look at.
class CanvasInterface : public QAccessibleWidget {
 public:
  explicit CanvasInterface(QWidget* canvas) : QAccessibleWidget(canvas, QAccessible::Canvas) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return QStringLiteral("Timeline");
    // The value is the widget's accessible description, so the canvas must keep that text up to
    // date for readers to hear the right count.
    if (kind == QAccessible::Value) return widget()->accessibleDescription();
    return QAccessibleWidget::text(kind);
  }
  // Asking for the count may rebuild the list when the model has changed, so it is not a plain
  // read. Before the elements exist the canvas has no children.
  int childCount() const override { return elements() ? elements()->count() : 0; }
  QAccessibleInterface* child(int index) const override {
    return elements() ? elements()->element(index) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return elements() ? elements()->indexOf(child) : -1;
  }
  // The point is in global coordinates, as rect() gives them. The walk makes the interface of each
  // child it passes if there was none yet.
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int index = 0; index < childCount(); ++index)
      if (QAccessibleInterface* element = child(index); element && element->rect().contains(x, y))
        return element;
    return nullptr;
  }

 private:
  // Looked up at each question: the canvas names itself, and so gets this interface, before it
  // makes its elements.
  TimelineAccessibility* elements() const {
    // Depends on TimelineAccessibility being made as a direct child of the canvas; given any other
    // parent, the timeline would seem empty to a reader.
    return widget()->findChild<TimelineAccessibility*>(QString(), Qt::FindDirectChildrenOnly);
  }
};

}  // namespace

// The canvas is the parent, which lets CanvasInterface find this object and ends it together with
// the canvas.
TimelineAccessibility::TimelineAccessibility(QWidget& canvas, DocumentWindowProperties& state,
                                             TimelineSlice& timeline)
    : QObject(&canvas), canvas_(&canvas), timeline_(state, {.timeline = &timeline}) {
  install(*canvas.metaObject());
  // Built again when next asked, from the model as it is then.
  const auto stale = [this] { dirty_ = true; };
  // Only marks the list, so several changes between two questions cost a single rebuild, and none
  // at all while nobody asks.
  connect(&state, &DocumentWindowProperties::snapshotChanged, this, stale);
  connect(&timeline.mediaFiles(), &MediaFiles::mediaChanged, this, stale);
  rebuild();
}

void TimelineAccessibility::install(const QMetaObject& canvasClass) {
  // The initialiser of a local static runs once, so the class given first stays and the factory is
  // not installed again by later canvases. The class is stored before the factory goes in, because
  // the factory reads it.
  static const bool installed = [&canvasClass] {
    canvasMeta = &canvasClass;
    QAccessible::installFactory(&TimelineAccessibility::factory);
    return true;
  }();
  Q_UNUSED(installed)
}

TimelineAccessibility::~TimelineAccessibility() {
  // An id of 0 means that the element was never asked for and has no interface. Ids already handed
  // to retire are no longer in the list, so none is deleted twice.
  for (const Entry& entry : entries_)
    if (entry.id) QAccessible::deleteAccessibleInterface(entry.id);
}

QAccessibleInterface* TimelineAccessibility::factory(const QString&, QObject* object) {
  // Qt asks the factory about objects of other classes too; null leaves those to the next factory.
  // The cast also accepts classes derived from the canvas.
  if (!canvasMeta || !canvasMeta->cast(object)) return nullptr;
  auto* canvas = qobject_cast<QWidget*>(object);
  return canvas ? new CanvasInterface(canvas) : nullptr;
}

QString TimelineAccessibility::clipLabel(const MediaFiles& media, const ProjectSnapshot::Clip& clip) {
  // The order decides: text is named by its words, then loaded media by its kind and name, and
  // only a clip with neither is looked at as an adjustment or as missing its media.
  if (clip.text) return QStringLiteral("Text clip, ") + clip.text->string;
  if (const auto found = media.media().find(clip.asset); found != media.media().end())
    return MediaAsset::displayName(found->second.kind) + QStringLiteral(" clip, ") + found->second.name;
  // An adjustment clip has no media to miss, as the timeline's own label says.
  if (clip.adjust && clip.asset.isEmpty()) return QStringLiteral("Adjustment clip");
  // Keeps the pattern of kind, "clip" and name used above, with "Clip" where the kind cannot be
  // known.
  return QStringLiteral("Clip clip, Missing media");
}

// Joins the time span, the track's name and then only what the clip has, as in "<start> to <end>,
// <track>, 2 keyframes, 1 effect, masked".
QString TimelineAccessibility::clipValue(const TimelineSlice& timeline, const ProjectSnapshot::Clip& clip) {
  const std::int64_t end = clip.start + DocumentRules::length(clip);
  QStringList parts = {Timecode::clock(clip.start) + QStringLiteral(" to ") + Timecode::clock(end)};
  const std::optional<ProjectSnapshot::Track> track = timeline.track(clip.id);
  parts.append(track ? track->name : QString());
  if (const std::size_t keys = keyframeTimes(clip).size()) parts.append(counted(keys, "keyframe"));
  // Filters and animations that are switched off are left out: three filters with one of them off
  // read as "2 effects".
  const auto enabled = [](const auto& list) {
    return std::size_t(
        std::count_if(list.begin(), list.end(), [](const auto& each) { return each.enabled; }));
  };
  // A count of zero ends the condition, so the words "0 effects" are not read out.
  if (const std::size_t filters = enabled(clip.filters)) parts.append(counted(filters, "effect"));
  if (const std::size_t animations = enabled(clip.animations)) parts.append(counted(animations, "animation"));
  if (clip.mask) parts.append(QStringLiteral("masked"));
  return parts.join(QStringLiteral(", "));
}

void TimelineAccessibility::rebuild() {
  // The ids are gathered before the entries go, since nothing else remembers which interfaces were
  // registered.
  std::vector<QAccessible::Id> old;
  for (const Entry& entry : entries_)
    if (entry.id) old.push_back(entry.id);
  entries_.clear();
  dirty_ = false;
  if (TimelineSlice* timeline = timeline_.timeline()) {
    // Clips come first and transitions after them, and the place in this list is the child index a
    // reader sees. Entries start with id 0; element() makes the interface when it is first asked
    // for.
    for (ProjectSnapshot::Clip& clip : timeline->allClips())
      entries_.push_back({std::move(clip), std::nullopt, 0});
    if (const auto& snapshot = timeline_.state()->snapshot())
      for (const ProjectSnapshot::Transition& transition : snapshot->transitions)
        entries_.push_back({std::nullopt, transition, 0});
  }
  retire(std::move(old));
}

void TimelineAccessibility::retire(std::vector<QAccessible::Id> ids) {
  if (ids.empty()) return;
  // Put off to the event loop because a rebuild can start inside a reader's question, through
  // count() or element(), while an old interface is still in use further up the stack. The lambda
  // holds only the ids, so it works even if this object is gone by then.
  QTimer::singleShot(0, [ids = std::move(ids)] {
    for (const QAccessible::Id id : ids) QAccessible::deleteAccessibleInterface(id);
  });
}

int TimelineAccessibility::count() {
  if (dirty_) rebuild();
  return int(entries_.size());
}

QAccessibleInterface* TimelineAccessibility::element(int index) {
  // Done before the index is checked, so that the index is read against the new list and not the
  // old one.
  if (dirty_) rebuild();
  if (index < 0 || index >= count()) return nullptr;
  Entry& entry = entries_[std::size_t(index)];
  // The same interface is returned until the next rebuild; indexOf relies on that when it compares
  // pointers.
  if (entry.id) return QAccessible::accessibleInterface(entry.id);
  // Each element gets its own copy of the clip or transition, so it stays readable after entries_
  // is cleared and until its deferred deletion.
  QAccessibleInterface* made =
      entry.clip
          ? static_cast<QAccessibleInterface*>(new ClipElement(canvas_, timeline_, *entry.clip))
          : static_cast<QAccessibleInterface*>(new TransitionElement(canvas_, timeline_, *entry.transition));
  // Registering hands the interface to Qt's cache, which owns it from here; it is ended through
  // its id and not with delete.
  entry.id = QAccessible::registerAccessibleInterface(made);
  return made;
}

// Does not rebuild, unlike count() and element(), so after a change it still answers from the old
// list until one of those is called. Entries without an interface cannot match and are skipped; an
// element already retired gives -1.
int TimelineAccessibility::indexOf(const QAccessibleInterface* element) const {
  for (std::size_t index = 0; index < entries_.size(); ++index)
    if (entries_[index].id && QAccessible::accessibleInterface(entries_[index].id) == element)
      return int(index);
  return -1;
}

}  // namespace zoetra

#include "moc_TimelineAccessibility.cpp"
