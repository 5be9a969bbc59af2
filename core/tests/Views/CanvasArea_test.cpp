// The canvas area: the canvas rectangle in and out of crop mode, the estimate badge's faces, and
// the real area on a document model: the view switch, the bars moving the canvas, drops by phase
// and presses kept from the tools by the corner bars.
#include "Views/Canvas/CanvasArea.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QMimeData>
#include <QTest>
#include <tuple>
#include <utility>

#include "App/Model/Window/DocumentWindowSlices.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GSegmented.h"
#include "Document/DocumentSliceKit.h"
#include "DocumentWindowKit.h"
#include "Engine/ProjectSnapshot.h"
#include "Export/PreviewQuantizer.h"
#include "Playback/PreviewController.h"
#include "Support/WidgetKit.h"
#include "Views/Canvas/CanvasCornerBars.h"
#include "Views/Canvas/CanvasGeometry.h"
#include "Views/Canvas/CanvasToolLayer.h"
#include "Views/Canvas/EstimateBadge.h"
#include "Views/Canvas/PreviewCanvasView.h"
#include "Views/DocumentWindowView.h"
#include "Views/Drops/WindowDrop.h"

namespace zoetra {
namespace {

using testing::waitFor;
namespace CG = CanvasGeometry;

TEST(CanvasGeometry, TheCanvasRectangleStandsOrMovesBelowTheBars) {
  struct Case {
    const char* name;
    qreal aspect;
    QSizeF area;
    QSizeF left;
    QSizeF right;
    QRectF expected;
  };
  const QSizeF left = CG::initialLeftCorner;
  const QSizeF right = CG::initialRightCorner;
  const Case cases[] = {
      {"below the band", 480.0 / 270.0, {1000, 700}, left, right, {16, 77.75, 968, 544.5}},
      {"between the bars", 1, {1000, 200}, left, right, {416, 16, 168, 168}},
      // 4:1 first fits at y 29, under the left bar's column: refitted into (0, 32, 1000, 268).
      {"into a bar, refitted", 4, {1000, 300}, left, right, {28, 48, 944, 236}},
      // A square between the bars at 116, but the left bar reaches to 184.
      {"a wide left bar pushes it down", 1, {400, 200}, {160, 24}, right, {132, 48, 136, 136}},
      // A band of 80 + 24 starts below the first fit's top of 77.75.
      {"taller bars deepen the band", 480.0 / 270.0, {1000, 700}, {120, 80}, right, {16, 121.75, 968, 544.5}},
      // 120 + 180 + 40 is wider than 300: the right bar goes below the left, a band of 24 + 8 + 24 + 24.
      {"bars that would meet stack", 1, {300, 400}, left, right, {16, 98, 268, 268}},
      {"zero aspect", 0, {1000, 700}, left, right, {}},
      {"area too small", 1, {30, 30}, left, right, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CG::canvasRect(c.aspect, c.area, c.left, c.right), c.expected);
  }
}

TEST(CanvasGeometry, CropModeFitsBelowTheBarInTheSourcesShape) {
  const qreal source = 1920.0 / 1080.0;
  EXPECT_EQ(CG::cropCanvasRect(source, {1000, 700}), QRectF(24, 98.25, 952, 535.5));
  // 80 tall or 48 wide leaves no room; one point more does.
  EXPECT_EQ(CG::cropCanvasRect(source, {1000, 80}), QRectF());
  EXPECT_EQ(CG::cropCanvasRect(source, {48, 700}), QRectF());
  EXPECT_FALSE(CG::cropCanvasRect(source, {1000, 81}).isEmpty());
  EXPECT_FALSE(CG::cropCanvasRect(source, {49, 700}).isEmpty());
  EXPECT_EQ(CG::cropCanvasRect(0, {1000, 700}), QRectF());

  // The bar sits on the canvas, and at the top when the canvas is too high or gone.
  EXPECT_EQ(CG::cropBarRect({24, 98.25, 952, 535.5}, 560, 1000), QRectF(24, 66.25, 952, 32));
  EXPECT_EQ(CG::cropBarRect({24, 10, 100, 50}, 100, 148), QRectF(24, 0, 100, 32));
  EXPECT_EQ(CG::cropBarRect(QRectF(), 0, 0), QRectF(0, 0, 0, 32));
  // Over a canvas narrower than its contents it widens around the canvas's centre, inside the
  // area's crop inset while that leaves room, else up to the area's edges, never narrower than the
  // canvas.
  EXPECT_EQ(CG::cropBarRect({100, 82, 480, 270}, 560, 680), QRectF(60, 50, 560, 32));
  EXPECT_EQ(CG::cropBarRect({24, 82, 300, 169}, 560, 680), QRectF(24, 50, 560, 32));
  EXPECT_EQ(CG::cropBarRect({100, 82, 400, 225}, 620, 640), QRectF(0, 50, 620, 32));
  // Wider than the area, it stands in two rows inside the crop inset, the canvas below both.
  EXPECT_EQ(CG::cropBarStrip(640, 640), 32);
  EXPECT_EQ(CG::cropBarStrip(641, 640), 72);
  EXPECT_GE(CG::cropCanvasRect(source, {520, 700}, 72).top(), 72 + 24);
  EXPECT_EQ(CG::cropBarRect({60, 122, 400, 225}, 700, 520), QRectF(24, 50, 472, 72));
  EXPECT_EQ(CG::cropBarRect({0, 82, 400, 225}, 700, 300), QRectF(24, 10, 252, 72));
}

TEST(CanvasGeometry, TheAspectFollowsTheSourceOnlyWhileCropping) {
  ProjectSnapshot snapshot;
  snapshot.canvas.width = 480;
  snapshot.canvas.height = 480;
  const std::optional<QSizeF> source = QSizeF(1920, 1080);
  EXPECT_DOUBLE_EQ(CG::aspect(nullptr, false, std::nullopt), 16.0 / 9.0);
  EXPECT_DOUBLE_EQ(CG::aspect(nullptr, true, source), 16.0 / 9.0) << "no project: 16:9 whatever the mode";
  EXPECT_DOUBLE_EQ(CG::aspect(&snapshot, false, source), 1);
  EXPECT_DOUBLE_EQ(CG::aspect(&snapshot, true, source), 1920.0 / 1080.0);
  EXPECT_DOUBLE_EQ(CG::aspect(&snapshot, true, std::nullopt), 1) << "no source: the canvas's";
  EXPECT_DOUBLE_EQ(CG::aspect(&snapshot, true, QSizeF(100, 0)), 100) << "a zero height counts as 1";
  snapshot.canvas.height = 0;
  EXPECT_EQ(CG::aspect(&snapshot, false, std::nullopt), 0);
}

TEST(EstimateBadge, FourStatesWithTheirTextsAndAccessibility) {
  struct Case {
    DocumentEstimateState state;
    QString text;
    QString icon;
    QString spoken;
    bool spinner;
  };
  const Case cases[] = {
      {DocumentEstimateState::idle(), {}, {}, {}, false},
      {DocumentEstimateState::computing(), "Estimating…", {}, "Estimating file size", true},
      {DocumentEstimateState::ready(12'000), "≈ 12 KB", "doc", "Estimated size 12 KB", false},
      {DocumentEstimateState::failed(), "No estimate", "exclamationmark.triangle", "No size estimate", false},
  };
  EstimateBadge badge(DocumentEstimateState::idle());
  badge.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spoken.toStdString());
    badge.setState(c.state);
    EXPECT_EQ(EstimateBadge::text(c.state), c.text);
    EXPECT_EQ(EstimateBadge::icon(c.state), c.icon);
    EXPECT_EQ(accessibilityText(c.state), c.spoken);
    EXPECT_EQ(badge.spinner()->isVisible(), c.spinner);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&badge);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), c.spoken);
    EXPECT_EQ(element->childCount(), 0) << "one element for the whole row";
    EXPECT_EQ(badge.sizeHint().isEmpty(), c.text.isEmpty());
  }
}

// A size estimate that finishes at once with a session of its own.
struct NoQuantizer : PreviewQuantizer {
  int width() const override { return 2; }
  int height() const override { return 2; }
  bool quantize(const uint8_t*, int64_t, std::span<uint8_t>) override { return true; }
};

// A ready 480 × 270 project on a model of the document kit, shown in a canvas area of its own.
struct CanvasFixture {
  testing::DocumentKit kit;
  std::unique_ptr<DocumentWindowSlices> model;
  Document document;
  std::unique_ptr<CanvasArea> area;

  explicit CanvasFixture(QSize size = {1000, 700}, bool realPreview = false) {
    DocumentServices services = kit.services();
    services.exporters.estimate = [](const QByteArray&, const FrameRenderer::Sources&, double,
                                     std::stop_token) -> DocumentExporters::Estimate {
      return {std::make_shared<NoQuantizer>(), 1'200'000};
    };
    if (realPreview) services.preview = std::make_unique<PreviewController>();
    model = testing::makeWindow(std::move(services));
    testing::open(*model, testing::adjustmentProject(2), &document);
    MediaAsset clip;
    clip.url = QUrl::fromLocalFile(QStringLiteral("/films/Clip.mov"));
    clip.name = QStringLiteral("Clip.mov");
    testing::setMedia(*model, {{QStringLiteral("a1"), clip}});
    model->setCanvasSize(480, 270, QStringLiteral("Resize"));
    kit.sink.clearDelivered();
    area = std::make_unique<CanvasArea>(*model, *model, *model, *model);
    area->resize(size);
    area->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(area.get()));
  }
  QRectF expectedRect() const {
    return CG::canvasRect(480.0 / 270.0, QSizeF(area->size()), area->leftCorner(), area->rightCorner());
  }
};

TEST(CanvasArea, GIFWritesThePreviewModeOnceAndHandsThePreviewTheSession) {
  CanvasFixture f;
  // An edit starts the document's own estimate.
  testing::setOutput(*f.model, {{"colors", 32}});
  ASSERT_TRUE(
      waitFor([&] { return f.model->exportJobs().estimate().kind == DocumentEstimateState::Kind::ready; }));
  ASSERT_NE(testing::exportsOf(*f.model).previewSession(), nullptr);
  GSegmented& toggle = f.area->viewSwitch();
  EXPECT_EQ(toggle.accessibleName(), "Canvas view");
  ASSERT_EQ(toggle.segments().size(), 2);
  EXPECT_EQ(toggle.segments()[0]->text(), "Original");
  QTest::mouseClick(toggle.segments()[1], Qt::LeftButton);
  QTest::mouseClick(toggle.segments()[1], Qt::LeftButton);
  EXPECT_TRUE(f.model->exportJobs().gifPreview());
  EXPECT_EQ(f.kit.preview->gifSession, testing::exportsOf(*f.model).previewSession());
  int noted = 0;
  for (const std::string& line : f.kit.events())
    if (line == "view.changed control=preview_mode value=gif") ++noted;
  EXPECT_EQ(noted, 1);
  EXPECT_TRUE(toggle.segments()[1]->selected());
  QTest::mouseClick(toggle.segments()[0], Qt::LeftButton);
  EXPECT_FALSE(f.model->exportJobs().gifPreview());
  EXPECT_EQ(f.kit.preview->gifSession, nullptr);
}

TEST(CanvasArea, TheSizeLabelAndALongerEstimateMoveTheCanvas) {
  CanvasFixture f;
  EXPECT_EQ(f.area->canvasRect(), QRectF(16, 77.75, 968, 544.5)) << "below the band: the bars play no part";
  CanvasSizeLabel& label = f.area->infoBar().sizeLabel();
  EXPECT_EQ(label.text(), "480 × 270");
  EXPECT_EQ(label.accessibleName(), "GIF size 480 by 270 pixels");

  // A square canvas that stands between the bars only while the right bar is narrow.
  f.model->setCanvasSize(270, 270, QStringLiteral("Resize"));
  // The edit's own estimate ends first; the faces below are set by hand.
  ASSERT_TRUE(
      waitFor([&] { return f.model->exportJobs().estimate().kind == DocumentEstimateState::Kind::ready; }));
  testing::exportsOf(*f.model).setEstimate(DocumentEstimateState::idle());
  const int narrow = f.area->infoBar().sizeHint().width();
  testing::exportsOf(*f.model).setEstimate(DocumentEstimateState::ready(123'456'789));
  const int wide = f.area->infoBar().sizeHint().width();
  testing::exportsOf(*f.model).setEstimate(DocumentEstimateState::idle());
  ASSERT_GT(wide, narrow + 2);
  const int leftWidth = f.area->viewSwitch().sizeHint().width();
  // Height 200 fits a 168-point square; it clears a bar of width w when the area is 168 + 2 (w + 24) wide.
  const int width = 168 + 2 * (std::max(narrow, leftWidth) + 24) + 1;
  ASSERT_LT(width, 168 + 2 * (wide + 24)) << "the estimate must be what decides";
  f.area->resize(width, 200);
  const QRectF standing = f.area->canvasRect();
  EXPECT_EQ(standing.top(), 16);
  testing::exportsOf(*f.model).setEstimate(DocumentEstimateState::ready(123'456'789));
  EXPECT_EQ(f.area->rightCorner().width(), wide);
  EXPECT_GT(f.area->canvasRect().top(), standing.top()) << "moved below the bars";
  EXPECT_EQ(f.area->canvasRect(),
            CG::canvasRect(1, QSizeF(f.area->size()), f.area->leftCorner(), f.area->rightCorner()));
  testing::exportsOf(*f.model).setEstimate(DocumentEstimateState::idle());
  EXPECT_EQ(f.area->canvasRect(), standing);
}

// In an area too narrow for both corner bars side by side (a 480-wide window with the inspector
// open leaves about 180) the size and estimate stand below the view switch, and the canvas below
// both; with room again they go back to the top.
TEST(CanvasArea, TheCornerBarsOfANarrowAreaStandOneBelowTheOther) {
  CanvasFixture f({180, 500});
  const auto bars = [&] { return std::pair{f.area->viewSwitch().geometry(), f.area->infoBar().geometry()}; };
  ASSERT_TRUE(waitFor([&] { return !bars().second.isEmpty(); }));
  auto [left, right] = bars();
  EXPECT_FALSE(left.intersects(right)) << "the bars overlap";
  EXPECT_GE(right.left(), 0);
  EXPECT_GE(f.area->canvasRect().top(), right.bottom()) << "the canvas under the lower bar";
  f.area->resize(1000, 500);
  std::tie(left, right) = bars();
  EXPECT_EQ(right.top(), left.top());
  EXPECT_EQ(right.right(), 1000 - CanvasArea::barMargin - 1);
}

TEST(CanvasArea, ThePreviewIsAttachedAndNamedWithTheCanvasSize) {
  CanvasFixture f({1000, 700}, true);
  PreviewCanvasView* view = f.area->previewView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(QRectF(view->geometry()), f.area->canvasRect().toRect());
  EXPECT_TRUE(waitFor([&] { return !view->presentedPicture().isNull(); })) << "the first frame is presented";
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(view);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->role(), QAccessible::Graphic);
  EXPECT_EQ(element->text(QAccessible::Name), "Preview");
  EXPECT_EQ(element->text(QAccessible::Value), "480 by 270 pixels");

  // A still from the harness covers the live preview.
  QImage still(48, 27, QImage::Format_RGB32);
  still.fill(Qt::red);
  testing::setEvidenceCanvas(*f.model, still);
  EXPECT_FALSE(view->isVisible());
  const QImage picture = testkit::grab(*f.area);
  const QPoint inside = f.area->canvasRect().center().toPoint();
  EXPECT_TRUE(testkit::sameColour(picture.pixelColor(inside), Qt::red));
  testing::setEvidenceCanvas(*f.model, std::nullopt);
  EXPECT_TRUE(view->isVisible());

  // The kit's recording preview draws nothing into a view: none is made.
  CanvasFixture idle;
  EXPECT_EQ(idle.area->previewView(), nullptr);
}

TEST(CanvasArea, WithoutASnapshotItShowsSixteenByNineAndNoSize) {
  testing::DocumentKit kit;
  std::unique_ptr<DocumentWindowSlices> model = kit.window();
  testing::setPhase(*model, DocumentPhase::ready());
  CanvasArea area(*model, *model, *model, *model);
  area.resize(1000, 700);
  area.show();
  EXPECT_EQ(area.canvasRect(), QRectF(16, 77.75, 968, 544.5));
  EXPECT_TRUE(area.infoBar().sizeLabel().isHidden());
  testing::exportsOf(*model).setEstimate(DocumentEstimateState::computing());
  EXPECT_EQ(area.infoBar().badge().state(), DocumentEstimateState::computing()) << "the badge still shows";
}

TEST(CanvasArea, DropsAreTakenOnlyWhenReady) {
  std::vector<DocumentSlice*> handed;
  windowDropHandler() = [&](WindowParts window, ImageDrop::Providers, ImageDrop::Promises) {
    handed.push_back(window.document());
  };
  CanvasFixture f;
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QStringLiteral("/films/more.mov"))});
  const auto drop = [&](const QMimeData& mime) {
    const QPoint at = f.area->canvasRect().center().toPoint();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.area.get(), &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.area.get(), &dropped);
    return dropped.isAccepted();
  };
  const DocumentPhase refused[] = {DocumentPhase::loading("a.mov"), DocumentPhase::failed("No."),
                                   DocumentPhase::missingMedia("a.mov", "/a.mov"), DocumentPhase::empty()};
  for (const DocumentPhase& phase : refused) {
    testing::setPhase(*f.model, phase);
    EXPECT_FALSE(drop(files)) << int(phase.kind);
  }
  testing::setPhase(*f.model, DocumentPhase::ready());
  EXPECT_FALSE(drop(QMimeData())) << "nothing dropped";
  EXPECT_TRUE(drop(files));
  QCoreApplication::processEvents();
  ASSERT_TRUE(waitFor([&] { return !handed.empty(); }));
  EXPECT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0], static_cast<DocumentSlice*>(f.model.get()));
  windowDropHandler() = {};
}

// A tool that takes every press anywhere.
struct GreedyTool : CanvasTool {
  int presses = 0;
  int releases = 0;
  bool active() const override { return true; }
  bool hits(const CanvasPointer&) const override { return true; }
  void press(const CanvasPointer&) override { ++presses; }
  void release(const CanvasPointer&) override { ++releases; }
  std::optional<Qt::CursorShape> cursor(const CanvasPointer&) const override { return Qt::OpenHandCursor; }
};

// Clicks go through the window, which hands them to the widget under the pointer.
TEST(CanvasArea, ACornerBarPressReachesNoToolAndTheCanvasPressDoes) {
  CanvasFixture f;
  GreedyTool tool;
  f.area->toolLayer().addTool(tool);
  const QRect bar = f.area->viewSwitch().geometry();
  QTest::mouseClick(f.area->windowHandle(), Qt::LeftButton, Qt::NoModifier, bar.center());
  QTest::mouseClick(f.area->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    f.area->infoBar().geometry().center());
  EXPECT_EQ(tool.presses, 0);
  QTest::mouseClick(f.area->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    f.area->canvasRect().center().toPoint());
  EXPECT_EQ(tool.presses, 1);
  EXPECT_EQ(tool.releases, 1);
  EXPECT_EQ(f.area->toolLayer().cursor().shape(), Qt::OpenHandCursor);
  // An inactive tool neither draws nor takes the pointer.
  struct Asleep : GreedyTool {
    bool active() const override { return false; }
  } asleep;
  f.area->toolLayer().addTool(asleep);
  QTest::mouseClick(f.area->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    f.area->canvasRect().center().toPoint());
  EXPECT_EQ(asleep.presses, 0);
  EXPECT_EQ(tool.presses, 2);
}

}  // namespace
}  // namespace zoetra
