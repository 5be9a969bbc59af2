// The transform gizmo: its arithmetic (snapping, scale, rotation, the editor's place), and the real
// canvas area on a project with a base clip and a caption: when it shows, drags, the caption
// editor, the accessibility elements and an empty canvas.
#include "Views/Canvas/TransformGizmo.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <numbers>

#include "App/Model/CanvasTools/CanvasTools.h"
#include "App/Model/Window/DocumentWindowSlices.h"
#include "DesignSystem/Components/GTextInput.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Document/EditSliceKit.h"
#include "DocumentWindowKit.h"
#include "Support/WidgetKit.h"
#include "Views/Canvas/CanvasArea.h"
#include "Views/Canvas/CanvasToolLayer.h"
#include "Views/Canvas/EyedropperOverlay.h"
#include "Views/Canvas/GizmoGeometry.h"

namespace zoetra {
namespace {

namespace GG = GizmoGeometry;
using json = nlohmann::json;
using Transform = ProjectSnapshot::Transform;

// The corners of an upright box of `size` centred at `centre`, in the layer's corner order.
std::array<QPointF, 4> box(QPointF centre, QSizeF size) {
  // The order is top left, top right, bottom right, bottom left. A 100 × 40 box at (205, 40) gives
  // (155, 20), (255, 20), (255, 60) and (155, 60).
  const QPointF half(size.width() / 2, size.height() / 2);
  return {centre - half, centre + QPointF(half.x(), -half.y()), centre + half,
          centre + QPointF(-half.x(), half.y())};
}

// The reach is measured on screen and the correction in canvas fractions, so the same box can snap
// in a small frame and not in a large one. Each axis is settled by itself.
TEST(GizmoGeometry, AMoveSnapsWithinSixScreenPointsInTheCandidatesOrder) {
  const QSizeF canvas(400, 200);
  const QRectF oneToOne(0, 0, 400, 200);
  struct Case {
    const char* name;
    QPointF centre;
    QSizeF size;
    QRectF frame;
    std::optional<double> x;  // the snapped x, none when it stands
    std::optional<double> y;
    std::optional<qreal> guideX;
    std::optional<qreal> guideY;
  };
  // The proposal is 0.5 throughout, and the snap adds the missing distance over the canvas size. A
  // centre at 205 is 5 past 200, so x becomes 0.5 − 5/400 = 0.4875; a right edge at 396 is 4
  // short, so x becomes 0.5 + 4/400 = 0.51. At half size, 10 pixels are only 5 points and still
  // snap, to 0.475, with the guide at 10 + 200/2 = 110.
  const Case cases[] = {
      {"centre line 5 off", {205, 40}, {100, 40}, oneToOne, 0.4875, std::nullopt, 200.0, std::nullopt},
      {"7 off: no snap",
       {207, 40},
       {100, 40},
       oneToOne,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"left edge 2 in", {52, 40}, {100, 40}, oneToOne, 0.495, std::nullopt, 0.0, std::nullopt},
      {"right edge 4 short", {346, 40}, {100, 40}, oneToOne, 0.51, std::nullopt, 400.0, std::nullopt},
      // Centre 2 right of the middle, left edge 2 left of 0: the centre comes first.
      {"centre over left", {202, 40}, {408, 40}, oneToOne, 0.495, std::nullopt, 200.0, std::nullopt},
      {"both guides", {203, 98}, {100, 40}, oneToOne, 0.4925, 0.51, 200.0, 100.0},
      // Half the points per pixel: 6 points are 12 pixels, and the guide is drawn in the frame.
      {"frame at half size",
       {210, 40},
       {100, 40},
       QRectF(10, 20, 200, 100),
       0.475,
       std::nullopt,
       110.0,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The layer stands where the box is; the proposal keeps it there.
    const Transform here;
    // Start and proposal are the same, so the corners already describe the proposed place and
    // whatever changes in the result comes from the snap.
    const GG::Snap snap = GG::snapped(here, here, box(c.centre, c.size), c.frame, canvas);
    EXPECT_NEAR(snap.transform.x, c.x.value_or(0.5), 1e-12);
    EXPECT_NEAR(snap.transform.y, c.y.value_or(0.5), 1e-12);
    // Compared as optionals, so a guide that shows where nothing snapped fails too.
    EXPECT_EQ(snap.guideX, c.guideX);
    EXPECT_EQ(snap.guideY, c.guideY);
  }
  // Without corners there is nothing to measure, and the proposal comes back untouched.
  const Transform away{0.9, 0.9, 1, 0};
  EXPECT_EQ(GG::snapped(away, Transform{}, std::nullopt, oneToOne, canvas).transform, away) << "no corners";
}

TEST(GizmoGeometry, ScaleAndRotationFromTheStart) {
  const Transform start{0.3, 0.6, 1.5, 0};
  const QPointF centre(100, 100);
  // The press is 50 from the centre (30 across, 40 down) and the pointer ends 100 away, so 1.5
  // doubles to 3.
  EXPECT_DOUBLE_EQ(GG::scaled(start, centre, {130, 140}, {160, 180}).scale, 3.0) << "twice the distance";
  // A tenth of a point over 50 would give 0.003; the scale is held at its lower limit instead.
  EXPECT_DOUBLE_EQ(GG::scaled(start, centre, {130, 140}, {100.1, 100}).scale, 0.01);
  // Three times the distance would make 270, which is held at the upper limit of 100.
  EXPECT_DOUBLE_EQ(GG::scaled({0.5, 0.5, 90, 0}, centre, {110, 100}, {130, 100}).scale, 100);
  // A press right on the centre has no distance to divide by, so 1 is used: the pointer ends 5
  // away and the scale grows five times.
  EXPECT_DOUBLE_EQ(GG::scaled(start, centre, centre, {103, 104}).scale, 1.5 * 5) << "from the centre: over 1";
  EXPECT_EQ(GG::scaled(start, centre, {130, 140}, {160, 180}).x, 0.3);

  // Here `from` is the rotation before the drag, `degrees` the angle the pointer sweeps, `steps`
  // the rounding to 15 degrees and `stored` the outcome.
  struct Turn {
    double from;
    double degrees;
    bool steps;
    double stored;
  };
  // With steps, 95 rounds to 90, and the halfway values 7.5 and −7.5 go away from zero to 15 and
  // −15. Whole turns are dropped and the sign stays: −360 − 10 becomes −10, and 700 + 25 = 725
  // becomes 5.
  const Turn turns[] = {{0, 95, true, 90},    {0, 95, false, 95},      {7.5, 0, true, 15},
                        {-7.5, 0, true, -15}, {-360, -10, false, -10}, {700, 25, false, 5}};
  for (const Turn& turn : turns) {
    // The drag starts straight to the right of the centre. As y grows downwards on screen, a
    // positive angle is a clockwise turn.
    const double radians = turn.degrees * std::numbers::pi / 180;
    const QPointF to = centre + QPointF(50 * std::cos(radians), 50 * std::sin(radians));
    const Transform rotated =
        GG::rotated({0.5, 0.5, 1, turn.from}, centre, centre + QPointF(50, 0), to, turn.steps);
    EXPECT_NEAR(rotated.rotation, turn.stored, 1e-9) << turn.from << " + " << turn.degrees;
  }
}

TEST(GizmoGeometry, TheEditorTakesALineMoreThanItsTextAndStaysOnTheCanvas) {
  const QRectF frame(16, 108, 968, 484);
  const QRectF narrow(480, 300, 40, 20);
  // A layer of 40 × 20 is far too small to type in, so the editor falls back on its least size.
  EXPECT_EQ(GG::editorRect("HELLO", narrow, frame).size(), QSizeF(260, 64));
  EXPECT_EQ(GG::editorRect("ONE\nTWO\nTHREE", narrow, frame).height(), 88);
  // A layer wider than the least width sets the editor's width.
  EXPECT_EQ(GG::editorRect("A", QRectF(100, 300, 600, 20), frame).width(), 600);
  // The canvas has the last word: 200 points of canvas beat the 260 the editor would otherwise
  // take.
  EXPECT_EQ(GG::editorRect("A", narrow, QRectF(0, 0, 200, 400)).width(), 200)
      << "never wider than the canvas";
  // A layer at the very bottom: the editor and its hint stay inside the canvas.
  const QRectF low = GG::editorRect("A", QRectF(480, 580, 40, 20), frame);
  EXPECT_LE(low.bottom() + 2 + GG::hintHeight, frame.bottom() + 1);
  EXPECT_NEAR(low.center().x(), 500, 1e-9);
}

// A 400 × 200 project: c0 on the first track, the caption "cap" on the second, in a canvas area
// whose canvas is 968 × 484 at (16, 108).
struct GizmoFixture {
  // The area works on the document's model, so the document is declared first and destroyed last.
  // The gizmo pointer is borrowed from the area.
  testing::EditWindow document;
  CanvasArea area;
  TransformGizmo* gizmo = nullptr;

  GizmoFixture()
      : document({{"t1", {{"c0", 0, 10}}}, {"t2", {testing::ClipRow{"cap", 0, 10, 100, caption()}}}}),
        area(*document.model, *document.model, *document.model, *document.model) {
    // The 2:1 canvas is shown 968 points wide, which makes 2.42 points to a canvas pixel. The
    // tests use that ratio to turn drags into transforms.
    model().setCanvasSize(400, 200, QStringLiteral("Resize"));
    // One second in, the playhead lies inside both clips, which run from 0 to 10.
    testing::setPlayhead(model(), Flicks::from(1.0));
    // Forgets the edits made by the setup, so tests can count their own from zero. The undo stack
    // is not emptied, which is why tests compare it with a count taken at their start.
    document.kit.applied.clear();
    area.resize(1000, 700);
    area.show();
    // Presses and releases go through the window handle, which needs a window that is really on
    // screen.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&area));
    gizmo = area.gizmo();
  }
  // At 2.42 points to a pixel, the 100 × 40 caption appears 242 points wide and 96.8 high.
  static json caption() {
    ProjectSnapshot::Text text;
    text.string = QStringLiteral("HELLO");
    text.width = 100;
    text.height = 40;
    return {{"text", text.json()}};
  }
  DocumentWindowSlices& model() { return *document.model; }
  // The clip is dereferenced without a check, so the id must name one in the project.
  Transform transform(const char* id) { return model().currentTransform(*model().clip(id)); }
  // Valid only while the gizmo shows, as there is no shape otherwise. It rounds to whole points,
  // which is what QTest's mouse calls take.
  QPoint centre() const { return gizmo->shape()->centre.toPoint(); }
  // A drag as the pointer makes it, in steps, with `modifiers` held throughout.
  void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mousePress(area.windowHandle(), Qt::LeftButton, modifiers, from.toPoint());
    // Four equal steps, the last one on the target: a drag of 60 points passes 15, 30, 45 and 60.
    // The release alone would round the target to whole points.
    for (int step = 1; step <= 4; ++step) {
      const QPointF at = from + (to - from) * step / 4;
      // A move has no button of its own; the left one is reported as held, which is what makes
      // this a drag and not hovering.
      QMouseEvent moved(QEvent::MouseMove, at, area.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, modifiers);
      QApplication::sendEvent(&area.toolLayer(), &moved);
    }
    QTest::mouseRelease(area.windowHandle(), Qt::LeftButton, modifiers, to.toPoint());
  }
};

// A clip on the first track normally fills the canvas, so its outline stays away until there is
// something to adjust. On the other tracks selection alone is enough.
TEST(TransformGizmo, ShowsOffTheFirstTrackAlwaysAndOnItOnceMovedOrKeyed) {
  GizmoFixture f;
  testing::setSelectedClipID(f.model(), QStringLiteral("c0"));
  EXPECT_FALSE(f.gizmo->active()) << "the base clip at rest";
  // Opacity does not move the layer at all, yet the keyframe is enough to bring the gizmo up.
  f.model().toggleKeyframe(QStringLiteral("c0"), ProjectSnapshot::KeyProperty::opacity);
  EXPECT_TRUE(f.gizmo->active()) << "any keyframe";
  testing::setSelectedClipID(f.model(), QStringLiteral("cap"));
  ASSERT_TRUE(f.gizmo->active()) << "another track at the identity";
  // The identity puts the layer in the middle of the canvas: 16 + 968/2 = 500 and 108 + 484/2 =
  // 350.
  EXPECT_NEAR(f.gizmo->shape()->centre.x(), 500, 1e-6);
  EXPECT_NEAR(f.gizmo->shape()->centre.y(), 350, 1e-6);
  testing::setSelectedClipID(f.model(), std::nullopt);
  EXPECT_FALSE(f.gizmo->active());
}

TEST(TransformGizmo, AMoveSnapsToTheCentreUnlessCtrlIsHeldInOneStep) {
  GizmoFixture f;
  testing::setSelectedClipID(f.model(), QStringLiteral("cap"));
  QUndoStack& undo = f.document.undo();
  const int steps = undo.count();
  // 3 points right is 1.24 pixels: within 6 points of the centre line; 60 points down is not.
  const QPointF from = f.centre();
  // Pressed and moved by hand, since the fixture's drag also releases and the guides can be seen
  // only while the layer is held.
  QTest::mousePress(f.area.windowHandle(), Qt::LeftButton, Qt::NoModifier, from.toPoint());
  QMouseEvent moved(QEvent::MouseMove, from + QPointF(3, 60), f.area.mapToGlobal(from + QPointF(3, 60)),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&f.area.toolLayer(), &moved);
  EXPECT_EQ(f.gizmo->drag(), TransformGizmo::DragKind::move);
  EXPECT_EQ(f.gizmo->guideX(), 500) << "the vertical guide through the canvas centre";
  EXPECT_EQ(f.gizmo->guideY(), std::nullopt);
  QTest::mouseRelease(f.area.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      (from + QPointF(3, 60)).toPoint());
  EXPECT_EQ(f.transform("cap").x, 0.5);
  // The free axis keeps the whole drag: 60 points of the frame's 484 add about 0.124.
  EXPECT_NEAR(f.transform("cap").y, 0.5 + 60.0 / 484, 1e-6);
  EXPECT_EQ(f.gizmo->guideX(), std::nullopt) << "cleared at the end";
  // Press, move and release together leave one undo step.
  ASSERT_EQ(undo.count(), steps + 1);
  EXPECT_EQ(undo.text(undo.count() - 1), "Move Layer");

  f.document.kit.advance(2);  // a later drag is a step of its own
  // The same 3 points that snapped above now stay, because Ctrl is held: 3/968 adds about 0.003 to
  // x.
  f.drag(f.centre(), f.centre() + QPointF(3, 0), Qt::ControlModifier);
  EXPECT_NEAR(f.transform("cap").x, 0.5 + 3.0 / 968, 1e-6) << "Ctrl: no snap";
  EXPECT_EQ(f.gizmo->guideX(), std::nullopt);
  EXPECT_EQ(undo.count(), steps + 2);

  // A press that never moves a point starts nothing.
  const std::size_t sent = f.document.kit.applied.size();
  // Neither an edit nor an empty one may reach the project from a plain click, so the list of
  // applied edits keeps its length.
  QTest::mouseClick(f.area.windowHandle(), Qt::LeftButton, Qt::NoModifier, f.centre());
  EXPECT_EQ(f.document.kit.applied.size(), sent);
}

// Qt reports the second press of a quick pair as a double click and not as an ordinary press. The
// layer must still take hold of it and drag.
TEST(TransformGizmo, AQuickSecondPressDragsTheLayer) {
  GizmoFixture f;
  testing::setSelectedClipID(f.model(), QStringLiteral("c0"));
  // The base clip at rest has no gizmo; the keyframe brings it up without changing the clip's
  // place.
  f.model().toggleKeyframe(QStringLiteral("c0"), ProjectSnapshot::KeyProperty::opacity);
  ASSERT_TRUE(f.gizmo->active());
  const double y = f.transform("c0").y;
  // Ctrl: no snapping, so the whole 60 points count.
  testkit::quickSecondDrag(*f.area.windowHandle(), f.centre(), f.centre() + QPoint(0, 60),
                           Qt::ControlModifier);
  EXPECT_NEAR(f.transform("c0").y, y + 60 / f.area.canvasRect().height(), 1e-6);
  EXPECT_EQ(f.document.undo().undoText(), "Move Layer");
  // A grab left behind would send later pointer events to a drag that is over.
  EXPECT_EQ(f.area.toolLayer().grabbed(), nullptr) << "its release let go";
}

TEST(TransformGizmo, CornersScaleAndTheKnobRotatesWithShiftSteps) {
  GizmoFixture f;
  testing::setSelectedClipID(f.model(), QStringLiteral("cap"));
  const GG::Shape shape = *f.gizmo->shape();
  // Corner 2 is the bottom right one. Handles and knob have to be told apart from the body of the
  // layer, which moves.
  EXPECT_EQ(f.gizmo->target(shape.corners[2]), TransformGizmo::DragKind::scale);
  EXPECT_EQ(f.gizmo->target(shape.knob), TransformGizmo::DragKind::rotate);
  EXPECT_EQ(f.gizmo->target(shape.centre), TransformGizmo::DragKind::move);
  // This point is on the canvas, near its top left corner, but well away from the caption, so
  // there is nothing to take.
  EXPECT_EQ(f.gizmo->target(QPointF(20, 120)), std::nullopt);
  const QPointF corner = shape.corners[2];
  // The target is twice as far from the centre along the same line, which doubles the scale.
  f.drag(corner, shape.centre + (corner - shape.centre) * 2);
  // The pointer lands on whole points, the corner between them.
  EXPECT_NEAR(f.transform("cap").scale, 2, 0.01);

  f.document.kit.advance(2);
  // Read again because the first drag enlarged the layer and took the knob with it.
  const GG::Shape grown = *f.gizmo->shape();
  // The knob is straight above the centre: turning it 95 degrees clockwise with Shift stores 90.
  const QPointF arm = grown.knob - grown.centre;
  const double radians = 95 * std::numbers::pi / 180;
  // Turns the arm from centre to knob by 95 degrees with the usual rotation formula; with y
  // pointing down that is clockwise, and the arm keeps its length.
  const QPointF turned(arm.x() * std::cos(radians) - arm.y() * std::sin(radians),
                       arm.x() * std::sin(radians) + arm.y() * std::cos(radians));
  f.drag(grown.knob, grown.centre + turned, Qt::ShiftModifier);
  EXPECT_NEAR(f.transform("cap").rotation, 90, 1e-4);
  QUndoStack& undo = f.document.undo();
  EXPECT_EQ(undo.text(undo.count() - 1), "Rotate Layer");
}

TEST(TransformGizmo, TheCaptionEditorCommitsAChangedTextOnceAndClosesOtherwise) {
  GizmoFixture f;
  testing::setSelectedClipID(f.model(), QStringLiteral("cap"));
  // Drops the events from the setup and the selection, so that the comparison below sees only what
  // the double click sends.
  f.document.kit.sink.clearDelivered();
  QTest::mouseDClick(f.area.windowHandle(), Qt::LeftButton, Qt::NoModifier, f.centre());
  ASSERT_TRUE(f.gizmo->editing());
  EXPECT_EQ(f.document.kit.events(),
            std::vector<std::string>{"panel.opened panel=inline_caption via=double_click"});
  GTextEditor* editor = f.gizmo->editor();
  EXPECT_EQ(editor->height(), 64);
  EXPECT_EQ(editor->width(), 260) << "wider than the 242-point caption";
  EXPECT_EQ(editor->value(), "HELLO");
  // The cursor goes behind the last letter first, so the typed mark is appended whatever the
  // editor had selected on opening.
  QTest::keyClick(&editor->editor(), Qt::Key_End);
  QTest::keyClicks(&editor->editor(), "!");
  QTest::keyClick(&editor->editor(), Qt::Key_Return);
  ASSERT_TRUE(testing::waitFor([&] { return !f.gizmo->editing(); }));
  // An assertion, because the next line reads the first entry. Opening the editor and typing in it
  // must not have sent edits of their own.
  ASSERT_EQ(f.document.kit.applied.size(), 1u);
  EXPECT_EQ(f.document.kit.applied[0].actionName, QStringLiteral("Edit Text"));
  EXPECT_EQ(f.model().clip("cap")->text->string, "HELLO!");

  // Unchanged, Escape, the click catcher and a new selection: closed without an edit.
  const auto opened = [&] {
    // Returns the editor of this opening; each use asks anew, so no pointer from an editor that
    // has closed is used again.
    f.gizmo->beginEditing(false);
    EXPECT_TRUE(f.gizmo->editing());
    return f.gizmo->editor();
  };
  // Return on the same words closes the editor without sending an edit.
  QTest::keyClick(&opened()->editor(), Qt::Key_Return);
  ASSERT_TRUE(testing::waitFor([&] { return !f.gizmo->editing(); }));
  GTextEditor* escaped = opened();
  // The text has been changed this time, so Escape must throw it away and not commit it.
  QTest::keyClicks(&escaped->editor(), "zzz");
  QTest::keyClick(&escaped->editor(), Qt::Key_Escape);
  ASSERT_TRUE(testing::waitFor([&] { return !f.gizmo->editing(); }));
  opened();
  QTest::mouseClick(f.gizmo->clickCatcher(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  ASSERT_TRUE(testing::waitFor([&] { return !f.gizmo->editing(); }));
  opened();
  // Choosing another clip closes the editor at once; the test does not wait a turn for it.
  testing::setSelectedClipID(f.model(), QStringLiteral("c0"));
  EXPECT_FALSE(f.gizmo->editing());
  // Still the one edit from the first commit, so none of the four closings sent another.
  EXPECT_EQ(f.document.kit.applied.size(), 1u);

  // An edit request for the selected caption opens it and is cleared.
  testing::setSelectedClipID(f.model(), QStringLiteral("cap"));
  testing::setCaptionEditRequest(f.model(), QStringLiteral("cap"));
  EXPECT_TRUE(f.gizmo->editing());
  // The request is used up by the opening; left in place, it could open the editor again.
  EXPECT_EQ(f.model().canvasTools().captionEditRequest(), std::nullopt);
}

// The layer element's child named `name`.
QAccessibleInterface* element(CanvasToolLayer& layer, const QString& name) {
  // Looks only at direct children and goes by the accessible name, so renaming an element breaks
  // the lookup. Gives nullptr when the layer has no interface or no child of that name.
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&layer);
  for (int i = 0; root && i < root->childCount(); ++i)
    if (root->child(i)->text(QAccessible::Name) == name) return root->child(i);
  return nullptr;
}

// The three elements are fetched once and kept through every change, so a value stored when they
// were made would soon be out of date.
TEST(GizmoAccessibility, ValuesAndActionsReadTheTransformAfresh) {
  GizmoFixture f;
  testing::setSelectedClipID(f.model(), QStringLiteral("cap"));
  QAccessibleInterface* position = element(f.area.toolLayer(), "Layer position");
  QAccessibleInterface* scale = element(f.area.toolLayer(), "Layer scale");
  QAccessibleInterface* rotation = element(f.area.toolLayer(), "Layer rotation");
  ASSERT_TRUE(position && scale && rotation);
  EXPECT_EQ(position->text(QAccessible::Value), "x 50 percent, y 50 percent");
  // One action moves the layer by a hundredth of the canvas, from 0.50 to 0.49.
  position->actionInterface()->doAction("Move left");
  EXPECT_NEAR(f.transform("cap").x, 0.49, 1e-6);
  EXPECT_EQ(f.document.kit.applied.back().actionName, QStringLiteral("Move Layer"));
  EXPECT_EQ(position->text(QAccessible::Value), "x 49 percent, y 50 percent");

  // Puts scale and rotation close to where they could go over: just above the smallest scale and
  // just short of a full turn.
  f.model().setTransform("cap", {0.5, 0.5, 0.03, 350}, "Move Layer");
  // The first decrease lands on the lower limit of 0.01, and the second has to stay there and not
  // go to zero or below.
  scale->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  EXPECT_NEAR(f.transform("cap").scale, 0.01, 1e-6);
  scale->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  EXPECT_NEAR(f.transform("cap").scale, 0.01, 1e-6);
  // Adds 15 degrees to 350. The result is kept as 365 and not folded back to 5, as a rotation by
  // dragging would be.
  rotation->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_EQ(rotation->text(QAccessible::Value), "365 degrees");

  const std::size_t sent = f.document.kit.applied.size();
  // The saved bytes cover the whole project, so even a change the transform does not show would be
  // noticed.
  const QByteArray before = f.model().project()->save();
  position->actionInterface()->doAction("Align to center");
  EXPECT_EQ(f.model().project()->save(), before) << "already centred: no step";
  EXPECT_EQ(f.document.kit.applied.size(), sent);

  // With x keyed, a move writes a keyframe at the playhead.
  f.model().toggleKeyframe(QStringLiteral("cap"), ProjectSnapshot::KeyProperty::x);
  position->actionInterface()->doAction("Move right");
  EXPECT_NEAR(f.transform("cap").x, 0.51, 1e-6);
  const std::vector<ProjectSnapshot::Keyframe> keys = f.model().clip("cap")->keyframes;
  // Looks for any matching key and not a particular index, because turning the keyframe on may
  // itself have added one.
  EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [](const auto& key) {
    return key.property == ProjectSnapshot::KeyProperty::x && std::abs(key.value - 0.51) < 1e-6;
  }));
}

// A drag is divided by the frame's size to get canvas fractions. With a frame of no size that
// gives no usable number, and none of it may get into the project.
TEST(TransformGizmo, ADragOverAnEmptyCanvasLeavesTheProjectAsItWas) {
  GizmoFixture f;
  testing::setSelectedClipID(f.model(), QStringLiteral("cap"));
  const QByteArray before = f.model().project()->save();
  f.area.toolLayer().setFrame(QRectF(500, 350, 0, 0));
  // Makes sure the gizmo still shows, as the drag would otherwise prove nothing.
  ASSERT_TRUE(f.gizmo->active());
  const QPointF at = f.gizmo->shape()->centre;
  f.gizmo->press({at, Qt::NoModifier, Qt::LeftButton});
  f.gizmo->move({at + QPointF(30, 20), Qt::NoModifier, Qt::LeftButton});
  // On release the button is already up, so none is listed as held.
  f.gizmo->release({at + QPointF(30, 20), Qt::NoModifier, Qt::NoButton});
  EXPECT_EQ(f.model().project()->save(), before);
  EXPECT_TRUE(f.document.kit.applied.empty());
}

// Records the regions the layer is asked to paint.
class PaintedRegions : public QObject {
 public:
  QRegion painted;

 protected:
  // Runs before the layer handles the event. Returning false lets the event go on, so the layer
  // paints as usual. The cast is valid only because the type is checked first.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
    return false;
  }
};

TEST(TransformGizmo, AMovedLayerIsRepaintedWhereItsOutlineWasAndWhereItIs) {
  GizmoFixture f;
  testing::setSelectedClipID(f.model(), QStringLiteral("cap"));
  // Paints left over from the selection are finished before the filter goes in; otherwise they
  // would count towards the regions of the move.
  QApplication::processEvents();
  // A copy, since the gizmo's own shape changes with the move and the old outline is needed at the
  // end.
  const GG::Shape before = *f.gizmo->shape();
  PaintedRegions regions;
  f.area.toolLayer().installEventFilter(&regions);
  Transform moved = f.transform("cap");
  // At x = 0.2 the centre moves from 500 to 16 + 0.2 × 968 = 209.6, and the 30 degrees take the
  // corners and the knob to new places as well.
  moved.x = 0.2;
  moved.rotation = 30;
  f.model().setTransform(QStringLiteral("cap"), moved, QStringLiteral("Move Layer"));
  ASSERT_TRUE(testing::waitFor([&] { return !regions.painted.isEmpty(); }));
  QApplication::processEvents();
  const GG::Shape after = *f.gizmo->shape();
  ASSERT_NE(after.centre, before.centre);
  // No outline, handle or knob left behind, none missing.
  for (const GG::Shape* shape : {&before, &after}) {
    for (const QPointF& corner : shape->corners) {
      const QPointF handle(GG::handleSize / 2, GG::handleSize / 2);
      EXPECT_TRUE(regions.painted.contains(QRectF(corner - handle, corner + handle).toAlignedRect()));
    }
    EXPECT_TRUE(regions.painted.contains(QRectF(shape->knob, QSizeF(1, 1)).toAlignedRect()));
  }
}

// A canvas picture with the caption drawn into its layer's outline, as the preview shows it.
QImage captionPicture(const DocumentWindowSlices& model, const QString& text) {
  // The same size as the fixture's canvas, because the outline from the model is in these pixels.
  const QSize canvas(400, 200);
  QImage picture(canvas, QImage::Format_ARGB32_Premultiplied);
  QLinearGradient sky(0, 0, 0, canvas.height());
  sky.setColorAt(0, QColor(84, 140, 200));
  sky.setColorAt(1, QColor(236, 180, 120));
  QPainter painter(&picture);
  // A new QImage starts with undefined pixels, so the fill has to cover all of it before anything
  // else is drawn.
  painter.fillRect(picture.rect(), sky);
  // Dereferenced unchecked: a layer must be selected, and its transform set, before the picture is
  // made.
  const std::array<QPointF, 4> quad = *model.selectedLayerQuad();
  // The layer's transform maps the unit square onto its outline; the caption is 100 × 40.
  QTransform onQuad;
  const QPolygonF unit({QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)});
  EXPECT_TRUE(QTransform::quadToQuad(unit, QPolygonF({quad[0], quad[1], quad[2], quad[3]}), onQuad));
  // Qt applies the left factor first. The caption's corner (100, 40) becomes (1, 1) and then the
  // outline's third corner, so the words turn and scale with the layer.
  painter.setTransform(QTransform::fromScale(1 / 100.0, 1 / 40.0) * onQuad);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setPixelSize(22);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRectF(0, 0, 100, 40), Qt::AlignCenter, text);
  return picture;
}

// How many pixels of `strip` `shown` draws clearly nearer to `colour` than `before` does: a line of
// that colour drawn over the same picture, however antialiasing spreads it.
int drawnToward(const QImage& shown, const QImage& before, QRect strip, QColor colour) {
  // The sum of the three channel differences, from 0 for the same colour to 765 for black against
  // white. Alpha is left out.
  const auto distance = [&colour](QColor pixel) {
    return std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
           std::abs(pixel.blue() - colour.blue());
  };
  // A pixel counts when it has come nearer by more than 20, which passes over slight differences
  // in drawing: from 300 down to 270 counts, down to 285 does not.
  int drawn = 0;
  for (int y = strip.top(); y <= strip.bottom(); ++y)
    for (int x = strip.left(); x <= strip.right(); ++x)
      if (distance(shown.pixelColor(x, y)) + 20 < distance(before.pixelColor(x, y))) ++drawn;
  return drawn;
}

TEST(TransformGizmo, PicturesOfARotatedCaptionWithBothGuidesAndOfTheEditor) {
  for (const bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    GizmoFixture f;
    testing::setSelectedClipID(f.model(), QStringLiteral("cap"));
    Transform turned = f.transform("cap");
    turned.rotation = 20;
    f.model().setTransform(QStringLiteral("cap"), turned, QStringLiteral("Rotate Layer"));
    // Made after the rotation, since the picture reads the layer's outline from the model and
    // would otherwise show the caption upright.
    testing::setEvidenceCanvas(f.model(), captionPicture(f.model(), QStringLiteral("HELLO")));
    const auto save = [&](const char* name) {
      // Several rounds, because handling one event can post others, such as a repaint after a
      // layout change.
      for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
      const QImage picture = testkit::grab(f.area);
      picture.save(testkit::artefactPath(
          QStringLiteral("gizmo-%1-%2.png").arg(QLatin1String(name), dark ? "dark" : "light")));
      return picture;
    };
    // Held 2 points off the centre: both centre lines snap.
    const QPointF from = f.gizmo->shape()->centre;
    QTest::mousePress(f.area.windowHandle(), Qt::LeftButton, Qt::NoModifier, from.toPoint());
    // The layer is held while the first picture is taken. Two points are 0.83 canvas pixels, well
    // within reach on both axes.
    QMouseEvent moved(QEvent::MouseMove, from + QPointF(2, 2), f.area.mapToGlobal(from + QPointF(2, 2)),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f.area.toolLayer(), &moved);
    ASSERT_TRUE(f.gizmo->guideX() && f.gizmo->guideY());
    const QImage guides = save("guides");
    QTest::mouseRelease(f.area.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                        (from + QPointF(2, 2)).toPoint());
    for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
    // The same scene after the release, used as the background that the held picture is compared
    // with.
    const QImage released = testkit::grab(f.area);
    // Both guides cross the whole frame in the guide colour while the layer is held, the vertical
    // one above the caption and the horizontal one left of it (two pixels per line: it falls on a
    // pixel edge), and go with the release.
    const QPoint layer = testkit::areaIn(f.area.toolLayer(), f.area).topLeft();
    // The frame is given in the layer's coordinates and the picture is of the whole area, so it is
    // shifted by the layer's place there.
    const QRect frame = f.area.toolLayer().frame().toAlignedRect().translated(layer);
    const QPoint guide = QPointF(*f.gizmo->guideX(), *f.gizmo->guideY()).toPoint() + layer;
    const QRect above(guide.x() - 2, frame.top() + 2, 4, 100);
    const QRect leftOf(frame.left() + 2, guide.y() - 2, 200, 4);
    const QColor colour = ZoetraThemeManager::shared().palette().snapGuide();
    EXPECT_GE(drawnToward(guides, released, above, colour), above.height()) << "the vertical guide";
    EXPECT_GE(drawnToward(guides, released, leftOf, colour), leftOf.width()) << "the horizontal guide";
    const QRect aside = above.translated(60, 0);
    EXPECT_EQ(drawnToward(guides, released, aside, colour), 0) << "nothing else changes";
    f.gizmo->beginEditing(false);
    // An assertion, because the editor is dereferenced for its place below.
    ASSERT_TRUE(f.gizmo->editing());
    const QImage editing = save("editor");
    // The caption's editor over the canvas, inside it, with the caption's words in it.
    EXPECT_TRUE(f.area.rect().contains(testkit::areaIn(*f.gizmo->editor(), f.area)));
    EXPECT_TRUE(testkit::writtenIn(editing, testkit::areaIn(*f.gizmo->editor(), f.area)));
  }
}

}  // namespace
}  // namespace zoetra

namespace zoetra {
namespace {

// The pick is tested from a real click through to the filter's colour. A click off the canvas
// leaves the wait running, and a pick ends it and restores the cursor.
TEST(EyedropperOverlay, AClickOnTheCanvasPicksTheKeyColourAndEndsTheWait) {
  testing::EditWindow document({{"t1", {{"c1", 0, 2}}}});
  DocumentWindowSlices& model = *document.model;
  model.setCanvasSize(400, 200, QStringLiteral("Resize"));
  model.addFilter("c1", ProjectSnapshot::FilterKind::chromaKey);
  const QString filter = model.clip("c1")->filters[0].id;
  // Blue except for one green pixel at the bottom right, so a pick that swapped or mirrored the
  // axes would bring back blue.
  QImage canvas(4, 2, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(qRgba(0, 0, 255, 255));
  canvas.setPixel(3, 1, qRgba(0, 255, 0, 255));
  document.kit.preview->canvas = canvas;
  CanvasArea area(model, model, model, model);
  area.resize(1000, 700);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  testing::setSelectedClipID(model, QStringLiteral("c1"));
  model.canvasTools().startEyedropper(filter);
  ASSERT_TRUE(area.eyedropper()->active());
  const QRectF frame = area.canvasRect();
  // Outside the canvas: not taken, still waiting.
  QTest::mouseClick(area.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
  EXPECT_EQ(model.canvasTools().eyedropperFilter(), filter);
  // The canvas is 968 × 484 points for a picture of 4 × 2, so each pixel covers 242 points a side,
  // and 4 points in from the corner is well inside the green one.
  const QPoint inside = (frame.bottomRight() - QPointF(4, 4)).toPoint();
  // The pointer moves there before the click, so that the cross can be seen while the pick is
  // still waiting.
  QTest::mouseMove(area.windowHandle(), inside);
  EXPECT_EQ(area.toolLayer().cursor().shape(), Qt::CrossCursor);
  QTest::mouseClick(area.windowHandle(), Qt::LeftButton, Qt::NoModifier, inside);
  // The last pair of digits is the alpha, FF for the opaque pixel.
  EXPECT_EQ(model.clip("c1")->filters[0].color, "#00FF00FF");
  EXPECT_EQ(model.canvasTools().eyedropperFilter(), std::nullopt);
  EXPECT_FALSE(area.eyedropper()->active());
  EXPECT_EQ(area.toolLayer().cursor().shape(), Qt::ArrowCursor) << "the arrow again";
}

}  // namespace
}  // namespace zoetra
