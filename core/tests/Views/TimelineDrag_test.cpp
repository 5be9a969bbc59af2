// Presses, moves and releases on the timeline canvas: moves with snapping (the end's snap never
// starting a clip before 0), copies, selections, trims, transition edges, keyframes, the ruler and
// the marquee, each through the document model's undo steps.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include "App/Model/Transport/PlayheadClock.h"
#include "Document/EditSliceKit.h"
#include "Views/Timeline/TimelineCanvas.h"

namespace zoetra {
namespace {

using testing::EditWindow;
using Kind = TimelineTarget::Kind;

// Flicks are whole ticks, so the expectations below compare exactly, without a tolerance.
std::int64_t at(double seconds) { return Flicks::from(seconds); }

// Lane 0 (y 24 ... 68) shows t2: b from 2 s for 3 s (x 240 ... 600). Lane 1 (y 68 ... 112) shows t1:
// a from 0 for 1 s and c from 4.1 s for 1 s. 120 points per second; the snap reach is 8 points.
struct DragFixture {
  // The order of the members matters: model refers into document and canvas is built on model, so
  // they come up in this order and go down in the reverse, the canvas first.
  EditWindow document;
  DocumentWindowSlices& model = *document.model;
  TimelineCanvas canvas{model, model};

  // Tracks are listed from the bottom, so the last one, t2, is lane 0.
  explicit DragFixture(std::vector<testing::TrackRow> tracks = {{"t1", {{"a", 0, 1}, {"c", 4.1, 1}}},
                                                                {"t2", {{"b", 2, 3}}}},
                       const nlohmann::json& assets = nlohmann::json::array())
      : document(tracks, assets) {
    canvas.resize(800, 200);
  }

  // Delivers the event synchronously, past the event queue, so a test can check the canvas on the
  // next line. As in Qt, a move names no button of its own and only buttons tells that the left
  // one is down; a release passes no buttons, since none is left down.
  void send(QEvent::Type type, QPointF p, Qt::MouseButtons buttons, Qt::KeyboardModifiers keys) {
    QMouseEvent event(type, p, canvas.mapToGlobal(p),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, keys);
    QCoreApplication::sendEvent(&canvas, &event);
  }
  void press(QPointF p, Qt::KeyboardModifiers keys = {}) {
    send(QEvent::MouseButtonPress, p, Qt::LeftButton, keys);
  }
  void move(QPointF p, Qt::KeyboardModifiers keys = {}) { send(QEvent::MouseMove, p, Qt::LeftButton, keys); }
  void release(QPointF p, Qt::KeyboardModifiers keys = {}) { send(QEvent::MouseButtonRelease, p, {}, keys); }
  // Goes halfway first, so the canvas sees two moves before the release. The keys at the press and
  // those afterwards are separate because the canvas reads them differently: Alt at the press
  // copies, while Control that comes later turns snapping off.
  void drag(QPointF from, QPointF to, Qt::KeyboardModifiers pressKeys = {},
            Qt::KeyboardModifiers moveKeys = {}) {
    press(from, pressKeys);
    move((from + to) / 2, moveKeys);
    move(to, moveKeys);
    release(to, moveKeys);
  }

  // Returns a copy, which stays good after the next edit. Tests dereference it directly, so the id
  // must be one the model holds.
  std::optional<ProjectSnapshot::Clip> clip(const QString& id) const {
    for (const ProjectSnapshot::Clip& each : model.allClips()) {
      if (each.id == id) return each;
    }
    return std::nullopt;
  }
  QString trackOf(const QString& id) const {
    for (const ProjectSnapshot::Track& track : model.snapshot()->tracks) {
      for (const ProjectSnapshot::Clip& each : track.clips) {
        if (each.id == id) return track.id;
      }
    }
    return {};
  }
  // Events whose line starts with `name` and holds every one of `parts`.
  int noted(const std::string& name, std::initializer_list<const char*> parts = {}) const {
    int count = 0;
    for (const std::string& line : document.kit.events()) {
      // The space ends the name, so a longer name that begins the same way does not count; rfind
      // from 0 looks at the start of the line only.
      bool all = line.rfind(name + " ", 0) == 0;
      for (const char* part : parts) all = all && line.find(part) != std::string::npos;
      count += all;
    }
    return count;
  }
};

TEST(TimelineDragMove, SnapTable) {
  struct Case {
    const char* name;
    double by;  // seconds the pointer moves
    Qt::KeyboardModifiers pressKeys;
    Qt::KeyboardModifiers moveKeys;
    std::optional<std::int64_t> guide;  // the snapped start while dragging
    std::int64_t start;
  };
  // b runs from 2 to 5 s and the other clips' edges lie at 0, 1, 4.1 and 5.1 s; the reach is 8 /
  // 120 = 0.067 s. By 0.06 the end comes to 5.06, 0.04 short of 5.1, so the start becomes 2.1. By
  // -0.96 the start is 0.04 from 1 and the end 0.06 from 4.1, and the start decides. By -4 the end
  // falls right on 1, but snapping there would mean a start of -2, so there is no guide and the
  // start is held at 0.
  for (const Case& c : std::vector<Case>{
           {"the start lands on another clip's end", -0.95, {}, {}, at(1), at(1)},
           {"only the end in reach: it snaps", 0.06, {}, {}, at(2.1), at(2.1)},
           {"both in reach: the start wins", -0.95 - 0.01, {}, {}, at(1), at(1)},
           {"out of reach: where the pointer says", -0.5, {}, {}, std::nullopt, at(1.5)},
           {"Control pressed mid-move: no snapping", -0.95, {}, Qt::ControlModifier, std::nullopt, at(1.05)},
           {"Control held from the press snaps", -0.95, Qt::ControlModifier, Qt::ControlModifier, at(1),
            at(1)},
           {"an end snap that would start before 0 is skipped", -4, {}, {}, std::nullopt, 0},
       }) {
    DragFixture f;
    // The middle of b, well away from both of its trim edges.
    const QPointF from(420, 40);
    const QPointF to = from + QPointF(c.by * 120, 0);
    f.press(from, c.pressKeys);
    f.move(to, c.moveKeys);
    ASSERT_TRUE(f.canvas.drag()) << c.name;
    // Read before the release, which ends the drag and its state with it.
    EXPECT_EQ(f.canvas.drag()->snapped, c.guide) << c.name;
    f.release(to, c.moveKeys);
    EXPECT_FALSE(f.canvas.drag()) << c.name;
    EXPECT_EQ(f.clip("b")->start, c.start) << c.name;
    EXPECT_EQ(f.document.undo().undoText(), "Move Clip") << c.name;
    EXPECT_EQ(f.trackOf("b"), "t2") << c.name;
  }
}

TEST(TimelineDragMove, IntoAnotherLaneAndOutsideTheLanes) {
  DragFixture f;
  f.drag({420, 40}, {312, 90});  // into the room between a and c
  EXPECT_EQ(f.trackOf("b"), "t1");
  // 108 points left is 0.9 s, from 2 to 1.1. The end then stands at 4.1, exactly on c's start, so
  // b's 3 s fit the gap of 3.1 s.
  EXPECT_EQ(f.clip("b")->start, at(1.1));
  DragFixture g;
  // The lanes end at y 112. The 60 points to the right still count, as 0.5 s.
  g.drag({420, 40}, {480, 180});
  EXPECT_EQ(g.trackOf("b"), "t2") << "below every lane it keeps its track";
  EXPECT_EQ(g.clip("b")->start, at(2.5));
}

TEST(TimelineDragMove, TwoSelectedClipsMoveTogetherInOneStep) {
  DragFixture f;
  f.model.selectClips({"a", "b"}, false);
  const int steps = f.document.undo().count();
  f.drag({420, 40}, {480, 40});
  EXPECT_EQ(f.clip("b")->start, at(2.5));
  // a follows by the same 0.5 s although the pointer held b; it ends at 1.5 s, clear of c.
  EXPECT_EQ(f.clip("a")->start, at(0.5));
  EXPECT_EQ(f.document.undo().count(), steps + 1);
  EXPECT_EQ(f.document.undo().undoText(), "Move Clips");
}

// b shows a still here: the model duplicates clips of media.
DragFixture withStill() {
  MediaAsset still;
  still.kind = MediaAsset::Kind::image;
  still.url = QUrl::fromLocalFile("/nowhere/still.png");
  still.name = "still.png";
  still.width = 640;
  still.height = 480;
  // Constructed in place in the caller: the fixture holds a widget and a reference into itself, so
  // it can be neither copied nor moved, and a named local could not be returned.
  return DragFixture({{"t1", {{"a", 0, 1}, {"c", 4.1, 1}}}, {"t2", {{"b", 2, 3, 100, {{"asset", "s1"}}}}}},
                     nlohmann::json::array({still.engineAsset("s1")}));
}

TEST(TimelineDragMove, AltAtThePressDuplicatesAndAltLaterMoves) {
  DragFixture f = withStill();
  // 420 points are 3.5 s, more than b's length of 3 s, so the copy lands clear of the original.
  f.drag({420, 40}, {840, 40}, Qt::AltModifier, Qt::AltModifier);
  EXPECT_EQ(f.document.undo().undoText(), "Duplicate Clip");
  EXPECT_EQ(f.clip("b")->start, at(2));
  EXPECT_EQ(f.model.allClips().size(), 4u);

  DragFixture g = withStill();
  g.drag({420, 40}, {840, 40}, {}, Qt::AltModifier);
  EXPECT_EQ(g.document.undo().undoText(), "Move Clip");
  // 2 + 3.5 s: Alt came after the press, so the original itself went.
  EXPECT_EQ(g.clip("b")->start, at(5.5));
}

TEST(TimelineDragClick, AClickSelectsAndSeeksAndWithShiftOrControlOnlyToggles) {
  DragFixture f;
  // Two points each way are still a click: b stays put and the playhead goes to 422 / 120 = 3.52
  // s.
  f.drag({420, 40}, {422, 42});
  EXPECT_EQ(f.model.selection().selectedClipID(), "b");
  EXPECT_EQ(f.model.transport().playhead(), at(422.0 / 120)) << "the release's time";
  EXPECT_EQ(f.noted("selection.changed", {"target=clip", "via=click"}), 1);
  const int steps = f.document.undo().count();
  // The first click adds a and the second takes it out, so each key starts from the same
  // selection. A seek would show as 60 / 120 = 0.5 s.
  for (const Qt::KeyboardModifier key : {Qt::ShiftModifier, Qt::ControlModifier}) {
    f.drag({60, 90}, {60, 90}, key, key);
    EXPECT_TRUE(f.model.selection().selectedClipIDs().contains("a"));
    f.drag({60, 90}, {60, 90}, key, key);
    EXPECT_FALSE(f.model.selection().selectedClipIDs().contains("a"));
    EXPECT_EQ(f.model.transport().playhead(), at(422.0 / 120)) << "no seek";
  }
  EXPECT_EQ(f.document.undo().count(), steps) << "clicks edit nothing";
}

TEST(TimelineDragClick, EmptySpaceClearsAndSeeksAndAShiftMarqueeAdds) {
  DragFixture f;
  f.model.selectClip("b");
  // x 700 is 5.83 s, past the end of the last clip at 5.1 s, so the playhead stops one flick
  // before that end.
  f.drag({700, 40}, {700, 40});
  EXPECT_TRUE(f.model.selection().selectedClipIDs().isEmpty());
  EXPECT_EQ(f.model.transport().playhead(), at(5.1) - 1) << "clamped before the end";
  EXPECT_EQ(f.noted("selection.changed", {"target=none", "via=click"}), 1);

  f.model.selectClip("b");
  // The box spans x 500 ... 700 and y 75 ... 100. It misses the left 8 points of c (x 492 ...
  // 612), so touching a clip is enough; b in lane 0 lies outside it and stays selected only
  // through Shift.
  f.drag({700, 100}, {500, 75}, Qt::ShiftModifier, Qt::ShiftModifier);
  EXPECT_EQ(f.model.selection().selectedClipIDs(), (QSet<QString>{"b", "c"}));
  // Starts in the gap right of a, which ends at x 120, since a press on the clip would take hold
  // of it.
  f.drag({130, 80}, {20, 75});
  EXPECT_EQ(f.model.selection().selectedClipIDs(), (QSet<QString>{"a"}))
      << "without Shift the marquee replaces";
}

TEST(TimelineDragClick, ADoubleClickOnAClipSelectsIt) {
  DragFixture f;
  // Qt's order: press, release, double click, release.
  f.press({420, 40});
  f.release({420, 40});
  // Qt sends the double click instead of a second press, so the release after it has no ordinary
  // press of its own.
  f.send(QEvent::MouseButtonDblClick, {420, 40}, Qt::LeftButton, {});
  f.release({420, 40});
  EXPECT_EQ(f.model.selection().selectedClipIDs(), (QSet<QString>{"b"}));
  EXPECT_EQ(f.model.selection().selectedClipID(), "b");
  EXPECT_FALSE(f.canvas.drag());
}

TEST(TimelineDragEdits, ASnappedTrim) {
  DragFixture f;
  f.drag({598, 40}, {494, 40});  // 4.117 s, in reach of c's start at 4.1 s
  // b still starts at 2 s, so ending at 4.1 s leaves 2.1 s of source at normal speed.
  EXPECT_EQ(f.clip("b")->sourceOut - f.clip("b")->sourceIn, at(2.1));
  EXPECT_EQ(f.document.undo().undoText(), "Trim Clip");
}

TEST(TimelineDragEdits, KeyframesStopAtZeroAndAltCopies) {
  DragFixture f({{"t1",
                  {{"k",
                    1,
                    2,
                    100,
                    {{"keyframes",
                      {{{"property", "x"},
                        {"t", at(0.5)},
                        {"value", 0.5},
                        {"interp", "linear"},
                        {"bezier", {0.25, 0.1, 0.25, 1.0}}}}}}}}}});
  f.model.selectClip("k");
  // k starts at 1 s, so its key at 0.5 s stands at x 180. 160 points left would be 0.5 - 1.33 =
  // -0.83 s, before the clip, and the key stops at 0.
  f.drag({180, 56}, {20, 56});
  ASSERT_EQ(f.clip("k")->keyframes.size(), 1u);
  EXPECT_EQ(f.clip("k")->keyframes[0].t, 0);
  EXPECT_EQ(f.document.undo().undoText(), "Move Keyframes");
  // A step of its own.
  f.document.kit.advance(2);
  QCoreApplication::processEvents();
  // The key now stands at x 120, the clip's start; 60 points to the right put the copy at 0.5 s.
  f.drag({120, 56}, {180, 56}, Qt::AltModifier, Qt::AltModifier);
  EXPECT_EQ(f.document.undo().undoText(), "Copy Keyframes");
  EXPECT_EQ(keyTimes(*f.clip("k")), (std::vector<std::int64_t>{0, at(0.5)}));
}

TEST(TimelineDragEdits, ATransitionEdgeOntoTheCutIsOneFrameInOneStep) {
  DragFixture f({{"t1", {{"l", 0, 2}, {"r", 2, 2}}}});
  f.model.addTransition(ProjectSnapshot::TransitionKind::crossfade);
  // Past the coalescing of the adding, and out of its turn's undo group.
  f.document.kit.advance(2);
  QCoreApplication::processEvents();
  const int steps = f.document.undo().count();
  f.drag({211, 50}, {240, 50});
  ASSERT_EQ(f.model.snapshot()->transitions.size(), 1u);
  // Dropping the edge on the cut at x 240 asks for a length of zero; one frame is what the
  // transition keeps.
  EXPECT_EQ(f.model.snapshot()->transitions[0].duration, f.model.transport().frameStep());
  EXPECT_EQ(f.document.undo().count(), steps + 1);
  EXPECT_EQ(f.document.undo().undoText(), "Transition Duration");
}

TEST(TimelineDragRuler, PlayheadAndRangeMarks) {
  DragFixture f;
  f.drag({300, 10}, {360, 10});
  EXPECT_EQ(f.model.transport().playhead(), at(3));
  EXPECT_EQ(f.noted("playback.scrubbed", {"surface=ruler"}), 1);
  // The range runs 0 ... 5.1 s (x 0 ... 612).
  f.drag({2, 10}, {120, 10});
  EXPECT_EQ(f.model.snapshot()->output.rangeStart, at(1));
  EXPECT_EQ(f.model.transport().playhead(), at(1));
  f.drag({612, 10}, {480, 10});
  EXPECT_EQ(f.model.snapshot()->output.rangeEnd, at(4));
  // The range's end is exclusive, so the playhead shows the last frame inside it, one step before
  // 4 s.
  EXPECT_EQ(f.model.transport().playhead(), at(4) - f.model.transport().frameStep());
  EXPECT_EQ(f.noted("playback.scrubbed"), 1) << "only the playhead scrubs";
}

}  // namespace
}  // namespace zoetra
