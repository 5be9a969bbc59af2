// The recording panel: its sizes with and without a camera, where it shows, and its three rows
// through a recording on a stepped clock; pictures in both themes.
#include "Views/Capture/RecordingHUD.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QTest>

#include "CaptureKit.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GTooltip.h"
#include "Support/WidgetKit.h"
#include "Views/Capture/CameraPreview.h"
#include "Views/Capture/RecordingControls.h"
#include "Views/ZoetraCommands.h"

namespace zoetra {
namespace {

using testkit::CaptureRig;

RecordingControls::Seams quietControls() {
  RecordingControls::Seams seams;
  seams.grabStopKey = [](CaptureCoordinator&) {};
  seams.releaseStopKey = [] {};
  return seams;
}

// An area recording under way, its panel shown.
void recordAnArea(CaptureCoordinator& coordinator, const RecordingControls& controls) {
  coordinator.recordArea(0, QRectF(0, 0, 100, 100));
  CaptureRig::waitFor([&] { return CaptureRig::in<CaptureCoordinator::Recording>(coordinator); });
  ASSERT_NE(controls.hud(), nullptr);
}

TEST(RecordingHUDTest, SizesFollowTheCameraAspectAndFallBackToSixteenByNine) {
  CaptureRig rig;
  const CameraDevice wide{QStringLiteral("wide"), QStringLiteral("Wide"), QSize(640, 360)};
  const CameraDevice classic{QStringLiteral("classic"), QStringLiteral("Classic"), QSize(640, 480)};
  const CameraDevice unknown{QStringLiteral("unknown"), QStringLiteral("Unknown"), QSize(0, 0)};
  rig.useCameras({wide, classic, unknown});
  struct Case {
    const char* name;
    std::optional<CameraDevice> camera;
    QSizeF expected;
  };
  const std::vector<Case> cases = {
      {"no camera", std::nullopt, {320, 52}},
      {"16:9", wide, {360, 344.0 * 9 / 16 + 60}},  // 253.5
      {"4:3", classic, {360, 344.0 * 3 / 4 + 60}},
      {"unreadable size", unknown, {360, 253.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CameraRecorder> camera;
    if (c.camera) camera = std::make_unique<CameraRecorder>(*c.camera);
    EXPECT_EQ(RecordingHUD::sizeFor(camera.get()), c.expected);
  }
  EXPECT_EQ(RecordingHUD::sizeFor(nullptr), QSizeF(320, 52));
  CameraRecorder::setProvider(nullptr);
}

TEST(RecordingHUDTest, ThePanelIsCentredTwelveBelowTheTopOfTheAvailableArea) {
  EXPECT_EQ(RecordingHUDPanel::placement(QRect(0, 30, 1920, 1170), QSize(320, 52)), QPoint(800, 42));
  EXPECT_EQ(RecordingHUDPanel::placement(QRect(100, 0, 1000, 800), QSize(360, 254)), QPoint(420, 12));

  CaptureRig rig;
  auto coordinator = rig.make();
  RecordingControls& controls = RecordingControls::install(*coordinator, quietControls());
  ASSERT_NO_FATAL_FAILURE(recordAnArea(*coordinator, controls));
  RecordingHUDPanel& panel = *controls.hud();
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.size(), QSize(320, 52));
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(panel.pos(), RecordingHUDPanel::placement(available, panel.size()));
  EXPECT_TRUE(panel.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
  // The panel is what the recorder keeps out of the picture.
  ASSERT_EQ(rig.excluded.size(), 1u);
  EXPECT_EQ(rig.excluded[0], std::vector<uint32_t>{static_cast<uint32_t>(panel.winId())});
  coordinator->cancel();
  EXPECT_EQ(controls.hud(), nullptr);
}

// Closed from the window manager (Alt+F4), the panel takes the recording with it: nothing would be
// left on screen to stop it (a desktop without a tray shows no stop item). A recording is kept
// and opens as after its Stop button; a countdown is cancelled.
TEST(RecordingHUDTest, ClosingThePanelEndsWhatItShows) {
  struct Case {
    const char* name;
    bool countdown;
    const char* stoppedBy;  // none: cancelled
  };
  for (const Case& c : {Case{"while recording", false, "hud"}, Case{"while counting down", true, nullptr}}) {
    SCOPED_TRACE(c.name);
    CaptureRig rig;
    rig.holdCountdown = c.countdown;
    auto coordinator = rig.make([&](CaptureSettings& s) { s.countdown = c.countdown; });
    RecordingControls& controls = RecordingControls::install(*coordinator, quietControls());
    coordinator->recordArea(0, QRectF(0, 0, 100, 100));
    if (!c.countdown)
      CaptureRig::waitFor([&] { return CaptureRig::in<CaptureCoordinator::Recording>(*coordinator); });
    ASSERT_NE(controls.hud(), nullptr);
    ASSERT_TRUE(controls.hud()->isVisible());

    const auto before = rig.clock;
    EXPECT_TRUE(controls.hud()->close());
    rig.holdCountdown = false;
    CaptureRig::waitFor([&] { return !coordinator->isBusy(); });
    // A countdown's step still sleeping wakes to find itself cancelled, before the rig goes.
    if (c.countdown) CaptureRig::waitFor([&] { return rig.clock != before; });
    EXPECT_EQ(controls.hud(), nullptr);
    if (c.stoppedBy) {
      ASSERT_EQ(rig.events(QStringLiteral("recording.finished")).size(), 1u);
      EXPECT_EQ(
          CaptureRig::text(rig.events(QStringLiteral("recording.finished"))[0], QStringLiteral("stoppedBy")),
          c.stoppedBy);
      EXPECT_EQ(rig.opened.size(), 1u) << "the movie opens";
    } else {
      EXPECT_TRUE(rig.events(QStringLiteral("recording.finished")).empty());
      EXPECT_TRUE(rig.made.empty()) << "nothing was recorded";
    }
  }
}

// While a recording runs the panel can be the only window; once it has the keys the
// application's own answer there, Quit first.
TEST(RecordingHUDTest, TheApplicationsKeysWorkInThePanel) {
  CaptureRig rig;
  auto coordinator = rig.make();
  RecordingControls& controls = RecordingControls::install(*coordinator, quietControls());
  recordAnArea(*coordinator, controls);
  RecordingHUDPanel* panel = controls.hud();
  ASSERT_NE(panel, nullptr);
  ShellCommands& shell = ShellCommands::shared();
  const ShellCommands saved = shell;
  std::vector<std::string> asked;
  shell.quit = [&] { asked.push_back("quit"); };
  shell.openPanel = [&] { asked.push_back("open panel"); };
  panel->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
  QTest::keyClick(panel, Qt::Key_Q, Qt::ControlModifier);
  QTest::keyClick(panel, Qt::Key_O, Qt::ControlModifier);
  shell = saved;
  EXPECT_EQ(asked, (std::vector<std::string>{"quit", "open panel"}));
  coordinator->stop(QStringLiteral("hud"));
  CaptureRig::waitFor([&] { return !coordinator->isBusy(); });
}

// Where the desktop shares the screen no key reaches us while another application has the focus:
// the Stop button's tip says where Ctrl+Shift+2 still works.
TEST(RecordingHUDTest, TheStopTipSaysWhereTheStopKeyWorks) {
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "X11");
    CaptureRig rig;
    rig.sharesScreen = shared;
    auto coordinator = rig.make();
    RecordingHUD hud(*coordinator);
    ASSERT_NE(hud.stopButton(), nullptr);
    const GTooltip* tip = GTooltip::of(*hud.stopButton());
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), shared ? "Stop recording (Ctrl+Shift+2 while this panel has the focus)"
                                  : "Stop recording (Ctrl+Shift+2)");
  }
}

TEST(RecordingHUDTest, CountdownRecordingAndFinishingRowsFollowTheState) {
  CaptureRig rig;
  rig.holdCountdown = true;
  rig.holdStop = true;
  auto coordinator = rig.make([](CaptureSettings& s) { s.countdown = true; });
  RecordingControls& controls = RecordingControls::install(*coordinator, quietControls());
  coordinator->recordArea(0, QRectF(0, 0, 100, 100));
  ASSERT_NE(controls.hud(), nullptr);
  RecordingHUD& hud = controls.hud()->hud();
  const auto pictures = [&](const QString& name) {
    for (bool dark : {false, true}) {
      testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
      testkit::grab(hud).save(
          testkit::artefactPath(QStringLiteral("hud-%1-%2.png").arg(name, dark ? "dark" : "light")));
    }
  };

  EXPECT_EQ(hud.rowText(), "Recording in 3…");
  ASSERT_NE(hud.cancelButton(), nullptr);
  EXPECT_EQ(hud.cancelButton()->title(), "Cancel");
  EXPECT_FALSE(hud.dotShown());
  EXPECT_EQ(hud.size(), QSize(320, 52));
  pictures(QStringLiteral("countdown"));
  rig.holdCountdown = false;
  CaptureRig::waitFor([&] { return CaptureRig::in<CaptureCoordinator::Recording>(*coordinator); });

  EXPECT_TRUE(hud.dotShown());
  EXPECT_EQ(hud.rowText(), "00:00.00");
  for (int second = 1; second <= 7; ++second) {
    rig.clock += std::chrono::seconds(1);
    coordinator->tick();
  }
  EXPECT_EQ(hud.rowText(), "00:07.00");
  ASSERT_NE(hud.stopButton(), nullptr);
  EXPECT_TRUE(hud.stopButton()->isVisibleTo(&hud));
  EXPECT_EQ(hud.stopButton()->systemImage(), "stop.fill");
  EXPECT_EQ(hud.stopButton()->role(), GButtonRole::primary);
  const GTooltip* tip = GTooltip::of(*hud.stopButton());
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->text(), "Stop recording (Ctrl+Shift+2)");
  EXPECT_EQ(hud.cancelButton()->title(), "Cancel");
  pictures(QStringLiteral("recording"));

  QTest::mouseClick(hud.stopButton(), Qt::LeftButton);
  ASSERT_TRUE(CaptureRig::in<CaptureCoordinator::Finishing>(*coordinator));
  EXPECT_EQ(hud.rowText(), "Finishing…");
  EXPECT_TRUE(hud.spinner()->isVisibleTo(&hud));
  EXPECT_EQ(hud.cancelButton(), nullptr);
  pictures(QStringLiteral("finishing"));

  rig.made.back()->holdStop = false;
  CaptureRig::waitFor([&] { return !coordinator->isBusy(); });
  ASSERT_EQ(rig.events(QStringLiteral("recording.finished")).size(), 1u);
  EXPECT_EQ(
      CaptureRig::text(rig.events(QStringLiteral("recording.finished"))[0], QStringLiteral("stoppedBy")),
      "hud");
  EXPECT_EQ(controls.hud(), nullptr);
}

// Quit holds the recording while its questions wait: the clock shows the movie's length, which
// stands still until the quit is cancelled and then goes on from where it stood.
TEST(RecordingHUDTest, TheClockStandsStillWhileQuitHoldsTheRecording) {
  CaptureRig rig;
  auto coordinator = rig.make();
  RecordingControls& controls = RecordingControls::install(*coordinator, quietControls());
  ASSERT_NO_FATAL_FAILURE(recordAnArea(*coordinator, controls));
  RecordingHUD& hud = controls.hud()->hud();
  const auto seconds = [&](int count) {
    for (int second = 0; second < count; ++second) {
      rig.clock += std::chrono::seconds(1);
      // The panel's own timer and the coordinator's ticker both make it read the clock again.
      hud.sync();
      coordinator->tick();
    }
  };
  seconds(14);
  EXPECT_EQ(hud.rowText(), "00:14.00");

  coordinator->hold();
  seconds(17);
  EXPECT_EQ(hud.rowText(), "00:14.00") << "the question's wait is no part of the movie";

  coordinator->resume();
  EXPECT_EQ(hud.rowText(), "00:14.00");
  seconds(1);
  EXPECT_EQ(hud.rowText(), "00:15.00");
  coordinator->cancel();
}

// On the real clock the panel shows the time recorded as it goes: its reading moves within a second,
// where a clock read once a second (and at the coordinator's tick) shows one or two readings of it.
TEST(RecordingHUDTest, TheClockMovesWithinEachSecond) {
  CaptureRig rig;
  CaptureCoordinator::Seams seams = rig.seams();
  seams.now = [] { return CaptureCoordinator::Clock::now(); };
  CaptureCoordinator coordinator(seams);
  RecordingControls& controls = RecordingControls::install(coordinator, quietControls());
  ASSERT_NO_FATAL_FAILURE(recordAnArea(coordinator, controls));
  const RecordingHUD& hud = controls.hud()->hud();
  // The readings of one whole second ("mm:ss" of "mm:ss.hh").
  QSet<QString> second;
  // Ends at 20 s (the recording's limit is 60): long enough for a clock that moves once a second
  // to be caught, short of the end.
  const bool moved = QTest::qWaitFor(
      [&] {
        const QString now = hud.rowText();
        if (!second.isEmpty() && second.begin()->left(5) != now.left(5)) second.clear();
        second.insert(now);
        return second.size() >= 4;
      },
      20000);
  EXPECT_TRUE(moved) << "readings of its last second: "
                     << QStringList(second.values()).join(", ").toStdString();
  coordinator.cancel();
}

TEST(RecordingHUDTest, ACameraRecordingShowsItsPictureBelowTheRow) {
  CaptureRig rig;
  const CameraDevice wide{QStringLiteral("wide"), QStringLiteral("Wide"), QSize(640, 360)};
  rig.useCameras({wide});
  auto coordinator = rig.make([](CaptureSettings& s) { s.mirrorCamera = true; });
  RecordingControls& controls = RecordingControls::install(*coordinator, quietControls());
  coordinator->recordCamera(wide);
  CaptureRig::waitFor([&] {
    return CaptureRig::in<CaptureCoordinator::Recording>(*coordinator) ||
           CaptureRig::in<CaptureCoordinator::Failed>(*coordinator);
  });
  ASSERT_TRUE(CaptureRig::in<CaptureCoordinator::Recording>(*coordinator));
  ASSERT_NE(controls.hud(), nullptr);
  EXPECT_EQ(controls.hud()->size(), QSize(360, 254));
  RecordingHUD& hud = controls.hud()->hud();
  ASSERT_TRUE(hud.picture()->isVisibleTo(&hud));
  EXPECT_EQ(hud.picture()->session(), coordinator->camera()->sharedSession());
  EXPECT_TRUE(hud.picture()->mirrored());
  const QRect picture(hud.picture()->mapTo(&hud, QPoint(0, 0)), hud.picture()->size());
  EXPECT_EQ(picture, QRect(8, 52, 344, 194));
  EXPECT_EQ(hud.picture()->accessibleName(), "Camera preview");
  CaptureRig::waitFor([&] { return !hud.picture()->currentFrame().isNull(); });
  for (bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    testkit::grab(hud).save(
        testkit::artefactPath(QStringLiteral("hud-camera-%1.png").arg(dark ? "dark" : "light")));
  }
  coordinator->cancel();
  EXPECT_EQ(controls.hud(), nullptr);
  CameraRecorder::setProvider(nullptr);
}

}  // namespace
}  // namespace zoetra
