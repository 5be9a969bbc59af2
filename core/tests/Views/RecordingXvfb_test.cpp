// The recording windows on a real X server: what the picker lists, the stop controls through a
// recording's every ending, the click rings from real presses, and what a screen recording's movie
// shows of the rings and the panel. Skips without DISPLAY.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPalette>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <memory>

#include "Capture/CaptureStopKey.h"
#include "Capture/PickableContent.h"
#include "Capture/ScreenRecorder.h"
#include "Capture/X11/X11Displays.h"
#include "Capture/X11/X11Monitor.h"
#include "CaptureKit.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "RunTask.h"
#include "Support/MovieReader.h"
#include "Views/Capture/AreaSelector.h"
#include "Views/Capture/AreaSelectorView.h"
#include "Views/Capture/CaptureSourcePicker.h"
#include "Views/Capture/CaptureWindow.h"
#include "Views/Capture/ClickHighlighter.h"
#include "Views/Capture/RecordingControls.h"
#include "Views/Capture/RecordingHUD.h"
#include "X11TestKit.h"

namespace zoetra {
namespace {

using testing::runTask;
using testing::X11TestClient;
using testkit::CaptureRig;

constexpr uint32_t keysymControl = 0xffe3, keysymShift = 0xffe1, keysymTwo = 0x32;

// A plain window of ours.
QWidget* ourWindow(const QRect& geometry) {
  auto* window = new QWidget(nullptr, Qt::Window | Qt::X11BypassWindowManagerHint);
  window->setGeometry(geometry);
  window->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
  return window;
}

// Processes what the server has sent after everything the client asked for.
void settle(X11TestClient& client) {
  client.sync();
  if (X11Monitor* monitor = CaptureStopKey::monitor()) monitor->sync();
  QCoreApplication::processEvents();
}

TEST(RecordingXvfbTest, ThePickerListsTheDisplaysAndOtherProcessesWindowsButNotOurs) {
  X11TestClient client;
  std::unique_ptr<QWidget> ours(ourWindow({20, 20, 200, 100}));
  ours->setWindowTitle(QStringLiteral("Our Own Window"));
  const xcb_window_t theirs = client.window({300, 300, 200, 100}, 0x336699, "Someone Else");
  // Another process's window: its _NET_WM_PID is not ours.
  const uint32_t otherPid = 1;
  xcb_change_property(client.connection().get(), XCB_PROP_MODE_REPLACE, theirs,
                      client.connection().atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &otherPid);
  client.sync();

  const std::vector<PickableContent> entries = PickableContent::list();
  X11Connection x;
  const std::vector<X11Display> displays = X11Displays::list(x);
  ASSERT_GE(entries.size(), displays.size() + 1);
  for (std::size_t i = 0; i < displays.size(); ++i) {
    EXPECT_EQ(entries[i].target.kind, ScreenRecorder::Target::Kind::display);
    EXPECT_EQ(entries[i].target.id, displays[i].id);
    EXPECT_EQ(entries[i].detail,
              QStringLiteral("%1 × %2").arg(displays[i].geometry.width()).arg(displays[i].geometry.height()));
  }
  const auto named = [&](const QString& title) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const PickableContent& e) { return e.title == title; });
  };
  const auto someone = named(QStringLiteral("Someone Else"));
  ASSERT_NE(someone, entries.end());
  EXPECT_EQ(someone->target.kind, ScreenRecorder::Target::Kind::window);
  EXPECT_EQ(someone->target.id, theirs);
  EXPECT_EQ(someone->detail, "CaptureTest");
  EXPECT_EQ(named(QStringLiteral("Our Own Window")), entries.end());
  client.destroy(theirs);
}

class RecordingControlsXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    coordinator = rig.make();
    controls = &RecordingControls::install(*coordinator);
  }

  void record() {
    coordinator->recordArea(0, QRectF(0, 0, 100, 100));
    CaptureRig::waitFor([&] { return CaptureRig::in<CaptureCoordinator::Recording>(*coordinator); });
    ASSERT_NE(controls->hud(), nullptr);
    EXPECT_TRUE(controls->stopControlsInstalled());
    ASSERT_NE(CaptureStopKey::monitor(), nullptr);
    EXPECT_TRUE(CaptureStopKey::monitor()->stopKeyGrabbed());
  }
  void expectNoControls() {
    EXPECT_EQ(controls->hud(), nullptr);
    EXPECT_FALSE(controls->stopControlsInstalled());
    EXPECT_EQ(controls->stopItem().icon(), nullptr);
    EXPECT_FALSE(CaptureStopKey::monitor()->stopKeyGrabbed());
  }
  QString stoppedBy() {
    const auto finished = rig.events(QStringLiteral("recording.finished"));
    return finished.empty() ? QString() : CaptureRig::text(finished.back(), QStringLiteral("stoppedBy"));
  }

  X11TestClient client;
  CaptureRig rig;
  std::unique_ptr<CaptureCoordinator> coordinator;
  RecordingControls* controls = nullptr;
};

TEST_F(RecordingControlsXvfbTest, TheStopKeyAndTheTrayActionStopAndEveryEndingRemovesTheControls) {
  const auto pressStopKey = [&] {
    for (uint32_t keysym : {keysymControl, keysymShift, keysymTwo}) client.key(keysym, true);
    for (uint32_t keysym : {keysymTwo, keysymShift, keysymControl}) client.key(keysym, false);
    settle(client);
  };

  record();
  pressStopKey();
  CaptureRig::waitFor([&] { return rig.opened.size() == 1; });
  EXPECT_EQ(stoppedBy(), "hotkey");
  expectNoControls();

  // Outside a recording the key does nothing.
  pressStopKey();
  EXPECT_EQ(rig.opened.size(), 1u);
  EXPECT_TRUE(CaptureRig::in<CaptureCoordinator::Idle>(*coordinator));

  // Xvfb has no tray: the item's action is called as its click would.
  record();
  EXPECT_EQ(controls->stopItem().icon(), nullptr);
  controls->stopItem().stopFromMenuBar();
  CaptureRig::waitFor([&] { return rig.opened.size() == 2; });
  EXPECT_EQ(stoppedBy(), "menubar");
  expectNoControls();

  record();
  coordinator->cancel();
  expectNoControls();

  record();
  rig.made.back()->failStop = true;
  coordinator->stop(QStringLiteral("hud"));
  CaptureRig::waitFor([&] { return CaptureRig::in<CaptureCoordinator::Failed>(*coordinator); });
  expectNoControls();
}

class ClickRingXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    theirs = client.window({100, 100, 400, 300}, 0x204080, "Their Window");
    ASSERT_NE(CaptureStopKey::monitor(), nullptr);
  }
  void TearDown() override { client.destroy(theirs); }

  void click(QPoint at, int button = 1) {
    client.movePointer(at);
    client.button(button, true);
    client.button(button, false);
    settle(client);
  }

  X11TestClient client;
  xcb_window_t theirs = 0;
};

TEST_F(ClickRingXvfbTest, APressOnAnotherClientsWindowShowsARingThatFades) {
  ClickHighlighter clicks;
  clicks.start();
  clicks.start();  // once is enough: one ring per click
  ASSERT_TRUE(clicks.watching());
  QSignalSpy changed(&clicks, &ClickHighlighter::ringsChanged);
  click({250, 200});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !clicks.rings().empty() || clicks.rings().size() > 1; }));
  ASSERT_EQ(clicks.rings().size(), 1u);
  ClickRing* ring = clicks.rings().front();
  EXPECT_EQ(ring->geometry(), QRect(228, 178, 44, 44));
  EXPECT_TRUE(ring->windowFlags() & Qt::X11BypassWindowManagerHint);
  EXPECT_TRUE(ring->windowFlags() & Qt::WindowTransparentForInput);
  EXPECT_TRUE(ring->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return clicks.rings().empty(); }, 120'000));

  // A right press rings too.
  click({300, 250}, 3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return clicks.rings().size() == 1; }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return clicks.rings().empty(); }, 120'000));
  clicks.stop();
}

TEST_F(ClickRingXvfbTest, OurWindowsTheMiddleButtonAndTheWheelShowNone) {
  ClickHighlighter clicks;
  clicks.start();
  std::unique_ptr<QWidget> ours(ourWindow({600, 100, 200, 150}));
  QSignalSpy changed(&clicks, &ClickHighlighter::ringsChanged);
  click({700, 170});
  click({250, 200}, 2);
  click({250, 200}, 4);
  click({250, 200}, 5);
  // A ring would have been made while the presses were handled.
  EXPECT_EQ(changed.count(), 0);
  EXPECT_TRUE(clicks.rings().empty());
  clicks.stop();
  click({250, 200});
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(ClickRingXvfbTest, StoppingDuringTheFadeRemovesTheRingAtOnce) {
  ClickHighlighter clicks;
  clicks.start();
  click({250, 200});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !clicks.rings().empty(); }));
  QPointer<ClickRing> ring = clicks.rings().front();
  clicks.stop();
  EXPECT_TRUE(clicks.rings().empty());
  EXPECT_TRUE(!ring || !ring->isVisible());
}

TEST_F(ClickRingXvfbTest, AScreenRecordingShowsTheRingAndNotThePanel) {
  CaptureRig rig;
  auto coordinator = rig.make();
  RecordingHUDPanel panel(*coordinator);
  panel.move(120, 120);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  ClickHighlighter clicks;
  clicks.start();

  X11Connection x;
  const uint32_t display = X11Displays::list(x).front().id;
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("rings.mov"));
  CaptureSettings settings;
  settings.fps = 30;
  settings.showsCursor = false;
  ScreenRecorder recorder(ScreenRecorder::Area{display, QRectF(100, 100, 400, 300)}, settings,
                          {static_cast<uint32_t>(panel.winId())}, path, 1.0);
  ASSERT_FALSE(runTask(recorder.start()));
  // A ring shows for under half a second, in which a busy machine may grab no frame: the click
  // repeats until frames were grabbed while its ring was drawn.
  bool framesWithARing = false;
  for (int attempt = 0; attempt < 20 && !framesWithARing && !recorder.streamFailed(); ++attempt) {
    click({300, 320});
    if (!QTest::qWaitFor([&] { return !clicks.rings().empty(); })) continue;
    const QPointer<ClickRing> ring = clicks.rings().back();
    if (!QTest::qWaitForWindowExposed(ring.data())) continue;
    const auto shows = [&] {
      const std::vector<ClickRing*> shown = clicks.rings();
      return ring && std::find(shown.begin(), shown.end(), ring.data()) != shown.end();
    };
    // Exposed is not yet drawn: the X server must hold the ring's yellow before grabs can see it.
    const QRect at = ring->geometry();
    const auto drawn = [&] {
      const QImage shot =
          QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), at.width(), at.height()).toImage();
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
          const QColor c = shot.pixelColor(x, y);
          if (c.red() > 200 && c.green() > 160 && c.blue() < 80) return true;
        }
      return false;
    };
    if (!QTest::qWaitFor([&] { return !shows() || drawn(); }) || !shows()) continue;
    const auto before = recorder.stats().captured;
    framesWithARing =
        QTest::qWaitFor([&] { return recorder.stats().captured >= before + 2 || !shows(); }, 20000) &&
        recorder.stats().captured >= before + 2 && shows();
  }
  ASSERT_TRUE(framesWithARing) << "no frame was grabbed while a ring showed";
  ASSERT_FALSE(runTask(recorder.stop()));
  clicks.stop();

  int yellowFrames = 0, panelPixels = 0, frames = 0;
  const QColor surface = G::palette().surfaceElevated();
  ::zoetra::testing::readMovie(path.toStdString(), [&](const ::zoetra::testing::MovieFrame& frame) {
    ++frames;
    bool yellow = false;
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x) {
        const uint8_t* p = frame.pixels + y * frame.bytesPerRow + x * 4;
        const int b = p[0], g = p[1], r = p[2];
        yellow |= r > 200 && g > 160 && b < 80;
        // The panel would sit at (20, 20) of the area, 320 × 52; beneath it is their window.
        if (x >= 30 && x < 330 && y >= 25 && y < 65)
          panelPixels += std::abs(r - surface.red()) < 24 && std::abs(g - surface.green()) < 24 &&
                         std::abs(b - surface.blue()) < 24;
      }
    yellowFrames += yellow;
  });
  ASSERT_GT(frames, 0);
  EXPECT_GT(yellowFrames, 0) << "the ring is recorded";
  EXPECT_EQ(panelPixels, 0) << "the panel is kept out";
}

// Without a compositing manager the area selector shows a still of the screen. Where the New
// Recording window was when its button opened the selector, the still shows what lay under it, not
// the window that had just closed.
TEST(AreaSelectorXvfbTest, TheStillShowsWhatLayUnderTheNewRecordingWindow) {
  if (GTooltipPresenter::compositingAvailable())
    GTEST_SKIP() << "a compositing manager makes the overlay see-through";
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // A red window of ours over the whole screen, under the New Recording window.
  auto under = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::X11BypassWindowManagerHint);
  QPalette red = under->palette();
  red.setColor(QPalette::Window, QColor(220, 30, 30));
  under->setPalette(red);
  under->setAutoFillBackground(true);
  under->setGeometry(screen);
  under->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(under.get()));

  CaptureRig rig;
  auto coordinator = rig.make();
  CaptureWindow::useCoordinator(coordinator.get());
  CaptureWindow::show(CaptureSource::area);
  QWidget* window = CaptureWindow::window();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  const QRect where = window->geometry();
  GButton& selectArea = CaptureWindow::picker()->primaryButton();
  QTest::mouseClick(&selectArea, Qt::LeftButton, {}, selectArea.rect().center());

  AreaSelectorView* overlay = AreaSelector::current();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(CaptureWindow::window(), nullptr);
  const QImage seen = overlay->grab().toImage();
  // Dimmed, but red, where the window showed its plain panel (the screen's centre carries the
  // overlay's own hint).
  for (const QPoint at : {where.topLeft() + QPoint(40, 460), where.topRight() + QPoint(-40, 40),
                          where.topRight() + QPoint(-80, 460)}) {
    const QColor pixel = seen.pixelColor(at - screen.topLeft());
    EXPECT_GT(pixel.red(), pixel.green() + 40)
        << "at " << at.x() << "," << at.y() << ": " << pixel.name().toStdString();
  }
  overlay->close();
  CaptureWindow::useCoordinator(nullptr);
}

}  // namespace
}  // namespace zoetra

int main(int argc, char** argv) {
  // Test discovery and runs without a display fall back to offscreen, where the tests skip.
  if (qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  else
    qputenv("QT_QPA_PLATFORM", "xcb");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  zoetra::G::installWidgetLayer();
  return RUN_ALL_TESTS();
}
