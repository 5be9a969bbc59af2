// The mask editor: its arithmetic (moves, turning corners, adding and removing path points, what
// it refuses), and the real canvas area on a clip with a mask: drags merged into one step, path
// clicks with their modifiers, brush strokes and an empty canvas.
#include "Views/Canvas/MaskEditor.h"

#include <gtest/gtest.h>

#include <QTest>

#include "App/Model/CanvasTools/CanvasTools.h"
#include "App/Model/Window/DocumentWindowSlices.h"
#include "DesignSystem/Theme/ZoetraThemeID.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Document/EditSliceKit.h"
#include "DocumentWindowKit.h"
#include "Support/WidgetKit.h"
#include "Views/Canvas/CanvasArea.h"
#include "Views/Canvas/CanvasToolLayer.h"
#include "Views/Canvas/MaskGeometry.h"
#include "Views/Canvas/TransformGizmo.h"

namespace zoetra {
namespace {

namespace MG = MaskGeometry;
using Mask = ProjectSnapshot::Mask;
using Kind = ProjectSnapshot::MaskKind;
using Points = std::vector<ProjectSnapshot::Point>;

// Checks mask editing on two levels. The first test calls the mask arithmetic directly on masks
// made here, in fractions of the canvas. The others build a MaskArea, whose mouse events run
// through a real window to the canvas area's editor and end as edits of the model; they then read
// the clip's mask, the log of applied operations and the undo stack. Edits close in time merge
// into one undo step, so a test that needs a step of its own first moves the kit's clock on,
// mostly through setMask.
Mask shape(Kind kind, std::vector<double> rect = {0.25, 0.25, 0.5, 0.5}) {
  Mask mask;
  mask.kind = kind;
  mask.rect = std::move(rect);
  // A value no drag should touch: the resize cases check that it comes through unchanged.
  mask.feather = 3;
  return mask;
}

Mask path(Points points) {
  Mask mask = shape(Kind::path);
  mask.points = std::move(points);
  return mask;
}

TEST(MaskGeometry, CornersTurnOverAndPathPointsGoAfterTheNearest) {
  // Spans 0.3 to 0.7 both ways. Corners are numbered 0 top-left, 1 top-right, 2 bottom-left and 3
  // bottom-right, and the corner opposite the dragged one stays fixed.
  const Mask square = shape(Kind::rect, {0.3, 0.3, 0.4, 0.4});
  struct Resize {
    const char* name;
    int corner;
    ProjectSnapshot::Point to;
    std::vector<double> rect;
  };
  // The rect is rebuilt from the fixed corner and the target. Corner 3 taken to (0.1, 0.2) leaves
  // (0.3, 0.3) fixed, which gives origin (0.1, 0.2) and size 0.2 by 0.1. A side never falls to
  // zero but stops at 0.01, and a target off the canvas is not clamped: corner 2 at (-0.5, 1.5)
  // against the fixed (0.7, 0.3) gives 1.2 by 1.2.
  const Resize resizes[] = {
      {"bottom-right out", 3, {0.9, 0.8}, {0.3, 0.3, 0.6, 0.5}},
      {"bottom-right past the top-left turns over", 3, {0.1, 0.2}, {0.1, 0.2, 0.2, 0.1}},
      {"bottom-right onto the top-left", 3, {0.3, 0.3}, {0.3, 0.3, 0.01, 0.01}},
      {"top-left keeps the bottom-right", 0, {0.2, 0.1}, {0.2, 0.1, 0.5, 0.6}},
      {"top-right keeps the bottom-left", 1, {0.5, 0.5}, {0.3, 0.5, 0.2, 0.2}},
      {"bottom-left keeps the top-right", 2, {-0.5, 1.5}, {-0.5, 0.3, 1.2, 1.2}},
  };
  for (const Resize& r : resizes) {
    SCOPED_TRACE(r.name);
    const std::optional<Mask> resized = MG::resized(square, r.corner, r.to);
    ASSERT_TRUE(resized.has_value());
    ASSERT_EQ(resized->rect.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(resized->rect[i], r.rect[i], 1e-12);
    EXPECT_EQ(resized->feather, 3) << "everything else as it was";
  }

  struct Add {
    const char* name;
    Points points;
    ProjectSnapshot::Point click;
    Points expected;
  };
  // The new point goes right after the nearest existing one, not into the nearest edge. The click
  // at (0.9, 0.1) is about 0.14 from (1, 0) and 0.91 from (1, 1), so it lands after index 1.
  const Add adds[] = {
      {"into an empty path", {}, {0.5, 0.5}, {{0.5, 0.5}}},
      {"after the nearest", {{0, 0}, {1, 0}, {1, 1}}, {0.9, 0.1}, {{0, 0}, {1, 0}, {0.9, 0.1}, {1, 1}}},
      {"after the last", {{0, 0}, {1, 0}, {1, 1}}, {0.9, 0.9}, {{0, 0}, {1, 0}, {1, 1}, {0.9, 0.9}}},
      {"a tie keeps the lower index", {{0, 0}, {1, 0}}, {0.5, 0.5}, {{0, 0}, {0.5, 0.5}, {1, 0}}},
      {"a point of one number is never nearest", {{0.5}, {1, 1}}, {0.5, 0.5}, {{0.5}, {1, 1}, {0.5, 0.5}}},
  };
  for (const Add& a : adds) {
    SCOPED_TRACE(a.name);
    EXPECT_EQ(MG::withPointAdded(path(a.points), a.click).points, a.expected);
  }

  // Removal works down to three points and is then refused with nullopt, which callers must tell
  // apart from a changed mask.
  const Mask four = path({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const std::optional<Mask> three = MG::withPointRemoved(four, 1);
  ASSERT_TRUE(three.has_value());
  EXPECT_EQ(three->points, (Points{{0, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(MG::withPointRemoved(*three, 0), std::nullopt) << "three stay";

  // What the drag arithmetic cannot carry is left alone; the drawing falls back to the default.
  const Mask odd = shape(Kind::ellipse, {0.1, 0.2, 0.3});
  EXPECT_EQ(MG::moved(odd, {10, 10}, QRectF(0, 0, 100, 100)), std::nullopt);
  EXPECT_EQ(MG::resized(odd, 3, {0.5, 0.5}), std::nullopt);
  // A rect without four numbers is drawn as 0.3, 0.3, 0.4, 0.4 of the frame: 10 + 0.3 × 200 = 70,
  // 20 + 0.3 × 100 = 50, and 80 by 40 in size.
  EXPECT_EQ(MG::rect(odd, QRectF(10, 20, 200, 100)), QRectF(70, 50, 80, 40));
  // Two separate refusals: a point that lacks its second number, then an index past the end of a
  // path of one point.
  EXPECT_EQ(MG::withPointMoved(path({{0.5}, {1, 1}}), 0, {0, 0}), std::nullopt);
  EXPECT_EQ(MG::withPointMoved(path({{0.5, 0.5}}), 1, {0, 0}), std::nullopt);
}

// A media clip c1 on a 400 × 200 canvas, selected with mask editing on, in a canvas area that
// shows the canvas 200 × 100 from (16, 150) at its first size.
struct MaskArea {
  // Declared before the area, because the area is constructed on this document's model and must be
  // destroyed before it.
  testing::EditWindow document;
  CanvasArea area;

  explicit MaskArea(QSize size = {232, 400})
      : document({{"t1", {testing::ClipRow{"c1", 0, 2, 100, {{"asset", "a1"}}}}}},
                 nlohmann::json::array({still().engineAsset(QStringLiteral("a1"))})),
        area(*document.model, *document.model, *document.model, *document.model) {
    model().setCanvasSize(400, 200, QStringLiteral("Resize"));
    testing::setSelectedClipID(model(), QStringLiteral("c1"));
    model().canvasTools().editMask(true);
    area.resize(size);
    area.show();
    // The drivers below send events to windowHandle(), which is null until the native window
    // exists.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&area));
    // 232 less 16 on each side leaves 200, the 2:1 canvas is then 100 high, and (400 - 100) / 2
    // puts its top at 150. Tests that use on() rest on these numbers.
    if (size == QSize(232, 400)) {
      EXPECT_EQ(area.canvasRect(), QRectF(16, 150, 200, 100));
    }
  }
  // The size matches the 400 × 200 canvas and the two seconds match the clip.
  static MediaAsset still() {
    MediaAsset asset;
    asset.kind = MediaAsset::Kind::image;
    asset.url = QUrl::fromLocalFile(QStringLiteral("/nowhere/still.png"));
    asset.width = 400;
    asset.height = 200;
    asset.duration = Flicks::from(2.0);
    return asset;
  }
  DocumentWindowSlices& model() { return *document.model; }
  MaskEditor& editor() { return area.maskEditor(); }
  // The clip's mask set as a step of its own, long enough ago that the next edit starts another.
  void setMask(const Mask& mask) {
    model().setMask(QStringLiteral("c1"), mask, QStringLiteral("Mask"));
    // Two seconds is past the time in which edits join the previous undo step; without it the next
    // drag would merge into this one and keep its name.
    document.kit.advance(2);
    // Forgets the setup's own operation, so that an empty log afterwards means the action under
    // test sent nothing.
    document.kit.applied.clear();
  }
  // A copy of the model's present mask. The clip must have one, as the optional is dereferenced
  // unchecked.
  Mask mask() { return *model().clip("c1")->mask; }
  // The area's point at canvas fractions (x, y).
  QPointF on(double x, double y) const { return {16 + x * 200, 150 + y * 100}; }
  // Pressed on the whole point nearest `from`, moved to `to` in `steps` changes and released there.
  void drag(QPointF from, QPointF to, int steps) {
    const QPoint start = from.toPoint(), end = to.toPoint();
    QTest::mousePress(area.windowHandle(), Qt::LeftButton, Qt::NoModifier, start);
    // Multiplying before dividing makes the last move land exactly on the end, while those between
    // are rounded to whole points: 50 points in 7 steps begin with 7.
    for (int step = 1; step <= steps; ++step)
      QTest::mouseMove(area.windowHandle(), start + (end - start) * step / steps);
    QTest::mouseRelease(area.windowHandle(), Qt::LeftButton, Qt::NoModifier, end);
  }
  void click(QPointF at, Qt::KeyboardModifiers modifiers) {
    QTest::mouseClick(area.windowHandle(), Qt::LeftButton, modifiers, at.toPoint());
  }
};

TEST(MaskEditor, DragsMoveAndResizeFromTheStartInOneStep) {
  MaskArea f;
  EXPECT_FALSE(f.editor().active()) << "no mask yet";
  f.setMask(shape(Kind::rect));
  ASSERT_TRUE(f.editor().active());
  EXPECT_FALSE(f.area.gizmo()->active()) << "the editor instead of the gizmo";
  EXPECT_EQ(f.editor().target(f.on(0.5, 0.5)), (MaskEditor::Target{MaskEditor::Part::move}));
  // Corner 3 lies at (166, 225). A press 4 points off in both directions, about 5.7 away, still
  // takes the corner rather than the inside.
  EXPECT_EQ(f.editor().target(f.on(0.75, 0.75) + QPointF(4, 4)),
            (MaskEditor::Target{MaskEditor::Part::corner, 3}));
  EXPECT_EQ(f.editor().target(f.on(0.9, 0.5)), std::nullopt) << "outside a shape the press is not taken";

  // One move or seven must give the same rect, which holds if each change is worked out from the
  // mask at the press. Adding to the last result would let rounding pile up.
  for (const int steps : {1, 7}) {
    SCOPED_TRACE(steps);
    f.setMask(shape(Kind::rect));
    f.drag(f.on(0.5, 0.5), f.on(0.5, 0.5) + QPointF(50, 0), steps);
    EXPECT_NEAR(f.mask().rect[0], 0.5, 1e-9) << "50 of 200 points add 0.25";
    EXPECT_NEAR(f.mask().rect[1], 0.25, 1e-9);
    EXPECT_EQ(f.mask().rect[2], 0.5);
  }

  // Within a second of the move: the same step, under the move's name.
  const int before = f.document.undo().count();
  // The move left the mask spanning 0.5 to 1 across and 0.25 to 0.75 down, so this is its
  // bottom-right corner. Dragged to (0.4, 0.15) past the fixed (0.5, 0.25), it leaves a rect 0.1
  // by 0.1. No setMask comes between, so the clock stands still and the two drags merge.
  const QPointF corner3 = f.on(1, 0.75);
  f.drag(corner3, f.on(0.4, 0.15), 3);
  const Mask turned = f.mask();
  // The engine keeps single precision.
  EXPECT_NEAR(turned.rect[0], 0.4, 1e-6) << "past the fixed top-left corner: turned over";
  EXPECT_NEAR(turned.rect[1], 0.15, 1e-6);
  EXPECT_NEAR(turned.rect[2], 0.1, 1e-6);
  EXPECT_NEAR(turned.rect[3], 0.1, 1e-6);
  EXPECT_EQ(f.document.undo().count(), before);
  EXPECT_EQ(f.document.undo().undoText(), "Move Mask");

  f.setMask(shape(Kind::ellipse));
  f.drag(f.on(0.75, 0.75), f.on(0.25, 0.25), 2);
  const std::vector<double> onto = f.mask().rect;
  // 0.25 is exact in single precision and can be compared for equality; 0.01 is not, hence the
  // tolerance on the sides.
  EXPECT_EQ(onto[0], 0.25);
  EXPECT_EQ(onto[1], 0.25);
  EXPECT_NEAR(onto[2], 0.01, 1e-6) << "onto the fixed corner";
  EXPECT_NEAR(onto[3], 0.01, 1e-6);
  EXPECT_EQ(f.document.undo().undoText(), "Resize Mask");

  // A press that moves less than a point changes nothing.
  f.setMask(shape(Kind::rect));
  QTest::mousePress(f.area.windowHandle(), Qt::LeftButton, Qt::NoModifier, f.on(0.5, 0.5).toPoint());
  // QTest moves the mouse by whole points only, so this event is built by hand. Its offset of 0.6
  // each way is about 0.85 long, just under the one point that starts a drag.
  QMouseEvent moved(QEvent::MouseMove, f.on(0.5, 0.5) + QPointF(0.6, 0.6), f.area.mapToGlobal(f.on(0.5, 0.5)),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&f.area.toolLayer(), &moved);
  QTest::mouseRelease(f.area.windowHandle(), Qt::LeftButton, Qt::NoModifier, f.on(0.5, 0.5).toPoint());
  EXPECT_TRUE(f.document.kit.applied.empty());
}

TEST(MaskEditor, PathPointsAreAddedWithAltRemovedWithCtrlAndDragged) {
  MaskArea f;
  f.setMask(path({}));
  f.click(f.on(0.5, 0.5), Qt::NoModifier);
  EXPECT_TRUE(f.document.kit.applied.empty()) << "a plain click adds nothing";
  f.click(f.on(0.5, 0.5), Qt::AltModifier);
  EXPECT_EQ(f.mask().points, (Points{{0.5, 0.5}}));
  EXPECT_EQ(f.document.undo().undoText(), "Add Mask Point");

  f.setMask(path({{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}}));
  // As near to the first point as to the second: after the first.
  f.click(f.on(0.5, 0.25), Qt::AltModifier);
  EXPECT_EQ(f.mask().points, (Points{{0.25, 0.25}, {0.5, 0.25}, {0.75, 0.25}, {0.75, 0.75}}));

  // Sets the same mask again only to move the clock on and clear the log before the clicks that
  // follow.
  f.setMask(f.mask());
  f.click(f.on(0.75, 0.75), Qt::NoModifier);
  EXPECT_TRUE(f.document.kit.applied.empty()) << "a plain click on a point removes nothing";
  f.click(f.on(0.75, 0.75), Qt::ControlModifier);
  EXPECT_EQ(f.mask().points, (Points{{0.25, 0.25}, {0.5, 0.25}, {0.75, 0.25}}));
  EXPECT_EQ(f.document.undo().undoText(), "Remove Mask Point");
  // The removal above was logged; clearing it lets the check below show that the refused removal
  // sends no operation.
  f.document.kit.applied.clear();
  f.click(f.on(0.5, 0.25), Qt::ControlModifier);
  EXPECT_EQ(f.mask().points.size(), 3u) << "three stay";
  EXPECT_TRUE(f.document.kit.applied.empty());

  // There is no setMask here, so the clock is moved by hand; otherwise the drag could join the
  // removal's undo step and keep its name.
  f.document.kit.advance(2);
  f.drag(f.on(0.5, 0.25), f.on(0.5, 0.75), 4);
  EXPECT_EQ(f.mask().points, (Points{{0.25, 0.25}, {0.5, 0.75}, {0.75, 0.25}}));
  EXPECT_EQ(f.document.undo().undoText(), "Move Mask Point");
}

TEST(MaskEditor, TheBrushSendsOneStrokeAtTheReleaseErasingByAltAtItsStart) {
  MaskArea f;
  Mask painted = shape(Kind::painted);
  painted.strokes = {{{{0.5, 0.5}}, 0.1, false}};
  f.setMask(painted);
  // The radius is a fraction of the canvas width: 0.02 of 200 is 4 points.
  f.model().canvasTools().chooseBrushRadius(0.02);

  f.click(f.on(0.25, 0.5), Qt::NoModifier);
  ASSERT_EQ(f.mask().strokes.size(), 2u);
  const ProjectSnapshot::Stroke dot = f.mask().strokes[1];
  EXPECT_EQ(dot.points, (Points{{0.25, 0.5}})) << "a click is a dot";
  EXPECT_NEAR(dot.radius, 0.02, 1e-6);
  EXPECT_FALSE(dot.erase);
  EXPECT_EQ(f.document.undo().undoText(), "Paint Mask");
  EXPECT_TRUE(f.editor().stroke().empty());

  f.document.kit.applied.clear();
  f.document.kit.advance(2);
  QTest::mousePress(f.area.windowHandle(), Qt::LeftButton, Qt::AltModifier, f.on(0.1, 0.1).toPoint());
  for (const QPointF at : {f.on(0.2, 0.2), f.on(0.3, 0.2)})
    QTest::mouseMove(f.area.windowHandle(), at.toPoint());
  // The press gives the first point and each of the two moves one more.
  EXPECT_EQ(f.editor().stroke().size(), 3u);
  EXPECT_TRUE(f.editor().erasing());
  EXPECT_EQ(f.editor().brushAt(), f.on(0.3, 0.2));
  EXPECT_TRUE(f.document.kit.applied.empty()) << "nothing sent while painting";
  // Alt is no longer held here, so an erasing result can only come from the modifier at the press.
  // The release lies where the last move ended and adds no fourth point.
  QTest::mouseRelease(f.area.windowHandle(), Qt::LeftButton, Qt::NoModifier, f.on(0.3, 0.2).toPoint());
  ASSERT_EQ(f.mask().strokes.size(), 3u);
  EXPECT_TRUE(f.mask().strokes[2].erase) << "Alt let go during the stroke";
  EXPECT_EQ(f.mask().strokes[2].points.size(), 3u);
  EXPECT_EQ(f.document.kit.applied.size(), 1u);
  EXPECT_EQ(f.document.undo().undoText(), "Erase Mask");

  QTest::mouseMove(f.area.windowHandle(), f.on(0.6, 0.6).toPoint());
  EXPECT_EQ(f.editor().brushAt(), f.on(0.6, 0.6)) << "the ring follows the pointer";
  // The canvas begins at (16, 150), so this point is in the area but outside the canvas. No button
  // is down, which shows that the ring follows plain hovering.
  QTest::mouseMove(f.area.windowHandle(), QPoint(4, 4));
  EXPECT_EQ(f.editor().brushAt(), std::nullopt) << "off the canvas";
}

// Window managers move a window on an Alt-drag, so the stroke that erases starts with Ctrl held.
TEST(MaskEditor, TheModifierHeldAsAStrokeBeginsDecidesWhetherItErases) {
  const struct {
    const char* name;
    Qt::KeyboardModifiers held;
    bool erases;
  } cases[] = {
      {"none", Qt::NoModifier, false},
      {"Ctrl", Qt::ControlModifier, true},
      {"Alt, where the desktop leaves it", Qt::AltModifier, true},
      {"Shift", Qt::ShiftModifier, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new area for each case, so that the stroke count and the undo text cannot come from the
    // case before.
    MaskArea f;
    Mask painted = shape(Kind::painted);
    painted.strokes = {{{{0.5, 0.5}}, 0.1, false}};
    f.setMask(painted);
    QTest::mousePress(f.area.windowHandle(), Qt::LeftButton, c.held, f.on(0.1, 0.1).toPoint());
    QTest::mouseMove(f.area.windowHandle(), f.on(0.3, 0.2).toPoint());
    EXPECT_EQ(f.editor().erasing(), c.erases);
    // Released without a modifier in every case, leaving the one held at the press as the only
    // thing that can decide.
    QTest::mouseRelease(f.area.windowHandle(), Qt::LeftButton, Qt::NoModifier, f.on(0.3, 0.2).toPoint());
    ASSERT_EQ(f.mask().strokes.size(), 2u);
    EXPECT_EQ(f.mask().strokes[1].erase, c.erases);
    EXPECT_EQ(f.document.undo().undoText(), c.erases ? "Erase Mask" : "Paint Mask");
  }
}

TEST(MaskEditor, AQuickSecondDabOfTheBrushPaintsToo) {
  MaskArea f;
  f.setMask(shape(Kind::painted));
  f.model().canvasTools().chooseBrushRadius(0.02);
  // Qt delivers a second press soon after a click as a double-click event in place of a press, so
  // an editor that heeded presses alone would lose this stroke.
  testkit::quickSecondDrag(*f.area.windowHandle(), f.on(0.25, 0.5).toPoint(), f.on(0.5, 0.5).toPoint());
  const Mask painted = f.mask();
  ASSERT_EQ(painted.strokes.size(), 2u) << "the click's dot and the second press's stroke";
  EXPECT_EQ(painted.strokes[0].points, (Points{{0.25, 0.5}}));
  const Points& dragged = painted.strokes[1].points;
  ASSERT_EQ(dragged.size(), 4u);
  // The stroke starts where the second press fell, not at the first move after it.
  EXPECT_EQ(dragged.front(), (ProjectSnapshot::Point{0.25, 0.5}));
  EXPECT_EQ(dragged.back(), (ProjectSnapshot::Point{0.5, 0.5}));
}

// The outline of a painted mask follows what is left painted: an erasing stroke dragged with Ctrl
// across the edge of a dot cuts its outline there, and none is drawn over what it erased.
TEST(MaskEditor, NoOutlineIsDrawnOverWhatWasErased) {
  MaskArea f;
  Mask painted = shape(Kind::painted);
  painted.strokes = {{{{0.5, 0.5}}, 0.1, false}};  // a dot of radius 20 round (116, 200)
  f.setMask(painted);
  f.model().canvasTools().chooseBrushRadius(0.03);  // 6 each side of the line
  QTest::mousePress(f.area.windowHandle(), Qt::LeftButton, Qt::ControlModifier, f.on(0.4, 0.3).toPoint());
  for (const double y : {0.4, 0.5, 0.6, 0.7}) QTest::mouseMove(f.area.windowHandle(), f.on(0.4, y).toPoint());
  QTest::mouseRelease(f.area.windowHandle(), Qt::LeftButton, Qt::NoModifier, f.on(0.4, 0.7).toPoint());
  ASSERT_EQ(f.mask().strokes.size(), 2u);
  ASSERT_TRUE(f.mask().strokes[1].erase);
  QTest::mouseMove(f.area.windowHandle(), QPoint(4, 4));  // the brush's ring away
  // Lets the pending repaint happen before the grab.
  QCoreApplication::processEvents();
  const QImage picture = testkit::grab(f.area);
  const QColor outline = ZoetraThemeManager::shared().palette().clipSelected();
  // The dot's left edge (x about 96) lies in the middle of the erased band (x 90 to 102).
  EXPECT_FALSE(testkit::showsColour(picture, QRect(94, 190, 5, 21), outline))
      << "outlined where it was erased";
  // The dot's right edge is at x 116 + 20 = 136, well clear of the erased band. Without this check
  // the one above would also pass if no outline were drawn at all.
  EXPECT_TRUE(testkit::showsColour(picture, QRect(134, 190, 4, 21), outline)) << "the painted part's edge";
}

TEST(MaskEditor, NothingHappensOnAnEmptyCanvas) {
  MaskArea f;
  // One case for each kind of edit: moving a shape, removing a point, adding one, painting. The
  // path has four points because at three a removal would be refused anyway and prove nothing.
  const struct {
    Mask mask;
    Qt::KeyboardModifiers modifiers;
  } cases[] = {{shape(Kind::rect), Qt::NoModifier},
               {path({{0.5, 0.5}, {0.6, 0.5}, {0.6, 0.6}, {0.5, 0.6}}), Qt::ControlModifier},
               {path({}), Qt::AltModifier},
               {shape(Kind::painted), Qt::NoModifier}};
  for (const auto& c : cases) {
    f.setMask(c.mask);
    const QByteArray before = f.model().project()->save();
    // A frame without width or height: turning a position into a fraction of it would divide by
    // zero.
    f.area.toolLayer().setFrame(QRectF(116, 200, 0, 0));
    for (const QPointF at : {QPointF(116, 200), QPointF(116.4, 200.4)}) {
      // The editor is called directly, so the events reach it whatever the canvas area does with a
      // frame of no size. First comes a drag, then a click without a move.
      f.editor().press({at, c.modifiers, Qt::LeftButton});
      f.editor().move({at + QPointF(30, 20), c.modifiers, Qt::LeftButton});
      f.editor().release({at + QPointF(30, 20), c.modifiers, Qt::NoButton});
      f.editor().press({at, c.modifiers, Qt::LeftButton});
      f.editor().release({at, c.modifiers, Qt::NoButton});
    }
    // Compares the whole saved project byte for byte, which also catches a change that never went
    // through the log.
    EXPECT_EQ(f.model().project()->save(), before);
    EXPECT_TRUE(f.document.kit.applied.empty());
  }
}

// Each kind of mask over a picture, in both themes: its outline in the selection colour and a
// handle (the elevated surface inside) on each corner or point; the brush's stroke under way tints
// the picture towards the selection colour and its ring is drawn in the text colour.
TEST(CanvasPictures, EachMaskKindAndTheBrush) {
  for (const bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    MaskArea f({700, 440});
    testing::setEvidenceCanvas(f.model(), testing::pictureForTheEye());
    const ZoetraPalette& palette = ZoetraThemeManager::shared().palette();
    const QRectF frame = f.area.canvasRect();
    const auto on = [&](double x, double y) {
      return frame.topLeft() + QPointF(x * frame.width(), y * frame.height());
    };
    const auto picture = [&](const char* name) {
      QCoreApplication::processEvents();
      const QImage image = testkit::grab(f.area);
      image.save(testkit::artefactPath(
          QStringLiteral("canvas-mask-%1-%2.png").arg(QString::fromLatin1(name), dark ? "dark" : "light")));
      return image;
    };
    const auto around = [](QPointF at, int reach) {
      return QRect(at.toPoint() - QPoint(reach, reach), QSize(2 * reach + 1, 2 * reach + 1));
    };
    const auto expectMask = [&](const char* name, const std::vector<QPointF>& handles, QPointF onOutline) {
      SCOPED_TRACE(name);
      const QImage image = picture(name);
      for (const QPointF at : handles)
        EXPECT_TRUE(testkit::sameColour(image.pixelColor(at.toPoint()), palette.surfaceElevated()));
      // Dashed: some of the few points around is on a dash.
      EXPECT_TRUE(testkit::showsColour(image, around(onOutline, 4), palette.clipSelected()));
    };
    f.setMask(shape(Kind::rect, {0.2, 0.25, 0.45, 0.5}));
    // The corners follow from origin plus size: 0.2 + 0.45 = 0.65 and 0.25 + 0.5 = 0.75. The last
    // point lies on the top edge, away from the handles.
    expectMask("rect", {on(0.2, 0.25), on(0.65, 0.25), on(0.65, 0.75), on(0.2, 0.75)}, on(0.42, 0.25));
    f.setMask(shape(Kind::ellipse, {0.3, 0.15, 0.5, 0.7}));
    // An ellipse has its handles on the corners of its bounding rect, off the curve itself. The
    // outline is looked for at the curve's top, halfway across: 0.3 + 0.25 = 0.55.
    expectMask("ellipse", {on(0.3, 0.15), on(0.8, 0.15), on(0.8, 0.85), on(0.3, 0.85)}, on(0.55, 0.15));
    const Points corners{{0.2, 0.3}, {0.55, 0.15}, {0.8, 0.45}, {0.6, 0.85}, {0.25, 0.7}};
    f.setMask(path(corners));
    std::vector<QPointF> points;
    for (const auto& corner : corners) points.push_back(on(corner[0], corner[1]));
    expectMask("path", points, (points[0] + points[1]) / 2);

    Mask painted = shape(Kind::painted);
    painted.strokes = {{{{0.2, 0.3}, {0.3, 0.35}, {0.4, 0.3}}, 0.06, false},
                       {{{0.3, 0.33}}, 0.03, true},
                       {{{0.6, 0.6}}, 0.05, false}};
    f.setMask(painted);
    f.model().canvasTools().chooseBrushRadius(0.04);
    QCoreApplication::processEvents();
    // The same mask before the brush touches it, as the baseline for the tint.
    const QImage before = testkit::grab(f.area);
    QTest::mousePress(f.area.windowHandle(), Qt::LeftButton, Qt::NoModifier, on(0.45, 0.7).toPoint());
    for (const QPointF at : {on(0.55, 0.75), on(0.7, 0.7), on(0.8, 0.8)})
      QTest::mouseMove(f.area.windowHandle(), at.toPoint());
    // Grabbed while the button is still down, as the stroke under way is gone from the editor
    // after the release.
    const QImage brushing = picture("painted");
    QTest::mouseRelease(f.area.windowHandle(), Qt::LeftButton, Qt::NoModifier, on(0.8, 0.8).toPoint());
    // The sum of the three channel differences, from 0 for equal colours to 765 for black against
    // white.
    const auto distance = [](QColor a, QColor b) {
      return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // Lies on the stroke between its second and third points and outside the dot already painted
    // at (0.6, 0.6), so a change of colour here comes from the brush alone. It must come more than
    // 30 nearer to the selection colour.
    const QPoint onStroke = on(0.62, 0.725).toPoint();
    EXPECT_LT(distance(brushing.pixelColor(onStroke), palette.clipSelected()) + 30,
              distance(before.pixelColor(onStroke), palette.clipSelected()))
        << "the stroke under way tints what it covers";
    // The ring is a 1-point line, antialiased: on its edge the picture comes near the text colour,
    // far nearer than the stroke it lies on.
    const qreal radius = 0.04 * frame.width();
    // Five by five pixels round the ring's rightmost point, half a point inward to meet the middle
    // of its line.
    const QRect edge = around(on(0.8, 0.8) + QPointF(radius - 0.5, 0), 2);
    int nearest = 3 * 255;
    for (int y = edge.top(); y <= edge.bottom(); ++y)
      for (int x = edge.left(); x <= edge.right(); ++x)
        nearest = std::min(nearest, distance(brushing.pixelColor(x, y), palette.textPrimary()));
    // The pixel at the brush's centre has the stroke but no ring, so the ring's best pixel must be
    // less than half as far from the text colour as it is.
    EXPECT_LT(nearest * 2, distance(brushing.pixelColor(on(0.8, 0.8).toPoint()), palette.textPrimary()))
        << "the brush's ring";
    // The top of the separate dot. The upward offset uses the frame's width, since radii are
    // fractions of the width in both directions.
    EXPECT_TRUE(testkit::showsColour(brushing, around(on(0.6, 0.6) - QPointF(0, 0.05 * frame.width()), 4),
                                     palette.clipSelected()))
        << "the painted area's outline";
  }
}

}  // namespace
}  // namespace zoetra
