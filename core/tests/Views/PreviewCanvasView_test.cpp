// Tests of the preview's canvas widget: on-demand and timed draws, painting a picture over the
// checkerboard on the main thread alone and without repainting what lies beneath, and a project
// (image, caption and a dip's solid) shown plain and in the GIF look, grabbed to PNGs in the test's
// build folder.
#include "Views/Canvas/PreviewCanvasView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "../Support/NarrowGlobalPool.h"
#include "../Support/WidgetKit.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Engine/EngineProject.h"
#include "Playback/PreviewController.h"
#include "Playback/SessionQuantizer.h"

namespace zoetra {
namespace {

constexpr int64_t kSecond = PreviewController::flicksPerSecond;

// Processes events until `done` or a generous limit; the limit only stops a broken test.
template <typename F>
bool waitFor(F done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

TEST(PreviewCanvasViewTest, MarksCoalesceIntoOneDrawAndTheTimerDrawsOnlyWhileRunning) {
  PreviewCanvasView view;
  view.resize(40, 20);
  int draws = 0;
  view.setDelegate({[&] { ++draws; }, {}, {}});
  view.setNeedsDisplay();
  view.setNeedsDisplay();
  QApplication::processEvents();
  EXPECT_EQ(draws, 1);

  view.setPreferredFramesPerSecond(120);
  view.setPaused(false);
  view.setDrawsOnDemand(false);
  EXPECT_TRUE(waitFor([&] { return draws >= 4; }));
  view.setDrawsOnDemand(true);
  const int stopped = draws;
  QApplication::processEvents(QEventLoop::AllEvents, 30);
  EXPECT_EQ(draws, stopped);
  EXPECT_GT(view.maximumFramesPerSecond(), 0);

  // A drawable has the widget's pixel size; presenting it while hidden runs its handlers on the
  // next turn of the event loop.
  const auto drawable = view.currentDrawable();
  ASSERT_TRUE(drawable);
  EXPECT_EQ(drawable->texture().width(), 40);
  bool presented = false;
  drawable->addPresentedHandler([&](double) { presented = true; });
  drawable->present();
  EXPECT_FALSE(presented);
  QApplication::processEvents();
  EXPECT_TRUE(presented);
  // The widget paints the very pixels drawn into the drawable: presenting copies nothing on the
  // main thread.
  EXPECT_EQ(view.presentedPicture().constBits(), drawable->texture().row(0));
}

// Presents a picture of the view's size: opaque red on its left half, transparent on its right. The
// flag turns true once it is on screen.
std::shared_ptr<bool> presentHalfRed(PreviewCanvasView& view) {
  auto shown = std::make_shared<bool>(false);
  const auto drawable = view.currentDrawable();
  if (!drawable) return shown;
  const Texture& texture = drawable->texture();
  for (int y = 0; y < texture.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(texture.mutableRow(y));
    for (int x = 0; x < texture.width(); ++x) row[x] = x < texture.width() / 2 ? qRgb(255, 0, 0) : 0;
  }
  drawable->addPresentedHandler([shown](double) { *shown = true; });
  drawable->present();
  return shown;
}

// Counts the paint events a widget receives.
class PaintCount : public QObject {
 public:
  explicit PaintCount(QWidget& widget) { widget.installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

// Grabs `widget` while every thread of Qt's global pool is held. A paint that hands work to the pool
// and waits for it would hang; a guard lets the pool go after a bound, which only catches that hang,
// and the grab is then reported as having needed the pool.
bool grabsWithoutTheGlobalPool(QWidget& widget, QImage& grabbed) {
  testing::NarrowGlobalPool pool;
  if (!pool.hold()) return false;
  std::mutex mutex;
  std::condition_variable done;
  bool painted = false;
  bool letGo = false;
  std::thread guard([&] {
    std::unique_lock lock(mutex);
    if (!done.wait_for(lock, std::chrono::seconds(20), [&] { return painted; })) {
      letGo = true;
      pool.release();
    }
  });
  grabbed = widget.grab().toImage();
  {
    std::lock_guard lock(mutex);
    painted = true;
  }
  done.notify_all();
  guard.join();
  return !letGo;
}

TEST(PreviewCanvasViewTest, PaintsAPictureOverTheCheckerboardOnTheMainThreadAlone) {
  // Large enough for Qt to split a fill or a smooth drawing of an image among its worker threads.
  PreviewCanvasView view;
  view.resize(640, 360);
  presentHalfRed(view);
  QImage grabbed;
  EXPECT_TRUE(grabsWithoutTheGlobalPool(view, grabbed)) << "painting waited for Qt's global pool";
  ASSERT_EQ(grabbed.size(), QSize(640, 360));
  // The picture where it is opaque, the checkerboard's cells where it is clear.
  const ZoetraPalette& colours = G::palette();
  EXPECT_TRUE(testkit::sameColour(grabbed.pixelColor(4, 4), Qt::red));
  EXPECT_TRUE(testkit::sameColour(grabbed.pixelColor(636, 4), colours.checkerB()))
      << "x 636 is in cell 79, odd";
  EXPECT_TRUE(testkit::sameColour(grabbed.pixelColor(636, 12), colours.checkerA()));

  // With no picture yet, the checkerboard alone.
  PreviewCanvasView empty;
  empty.resize(640, 360);
  EXPECT_TRUE(grabsWithoutTheGlobalPool(empty, grabbed));
  EXPECT_TRUE(testkit::sameColour(grabbed.pixelColor(4, 4), colours.checkerA()));
  EXPECT_TRUE(testkit::sameColour(grabbed.pixelColor(12, 4), colours.checkerB()));
}

TEST(PreviewCanvasViewTest, ANewPictureRepaintsThePreviewAloneNotWhatLiesBeneath) {
  QWidget area;
  area.resize(400, 300);
  auto* view = new PreviewCanvasView(&area);
  view->setGeometry(40, 30, 320, 180);
  const PaintCount areaPaints(area);
  const PaintCount viewPaints(*view);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  // The first picture lands among the paints of the window's first showing.
  const auto first = presentHalfRed(*view);
  ASSERT_TRUE(waitFor([&] { return *first && areaPaints.count > 0; }));

  const int areaBefore = areaPaints.count;
  for (int picture = 0; picture < 3; ++picture) {
    const auto shown = presentHalfRed(*view);
    ASSERT_TRUE(waitFor([&] { return *shown; }));
  }
  EXPECT_GE(viewPaints.count, 4);
  EXPECT_EQ(areaPaints.count, areaBefore);
}

TEST(PreviewCanvasViewTest, ShowsAProjectAndItsGifLook) {
  QTemporaryDir dir;
  const QString imagePath = dir.filePath(QStringLiteral("badge.png"));
  {
    QImage badge(64, 64, QImage::Format_ARGB32);
    badge.fill(Qt::transparent);
    QPainter painter(&badge);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(40, 200, 120));
    painter.setPen(QPen(Qt::white, 4));
    painter.drawEllipse(4, 4, 56, 56);
    painter.end();
    badge.save(imagePath);
  }
  const nlohmann::json image = {{"id", "i"},         {"kind", "image"}, {"path", imagePath.toStdString()},
                                {"width", 64},       {"height", 64},    {"duration", 0},
                                {"has_alpha", true}, {"fps_num", 0},    {"fps_den", 1}};
  const nlohmann::json text = {{"string", "Zoetra"},
                               {"font", "DejaVu Sans"},
                               {"size", 40},
                               {"color", "#FFFFFFFF"},
                               {"width", 160},
                               {"height", 56},
                               {"box", {{"color", "#00000080"}, {"padding", 8}, {"radius", 6}}}};
  const nlohmann::json document = {
      {"schema_version", 10},
      {"canvas", {{"width", 320}, {"height", 180}, {"background", "#203040FF"}}},
      {"output", {{"fps_num", 12}, {"fps_den", 1}, {"range_start", 0}, {"range_end", 2 * kSecond}}},
      {"assets", {image}},
      {"tracks",
       {{{"id", "t1"},
         {"clips",
          {{{"id", "a"}, {"asset", "i"}, {"source_out", kSecond}, {"start", 0}},
           {{"id", "b"}, {"asset", "i"}, {"source_out", kSecond}, {"start", kSecond}}}}},
        {{"id", "t2"},
         {"clips",
          {{{"id", "cap"},
            {"source_out", 2 * kSecond},
            {"text", text},
            {"transform", {{"x", 0.5}, {"y", 0.8}, {"scale", 1}, {"rotation", 0}}}}}}}}},
      {"transitions",
       {{{"id", "dip"},
         {"track", "t1"},
         {"left", "a"},
         {"right", "b"},
         {"kind", "dip"},
         {"duration", kSecond / 2},
         {"color", "#FF8000FF"}}}}};
  const auto project = std::make_shared<EngineProject>(QByteArray::fromStdString(document.dump()));
  const std::map<uint32_t, ExportSourceInfo> media{
      {0, {QUrl::fromLocalFile(imagePath), 0, ExportSourceInfo::Kind::image, {}, 64, 64}}};

  PreviewController controller;
  ASSERT_FALSE(controller.failure());
  PreviewCanvasView view;
  view.resize(320, 180);
  view.show();
  controller.attach(&view);
  controller.configure(project, project->snapshot(), media);
  controller.show(kSecond - kSecond / 8);  // within the dip
  ASSERT_TRUE(waitFor([&] { return !view.presentedPicture().isNull(); }));
  const QImage plain = view.grab().toImage();
  plain.save(QStringLiteral(ZT_TEST_ARTEFACTS_DIR "/preview-project.png"));
  const auto canvas = controller.snapshotCanvas();
  ASSERT_TRUE(canvas);
  EXPECT_EQ(canvas->size(), QSize(320, 180));
  // The corner shows the background under the dip's orange, the middle has the caption's box.
  EXPECT_NE(canvas->pixel(2, 2), qRgb(0x20, 0x30, 0x40));

  // An eight-colour palette from the first canvas shown, with ordered dithering; the look is shown
  // once a new picture has come back from the composing thread.
  const uchar* shownBefore = view.presentedPicture().constBits();
  controller.setGifSession(std::make_shared<testing::SessionQuantizer>(
      canvas->width(), canvas->height(), canvas->constBits(), canvas->bytesPerLine(), 8,
      ProjectSnapshot::Dither::ordered));
  ASSERT_TRUE(
      waitFor([&] { return view.presentedPicture().constBits() != shownBefore && !controller.composing(); }));
  const QImage look = view.grab().toImage();
  look.save(QStringLiteral(ZT_TEST_ARTEFACTS_DIR "/preview-gif-look.png"));
  std::set<QRgb> colours;
  const QImage quantized = *controller.snapshotCanvas();
  for (int y = 0; y < quantized.height(); ++y)
    for (int x = 0; x < quantized.width(); ++x) colours.insert(quantized.pixel(x, y));
  EXPECT_LE(colours.size(), 8u);
  controller.attach(nullptr);
}

}  // namespace
}  // namespace zoetra
