// The New Recording window over a coordinator with held recorders, injected permissions and
// synthetic cameras: one window, its keys, each source's options, the banners, the live preview and
// the primary button; pictures in both themes.
#include "Views/Capture/CaptureWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>

#include "Capture/CameraSession.h"
#include "CaptureKit.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GFeedback.h"
#include "DesignSystem/Components/GInspector.h"
#include "DesignSystem/Components/GNumberField.h"
#include "DesignSystem/Components/GSegmented.h"
#include "DesignSystem/Components/GSelect.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"
#include "Integration/ZoetraIntegration.h"
#include "Support/MovieReader.h"
#include "Support/WidgetKit.h"
#include "Views/Capture/CameraPreview.h"
#include "Views/Capture/CaptureSourcePicker.h"
#include "Views/WelcomeView.h"

namespace zoetra {
namespace {

using testkit::CaptureRig;

// Compared word for word as the last row of the options block, so a change to the window's wording
// has to be made here too. The screen-sharing test spells out its own variant, which leaves out
// the shortcut.
const QString hint = QStringLiteral(
    "Stop with Ctrl+Shift+2, the tray, or the floating panel. The recording opens as a new project.");

// Synthetic cameras a test can hold still: each stops at its gate and tells the last frame it sent,
// so a picture and the frame it shows are compared while no newer frame can arrive.
class HeldCameras : public CameraProvider {
 public:
  // What a test and the sources opened for one device share. It belongs to the provider and is
  // keyed by device, so the gate and the last image carry over when the same camera is closed and
  // opened again.
  struct Held {
    std::shared_ptr<CameraPauseGate> gate = std::make_shared<CameraPauseGate>();
    // Returns a copy made under the lock, since the handler in Source::start may be writing the
    // image as a test asks. The answer is final only once the gate is holding; before that a newer
    // frame can follow.
    QImage lastSent() {
      std::lock_guard lock(mutex);
      return sent;
    }
    std::mutex mutex;
    QImage sent;
  };

  explicit HeldCameras(std::vector<CameraDevice> devices) : devices_(std::move(devices)) {
    // Reads the member, because the parameter has already been moved from. Two devices with the
    // same uniqueID would share one entry, so the tests give each its own.
    for (const CameraDevice& device : devices_) held_[device.uniqueID] = std::make_shared<Held>();
  }
  std::vector<CameraDevice> devices() override { return devices_; }
  // A device that was not in the list given to the constructor throws noCamera. Each call makes a
  // new source, yet sources for the same device stop at the same gate.
  std::unique_ptr<CameraSource> open(const CameraDevice& device) override {
    const auto found = held_.find(device.uniqueID);
    if (found == held_.end()) throw CaptureError::noCamera();
    return std::make_unique<Source>(device, found->second);
  }
  // An unknown uniqueID throws std::out_of_range from at(), which fails the test at once. The
  // reference stays good for as long as the provider lives.
  Held& held(const QString& uniqueID) { return *held_.at(uniqueID); }

 private:
  class Source : public CameraSource {
   public:
    Source(CameraDevice device, std::shared_ptr<Held> held)
        : held_(std::move(held)),
          camera_(CameraSourceSynthetic::Mode::pause, std::move(device), held_->gate) {}
    CameraDevice device() const override { return camera_.device(); }
    // Notes each image before passing the frame on, so a frame that the preview already shows
    // can't be newer than lastSent(). The handler holds the shared state by value and not through
    // this source, so it does not depend on the source's lifetime.
    void start(FrameHandler onFrame) override {
      camera_.start([held = held_, onFrame = std::move(onFrame)](CameraFrame frame) {
        {
          std::lock_guard lock(held->mutex);
          held->sent = frame.image;
        }
        // Called after the inner block has let the lock go, so a receiver that takes long, or asks
        // for lastSent() itself, can't block on the mutex.
        onFrame(std::move(frame));
      });
    }
    void stop() override { camera_.stop(); }

   private:
    // Must stay declared before camera_: members are initialised in this order, and camera_ takes
    // its gate from held_. The other way round, held_ would be read before it was constructed.
    std::shared_ptr<Held> held_;
    CameraSourceSynthetic camera_;
  };

  std::vector<CameraDevice> devices_;
  std::map<QString, std::shared_ptr<Held>> held_;
};

class CaptureWindowTest : public ::testing::Test {
 protected:
  // Puts the cameras in place before any window can look for them. The front camera comes first in
  // the list, and the tests rely on that: with no stored camera, or one that matches none, the
  // first is used.
  void SetUp() override {
    front = {QStringLiteral("cam-front"), QStringLiteral("Front Camera"), QSize(640, 360)};
    desk = {QStringLiteral("cam-desk"), QStringLiteral("Desk Camera"), QSize(640, 360)};
    rig.useCameras({front, desk});
    coordinator = rig.make();
    CaptureWindow::useCoordinator(coordinator.get());
  }
  void TearDown() override {
    CaptureWindow::close();
    // The window goes by deleteLater; it and its picker's queued calls must go before the
    // coordinator they hold, or they run in the next test against a destroyed one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A test may end while still recording, as the live preview test does, and closing the window
    // leaves a claimed camera alone. So the coordinator is cancelled and told to release the
    // camera here.
    coordinator->cancel();
    coordinator->releaseCamera();
    // The window class and the camera recorder hold these beyond a single test. Clearing them
    // keeps the next test from reaching this fixture's coordinator, which is destroyed along with
    // it.
    CaptureWindow::useCoordinator(nullptr);
    CameraRecorder::setProvider(nullptr);
  }

  // A window that is already open keeps its source, so the picker returned may be on a different
  // one than asked for. Tests that go through several sources close the window between them.
  CaptureSourcePicker& open(CaptureSource source) {
    CaptureWindow::show(source);
    EXPECT_NE(CaptureWindow::picker(), nullptr);
    return *CaptureWindow::picker();
  }

  // What the options block holds, in order.
  static QStringList rows(const CaptureSourcePicker& picker) {
    // Walks the direct children only, in the order they were added, and skips those that are not
    // widgets, such as layouts. What lies inside a child is not listed: the camera's preview
    // counts as one "box", whatever it contains.
    QStringList found;
    for (QObject* child : picker.options().children()) {
      const auto* widget = qobject_cast<QWidget*>(child);
      if (!widget) continue;
      if (const auto* row = qobject_cast<const GInspectorRow*>(widget))
        found << "row:" + row->label().text();
      else if (const auto* box = qobject_cast<const GCheckbox*>(widget))
        found << "check:" + box->title();
      else if (const auto* line = qobject_cast<const GStatusLine*>(widget))
        found << "line:" + line->text();
      else
        found << "box";
    }
    return found;
  }

  // Turns of the event loop until the preview task has run.
  static void settle() {
    // Work queued during one turn may not run until a later one, so a single turn is not enough to
    // count on. A fixed number also suits the checks that a camera is gone, as well as those that
    // one has come.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  // Declared before the coordinator and so destroyed after it. The coordinator's seams capture a
  // pointer to the rig and hold a plain pointer to its sink, so the rig has to be the one that
  // lives longer.
  CaptureRig rig;
  CameraDevice front, desk;
  std::unique_ptr<CaptureCoordinator> coordinator;
};

TEST_F(CaptureWindowTest, OneWindowKeepsItsFirstSourceAndCancelNotesAndCloses) {
  CaptureSourcePicker& picker = open(CaptureSource::camera);
  QWidget* window = CaptureWindow::window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "New Recording");
  EXPECT_EQ(window->size(), QSize(440, 580));
  // Equal minimum and maximum sizes mean that the window can't be resized.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  const auto* screen = picker.findChild<ScreenNameReporter*>();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->name(), "capture");

  // Asking for another source while the window is open must neither make a second window nor
  // switch the first, which may already hold the person's choices.
  CaptureWindow::show(CaptureSource::area);
  EXPECT_EQ(CaptureWindow::window(), window);
  EXPECT_EQ(CaptureWindow::picker()->source(), CaptureSource::camera);

  // The window is gone for CaptureWindow at once, though the widget itself is deleted later. One
  // command.used event is expected, so a cancel noted twice would fail here as well.
  QTest::mouseClick(&picker.cancelButton(), Qt::LeftButton);
  EXPECT_EQ(CaptureWindow::window(), nullptr);
  const auto commands = rig.events(QStringLiteral("command.used"));
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(CaptureRig::text(commands[0], QStringLiteral("command")), "capture.windowcancel")
      << "noted as a token";
  EXPECT_EQ(CaptureRig::text(commands[0], QStringLiteral("via")), "button");
}

// The keys of the window as a person presses them, with the keys on one of its controls: Return
// presses a focused push button (Cancel closes, a source segment switches to its source) and starts
// the recording from anywhere else; Escape cancels from anywhere.
TEST_F(CaptureWindowTest, ReturnPressesTheFocusedButtonElseStartsAndEscapeCancels) {
  enum class Outcome { cancelled, started, switchedToPicker };
  using Focus = std::function<QWidget*(CaptureSourcePicker&)>;
  // The controls are given as functions because each case opens a new window: a pointer found for
  // one case would dangle in the next. Those that search return null when nothing matches, which
  // the loop asserts against.
  const Focus primary = [](CaptureSourcePicker& p) -> QWidget* { return &p.primaryButton(); };
  const Focus cancel = [](CaptureSourcePicker& p) -> QWidget* { return &p.cancelButton(); };
  const Focus windowOrDisplay = [](CaptureSourcePicker& p) -> QWidget* {
    for (GSegment* segment : p.sourceChoice().segments())
      if (segment->text() == CaptureSources::segmentTitle(CaptureSource::picker)) return segment;
    return nullptr;
  };
  const Focus pointerBox = [](CaptureSourcePicker& p) -> QWidget* {
    for (GCheckbox* box : p.options().findChildren<GCheckbox*>())
      if (box->title() == QStringLiteral("Show the pointer")) return box;
    return nullptr;
  };
  // One key press: the control that has the focus, the key sent to it, and what must have happened
  // to the window afterwards. The text names the case in a failure.
  struct Case {
    const char* keys;
    Focus focus;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    Outcome outcome;
  };
  const Case cases[] = {
      {"Tab to Cancel, Return", cancel, Qt::Key_Return, Qt::NoModifier, Outcome::cancelled},
      {"Tab to Cancel, keypad Enter", cancel, Qt::Key_Enter, Qt::KeypadModifier, Outcome::cancelled},
      {"Tab to Window or Display, Return", windowOrDisplay, Qt::Key_Return, Qt::NoModifier,
       Outcome::switchedToPicker},
      {"Return on Select Area…", primary, Qt::Key_Return, Qt::NoModifier, Outcome::started},
      {"Return on a check box", pointerBox, Qt::Key_Return, Qt::NoModifier, Outcome::started},
      {"Escape on Select Area…", primary, Qt::Key_Escape, Qt::NoModifier, Outcome::cancelled},
      {"Escape on Window or Display", windowOrDisplay, Qt::Key_Escape, Qt::NoModifier, Outcome::cancelled},
      {"Escape on a check box", pointerBox, Qt::Key_Escape, Qt::NoModifier, Outcome::cancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // Deliveries pile up in the rig for the whole test. Without this, the cancel noted in the
    // first case would count for all the later ones.
    rig.sink->clearDelivered();
    CaptureSourcePicker& picker = open(CaptureSource::area);
    QWidget* window = CaptureWindow::window();
    // Qt reports a focus widget only while one of the application's windows is active, so the
    // focus check below would fail on a window that has not been activated yet.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QWidget* control = c.focus(picker);
    ASSERT_NE(control, nullptr);
    control->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), control);
    QTest::keyClick(control, c.key, c.modifiers);
    // Cancelling and starting both close the window, so the closed window alone can't tell them
    // apart. The noted command does: it is there after a cancel and missing after a start.
    const bool cancelNoted = !rig.events(QStringLiteral("command.used")).empty();
    switch (c.outcome) {
      case Outcome::cancelled:
        EXPECT_EQ(CaptureWindow::window(), nullptr) << "the window stayed";
        EXPECT_TRUE(cancelNoted) << "closed without its Cancel";
        break;
      case Outcome::started:
        EXPECT_EQ(CaptureWindow::window(), nullptr) << "the recording did not start";
        EXPECT_FALSE(cancelNoted) << "cancelled instead of starting";
        break;
      case Outcome::switchedToPicker:
        // Asserted and not just expected, because the next line reads the picker, which belongs to
        // this window.
        ASSERT_EQ(CaptureWindow::window(), window) << "the window went: the recording started";
        EXPECT_EQ(picker.source(), CaptureSource::picker) << "the segment was not pressed";
        EXPECT_FALSE(cancelNoted);
        break;
    }
    // Only the switched case still has its window here, but closing is harmless for the others.
    // The deferred delete is then run at once, so no widget of this case is left to take the next
    // one's focus or keys.
    CaptureWindow::close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(CaptureWindowTest, TheHarnessAndTheWelcomeButtonsOpenItOnTheirSource) {
  CaptureWindow::installOpeners();
  // Only the exact raw value of a source opens the window. A word that is no source, an empty one
  // and one with a capital letter must each leave it closed, written here as nullopt.
  const std::vector<std::pair<QString, std::optional<CaptureSource>>> values = {
      {"picker", CaptureSource::picker},
      {"screen", std::nullopt},
      {"", std::nullopt},
      {"Camera", std::nullopt}};
  for (const auto& [value, source] : values) {
    ZoetraEvidenceHarness::captureWindowOpener()(value);
    // Folds both outcomes into one optional, so that a window which should not have opened and one
    // on the wrong source fail the same comparison.
    EXPECT_EQ(CaptureWindow::picker() ? std::optional(CaptureWindow::picker()->source()) : std::nullopt,
              source)
        << value.toStdString();
    CaptureWindow::close();
  }
  welcomeRecorder()(WelcomeRecording::camera);
  ASSERT_NE(CaptureWindow::picker(), nullptr);
  EXPECT_EQ(CaptureWindow::picker()->source(), CaptureSource::camera);
  // Needed before the second button: an open window keeps its source, so the area button would
  // otherwise find the camera still chosen.
  CaptureWindow::close();
  welcomeRecorder()(WelcomeRecording::area);
  ASSERT_NE(CaptureWindow::picker(), nullptr);
  EXPECT_EQ(CaptureWindow::picker()->source(), CaptureSource::area);
}

TEST_F(CaptureWindowTest, EachSourceOffersItsOptions) {
  CaptureSourcePicker& picker = open(CaptureSource::area);
  // The whole list is compared, so an option that is added, dropped or moved fails here, not just
  // one with a changed title.
  EXPECT_EQ(rows(picker), (QStringList{"row:Frame rate", "check:Show the pointer", "check:Highlight clicks",
                                       "row:Stop after", "check:Count down 3-2-1", "line:" + hint}));
  EXPECT_EQ(picker.primaryButton().title(), "Select Area…");
  EXPECT_EQ(picker.primaryButton().systemImage(), "record.circle");
  EXPECT_TRUE(picker.primaryButton().isEnabled());
  auto* rate = picker.options().findChild<GSelect*>();
  ASSERT_NE(rate, nullptr);
  QStringList rates;
  for (const GSelectOption& option : rate->options()) rates << option.title;
  EXPECT_EQ(rates, (QStringList{"10 fps", "15 fps", "24 fps", "30 fps", "60 fps"}));

  // Clicks the second segment as a person would, which is what notes view.changed. The count of
  // one further down also shows that opening the window on a source notes nothing.
  picker.sourceChoice().segments().at(1)->click();
  EXPECT_EQ(picker.source(), CaptureSource::picker);
  EXPECT_EQ(picker.primaryButton().title(), "Choose Window or Display…");
  const auto viewed = rig.events(QStringLiteral("view.changed"));
  ASSERT_EQ(viewed.size(), 1u);
  EXPECT_EQ(CaptureRig::text(viewed[0], QStringLiteral("control")), "capture_source");
  EXPECT_EQ(CaptureRig::text(viewed[0], QStringLiteral("value")), "picker");

  // The camera has neither a frame rate nor the two pointer options. Its first entry, "box", is
  // the live preview.
  picker.chooseSource(CaptureSource::camera);
  EXPECT_EQ(rows(picker), (QStringList{"box", "row:Camera", "check:Mirror", "row:Stop after",
                                       "check:Count down 3-2-1", "line:" + hint}));
  EXPECT_EQ(picker.primaryButton().title(), "Record");
  EXPECT_TRUE(picker.primaryButton().isEnabled());
}

// Wayland shows no application the clicks in others: the option is out of reach, shown off with
// its reason, while the stored setting stays for an X11 session.
TEST_F(CaptureWindowTest, WhereTheDesktopSharesTheScreenClicksAreNotOffered) {
  rig.sharesScreen = true;
  // Stores the option as on, where the rig's default is off, so that the checks below can tell
  // "shown off" from "stored off". The assignment destroys the coordinator from SetUp, so the
  // window has to be given the new one before it opens.
  coordinator = rig.make([](CaptureSettings& s) { s.highlightsClicks = true; });
  CaptureWindow::useCoordinator(coordinator.get());
  for (const CaptureSource source : {CaptureSource::area, CaptureSource::picker}) {
    CaptureSourcePicker& picker = open(source);
    EXPECT_EQ(rows(picker),
              (QStringList{"row:Frame rate", "check:Show the pointer", "check:Highlight clicks",
                           "line:Wayland doesn't show Zoetra the clicks in other apps.", "row:Stop after",
                           "check:Count down 3-2-1",
                           "line:Stop with the tray or the floating panel. The recording opens as a new "
                           "project."}));
    GCheckbox* clicks = nullptr;
    for (GCheckbox* box : picker.options().findChildren<GCheckbox*>())
      if (box->title() == "Highlight clicks") clicks = box;
    ASSERT_NE(clicks, nullptr);
    EXPECT_FALSE(clicks->isEnabled());
    EXPECT_FALSE(clicks->isChecked()) << "not shown ticked where it draws nothing";
    // A click on a disabled box must change nothing. The stored value is checked after it, since
    // showing the box unticked could also have written false to the settings.
    QTest::mouseClick(clicks, Qt::LeftButton);
    EXPECT_TRUE(coordinator->settings().highlightsClicks);
    CaptureWindow::close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(CaptureWindowTest, WithoutACameraOnlyTheNoteTheStepperTheCountdownAndTheHint) {
  // Replaces the provider from SetUp before the window opens, so the picker never sees the two
  // cameras.
  rig.useCameras({});
  CaptureSourcePicker& picker = open(CaptureSource::camera);
  EXPECT_EQ(rows(picker), (QStringList{"line:No camera is connected.", "row:Stop after",
                                       "check:Count down 3-2-1", "line:" + hint}));
  EXPECT_FALSE(picker.primaryButton().isEnabled());
  EXPECT_EQ(picker.previewBox(), nullptr);

  // "Stop after": whole seconds from 1 to 600, in steps of 5.
  auto* stopAfter = picker.options().findChild<GStepperField*>();
  ASSERT_NE(stopAfter, nullptr);
  stopAfter->nudge(5);
  EXPECT_EQ(coordinator->settings().maxDuration, CaptureSettings{}.maxDuration + 5);
  // Typed values are clamped to the range and not refused: 700 becomes 600, 0 becomes 1, and 42 is
  // kept as it is, though it is no multiple of 5.
  for (const auto& [typed, stored] :
       std::vector<std::pair<QString, int>>{{"700", 600}, {"0", 1}, {"42", 42}}) {
    // Selects the old number so that the typed digits replace it. Otherwise they would be added to
    // it, and "42" could end up as a much larger number that is clamped to 600.
    stopAfter->entry().selectAll();
    QTest::keyClicks(&stopAfter->entry(), typed);
    stopAfter->commit();
    EXPECT_EQ(coordinator->settings().maxDuration, stored) << typed.toStdString();
  }
  // The step counts from the current value and does not snap to multiples of 5: 42 less 5 gives
  // 37, not 40 or 35.
  stopAfter->nudge(-5);
  EXPECT_EQ(coordinator->settings().maxDuration, 37);
}

TEST_F(CaptureWindowTest, BannersFollowThePermissionsAndTheFailure) {
  CaptureSourcePicker& picker = open(CaptureSource::area);
  EXPECT_EQ(picker.permissionBanner(), nullptr);
  EXPECT_EQ(picker.failureBanner(), nullptr);

  // The camera refused: its row, and nothing to press.
  rig.camera = CapturePermission::denied;
  picker.chooseSource(CaptureSource::camera);
  ASSERT_NE(picker.permissionBanner(), nullptr);
  EXPECT_EQ(picker.permissionBanner()->title(), "Camera access is off");
  EXPECT_EQ(picker.permissionBanner()->message(),
            "Zoetra can't open the camera. Add your user to the video group, then log out and back in.");
  EXPECT_EQ(picker.permissionBanner()->actionButton(), nullptr);
  EXPECT_EQ(picker.permissionBanner()->dismissButton(), nullptr);
  EXPECT_FALSE(picker.primaryButton().isEnabled());
  EXPECT_EQ(picker.previewBox(), nullptr);

  // Undecided states come only from an injected provider; Continue asks and notes the answer.
  rig.screen = CapturePermission::notDetermined;
  // The answer is no and the rig leaves the screen's state undecided, so this part checks that the
  // question was asked and remembered, not that access was gained.
  rig.screenAnswer = false;
  picker.chooseSource(CaptureSource::area);
  ASSERT_NE(picker.permissionBanner(), nullptr);
  EXPECT_EQ(picker.permissionBanner()->title(), "Zoetra needs your permission to record the screen");
  EXPECT_EQ(picker.permissionBanner()->message(),
            "The system asks once, and may ask you to reopen Zoetra. Recordings stay on this computer.");
  EXPECT_FALSE(picker.primaryButton().isEnabled());
  ASSERT_NE(picker.permissionBanner()->actionButton(), nullptr);
  EXPECT_EQ(picker.permissionBanner()->actionButton()->title(), "Continue");
  picker.permissionBanner()->actionButton()->click();
  EXPECT_EQ(rig.store->boolean(QStringLiteral("askedScreenCapture")), true);
  // The tick goes up once for each answer. The screen's answer comes back from a plain call, so it
  // can be checked right after the click; the camera's comes from a task and has to be waited for.
  EXPECT_EQ(picker.permissionTick(), 1);

  rig.camera = CapturePermission::notDetermined;
  rig.cameraAnswer = true;
  picker.chooseSource(CaptureSource::camera);
  ASSERT_NE(picker.permissionBanner(), nullptr);
  EXPECT_EQ(picker.permissionBanner()->title(), "Zoetra needs your permission to use the camera");
  picker.permissionBanner()->actionButton()->click();
  // The rig's answer sets the camera's state to granted before the task returns. By the second
  // tick the picker can therefore read the new state, drop the banner and show the preview.
  CaptureRig::waitFor([&] { return picker.permissionTick() == 2; });
  EXPECT_EQ(picker.permissionBanner(), nullptr);
  ASSERT_NE(picker.previewBox(), nullptr);
  CaptureRig::waitFor([&] { return coordinator->camera() != nullptr; });
  EXPECT_EQ(coordinator->camera()->device().uniqueID, front.uniqueID);

  std::vector<std::pair<QString, QString>> actions;
  for (const ZoetraEvent& event : rig.events(QStringLiteral("permission.action")))
    actions.emplace_back(CaptureRig::text(event, QStringLiteral("permission")),
                         CaptureRig::text(event, QStringLiteral("action")));
  // Each press of Continue notes two events in order, the press and then its outcome. The screen's
  // outcome is noted as "requested" even though the answer was no, while the camera's says what
  // was decided.
  EXPECT_EQ(
      actions,
      (std::vector<std::pair<QString, QString>>{
          {"screen", "continue"}, {"screen", "requested"}, {"camera", "continue"}, {"camera", "granted"}}));

  // A failure shows until dismissed, which returns the coordinator to idle.
  coordinator->pickerFailed(std::make_exception_ptr(std::runtime_error("The disk went away.")));
  ASSERT_NE(picker.failureBanner(), nullptr);
  EXPECT_EQ(picker.failureBanner()->title(), "The recording didn't work");
  EXPECT_EQ(picker.failureBanner()->message().value_or(QString()).toStdString(), "The disk went away.");
  EXPECT_EQ(picker.failureBanner()->actionButton(), nullptr);
  ASSERT_NE(picker.failureBanner()->dismissButton(), nullptr);
  EXPECT_TRUE(picker.primaryButton().isEnabled()) << "a failed coordinator is not busy";
  picker.failureBanner()->dismissButton()->click();
  EXPECT_TRUE(CaptureRig::in<CaptureCoordinator::Idle>(*coordinator));
  EXPECT_EQ(picker.failureBanner(), nullptr);
  const auto commands = rig.events(QStringLiteral("command.used"));
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(CaptureRig::text(commands[0], QStringLiteral("command")), "capture.dismissfailure");
  // Still the four from the two questions above: neither the failure nor its dismissal may add a
  // permission event.
  EXPECT_TRUE(rig.events(QStringLiteral("permission.action")).size() == 4u) << "no open_settings";
}

TEST_F(CaptureWindowTest, TheLivePreviewFollowsTheSourceTheCameraAndTheWindow) {
  CaptureSourcePicker& picker = open(CaptureSource::camera);
  settle();
  ASSERT_NE(coordinator->camera(), nullptr);
  EXPECT_EQ(coordinator->camera()->device().uniqueID, front.uniqueID);
  auto* preview = picker.previewBox()->findChild<CameraPreview*>();
  ASSERT_NE(preview, nullptr);
  // The preview draws from the coordinator's own session, so the device is not opened a second
  // time for it.
  EXPECT_EQ(preview->session(), coordinator->camera()->sharedSession());

  CaptureSettings settings = coordinator->settings();
  settings.cameraID = desk.uniqueID;
  // Changes only the camera in a copy of the settings and hands the whole copy back. The same
  // preview widget must then move over to the new session, as the pointer found earlier is used
  // again below.
  coordinator->setSettings(settings);
  settle();
  EXPECT_EQ(coordinator->camera()->device().uniqueID, desk.uniqueID);
  EXPECT_EQ(preview->session(), coordinator->camera()->sharedSession());

  picker.chooseSource(CaptureSource::picker);
  settle();
  EXPECT_EQ(coordinator->camera(), nullptr);
  picker.chooseSource(CaptureSource::camera);
  settle();
  ASSERT_NE(coordinator->camera(), nullptr);
  // No turn of the event loop comes between this and the check: closing has to let an idle
  // preview's camera go at once.
  CaptureWindow::close();
  EXPECT_EQ(coordinator->camera(), nullptr) << "closing while idle lets the preview go";

  // A stored camera matching none uses the first.
  settings.cameraID = QStringLiteral("cam-unplugged");
  coordinator->setSettings(settings);
  CaptureSourcePicker& again = open(CaptureSource::camera);
  settle();
  ASSERT_TRUE(again.selectedCamera());
  EXPECT_EQ(again.selectedCamera()->uniqueID, front.uniqueID);
  auto* select = again.options().findChild<GSelect*>();
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->selection().toString(), front.uniqueID) << "the select shows the camera in use";
  ASSERT_NE(coordinator->camera(), nullptr);
  EXPECT_EQ(coordinator->camera()->device().uniqueID, front.uniqueID);

  // Return presses Record: the camera is claimed and kept past the window's closing.
  CameraRecorder* previewed = coordinator->camera();
  // Sent to the window itself and not to a control, so it takes the path that starts the
  // recording.
  QTest::keyClick(CaptureWindow::window(), Qt::Key_Return);
  EXPECT_EQ(CaptureWindow::window(), nullptr);
  EXPECT_TRUE(coordinator->cameraClaimed());
  EXPECT_EQ(coordinator->camera(), previewed);
  // Waits for a failure too, so that a recording which can't start ends the wait at once instead
  // of using up its 20 seconds. The assertion after it then tells the two apart.
  CaptureRig::waitFor([&] {
    return CaptureRig::in<CaptureCoordinator::Recording>(*coordinator) ||
           CaptureRig::in<CaptureCoordinator::Failed>(*coordinator);
  });
  ASSERT_TRUE(CaptureRig::in<CaptureCoordinator::Recording>(*coordinator));

  // While recording the window opens, with the primary button off.
  CaptureSourcePicker& busy = open(CaptureSource::area);
  EXPECT_FALSE(busy.primaryButton().isEnabled());
  settle();
  EXPECT_EQ(coordinator->camera(), previewed) << "a claimed camera is not released";
  CaptureWindow::close();
  EXPECT_EQ(coordinator->camera(), previewed);
}

// The harness's camera check on this coordinator, its settle wait not slept; the length's wait notes
// whether the coordinator was recording as it began, and ends with `afterLength` when given.
struct CameraCheck {
  // Every wait the check asks for, in order. The first is the settle wait, which is noted but not
  // slept.
  std::vector<std::chrono::milliseconds> waits;
  // Stays empty when the check never reaches its length wait, so comparing it with true fails in
  // that case as well as when the coordinator was not recording.
  std::optional<bool> recordingAtLength;
  std::function<void()> afterLength;

  // Blocks until the check is over while events go on being handled. That keeps this object, the
  // coordinator and the context alive for as long as the task uses them.
  void run(CaptureCoordinator& coordinator, double seconds) {
    ZoetraEvidenceHarness::CameraCheckContext context;
    context.coordinator = &coordinator;
    // The context holds this function for the check, and the test outlives it.
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-capturing-lambda-coroutines)
    context.sleep = [this, &coordinator, seconds](std::chrono::milliseconds wait) -> QCoro::Task<> {
      waits.push_back(wait);
      if (waits.size() == 1) co_return;
      // The length wait is known by its duration: 1 second is looked for as 1000 ms. The settle
      // wait has already returned above, so it can't be mistaken for it even if the two were
      // equal.
      const bool length = wait == std::chrono::milliseconds(std::llround(seconds * 1000));
      if (length) recordingAtLength = CaptureRig::in<CaptureCoordinator::Recording>(coordinator);
      co_await QCoro::sleepFor(wait);
      // Runs before this wait returns to the check, so the check can't move on to stopping.
      // However long the function takes, the recording goes on meanwhile.
      if (length && afterLength) afterLength();
    };
    QCoro::waitFor(ZoetraEvidenceHarness::cameraCheckTask(seconds, context));
  }
};

// Where a camera's frames reach its movie: the writer's sink sees each frame before one added
// later does, so the first frame seen here after the writer counts one is the movie's first.
// From `length` of movie on, the camera is held at its gate.
struct MovieSpan {
  // Guards the two fields below: the camera's sink writes them while the test's wait reads them.
  std::mutex mutex;
  std::optional<std::chrono::nanoseconds> first;
  bool reached = false;
};

TEST_F(CaptureWindowTest, TheHarnessCameraCheckClosesTheWindowAndRecordsForItsLength) {
  const auto cameras = std::make_shared<HeldCameras>(std::vector<CameraDevice>{front, desk});
  CameraRecorder::setProvider(cameras);
  CaptureWindow::installOpeners();
  open(CaptureSource::camera);
  settle();
  CameraRecorder* camera = coordinator->camera();
  ASSERT_NE(camera, nullptr);
  // The fake camera runs on real time, and a loaded machine may deliver less than the wait's worth
  // of frames within it: the length's wait then lasts until the movie holds frames a length apart,
  // and the camera is held from there, so the movie's frames follow the length, not the machine.
  constexpr std::chrono::seconds length(1);
  const auto span = std::make_shared<MovieSpan>();
  const auto gate = cameras->held(camera->device().uniqueID).gate;
  // The session outlives the recorder, which the coordinator lets go once the movie is finished;
  // the recorder is asked only until the movie's first frame, long before.
  const std::shared_ptr<CameraSession> session = camera->sharedSession();
  // Starts counting at the first frame seen after the writer has counted one, and holds the camera
  // at the first frame a full length later. If the first is at 0.4 s, the frame that pauses the
  // gate is the first at 1.4 s or after.
  const int sink = session->addSink([span, gate, camera, length](const CameraFrame& frame) {
    std::lock_guard lock(span->mutex);
    if (!span->first && camera->written() > 0) span->first = frame.time;
    if (span->first && frame.time - *span->first >= length) {
      gate->pause();
      span->reached = true;
    }
  });
  CameraCheck check;
  check.afterLength = [&] {
    // Both conditions are needed: "reached" says that the pause was asked for, and only holding()
    // says that the camera has stopped. Going on earlier would let more frames into the movie. The
    // limit of 300,000 ms is five minutes, for slow machines.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          std::lock_guard lock(span->mutex);
          return span->reached && gate->holding();
        },
        300'000))
        << "the camera's frames never spanned the length";
  };
  check.run(*coordinator, double(length.count()));
  // Taken off as soon as the check is over, because the sink asks the recorder through a plain
  // pointer, and the coordinator lets that recorder go when the movie is finished.
  session->removeSink(sink);
  EXPECT_EQ(CaptureWindow::window(), nullptr);
  EXPECT_EQ(check.waits.front(), std::chrono::milliseconds(2000));
  EXPECT_EQ(check.recordingAtLength, true);

  // The movie may still be being finished when the check returns. Its path turns up in the rig's
  // list once the coordinator opens it, and only then is there a file to read.
  CaptureRig::waitFor([&] { return !rig.opened.empty(); });
  const auto finished = rig.events(QStringLiteral("recording.finished"));
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(CaptureRig::text(finished[0], QStringLiteral("stoppedBy")), "menu");
  EXPECT_EQ(CaptureRig::text(finished[0], QStringLiteral("source")), "camera");
  const auto movie = testing::readMovie(rig.opened[0].toStdString());
  // The movie reaches the length and stops there: past it only the frame that reached it and at
  // most the two the camera had under way when it was held.
  ASSERT_GE(movie.framePts.size(), 2u);
  // Turns each frame's time into seconds with the movie's time base and counts those at or past
  // the length. With a time base of 1/600, a pts of 600 is 1.0 s and counts, while 599 does not.
  const auto past = std::count_if(movie.framePts.begin(), movie.framePts.end(), [&](int64_t pts) {
    return double(pts) * movie.timeBase.num / movie.timeBase.den >= double(length.count());
  });
  EXPECT_GE(past, 1) << "the movie is shorter than the length";
  EXPECT_LE(past, 3) << "the movie ran on past the length";
}

TEST_F(CaptureWindowTest, TheHarnessCameraCheckWithoutACameraDoesNothing) {
  rig.useCameras({});
  CaptureWindow::installOpeners();
  open(CaptureSource::area);
  CameraCheck check;
  check.run(*coordinator, 1);
  // A second wait would mean that the check went on to record without a camera. The window also
  // stays open here, whereas a check that records closes it.
  EXPECT_EQ(check.waits.size(), 1u) << "ends after the settle wait";
  EXPECT_TRUE(CaptureRig::in<CaptureCoordinator::Idle>(*coordinator));
  EXPECT_EQ(coordinator->camera(), nullptr);
  EXPECT_NE(CaptureWindow::window(), nullptr);
  EXPECT_TRUE(rig.opened.empty());
}

// Every source and a failure in both themes: the window on the theme's panel colour with everything
// in it whole, the camera's frame in its preview, and the failure's long message wrapped in full.
TEST_F(CaptureWindowTest, PicturesOfEverySourceAndTheFailureInBothThemes) {
  const auto cameras = std::make_shared<HeldCameras>(std::vector<CameraDevice>{front, desk});
  CameraRecorder::setProvider(cameras);
  for (bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
    // Saves the picture before checking it, so there is an image to look at when a check fails. It
    // needs an open window, and returns the image for the checks that concern only one source.
    const auto picture = [&](const QString& name) {
      QWidget& window = *CaptureWindow::window();
      const QImage image = testkit::grab(window);
      image.save(testkit::artefactPath(QStringLiteral("capture-%1-%2.png").arg(name, suffix)));
      // A point near the bottom left corner, where no control is expected, so it must show the
      // bare panel colour. In an image 580 pixels high this is row 577.
      EXPECT_TRUE(testkit::sameColour(image.pixelColor(2, image.height() - 3),
                                      ZoetraThemeManager::shared().palette().panel()));
      EXPECT_TRUE(testkit::drawnWhole(window));
      return image;
    };
    for (CaptureSource source : CaptureSources::all) {
      SCOPED_TRACE(CaptureSources::rawValue(source).toStdString());
      CaptureSourcePicker& picker = open(source);
      settle();
      // These two stay null for every source but the camera, and the comparison after the picture
      // is skipped on that account.
      CameraPreview* preview = nullptr;
      HeldCameras::Held* held = nullptr;
      QImage frame;
      if (source == CaptureSource::camera) {
        preview = picker.previewBox()->findChild<CameraPreview*>();
        ASSERT_NE(preview, nullptr);
        CaptureRig::waitFor([&] { return !preview->currentFrame().isNull(); });
        // Repeats the wait's condition on purpose: a fatal failure inside waitFor returns only
        // from waitFor, so the test would carry on with an empty frame.
        ASSERT_FALSE(preview->currentFrame().isNull());
        // The camera runs on real time: held, its last frame is the one the preview shows for good.
        held = &cameras->held(preview->session()->device().uniqueID);
        held->gate->pause();
        // The pause is only a request, and a frame may still be on its way. The last image is read
        // after the gate holds, since one read earlier could already be out of date.
        CaptureRig::waitFor([&] { return held->gate->holding(); });
        ASSERT_TRUE(held->gate->holding()) << "the camera never stopped at its gate";
        frame = held->lastSent();
        // The last frame has left the camera but may not have reached the widget yet. QImage
        // compares the pixels, so this waits for that very picture and not just for some frame.
        CaptureRig::waitFor([&] { return preview->currentFrame() == frame; });
        ASSERT_TRUE(preview->currentFrame() == frame) << "the camera's last frame never reached the preview";
      }
      const QImage image = picture(CaptureSources::rawValue(source));
      if (preview) {
        // The centre is the point that stays in place, to within a pixel, when a frame is scaled
        // or mirrored about it, so no layout arithmetic is needed to compare the two.
        const QPoint centre = testkit::areaIn(*preview, *CaptureWindow::window()).center();
        EXPECT_TRUE(testkit::sameColour(image.pixelColor(centre), frame.pixelColor(frame.rect().center())));
        // The gate belongs to the device and not to the source opened here. Left paused, it would
        // still hold the camera when the dark pass opens it again, and no new frame would come.
        held->gate->resume();
      }
      CaptureWindow::close();
    }
    CaptureSourcePicker& picker = open(CaptureSource::area);
    // Puts the coordinator into its failed state directly, with a message too long for one line,
    // so that the picture shows how the banner wraps it.
    coordinator->pickerFailed(std::make_exception_ptr(CaptureError::failed(
        QStringLiteral("There is less than 1 GB free on the startup disk. Free some space "
                       "and try again."))));
    settle();
    ASSERT_NE(picker.failureBanner(), nullptr);
    EXPECT_TRUE(picker.failureBanner()->isVisible());
    picture(QStringLiteral("failed"));
    // Brings the coordinator back to idle, so the next theme's pictures start without the banner.
    picker.failureBanner()->dismissButton()->click();
    CaptureWindow::close();
  }
}

}  // namespace
}  // namespace zoetra
