// The timeline's context menus by target, their actions on a real project, the curve popover
// through a right-click and the real curve editor, and their pictures in both themes.
#include "Views/Timeline/TimelineMenus.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include "App/Model/Panels/WindowPanels.h"
#include "DesignSystem/Components/GCurveEditor.h"
#include "DesignSystem/Components/GDropdown.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Document/EditSliceKit.h"
#include "DocumentWindowKit.h"
#include "Support/WidgetKit.h"
#include "Views/Timeline/TimelineCanvas.h"

namespace zoetra {
namespace {

using json = nlohmann::json;
using testing::EditWindow;
using testing::waitFor;

// The four curve numbers are written for each interpolation, but they count only when it is
// "bezier"; the named eases have points of their own.
json keyframe(const char* property, double t, const char* interp, json bezier = {0.25, 0.1, 0.25, 1.0}) {
  return {
      {"property", property}, {"t", Flicks::from(t)}, {"value", 0.5}, {"interp", interp}, {"bezier", bezier}};
}

// One track at the first zoom (120 points a second): c1 from 0 to 2 s (x 0 ... 240) touching c2
// from 2 to 4 s (x 240 ... 480), with a crossfade on that cut, and c3 alone from 5 to 6 s; c1 has
// keyframes at 0.5 s on x and y (ease in; the diamond at 60, 56) and at 1.5 s on x with a curve of
// its own (the diamond at 180, 56).
struct MenuFixture {
  EditWindow document{{{"t1",
                        {{"c1",
                          0,
                          2,
                          100,
                          {{"keyframes",
                            {keyframe("x", 0.5, "ease_in"), keyframe("y", 0.5, "ease_in"),
                             keyframe("x", 1.5, "bezier", {0.1, 0.2, 0.3, 0.4})}}}},
                         {"c2", 2, 2},
                         {"c3", 5, 1}}}}};
  // Member order matters: the model is taken from the document and the canvas from the model, so
  // they must be built in this order and are destroyed in reverse.
  DocumentWindowSlices& model = *document.model;
  TimelineCanvas canvas{model, model};

  MenuFixture() {
    model.addTransition(ProjectSnapshot::TransitionKind::crossfade, "t1", "c1", "c2");
    // Forgets the operation that added the crossfade, so that what a test finds in the list comes
    // from its own actions.
    document.kit.applied.clear();
    canvas.resize(800, 200);
    canvas.show();
    // The curve editor is a child of the canvas, and a child widget counts as visible only while
    // its parent is shown, so openEditor depends on this.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&canvas));
  }

  // Builds the menu afresh from the model's present state, as a right-click would. The callback is
  // the way Custom Curve… reaches the canvas, so running that item through choose opens the real
  // popover.
  QList<GMenuItem> menuAt(std::optional<QPointF> at) {
    return TimelineMenus::contextMenu(
        model, model, at, canvas.geometry(),
        [this](TimelineCanvas::CurveTarget target) { canvas.setCurve(target); });
  }
  // Runs the item titled `title` of the menu at `at`.
  void choose(QPointF at, const QString& title) {
    // The loop keeps the returned list alive until it ends, so the item is still there while its
    // action changes the model. A title that isn't found fails the test but doesn't stop it.
    for (const GMenuItem& item : menuAt(at))
      if (item.title == title) return item.action();
    ADD_FAILURE() << "no item " << title.toStdString();
  }
  // Moves the pointer with no button held. The canvas opens its menu where it last saw the
  // pointer, so a right-click needs this first.
  void hover(QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, canvas.mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(&canvas, &move);
  }
  // Refers into the snapshot and needs at least one transition, so tests that may have none check
  // the size before calling it.
  const ProjectSnapshot::Transition& transition() const { return model.snapshot()->transitions.front(); }
};

// Turns a menu into text that can be compared in one go: "—" for a divider and a leading "!" for a
// destructive item. Dividers are passed over before the checks that an item is enabled and has no
// icon.
std::vector<std::string> rows(const QList<GMenuItem>& items) {
  std::vector<std::string> found;
  for (const GMenuItem& item : items) {
    if (item.isDivider) {
      found.push_back("—");
      continue;
    }
    EXPECT_FALSE(item.disabled);
    EXPECT_FALSE(item.icon.has_value());
    found.push_back((item.role == GMenuItem::Role::destructive ? "!" : "") + item.title.toStdString());
  }
  return found;
}

TEST(TimelineMenus, EachTargetHasItsItemsAndEverythingElseNone) {
  MenuFixture f;
  // Keyframes can be hit only on the focused clip; without this, the point (60, 56) would give the
  // clip's own menu.
  f.model.selectClip(QStringLiteral("c1"));
  EXPECT_EQ(
      rows(f.menuAt(QPointF(120, 40))),
      (std::vector<std::string>{"Split at Playhead", "Duplicate", "Add Transition at Cut", "—", "!Delete"}));
  EXPECT_EQ(rows(f.menuAt(QPointF(240, 40))),
            (std::vector<std::string>{"Crossfade", "Dip to Color", "Wipe Left", "Wipe Right", "Wipe Up",
                                      "Wipe Down", "Slide Left", "Slide Right", "Push Left", "Push Right",
                                      "Zoom", "—", "!Remove Transition"}));
  EXPECT_EQ(rows(f.menuAt(QPointF(60, 56))),
            (std::vector<std::string>{"Linear", "Hold", "Ease In", "Ease Out", "Ease In & Out",
                                      "Custom Curve…", "—", "!Delete Keyframes"}));
  // Puts the playhead at x 360, so that the playhead row below lies right on it.
  f.model.transport().seek(Flicks::from(3));
  // x 540 is in the gap between the end of c2 at 480 and the start of c3 at 600. y 150 is below
  // the single lane, which ends at 68.
  const std::pair<const char*, QPointF> nothing[] = {{"ruler", {500, 10}},
                                                     {"playhead", {360, 10}},
                                                     {"range start", {2, 10}},
                                                     {"empty lane", {540, 40}},
                                                     {"below the lanes", {120, 150}}};
  for (const auto& [name, at] : nothing) EXPECT_TRUE(f.menuAt(at).isEmpty()) << name;
  EXPECT_TRUE(f.menuAt(std::nullopt).isEmpty()) << "before any hover";
}

TEST(TimelineMenus, ClipItemsActOnTheClickedClipAlone) {
  MenuFixture f;
  // All three are selected, so a Delete that worked on the selection would take c1 and c3 as well.
  // x 360 is 3 s, the middle of c2.
  f.model.selectClips({QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")}, false);
  f.choose(QPointF(360, 40), QStringLiteral("Delete"));
  EXPECT_FALSE(f.model.clip(QStringLiteral("c2")));
  EXPECT_TRUE(f.model.clip(QStringLiteral("c1")));
  EXPECT_TRUE(f.model.clip(QStringLiteral("c3")));
  EXPECT_EQ(f.document.kit.applied.back().actionName, QStringLiteral("Delete Clip"));
  EXPECT_EQ(f.document.undo().count(), 1);
}

TEST(TimelineMenus, AddTransitionAtCutFollowsTheModelsCutRule) {
  {
    // c2 touches c1 on its left: its own cut, already holding the crossfade, is replaced.
    MenuFixture f;
    // The fixture's crossfade goes first, so the transition found below can only come from the
    // menu item. The id is copied because it lives in the transition being removed.
    f.model.removeTransition(QString(f.transition().id));
    f.choose(QPointF(360, 40), QStringLiteral("Add Transition at Cut"));
    ASSERT_EQ(f.model.snapshot()->transitions.size(), 1u);
    EXPECT_EQ(f.transition().left, QStringLiteral("c1"));
    EXPECT_EQ(f.transition().right, QStringLiteral("c2"));
  }
  {
    // c3 touches nothing: the cut nearest the playhead elsewhere.
    MenuFixture f;
    f.model.removeTransition(QString(f.transition().id));
    // x 660 is 5.5 s, inside c3. The only cut is at 2 s between c1 and c2, so the new transition
    // must land there.
    f.choose(QPointF(660, 40), QStringLiteral("Add Transition at Cut"));
    ASSERT_EQ(f.model.snapshot()->transitions.size(), 1u);
    EXPECT_EQ(f.transition().right, QStringLiteral("c2"));
    // The clicked clip becomes the selected one, even though the transition went to two others.
    EXPECT_EQ(f.model.selection().selectedClipID(), QStringLiteral("c3"));
    EXPECT_FALSE(f.model.panels().banner());
  }
  // No two clips meet anywhere: the banner.
  EditWindow lone{{{"t1", {{"c1", 0, 1}, {"c2", 2, 1}}}}};
  // Never shown, because contextMenu takes only its rectangle. The empty callback is enough, as
  // Custom Curve… isn't run here.
  TimelineCanvas canvas(*lone.model, *lone.model);
  canvas.resize(800, 200);
  for (const GMenuItem& item :
       TimelineMenus::contextMenu(*lone.model, *lone.model, QPointF(60, 40), canvas.geometry(), {}))
    if (item.title == QStringLiteral("Add Transition at Cut")) item.action();
  EXPECT_EQ(lone.model->panels().banner(),
            QStringLiteral("Put two clips end to end on a track to add a transition between them."));
  EXPECT_TRUE(lone.model->snapshot()->transitions.empty());
}

TEST(TimelineMenus, TransitionAndKeyframeItems) {
  MenuFixture f;
  // Picking a kind on an existing transition changes it in place with a single "transition.set",
  // so it is still the first one in the snapshot.
  f.choose(QPointF(240, 40), QStringLiteral("Wipe Up"));
  EXPECT_EQ(f.transition().kind, ProjectSnapshot::TransitionKind::wipeUp);
  EXPECT_EQ(f.document.kit.applied.back().actionName, QStringLiteral("Transition Kind"));
  EXPECT_EQ(f.document.kit.applied.back().op["op"], "transition.set");

  f.model.selectClip(QStringLiteral("c1"));
  f.choose(QPointF(60, 56), QStringLiteral("Hold"));
  // Copied, so that the loop walks keyframes that live as long as it does.
  const ProjectSnapshot::Clip held = *f.model.clip(QStringLiteral("c1"));
  // The diamond at 0.5 s stands for both x and y, and both have to become hold. The keyframe at
  // 1.5 s is no part of the choice and is passed over.
  for (const ProjectSnapshot::Keyframe& key : held.keyframes) {
    if (key.t == Flicks::from(0.5)) {
      EXPECT_EQ(key.interp, ProjectSnapshot::Interp::hold);
    }
  }
  // Of three keyframes the two at 0.5 s go, which leaves the one at 1.5 s.
  f.choose(QPointF(60, 56), QStringLiteral("Delete Keyframes"));
  EXPECT_EQ(f.model.clip(QStringLiteral("c1"))->keyframes.size(), 1u) << "both properties at 0.5 s go";

  f.choose(QPointF(240, 40), QStringLiteral("Remove Transition"));
  EXPECT_TRUE(f.model.snapshot()->transitions.empty());
}

TEST(TimelineMenus, CurvePointsFollowTheInterpolationAndTheFourNumberRule) {
  using Interp = ProjectSnapshot::Interp;
  const std::pair<Interp, TimelineMenus::Points> cases[] = {{Interp::easeIn, {0.42, 0, 1, 1}},
                                                            {Interp::easeOut, {0, 0, 0.58, 1}},
                                                            {Interp::easeInOut, {0.42, 0, 0.58, 1}},
                                                            {Interp::linear, {0, 0, 1, 1}},
                                                            {Interp::hold, {0, 0, 1, 1}}};
  for (const auto& [interp, points] : cases) {
    ProjectSnapshot::Keyframe key;
    key.interp = interp;
    // Numbers that match none of the expected points, so a case that read the stored curve in
    // place of its interpolation's own would fail. Linear and hold both give the straight line.
    key.bezier = {0.9, 0.9, 0.9, 0.9};
    EXPECT_EQ(TimelineMenus::points(key), points) << snapshot::title(interp).toStdString();
  }
  ProjectSnapshot::Keyframe custom;
  custom.interp = Interp::bezier;
  custom.bezier = {0.1, 0.2, 0.3, 0.4};
  EXPECT_EQ(TimelineMenus::points(custom), (TimelineMenus::Points{0.1, 0.2, 0.3, 0.4}));
  // Three, none and five numbers: anything but exactly four falls back to the default curve as a
  // whole, with no number kept from the stored ones.
  for (const std::vector<double>& wrong :
       {std::vector<double>{0.1, 0.2, 0.3}, std::vector<double>{}, std::vector<double>{1, 2, 3, 4, 5}}) {
    custom.bezier = wrong;
    EXPECT_EQ(TimelineMenus::points(custom), (TimelineMenus::Points{0.25, 0.1, 0.25, 1}));
  }
}

// Waits until the editor exists and is visible, as it doesn't have to be there as soon as the item
// has run. It can return null on a timeout: a function that returns a value can't use ASSERT, so
// callers must check the result before they use it.
GCurveEditor* openEditor(MenuFixture& f) {
  GCurveEditor* editor = nullptr;
  EXPECT_TRUE(waitFor([&] { return (editor = f.canvas.findChild<GCurveEditor*>()) && editor->isVisible(); }));
  return editor;
}

TEST(TimelineCurvePopover, ARightClickOnAKeyframeOpensTheMenuAndCustomCurveTheEditor) {
  MenuFixture f;
  f.model.selectClip(QStringLiteral("c1"));
  TimelineCurvePopover& popover = *f.canvas.findChild<TimelineCurvePopover*>();
  // Before the pointer was ever over the canvas, a right-click opens nothing.
  QTest::mouseClick(&f.canvas, Qt::RightButton, {}, QPoint(60, 56));
  EXPECT_FALSE(popover.menu().isOpen());

  // The same click as before, now with a known pointer place.
  f.hover({60, 56});
  QTest::mouseClick(&f.canvas, Qt::RightButton, {}, QPoint(60, 56));
  ASSERT_TRUE(waitFor([&] { return popover.menu().list() != nullptr; }));
  GMenuList& list = *popover.menu().list();
  const QPoint menuCorner = list.mapTo(&f.canvas, QPoint());
  EXPECT_LE(std::abs(menuCorner.x() - 60), 24) << "at the pointer";
  ASSERT_EQ(list.items().size(), 8);
  // Rows count from 0 and the divider is one of the 8, so 5 is the item after the five named
  // interpolations.
  list.run(5);  // Custom Curve…
  GCurveEditor* editor = openEditor(f);
  ASSERT_NE(editor, nullptr);
  // Both keyframes at 0.5 s are ease in, so the editor starts from that curve and not from their
  // stored numbers.
  EXPECT_EQ(editor->points(), (GCurveEditor::Points{0.42, 0, 1, 1}));
  // The popover hangs on the diamond's centre: 0.5 s × 120 is x 60, and y is 56.
  EXPECT_EQ(popover.anchor().pos(), QPoint(60, 56));
  const std::vector<std::string> events = f.document.kit.events();
  EXPECT_NE(std::find(events.begin(), events.end(), "panel.opened panel=curve_editor via=context_menu"),
            events.end());

  // Dragging a handle in the real editor commits: every keyframe at 0.5 s becomes that curve.
  QWidget& handle = *editor->handles()[0];
  const QPoint from = handle.rect().center();
  QTest::mousePress(&handle, Qt::LeftButton, {}, from);
  QTest::mouseMove(&handle, from + QPoint(20, -20));
  QTest::mouseRelease(&handle, Qt::LeftButton, {}, from + QPoint(20, -20));
  int curved = 0;
  const ProjectSnapshot::Clip curvedClip = *f.model.clip(QStringLiteral("c1"));
  for (const ProjectSnapshot::Keyframe& key : curvedClip.keyframes) {
    if (key.t != Flicks::from(0.5)) continue;
    EXPECT_EQ(key.interp, ProjectSnapshot::Interp::bezier);
    // Stops the test here if the curve isn't four numbers, because the next lines index into it.
    ASSERT_EQ(key.bezier.size(), 4u);
    EXPECT_NEAR(key.bezier[0], editor->points()[0], 1e-3);
    EXPECT_GT(std::abs(key.bezier[0] - 0.42), 0.01);
    ++curved;
  }
  // Counts the x and the y keyframe, so the loop can't pass by finding nothing at 0.5 s.
  EXPECT_EQ(curved, 2);
  EXPECT_TRUE(popover.popover().isPresented()) << "it stays open after a commit";

  QTest::keyClick(editor, Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !popover.popover().isPresented(); }));
  // Closing the popover also clears the canvas's curve target.
  EXPECT_FALSE(f.canvas.curve());
}

TEST(TimelineCurvePopover, ACustomCurveStartsFromItselfAndAGoneKeyframeEmptiesThePopover) {
  MenuFixture f;
  f.model.selectClip(QStringLiteral("c1"));
  // x 180 is 1.5 s, the keyframe with a curve of its own.
  f.choose(QPointF(180, 56), QStringLiteral("Custom Curve…"));
  GCurveEditor* editor = openEditor(f);
  ASSERT_NE(editor, nullptr);
  const GCurveEditor::Points own{0.1, 0.2, 0.3, 0.4};
  for (std::size_t at = 0; at < own.size(); ++at) EXPECT_NEAR(editor->points()[at], own[at], 1e-6);
  // Takes away the keyframe being edited while its popover is open. The editor must go, but the
  // canvas keeps its target until the popover is closed.
  f.model.deleteKeyframes(QStringLiteral("c1"), Flicks::from(1.5));
  EXPECT_TRUE(waitFor([&] { return f.canvas.findChild<GCurveEditor*>() == nullptr; }));
  EXPECT_TRUE(f.canvas.curve()) << "the popover stays until closed";
}

TEST(TimelineCurvePopover, PicturesOfTheMenusAndThePopover) {
  for (const bool dark : {false, true}) {
    // Set before the fixture, so its widgets are built under this theme, and destroyed after it.
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    MenuFixture f;
    f.model.selectClip(QStringLiteral("c1"));
    TimelineCurvePopover& popover = *f.canvas.findChild<TimelineCurvePopover*>();
    // The picture, with what floats over the canvas (the menu's list, the curve editor) drawn on
    // where it covers the canvas.
    const auto save = [&](const char* name, const QWidget& floating) {
      // Gives pending layout and paint events a few turns to finish before the picture is taken.
      for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
      const QImage picture = testkit::grab(f.canvas);
      picture.save(testkit::artefactPath(
          QStringLiteral("timeline-%1-%2.png").arg(QLatin1String(name), dark ? "dark" : "light")));
      // The floating widget's rectangle in canvas coordinates. A menu or popover may reach past
      // the canvas, so only the part that lies on the picture is checked.
      const QRect place(f.canvas.mapFromGlobal(floating.mapToGlobal(QPoint(0, 0))), floating.size());
      EXPECT_TRUE(testkit::writtenIn(picture, place.intersected(f.canvas.rect()))) << name;
    };
    for (const auto& [name, at] :
         {std::pair{"clip-menu", QPoint(360, 40)}, std::pair{"keyframe-menu", QPoint(60, 56)}}) {
      f.hover(at);
      QTest::mouseClick(&f.canvas, Qt::RightButton, {}, at);
      ASSERT_TRUE(waitFor([&] { return popover.menu().list() != nullptr; }));
      save(name, *popover.menu().list());
      // The list must be gone before the next round; otherwise the wait for a list would be met by
      // the old one and the wrong menu would be saved.
      popover.menu().setOpen(false);
      ASSERT_TRUE(waitFor([&] { return popover.menu().list() == nullptr; }));
    }
    f.choose(QPointF(60, 56), QStringLiteral("Custom Curve…"));
    GCurveEditor* editor = openEditor(f);
    ASSERT_NE(editor, nullptr);
    save("curve", *editor);
  }
}

}  // namespace
}  // namespace zoetra
