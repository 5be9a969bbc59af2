// Tests of the X11 capture layer against a real X server: displays, windows, grabs, the stop key
// and clicks. They skip without DISPLAY.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRasterWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <vector>

#include "Capture/X11/X11Connection.h"
#include "Capture/X11/X11Displays.h"
#include "Capture/X11/X11Grabber.h"
#include "Capture/X11/X11Monitor.h"
#include "Capture/X11/X11Windows.h"
#include "X11TestKit.h"

namespace zoetra {
namespace {

namespace keysyms = testing::keysyms;
using testing::rgbAt;
using testing::X11TestClient;

// The test client makes windows and fakes input on its own X connection, and the capture classes,
// which are never handed that connection, must report what the server then holds. Each client call
// waits for the server, so a grab or listing made afterwards sees the finished state. Grabs land
// in a Picture and are compared as 0xRRGGBB values, while keys and clicks are counted by signal
// spies once the monitor has synced. The fixture destroys the windows it made, so they do not show
// up in later tests. One test maps hand-written displays and needs no server.
constexpr uint32_t red = 0xff0000, blue = 0x0000ff, green = 0x00ff00, white = 0xffffff;

// A BGRA buffer of its own for grabs.
struct Picture {
  // The 0x55 fill reads as 0x555555, which is neither black nor one of the test colours, so a
  // pixel that a grab never wrote cannot pass for a right one. Rows are unpadded: 200 pixels give
  // a stride of 800 bytes.
  Picture(int width, int height)
      : pixels(std::size_t(width) * height * 4, 0x55), view{nullptr, width, height, width * 4} {
    // The view points into this object's own vector, so it is valid only while the Picture lives
    // and the vector is not resized.
    view.data = pixels.data();
  }
  uint32_t at(int x, int y) const { return rgbAt(pixels.data(), view.stride, x, y); }
  int count(uint32_t rgb) const {
    int n = 0;
    for (int y = 0; y < view.height; ++y)
      for (int x = 0; x < view.width; ++x) n += at(x, y) == rgb;
    return n;
  }
  std::vector<uint8_t> pixels;
  BgraView view;
};

class X11CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZT_REQUIRE_X();
    client = std::make_unique<X11TestClient>();
  }
  void TearDown() override {
    // A skip in SetUp leaves before the client exists, but GoogleTest still runs TearDown.
    if (!client) return;
    for (xcb_window_t window : made) xcb_destroy_window(client->connection().get(), window);
    client->sync();
  }
  xcb_window_t window(const QRect& geometry, uint32_t rgb, const char* title = "zoetra capture test") {
    made.push_back(client->window(geometry, rgb, title));
    return made.back();
  }

  std::unique_ptr<X11TestClient> client;
  // Windows the fixture still has to destroy. A test that destroys one itself must take it out of
  // here, or TearDown would send a destroy for a dead id.
  std::vector<xcb_window_t> made;
};

TEST_F(X11CaptureTest, OneMonitorCoversTheScreen) {
  X11Connection x;
  const auto displays = X11Displays::list(x);
  ASSERT_EQ(displays.size(), 1u);
  EXPECT_EQ(displays[0].geometry, x.screenRect());
  // The id is looked up again, and a QScreen finds it.
  ASSERT_TRUE(X11Displays::find(x, displays[0].id));
  EXPECT_EQ(X11Displays::find(x, displays[0].id)->geometry, x.screenRect());
  EXPECT_FALSE(X11Displays::find(x, displays[0].id + 4242));
  EXPECT_EQ(X11Displays::idFor(QGuiApplication::primaryScreen()), displays[0].id);
}

// The lookups by name pass an empty rectangle, so only the monitor's own name or one of its
// outputs can decide: "HDMI-2" is the second output of "Desk" and gives 72. An unknown name falls
// back to an equal geometry, and with neither there is no id.
TEST(X11DisplaysTest, ScreensMapByNameThenGeometry) {
  const std::vector<X11Display> displays = {
      {71, "DP-1", {"DP-1"}, {0, 0, 1920, 1080}, true},
      {72, "Desk", {"HDMI-1", "HDMI-2"}, {1920, 0, 2560, 1440}, false},
  };
  EXPECT_EQ(X11Displays::idFor(displays, "DP-1", {}), 71u);
  EXPECT_EQ(X11Displays::idFor(displays, "Desk", {}), 72u);
  EXPECT_EQ(X11Displays::idFor(displays, "HDMI-2", {}), 72u);
  EXPECT_EQ(X11Displays::idFor(displays, "unknown", {1920, 0, 2560, 1440}), 72u);
  EXPECT_EQ(X11Displays::idFor(displays, "", {0, 0, 1920, 1080}), 71u);
  EXPECT_EQ(X11Displays::idFor(displays, "unknown", {0, 0, 800, 600}), std::nullopt);
}

TEST_F(X11CaptureTest, WindowsAreListedBottomToTopAndOursMarked) {
  const xcb_window_t lower = window({40, 40, 120, 80}, red, "lower");
  const xcb_window_t upper = window({60, 60, 120, 80}, blue, "upper \u00e9");
  X11Connection x;
  const auto windows = X11Windows::list(x);
  auto indexOf = [&](xcb_window_t id) {
    for (std::size_t i = 0; i < windows.size(); ++i)
      if (windows[i].client == id) return static_cast<int>(i);
    return -1;
  };
  // Both asserts guard the indexing below: the upper index is greater than one that is at least 0,
  // so it cannot be the -1 of a missing window.
  ASSERT_GE(indexOf(lower), 0);
  ASSERT_GT(indexOf(upper), indexOf(lower));
  const X11Window& listed = windows[indexOf(upper)];
  EXPECT_EQ(listed.title, QString::fromUtf8("upper \u00e9"));
  EXPECT_EQ(listed.className, "CaptureTest");
  // The mark rests on this process, not on the connection: the client made the window on a
  // connection other than the one used for listing.
  EXPECT_TRUE(listed.ours);
  EXPECT_EQ(listed.clientGeometry, QRect(60, 60, 120, 80));

  client->destroy(upper);
  made.pop_back();
  // A stale id gives an empty result here instead of an exception, unlike the grabber's calls on a
  // vanished window.
  EXPECT_FALSE(X11Windows::describe(x, upper));
  EXPECT_EQ(X11Windows::frameOf(x, upper), XCB_WINDOW_NONE);
}

TEST_F(X11CaptureTest, AQtWindowIsFoundThroughItsFrame) {
  QRasterWindow qt;
  qt.setTitle("qt window");
  qt.setGeometry(200, 150, 160, 90);
  qt.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&qt));
  X11Connection x;
  const auto described = X11Windows::describe(x, static_cast<xcb_window_t>(qt.winId()));
  ASSERT_TRUE(described);
  EXPECT_TRUE(described->ours);
  EXPECT_EQ(described->title, "qt window");
  // Only the size is compared, because a window manager may place the window somewhere other than
  // asked.
  EXPECT_EQ(described->clientGeometry.size(), QSize(160, 90));
  bool listed = false;
  for (const X11Window& w : X11Windows::list(x)) listed |= w.client == described->client && w.ours;
  EXPECT_TRUE(listed);
}

TEST_F(X11CaptureTest, GrabsReadWhatWindowsShow) {
  window({100, 100, 200, 100}, red);
  X11Grabber grabber;
  Picture area(200, 100);
  grabber.grabArea({100, 100, 200, 100}, area.view, false);
  EXPECT_EQ(area.count(red), 200 * 100);

  // A window covered by another still gives its own picture.
  const xcb_window_t covered = window({400, 100, 120, 60}, green);
  // Blue spans x 380 to 580 and y 80 to 200, which hides all of the green window at 400 to 520 and
  // 100 to 160. Green pixels can therefore come only from the window's own contents, not from the
  // screen.
  window({380, 80, 200, 120}, blue);
  Picture own(120, 60);
  grabber.grabWindow(covered, own.view, false);
  EXPECT_EQ(own.count(green), 120 * 60);
  EXPECT_EQ(grabber.windowSize(covered), QSize(120, 60));
  // A larger target is black beyond the window.
  Picture larger(130, 64);
  grabber.grabWindow(covered, larger.view, false);
  // The window is 120 by 60, so (119, 59) is its last pixel. Column 125 lies past its right edge
  // and row 62 below its bottom.
  EXPECT_EQ(larger.at(119, 59), green);
  EXPECT_EQ(larger.at(125, 10), 0u);
  EXPECT_EQ(larger.at(10, 62), 0u);
}

TEST_F(X11CaptureTest, ExcludedWindowsShowWhatLiesBeneath) {
  window({100, 300, 300, 200}, red);
  const xcb_window_t hidden = window({150, 350, 100, 80}, blue);
  // Green overlaps blue from (200, 380) to (250, 430). Picture point (120, 100) is screen point
  // (220, 400), inside both, so it tells whether leaving out blue also loses the window above it.
  const xcb_window_t above = window({200, 380, 100, 100}, green);
  X11Grabber grabber;
  Picture plain(300, 200);
  grabber.grabArea({100, 300, 300, 200}, plain.view, false);
  // Picture point (60, 60) is screen point (160, 360): inside blue, left of green and over red.
  // The plain grab proves that blue really covers it before the next grab expects red there.
  EXPECT_EQ(plain.at(60, 60), blue);

  Picture picture(300, 200);
  const xcb_window_t excluded[] = {hidden};
  grabber.grabArea({100, 300, 300, 200}, picture.view, false, excluded);
  EXPECT_EQ(picture.count(blue), 0);
  EXPECT_EQ(picture.at(60, 60), red);
  // A window above the excluded one stays on top.
  EXPECT_EQ(picture.at(120, 100), green);
  (void)above;
}

TEST_F(X11CaptureTest, ThePointerIsDrawnOnlyWhenAsked) {
  window({600, 400, 100, 100}, white);
  client->movePointer({650, 450});
  X11Grabber grabber;
  Picture without(100, 100), with(100, 100);
  grabber.grabArea({600, 400, 100, 100}, without.view, false);
  grabber.grabArea({600, 400, 100, 100}, with.view, true);
  EXPECT_EQ(without.count(white), 100 * 100);
  EXPECT_LT(with.count(white), 100 * 100);
  // The pointer sits at its hot spot, near the middle.
  int nearMiddle = 0;
  for (int y = 30; y < 70; ++y)
    for (int x = 30; x < 70; ++x) nearMiddle += with.at(x, y) != white;
  // Equal counts mean that no pixel outside the middle square changed, so the pointer was drawn in
  // the right place and nowhere else.
  EXPECT_EQ(nearMiddle, 100 * 100 - with.count(white));
}

TEST_F(X11CaptureTest, AVanishedWindowIsAnErrorNotACrash) {
  const xcb_window_t gone = window({50, 50, 40, 40}, red);
  client->destroy(gone);
  made.clear();
  X11Grabber grabber;
  Picture picture(40, 40);
  try {
    grabber.grabWindow(gone, picture.view, false);
    FAIL() << "a destroyed window was grabbed";
  } catch (const std::system_error& e) {
    EXPECT_TRUE(isGone(e)) << e.what();
  }
  EXPECT_THROW(grabber.windowSize(gone), std::system_error);
  // A rectangle off the screen is refused, and the connection goes on.
  EXPECT_THROW(grabber.grabArea({-20, -20, 40, 40}, picture.view, false), std::system_error);
  // The same grabber is used after three failed calls, which shows that an X error does not spoil
  // it for later grabs.
  EXPECT_NO_THROW(grabber.grabArea({0, 0, 40, 40}, picture.view, false));
}

TEST_F(X11CaptureTest, TheStopKeyFiresOnceWhateverTheLocks) {
  X11Monitor monitor;
  QSignalSpy pressed(&monitor, &X11Monitor::stopKeyPressed);
  auto press = [&] {
    client->key(keysyms::control, true);
    client->key(keysyms::shift, true);
    client->key(keysyms::two, true);
    client->key(keysyms::two, false);
    client->key(keysyms::shift, false);
    client->key(keysyms::control, false);
    // The client's own sync covers only its connection. The monitor has to catch up on its side
    // before the spy's count means anything.
    monitor.sync();
  };
  press();
  EXPECT_EQ(pressed.count(), 0) << "not grabbed yet";

  ASSERT_TRUE(monitor.grabStopKey());
  // Grabbing twice is allowed, and the count of 1 after the next press shows that it does not
  // double the signal.
  EXPECT_TRUE(monitor.grabStopKey());
  press();
  EXPECT_EQ(pressed.count(), 1);

  // A press and release toggles the lock. X key grabs match the modifier state exactly, so the
  // same keys with Num Lock on are a different combination that must be grabbed too.
  client->key(keysyms::numLock, true);
  client->key(keysyms::numLock, false);
  press();
  EXPECT_EQ(pressed.count(), 2) << "with Num Lock on";
  // Toggles the lock back off, so the rest of the test and later ones start without it.
  client->key(keysyms::numLock, true);
  client->key(keysyms::numLock, false);

  // Ctrl+2 alone is not the stop key.
  client->key(keysyms::control, true);
  client->key(keysyms::two, true);
  client->key(keysyms::two, false);
  client->key(keysyms::control, false);
  monitor.sync();
  EXPECT_EQ(pressed.count(), 2);

  monitor.releaseStopKey();
  press();
  EXPECT_EQ(pressed.count(), 2) << "released";
}

TEST_F(X11CaptureTest, ClicksArriveAsRawPresses) {
  const xcb_window_t target = window({300, 200, 100, 100}, white);
  X11Monitor monitor;
  QSignalSpy clicks(&monitor, &X11Monitor::buttonPressed);
  ASSERT_TRUE(monitor.watchClicks(true));
  client->movePointer({320, 250});
  client->button(1, true);
  client->button(1, false);
  // The position is the pointer's when the press is handled, as the click marker wants it.
  monitor.sync();
  // The first press must be handled before this move, or it would be reported at (350, 260)
  // instead of (320, 250).
  client->movePointer({350, 260});
  client->button(3, true);
  client->button(3, false);
  monitor.sync();
  ASSERT_EQ(clicks.count(), 2);
  EXPECT_EQ(clicks[0][0].toInt(), 1);
  EXPECT_EQ(clicks[0][1].toPoint(), QPoint(320, 250));
  EXPECT_EQ(clicks[0][2].value<quint32>(), target);
  EXPECT_EQ(clicks[1][0].toInt(), 3);
  EXPECT_EQ(clicks[1][1].toPoint(), QPoint(350, 260));

  ASSERT_TRUE(monitor.watchClicks(false));
  client->button(1, true);
  client->button(1, false);
  monitor.sync();
  EXPECT_EQ(clicks.count(), 2);
}

}  // namespace
}  // namespace zoetra
