// The display-or-window picker with an injected list: a pick begins a "picker" recording, every
// way of closing it is a cancel that changes nothing else, and without an X display it fails to
// open; pictures in both themes.
#include "Views/Capture/WindowPicker.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <cerrno>

#include "CaptureKit.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Support/WidgetKit.h"
#include "Views/Capture/RecordingControls.h"

namespace zoetra {
namespace {

using testkit::CaptureRig;
using Kind = ScreenRecorder::Target::Kind;

std::vector<PickableContent> sample() {
  return {{{Kind::display, 71}, QStringLiteral("DP-1"), QStringLiteral("1920 × 1200")},
          {{Kind::window, 0x400007}, QStringLiteral("notes.txt - Editor"), QStringLiteral("Editor")},
          {{Kind::window, 0x600003}, QStringLiteral("Terminal"), QStringLiteral("XTerm")}};
}

class WindowPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    coordinator = rig.make();
    RecordingControls::Seams seams;
    seams.grabStopKey = [](CaptureCoordinator&) {};
    seams.releaseStopKey = [] {};
    seams.lister = [this] {
      ++listed;
      return sample();
    };
    RecordingControls::install(*coordinator, seams);
  }
  void TearDown() override {
    if (WindowPicker* picker = WindowPicker::current()) picker->cancelPick();
    coordinator->cancel();
  }

  WindowPicker& open() {
    coordinator->recordPicked();
    EXPECT_NE(WindowPicker::current(), nullptr);
    return *WindowPicker::current();
  }

  CaptureRig rig;
  std::unique_ptr<CaptureCoordinator> coordinator;
  int listed = 0;
};

TEST_F(WindowPickerTest, APickedWindowOrDisplayBeginsAPickerRecording) {
  for (int row : {1, 0}) {
    SCOPED_TRACE(row);
    WindowPicker& picker = open();
    EXPECT_EQ(picker.windowTitle(), "Window or Display");
    EXPECT_EQ(picker.recordButton().title(), "Record");
    EXPECT_EQ(picker.cancelButton().title(), "Cancel");
    EXPECT_FALSE(picker.recordButton().isEnabled());
    picker.select(row);
    EXPECT_TRUE(picker.recordButton().isEnabled());
    QTest::mouseClick(&picker.recordButton(), Qt::LeftButton);
    EXPECT_EQ(WindowPicker::current(), nullptr);
    CaptureRig::waitFor([&] { return CaptureRig::in<CaptureCoordinator::Recording>(*coordinator); });
    EXPECT_EQ(coordinator->recordingSource(), "picker");
    const auto* target = std::get_if<ScreenRecorder::Target>(&rig.sources.back());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->kind, sample()[row].target.kind);
    EXPECT_EQ(target->id, sample()[row].target.id);
    coordinator->stop(QStringLiteral("menu"));
    CaptureRig::waitFor([&] { return !coordinator->isBusy(); });
  }
  EXPECT_TRUE(rig.events(QStringLiteral("recording.cancelled")).empty());
}

TEST_F(WindowPickerTest, CancelEscAndClosingNoteTheCancelAndKeepTheState) {
  // A failure on show stays shown: the cancel changes no state.
  coordinator->pickerFailed(std::make_exception_ptr(CaptureError::noDisplay()));
  const CaptureCoordinator::State before = coordinator->state();
  const std::vector<std::pair<const char*, std::function<void(WindowPicker&)>>> ways = {
      {"Cancel", [](WindowPicker& p) { QTest::mouseClick(&p.cancelButton(), Qt::LeftButton); }},
      {"Esc", [](WindowPicker& p) { QTest::keyClick(&p, Qt::Key_Escape); }},
      {"closing", [](WindowPicker& p) { p.close(); }},
  };
  for (const auto& [name, close] : ways) {
    SCOPED_TRACE(name);
    rig.sink->clearDelivered();
    WindowPicker& picker = open();
    picker.select(2);
    close(picker);
    EXPECT_EQ(WindowPicker::current(), nullptr);
    const auto cancelled = rig.events(QStringLiteral("recording.cancelled"));
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(CaptureRig::text(cancelled[0], QStringLiteral("source")), "picker");
    EXPECT_EQ(CaptureRig::text(cancelled[0], QStringLiteral("stage")), "choose");
    EXPECT_EQ(coordinator->state(), before);
    EXPECT_TRUE(rig.sources.empty());
  }
}

TEST_F(WindowPickerTest, AskingAgainWhileOpenRaisesTheSamePicker) {
  WindowPicker& picker = open();
  picker.select(1);
  coordinator->recordPicked();
  EXPECT_EQ(WindowPicker::current(), &picker);
  EXPECT_EQ(picker.selected(), 1);
  EXPECT_EQ(listed, 1);
}

// In both themes: the picker on the theme's panel colour and drawn whole, each entry's title
// written in its row, and only the chosen row marked.
TEST_F(WindowPickerTest, PicturesInBothThemes) {
  WindowPicker& picker = open();
  picker.select(1);
  QWidget* list = nullptr;
  for (QWidget* child : picker.findChildren<QWidget*>())
    if (child->accessibleName() == QStringLiteral("Window or Display")) list = child;
  ASSERT_NE(list, nullptr);
  for (bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    const ZoetraPalette& palette = ZoetraThemeManager::shared().palette();
    const QImage picture = testkit::grab(picker);
    picture.save(testkit::artefactPath(QStringLiteral("picker-%1.png").arg(dark ? "dark" : "light")));
    EXPECT_TRUE(testkit::sameColour(picture.pixelColor(2, 2), palette.panel()));
    EXPECT_TRUE(testkit::drawnWhole(picker));
    const QRect rows = testkit::areaIn(*list, picker);
    const int rowHeight = 44;
    ASSERT_GE(rows.height(), 3 * rowHeight);
    for (int row = 0; row < 3; ++row) {
      SCOPED_TRACE(row);
      const int top = rows.top() + row * rowHeight;
      QImage band(1, 1, QImage::Format_ARGB32_Premultiplied);
      band.fill(palette.panel());
      if (row == 1) QPainter(&band).fillRect(band.rect(), palette.accentSubtle());
      EXPECT_TRUE(testkit::sameColour(picture.pixelColor(rows.left() + 5, top + rowHeight / 2),
                                      band.pixelColor(0, 0)));
      EXPECT_TRUE(testkit::inkIn(picture, QRect(rows.left() + 12, top + 6, 40, 14), band.pixelColor(0, 0)))
          << "the title";
    }
  }
}

TEST(WindowPickerDisplayTest, WithoutAnXDisplayThePickerFailsToOpen) {
  CaptureRig rig;
  auto coordinator = rig.make();
  const QByteArray display = qgetenv("DISPLAY");
  qunsetenv("DISPLAY");
  WindowPicker::present(*coordinator);
  if (!display.isEmpty()) qputenv("DISPLAY", display);
  EXPECT_EQ(WindowPicker::current(), nullptr);
  const auto* failed = std::get_if<CaptureCoordinator::Failed>(&coordinator->state());
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->message, "Screen recording needs an X11 display.");
  const auto failures = rig.sink->failures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].operation, "capture.picker");
  EXPECT_EQ(failures[0].domain, "posix");
  EXPECT_EQ(failures[0].code, ENODEV);
  EXPECT_TRUE(rig.events(QStringLiteral("recording.failed")).empty());
}

}  // namespace
}  // namespace zoetra
