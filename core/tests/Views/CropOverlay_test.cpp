// Crop mode on the real canvas area: the bar's aspect, size and buttons, Apply Crop's one step, the
// drags of the body and the handles as the model clamps them, Return and Escape through the key
// map, an empty canvas and the crop's accessibility elements.
#include "Views/Canvas/CropOverlay.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>
#include <cmath>

#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Window/DocumentWindowSlices.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GSegmented.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraThemeID.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Document/EditSliceKit.h"
#include "DocumentWindowKit.h"
#include "Support/WidgetKit.h"
#include "Views/Canvas/CanvasArea.h"
#include "Views/Canvas/CanvasGeometry.h"
#include "Views/Canvas/CanvasToolLayer.h"
#include "Views/Canvas/CropBar.h"
#include "Views/DocumentKeyboard.h"

namespace zoetra {
namespace {

using Crop = ProjectSnapshot::Crop;
using Handle = crop::Handle;

// Clip c1 on track t1 frames a loaded 1920 × 1080 still on a 480 × 270 canvas.
void frameAStill(DocumentWindowSlices& m) {
  // The still goes in before the batch, because clip.add names asset a1 and has to find it there.
  const MediaAsset still = testing::addStill(m);
  // The operations run in order within one batch: the track must exist before the clip lands on
  // it. The canvas, 480 × 270, has the still's own 16:9 shape, so a fraction of the width and the
  // same fraction of the height make a 16:9 crop.
  testing::apply(m, {{"op", "batch"},
                     {"ops",
                      {{{"op", "track.add"}, {"id", "t1"}, {"name", "Image 1"}},
                       {{"op", "clip.add"},
                        {"track", "t1"},
                        {"clip", {{"id", "c1"}, {"asset", "a1"}, {"source_out", Flicks::from(2.0)}}}},
                       {{"op", "canvas.set"}, {"width", 480}, {"height", 270}}}}});
  testing::registerMedia(m, still, QStringLiteral("a1"));
}

// One 1920 × 1080 still on a 480 × 270 canvas, in crop mode, shown in a 1000 × 700 canvas area.
struct CropArea {
  // Declared before the area so that it is destroyed after it: members go in reverse order, and
  // the area is built on this window's model.
  testing::EditWindow document{{}};
  std::unique_ptr<CanvasArea> area;

  CropArea() {
    DocumentWindowSlices& m = model();
    frameAStill(m);
    m.beginCrop();
    EXPECT_TRUE(m.isCropping());
    // Framing the still has itself applied steps and sent events. Clearing the records here, after
    // crop mode has begun, lets a test count from zero and expect exactly one applied step after
    // Apply Crop.
    document.kit.applied.clear();
    document.kit.sink.clearDelivered();
    // The shared sink belongs to the whole process, not to this window, so what an earlier test
    // delivered would otherwise still be in it.
    ZoetraEventSink::shared().clearDelivered();
    // The one model is passed for all four constructor parameters.
    area = std::make_unique<CanvasArea>(m, m, m, m);
    area->resize(1000, 700);
    area->show();
    // The drags below send their events to the area's native window, which exists only once the
    // area has been shown.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(area.get()));
  }

  DocumentWindowSlices& model() { return *document.model; }
  CropBar& bar() { return area->cropBar(); }
  CropOverlay& overlay() { return area->cropOverlay(); }
  // Finds the segment by its visible text and clicks it as a user would. A title that matches no
  // segment clicks nothing and fails nothing here, so the caller's own checks have to notice.
  void choose(const QString& title) {
    for (GSegment* segment : bar().aspect().segments())
      if (segment->text() == title) QTest::mouseClick(segment, Qt::LeftButton);
  }
  // Worked out from the crop rectangle as it is now, so ask again after each change of the draft;
  // a point kept from before a drag no longer lies on its handle.
  QPointF at(Handle handle) { return CropOverlay::point(handle, overlay().cropRect()); }
  // The pointer pressed on the whole point nearest `from`, moved by `by` in `steps` changes and
  // released there.
  void drag(QPointF from, QPoint by, int steps = 3) {
    // Rounding moves only the point that is grabbed. Press and release are still exactly `by`
    // apart, which is what the expected drafts are computed from.
    const QPoint start = from.toPoint();
    QTest::mousePress(area->windowHandle(), Qt::LeftButton, Qt::NoModifier, start);
    // Each position is taken from the start, not from the last one: a drag of 95 in 5 steps visits
    // 19, 38, 57, 76 and 95.
    for (int step = 1; step <= steps; ++step)
      QTest::mouseMove(area->windowHandle(), start + by * step / steps);
    QTest::mouseRelease(area->windowHandle(), Qt::LeftButton, Qt::NoModifier, start + by);
  }
  // Compares the draft with a crop given in fractions of the source, 0 to 1, within 1e-9 because
  // the drags divide by the frame's size. `what` is added to a failure's message to tell one call
  // in a test from another.
  void expectDraft(const Crop& expected, const char* what) {
    SCOPED_TRACE(what);
    // Guards the dereference below. A failed ASSERT returns from this helper only; the calling
    // test runs on.
    ASSERT_TRUE(model().cropDraft().has_value());
    const Crop& c = *model().cropDraft();
    EXPECT_NEAR(c.x, expected.x, 1e-9);
    EXPECT_NEAR(c.y, expected.y, 1e-9);
    EXPECT_NEAR(c.w, expected.w, 1e-9);
    EXPECT_NEAR(c.h, expected.h, 1e-9);
  }
};

TEST(CropBar, ASquareAppliesAsOneCropStepAndResetFreesTheAspect) {
  CropArea f;
  const QRectF frame = f.area->canvasRect();
  EXPECT_NEAR(frame.width() / frame.height(), 16.0 / 9.0, 1e-9) << "the source's shape while cropping";
  // The bar's geometry is in whole pixels, so the computed rectangle is rounded the same way
  // before the two are compared. The 1000 is the width the fixture gave the area.
  EXPECT_EQ(f.bar().geometry(), CanvasGeometry::cropBarRect(frame, f.bar().sizeHint().width(), 1000).toRect())
      << "directly above the canvas";
  EXPECT_TRUE(f.bar().isVisible());
  EXPECT_FALSE(f.area->viewSwitch().isVisible());
  EXPECT_EQ(f.bar().sizeText(), "1920 × 1080");

  f.choose("1:1");
  EXPECT_EQ(f.model().cropAspect(), CropAspect::square);
  EXPECT_EQ(f.bar().sizeText(), "1080 × 1080");
  EXPECT_EQ(f.overlay().accessibleValue(), "1080 by 1080 pixels");
  // Read before Apply Crop is clicked, so the list holds just what choosing the aspect sent.
  EXPECT_EQ(f.document.kit.events(),
            std::vector<std::string>{"view.changed control=crop_aspect value=square"});
  QTest::mouseClick(&f.bar().applyButton(), Qt::LeftButton);
  EXPECT_FALSE(f.model().isCropping());
  // A copy of the clip as it stands after the apply. The largest centred square in 1920 × 1080 is
  // 1080 wide: w = 1080 / 1920 = 0.5625 and x = (1 - 0.5625) / 2 = 0.21875, with the full height
  // kept.
  const ProjectSnapshot::Clip clip = *f.model().clip("c1");
  EXPECT_NEAR(clip.crop.x, 0.21875, 1e-9);
  EXPECT_EQ(clip.crop.y, 0);
  EXPECT_NEAR(clip.crop.w, 0.5625, 1e-9);
  EXPECT_EQ(clip.crop.h, 1);
  // The canvas takes the crop's shape and keeps its width: 480 × 270 becomes 480 × 480. The single
  // applied step checked below therefore covers both the clip's crop and the canvas, and one undo
  // names it.
  EXPECT_EQ(f.model().snapshot()->canvas.width, 480);
  EXPECT_EQ(f.model().snapshot()->canvas.height, 480);
  ASSERT_EQ(f.document.kit.applied.size(), 1u);
  EXPECT_EQ(f.document.kit.applied[0].actionName, QStringLiteral("Crop"));
  EXPECT_EQ(f.document.undo().undoText(), "Crop");
  EXPECT_FALSE(f.bar().isVisible()) << "crop mode is over";
  EXPECT_FALSE(f.overlay().active());
  EXPECT_TRUE(f.area->viewSwitch().isVisible());

  f.model().beginCrop();
  f.choose("4:3");
  // Makes sure there is something to reset; from a full draft the check after Reset would pass
  // without Reset doing anything.
  EXPECT_NE(*f.model().cropDraft(), Crop::full());
  QTest::mouseClick(&f.bar().resetButton(), Qt::LeftButton);
  f.expectDraft(Crop::full(), "reset");
  EXPECT_EQ(f.model().cropAspect(), CropAspect::free);
  EXPECT_TRUE(f.bar().aspect().segments()[0]->selected()) << "Free";
  QTest::mouseClick(&f.bar().cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(f.model().isCropping());
  EXPECT_EQ(f.document.kit.applied.size(), 1u) << "reset and cancel write nothing";
  // The notes cover both rounds of the test. Crop mode was begun on the model directly, so no note
  // of a begin is expected.
  EXPECT_EQ(testing::commandNotes(),
            (std::vector<std::string>{"crop.apply button", "crop.reset button", "crop.cancel button"}));
}

TEST(CropBar, TheSizeShowsInADocumentWindowFrom960Wide) {
  // The narrowest width comes in two heights, since the room for the bar depends on the canvas's
  // place as well as on the window's width.
  for (const QSize size : {QSize(960, 620), QSize(960, 800), QSize(1280, 800), QSize(1600, 1000)}) {
    SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
    testing::DocumentWindowKit window(DocumentWindowRegions::shared());
    DocumentWindowSlices& m = *window.model;
    testing::open(m, testing::projectOf({}), &window.document);
    frameAStill(m);
    window.view->resize(size);
    window.show();
    // Crop mode is entered here through the toolbar's own button, found by its object name, and
    // not by calling the model.
    QWidget* crop = window.view->toolbar()->findChild<QWidget*>(QStringLiteral("Crop"));
    ASSERT_NE(crop, nullptr);
    testing::DocumentWindowKit::click(*crop);
    ASSERT_TRUE(m.isCropping());
    auto* area = window.view->findChild<CanvasArea*>();
    ASSERT_NE(area, nullptr);
    testing::waitFor([&] { return area->cropBar().isVisible(); });
    CropBar& bar = area->cropBar();
    // The wait above reports nothing itself if the bar fails to show, so this stops the test
    // before hidden geometry is measured.
    ASSERT_TRUE(bar.isVisible());
    ASSERT_EQ(bar.sizeText(), "1920 × 1080");
    // The room the text is drawn in, between the aspect control and Reset, holds all of it.
    const int left = bar.aspect().geometry().right() + 1 + CropBar::spacing;
    // QRect::right() is the last column inside the rectangle, hence the + 1 for the left end. This
    // end is the first column past the room, so right - left is its width and the ink loop stops
    // before it.
    const int right = bar.resetButton().x() - CropBar::spacing;
    // This has to be the font the bar draws the size in, or the width compared is that of some
    // other text.
    const QFontMetrics mono(G::font(11, G::FontWeight::regular, true));
    EXPECT_GE(right - left, mono.horizontalAdvance(bar.sizeText()));
    EXPECT_TRUE(QRect(QPoint(0, 0), area->size()).contains(bar.geometry())) << "inside the canvas area";
    EXPECT_LE(bar.geometry().bottom(), area->canvasRect().top()) << "above the canvas";
    // And it is drawn: ink in that room.
    const QImage picture = testkit::grab(bar);
    // The room's top left corner, one row down, is taken as the bare background. Every pixel of
    // the room that differs from it counts as ink, and more than 20 are wanted so that a few stray
    // pixels do not pass for text.
    const QColor ground = picture.pixelColor(left, 1);
    int ink = 0;
    for (int x = left; x < right; ++x)
      for (int y = 0; y < picture.height(); ++y)
        if (!testkit::sameColour(picture.pixelColor(x, y), ground)) ++ink;
    EXPECT_GT(ink, 20);
    if (size == QSize(960, 800)) testkit::grab(*window.view).save(testkit::artefactPath("crop-bar-960.png"));
  }
}

// In a window given a 480-wide tile, its inspector closed, every control of the bar stands whole
// inside the canvas area and none covers another.
TEST(CropBar, EveryControlStandsWholeIn480Wide) {
  testing::DocumentWindowKit window(DocumentWindowRegions::shared());
  DocumentWindowSlices& m = *window.model;
  testing::open(m, testing::projectOf({}), &window.document);
  frameAStill(m);
  m.panels().showInspector(false);
  // QWidget::resize stops at the minimum size, so the window could not be brought to 480 without
  // lifting it first.
  window.view->setMinimumSize(0, 0);
  window.view->resize(480, 620);
  window.show();
  QWidget* crop = window.view->toolbar()->findChild<QWidget*>(QStringLiteral("Crop"));
  ASSERT_NE(crop, nullptr);
  testing::DocumentWindowKit::click(*crop);
  ASSERT_TRUE(m.isCropping());
  auto* area = window.view->findChild<CanvasArea*>();
  ASSERT_NE(area, nullptr);
  testing::waitFor([&] { return area->cropBar().isVisible(); });
  // Checks that showing the window and entering crop mode have not widened it again; the rest
  // would otherwise prove nothing about 480.
  ASSERT_EQ(window.view->width(), 480);
  CropBar& bar = area->cropBar();
  const QRect inArea(QPoint(0, 0), area->size());
  const std::vector<std::pair<const char*, QWidget*>> controls = {{"the aspect", &bar.aspect()},
                                                                  {"Reset", &bar.resetButton()},
                                                                  {"Cancel", &bar.cancelButton()},
                                                                  {"Apply Crop", &bar.applyButton()}};
  for (size_t i = 0; i < controls.size(); ++i) {
    const auto& [name, control] = controls[i];
    // Mapped into the area's coordinates, because a widget's own geometry is relative to its
    // parent and could not be compared with the area's bounds.
    const QRect at(control->mapTo(area, QPoint(0, 0)), control->size());
    EXPECT_TRUE(inArea.contains(at)) << name << " cut off: " << at.x() << "," << at.y() << " " << at.width()
                                     << "x" << at.height() << " in " << area->width();
    // A control can lie wholly inside and still be too narrow to read, so its width is held
    // against its own minimum hint too.
    EXPECT_GE(control->width(), control->minimumSizeHint().width()) << name << " squeezed";
    // Starting at i + 1 compares each pair once: six pairs for the four controls.
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const QRect other(controls[j].second->mapTo(area, QPoint(0, 0)), controls[j].second->size());
      EXPECT_FALSE(at.intersects(other)) << name << " covers " << controls[j].first;
    }
  }
  EXPECT_LE(bar.geometry().bottom(), area->canvasRect().top()) << "above the canvas";
  for (bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    testkit::grab(*window.view)
        .save(testkit::artefactPath(dark ? "crop-bar-480-dark.png" : "crop-bar-480.png"));
  }
}

TEST(CropOverlay, PressesAndDragsAreMeasuredFromTheStartAndClampedByTheModel) {
  CropArea f;
  // Past the right edge, as no drag leaves it: a press alone hands the model 0, 0 and it clamps.
  f.model().setCropDraft(Crop{0.75, 0.25, 0.5, 0.5});
  const QPointF centre = f.overlay().cropRect().center();
  QTest::mouseClick(f.area->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  f.expectDraft({0.5, 0.25, 0.5, 0.5}, "a press is a change of nothing");

  f.model().setCropDraft(Crop{0.25, 0.25, 0.5, 0.5});
  const QPointF body = f.overlay().cropRect().center();
  // 450 is at least 0.45 of a canvas no wider than the 1000 area, while the body has only 0.25 of
  // room to its right.
  f.drag(body, {450, 0});
  f.expectDraft({0.5, 0.25, 0.5, 0.5}, "the body stops at the edge, its size kept");

  const QRectF frame = f.area->canvasRect();
  f.model().setCropDraft(Crop{0.25, 0.25, 0.5, 0.5});
  // Five moves tell the two ways of measuring apart: adding up each move's distance from the start
  // would give 19 + 38 + 57 + 76 + 95 = 285 instead of 95.
  f.drag(f.at(Handle::left), {95, 0}, 5);
  const double dx = 95 / frame.width();
  f.expectDraft({0.25 + dx, 0.25, 0.5 - dx, 0.5}, "the whole translation, not the sum of the changes");
  // Starts from where the last drag left the edge. The right edge stays at 0.75, so the left one
  // stops at 0.75 - 0.02 = 0.73 and the width is 0.02.
  f.drag(f.at(Handle::left), {600, 0});
  f.expectDraft({0.73, 0.25, 0.02, 0.5}, "the left edge past the right stops 0.02 short of it");

  f.model().setCropDraft(Crop{0.25, 0.25, 0.5, 0.5});
  // Half the width and half the height of a 16:9 source is itself 16:9, so choosing the ratio must
  // leave the draft alone.
  f.choose("16:9");
  f.expectDraft({0.25, 0.25, 0.5, 0.5}, "already 16:9");
  f.drag(f.at(Handle::bottom), {0, 54});
  const double dy = 54 / frame.height();
  // The source and the frame have the same shape, so keeping 16:9 means that width and height grow
  // by the same fraction.
  f.expectDraft({0.25, 0.25, 0.5 + dy, 0.5 + dy}, "the width follows, the top-left stays");

  EXPECT_FALSE(f.overlay().hits({frame.topLeft() + QPointF(10, 10), Qt::NoModifier, Qt::NoButton}))
      << "dimmed, outside the crop";
  EXPECT_EQ(f.overlay().handleAt(f.at(Handle::topRight) + QPointF(5, -5)), Handle::topRight)
      << "a handle reaches past the border and lies above the body";
  // Seven points inwards is beyond the handle's reach, so the press belongs to the body.
  EXPECT_EQ(f.overlay().handleAt(f.at(Handle::topRight) + QPointF(-7, 7)), Handle::body);
}

TEST(CropOverlay, AQuickSecondPressOnAHandleDragsIt) {
  CropArea f;
  const QRectF frame = f.area->canvasRect();
  f.model().setCropDraft(Crop{0.25, 0.25, 0.5, 0.5});
  const QPoint handle = f.at(Handle::left).toPoint();
  // Qt delivers a quick second press as a double click event in place of a press. The overlay has
  // to start a drag from that too, or the moves after it would do nothing.
  testkit::quickSecondDrag(*f.area->windowHandle(), handle, handle + QPoint(95, 0));
  const double dx = 95 / frame.width();
  f.expectDraft({0.25 + dx, 0.25, 0.5 - dx, 0.5}, "the press that came as a double click");
  EXPECT_EQ(f.area->toolLayer().grabbed(), nullptr) << "its release let go";
}

TEST(CropOverlay, ADragStopsWhenCropModeEndsUnderIt) {
  CropArea f;
  const QPointF body = f.overlay().cropRect().center();
  QTest::mousePress(f.area->windowHandle(), Qt::LeftButton, Qt::NoModifier, body.toPoint());
  f.model().cancelCrop();
  // A move in the middle of a drag has no button of its own but reports the left one as held. It
  // is sent straight to the tool layer, with the mode already cancelled, to reach the drag that
  // was begun before.
  QMouseEvent moved(QEvent::MouseMove, body + QPointF(40, 0), f.area->mapToGlobal(body + QPointF(40, 0)),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&f.area->toolLayer(), &moved);
  QTest::mouseRelease(f.area->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      (body + QPointF(40, 0)).toPoint());
  EXPECT_FALSE(f.model().isCropping()) << "no draft without crop mode";
  EXPECT_FALSE(f.bar().isVisible());
}

TEST(CropOverlay, AnEmptyCanvasDividesByOne) {
  CropArea f;
  // Too small to leave the canvas any room, which the assertion below confirms.
  f.area->resize(300, 60);
  const QRectF frame = f.area->canvasRect();
  ASSERT_TRUE(frame.isEmpty());
  f.model().setCropDraft(Crop{0.25, 0.25, 0.5, 0.5});
  // Every handle sits on the one point; the left one, drawn last, is on top.
  const QPointF at = f.at(Handle::left);
  // The overlay is called directly because a mouse event sent through the window takes whole
  // points, and this drag is an eighth of one.
  f.overlay().press({at, Qt::NoModifier, Qt::LeftButton});
  f.overlay().move({at + QPointF(0.125, 0), Qt::NoModifier, Qt::LeftButton});
  f.overlay().release({at + QPointF(0.125, 0), Qt::NoModifier, Qt::NoButton});
  // With 1 in place of the empty size, 0.125 points is a fraction of 0.125: x goes from 0.25 to
  // 0.375, and the width from 0.5 to 0.375, so the right edge stays at 0.75.
  f.expectDraft({0.375, 0.25, 0.375, 0.5}, "an eighth of a point over 1");
}

TEST(CropOverlay, ReturnAndEscapeActOnceThroughTheKeyMap) {
  CropArea f;
  // Declared after the fixture, so it goes first and its lambda does not outlive the model it
  // returns.
  DocumentKeyboard keyboard([&f] { return &f.model(); });
  keyboard.install();
  f.area->activateWindow();
  // Keys go to the active window, so the test waits for activation before it presses one.
  ASSERT_TRUE(QTest::qWaitForWindowActive(f.area.get()));
  QTest::keyClick(f.area.get(), Qt::Key_Return);
  EXPECT_FALSE(f.model().isCropping());
  // One step and one note show that Return was handled once, not by the key map and again by a
  // widget.
  EXPECT_EQ(f.document.kit.applied.size(), 1u);
  EXPECT_EQ(testing::commandNotes(), std::vector<std::string>{"crop.apply key"});
  f.model().beginCrop();
  QTest::keyClick(f.area.get(), Qt::Key_Escape);
  EXPECT_FALSE(f.model().isCropping());
  EXPECT_EQ(testing::commandNotes(), (std::vector<std::string>{"crop.apply key", "crop.cancel key"}));
  EXPECT_EQ(f.document.kit.applied.size(), 1u);
}

TEST(CropOverlay, OneCropElementHoldsItsEightHandles) {
  CropArea f;
  QAccessibleInterface* layer = QAccessible::queryAccessibleInterface(&f.area->toolLayer());
  QAccessibleInterface* crop = nullptr;
  // Looked up by name, since the layer may hold other elements and their order is not what is
  // tested.
  for (int i = 0; i < layer->childCount(); ++i)
    if (layer->child(i)->text(QAccessible::Name) == "Crop") crop = layer->child(i);
  ASSERT_NE(crop, nullptr);
  EXPECT_EQ(crop->text(QAccessible::Value), "1920 by 1080 pixels");
  ASSERT_EQ(crop->childCount(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(crop->child(i)->text(QAccessible::Name), "Crop handle");
  EXPECT_EQ(crop->child(0)->parent(), crop);
  // Accessible rectangles are in screen coordinates, so the handle's point is mapped to the screen
  // first. Child 4 being the bottom right one also pins the order of the handles.
  EXPECT_TRUE(crop->child(4)->rect().contains(f.area->mapToGlobal(f.at(Handle::bottomRight).toPoint())));
  f.model().cancelCrop();
  for (int i = 0; i < layer->childCount(); ++i) EXPECT_NE(layer->child(i)->text(QAccessible::Name), "Crop");
}

// Crop mode at 16:9 over a picture, in both themes: the crop keeps the ratio, the picture shows
// plain inside it and veiled towards the theme's base outside it, on the theme's backdrop, with the
// bar whole above the canvas.
TEST(CanvasPictures, CropModeAtSixteenNine) {
  for (const bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    // Built after the theme is set and destroyed before the scope ends, so the whole area lives
    // under one theme.
    CropArea f;
    testing::setEvidenceCanvas(f.model(), testing::pictureForTheEye());
    // This is 1152 × 756 source pixels, about 1.52 to 1, so choosing 16:9 really has to change it.
    f.model().setCropDraft(Crop{0.1, 0.15, 0.6, 0.7});
    f.choose("16:9");
    // Lets pending layout and repaints run, so that the picture shows the new crop.
    QCoreApplication::processEvents();
    const QImage picture = testkit::grab(*f.area);
    picture.save(testkit::artefactPath(dark ? "canvas-crop-dark.png" : "canvas-crop-light.png"));

    const ZoetraPalette& palette = ZoetraThemeManager::shared().palette();
    const QRectF crop = f.overlay().cropRect();
    const QRectF canvas = f.area->canvasRect();
    EXPECT_NEAR(crop.width() / crop.height(), 16.0 / 9.0, 0.02);
    ASSERT_TRUE(canvas.contains(crop));
    // The outside sample is taken 8 left of the crop; a gap of more than 12 keeps it on the canvas
    // and off its edge.
    ASSERT_GT(crop.left() - canvas.left(), 12) << "room for a veiled sample left of the crop";
    EXPECT_TRUE(testkit::sameColour(picture.pixelColor(2, 2), palette.canvasBackdrop()));
    // The sky is the same across a row: left of the crop it is veiled, inside it is not.
    const int row = int(crop.center().y());
    // This row also passes through the left handle, so both samples stand 8 away from the crop's
    // edge.
    const QColor inside = picture.pixelColor(int(crop.left()) + 8, row);
    const QColor outside = picture.pixelColor(int(crop.left()) - 8, row);
    // The sum of the three channels' differences, from 0 for equal colours to 765 for black
    // against white.
    const auto distance = [](QColor a, QColor b) {
      return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // Measured against the theme's own base, so the same check serves both themes. If the inside
    // is 200 from the base, the outside must be less than 170 from it.
    EXPECT_LT(distance(outside, palette.base()), distance(inside, palette.base()) - 30)
        << "inside " << inside.name().toStdString() << ", outside " << outside.name().toStdString();
    const QRect bar = f.bar().geometry();
    EXPECT_TRUE(QRect(QPoint(0, 0), f.area->size()).contains(bar));
    EXPECT_LE(bar.bottom(), canvas.top());
    EXPECT_TRUE(testkit::drawnWhole(f.bar()));
  }
}

}  // namespace
}  // namespace zoetra
