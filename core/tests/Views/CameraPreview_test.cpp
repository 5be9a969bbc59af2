// Tests of the camera preview: aspect-fit pictures with bars, mirroring at paint time, moving to
// another session, and pictures in both themes.
#include "Views/Capture/CameraPreview.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <atomic>

#include "Capture/CameraSession.h"
#include "Capture/CameraSourceSynthetic.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Support/WidgetKit.h"

namespace zoetra {
namespace {

// A camera that sends one picture when started.
class StillSource : public CameraSource {
 public:
  explicit StillSource(QImage picture) : picture_(std::move(picture)) {}
  CameraDevice device() const override { return {"still", "Still", picture_.size()}; }
  // The picture is handed over inside the call, and only once. A preview that misses it gets no
  // other until the session is started again.
  void start(FrameHandler onFrame) override {
    ++starts;
    onFrame(CameraFrame{picture_, std::chrono::seconds(1)});
  }
  void stop() override {}
  // Atomic, so the test can read the count whichever thread calls `start`.
  std::atomic<int> starts{0};

 private:
  QImage picture_;
};

// A picture whose left half is red and right half blue.
QImage halves(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), Qt::red);
  // The right part takes what the left leaves, so an odd width is covered too: 5 splits into 2 and
  // 3.
  painter.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), Qt::blue);
  return image;
}

// The preview in a 392 × 220 box of the theme's canvas backdrop.
struct Box {
  // Without layout margins the preview fills the box exactly, so pixel positions in a grab of the
  // backdrop are also positions in the preview.
  Box() {
    backdrop.setFixedSize(392, 220);
    backdrop.setAutoFillBackground(true);
    QPalette palette = backdrop.palette();
    palette.setColor(QPalette::Window, ZoetraTheme::colors().color(ZoetraColorRole::canvasBackdrop));
    backdrop.setPalette(palette);
    auto* layout = new QVBoxLayout(&backdrop);
    layout->setContentsMargins(0, 0, 0, 0);
    preview = new CameraPreview;
    layout->addWidget(preview);
    backdrop.show();
  }
  // Runs `session` and waits for its picture to reach the preview.
  void show(const std::shared_ptr<CameraSession>& session) {
    // The session is attached before it runs because its source sends a single picture.
    preview->setSession(session);
    session->startRunning();
    // A failed wait only leaves this helper, not the test that called it. The two minutes are a
    // limit, not a delay: the wait ends as soon as a picture is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->currentFrame().isNull(); }, 120000));
  }
  QColor backdropColour() const { return ZoetraTheme::colors().color(ZoetraColorRole::canvasBackdrop); }

  QWidget backdrop;
  // Owned by `backdrop` through the layout, so it is not deleted here.
  CameraPreview* preview;
};

// The raw pointer is taken before ownership moves to the session, so it may be used only while the
// session keeps its source.
std::shared_ptr<CameraSession> stillSession(QImage picture, StillSource** source = nullptr) {
  auto still = std::make_unique<StillSource>(std::move(picture));
  if (source) *source = still.get();
  return std::make_shared<CameraSession>(std::move(still));
}

TEST(CameraPreviewTest, PicturesFitWholeWithBars) {
  struct Case {
    const char* name;
    QSize frame;
    QRect picture;  // where the picture lies in 392 × 220
  };
  // In 392 × 220, 4:3 at full height is 220 × 4 / 3, about 293 wide, leaving 99 for the two side
  // bars. 2:1 at full width is 392 / 2 = 196 tall, leaving 24, or 12 above and 12 below.
  const Case cases[] = {
      {"16:9 fills the height", {1280, 720}, {1, 0, 391, 220}},
      {"4:3 is pillarboxed", {640, 480}, {49, 0, 293, 220}},
      {"2:1 is letterboxed", {800, 400}, {0, 12, 392, 196}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Box box;
    const auto session = stillSession(halves(c.frame));
    box.show(session);
    const QImage shot = testkit::grab(box.backdrop);
    // Two pixels in from each side keeps the samples off the edges, where scaling may blend
    // colours.
    const QRect inner = c.picture.adjusted(2, 2, -2, -2);
    EXPECT_TRUE(testkit::sameColour(shot.pixelColor(inner.topLeft()), Qt::red));
    EXPECT_TRUE(testkit::sameColour(shot.pixelColor(inner.bottomLeft()), Qt::red));
    EXPECT_TRUE(testkit::sameColour(shot.pixelColor(inner.topRight()), Qt::blue));
    EXPECT_TRUE(testkit::sameColour(shot.pixelColor(inner.bottomRight()), Qt::blue));
    // Bars are sampled three pixels outside the picture, so a bar must be wide enough. The 16:9
    // picture starts at x 1 and is skipped, as the sample would fall at -2. At 4:3 the samples are
    // at x 46 and 344.
    if (c.picture.left() > 2) {
      EXPECT_TRUE(testkit::sameColour(shot.pixelColor(c.picture.left() - 3, 110), box.backdropColour()));
      EXPECT_TRUE(testkit::sameColour(shot.pixelColor(c.picture.right() + 3, 110), box.backdropColour()));
    }
    if (c.picture.top() > 2) {
      EXPECT_TRUE(testkit::sameColour(shot.pixelColor(196, c.picture.top() - 3), box.backdropColour()));
      EXPECT_TRUE(testkit::sameColour(shot.pixelColor(196, c.picture.bottom() + 3), box.backdropColour()));
    }
    box.preview->setSession(nullptr);
    session->stopRunning();
  }
}

TEST(CameraPreviewTest, MirroringFlipsWithoutRestartingTheSession) {
  Box box;
  StillSource* source = nullptr;
  const auto session = stillSession(halves({640, 480}), &source);
  box.show(session);
  // The 4:3 picture spans x 49 to 341, so 60 and 330 each lie eleven pixels inside an edge, one in
  // each colour.
  EXPECT_TRUE(testkit::sameColour(testkit::grab(box.backdrop).pixelColor(60, 110), Qt::red));
  box.preview->setMirrored(true);
  EXPECT_TRUE(testkit::sameColour(testkit::grab(box.backdrop).pixelColor(60, 110), Qt::blue));
  EXPECT_TRUE(testkit::sameColour(testkit::grab(box.backdrop).pixelColor(330, 110), Qt::red));
  box.preview->setMirrored(false);
  EXPECT_TRUE(testkit::sameColour(testkit::grab(box.backdrop).pixelColor(60, 110), Qt::red));
  EXPECT_TRUE(session->isRunning());
  // The source sent its only picture at the start, so both flips must come from painting the held
  // picture again, not from a new one.
  EXPECT_EQ(source->starts, 1);
  box.preview->setSession(nullptr);
}

TEST(CameraPreviewTest, MovesToAnotherSessionAndNeverRunsIt) {
  Box box;
  const auto first = stillSession(halves({640, 360}));
  box.show(first);
  QImage green(640, 360, QImage::Format_RGB32);
  green.fill(Qt::green);
  const auto second = stillSession(green);
  // The first session is left running on purpose, to show at the end that leaving a session does
  // not stop it.
  box.preview->setSession(second);
  EXPECT_TRUE(box.preview->currentFrame().isNull()) << "the old session's picture is gone";
  EXPECT_FALSE(second->isRunning()) << "the preview does not start its session";
  second->startRunning();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !box.preview->currentFrame().isNull(); }, 120000));
  EXPECT_TRUE(testkit::sameColour(testkit::grab(box.backdrop).pixelColor(196, 110), Qt::green));
  box.preview->setSession(nullptr);
  EXPECT_TRUE(first->isRunning()) << "nor stops the one it leaves";
}

TEST(CameraPreviewTest, PicturesInBothThemes) {
  for (const bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    Box box;
    // A 4:3 cut of the synthetic camera's picture, so the backdrop shows beside it.
    const auto session = stillSession(CameraSourceSynthetic::picture(37).copy(0, 0, 480, 360));
    // Mirroring is set before there is a session or a picture, and must still apply to the first
    // picture that arrives.
    box.preview->setMirrored(true);
    box.show(session);
    const QImage shot = testkit::grab(box.backdrop);
    // The 4:3 picture leaves bars up to x 48 and from x 342, so 20 and 372 both fall on the
    // backdrop.
    EXPECT_TRUE(testkit::sameColour(shot.pixelColor(20, 110), box.backdropColour()));
    EXPECT_TRUE(testkit::sameColour(shot.pixelColor(372, 110), box.backdropColour()));
    // Mirrored, the camera's marker is at the picture's right edge.
    EXPECT_TRUE(testkit::sameColour(shot.pixelColor(338, 110), Qt::red));
    EXPECT_TRUE(shot.save(
        testkit::artefactPath(QStringLiteral("camera-preview-%1.png").arg(dark ? "dark" : "light"))));
    box.preview->setSession(nullptr);
  }
}

}  // namespace
}  // namespace zoetra
