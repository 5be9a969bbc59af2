// A recording refused for want of disk space, told where the person is looking: the New Recording
// window's banner, a notice in a window that shows notices, or an alert window of its own.
#include "Views/Capture/RecordingFailureAlert.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <array>
#include <memory>
#include <vector>

#include "CaptureKit.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GDialog.h"
#include "DesignSystem/Components/GNotice.h"
#include "Views/Capture/CaptureWindow.h"

namespace zoetra {
namespace {

using testkit::CaptureRig;

// The refusal's title, expected both on the notice and as the title of the alert window; a
// recording stopped midway carries another title, spelled out in its own test.
const QString kTitle = QStringLiteral("The recording didn't work");
const QString kDisk =
    QStringLiteral("There is less than 1 GB free on the startup disk. Free some space and try again.");

// The list belongs to a shared object that outlives each case, so a notice left pending would be
// counted by the next one. It is returned by value, which lets the clean-up loops dismiss notices
// while they walk their own copy.
QList<GNotice::Item> notices() { return GNotice::shared().pending(); }

// The notice presenter of `window`, when it shows one.
GDialogPresenter* shownNotice(const QWidget& window) {
  // The search goes through all descendants, and a window may hold a presenter that shows nothing,
  // so finding one is not enough: it must be presenting.
  for (GDialogPresenter* presenter : window.findChildren<GDialogPresenter*>())
    if (presenter->isPresented()) return presenter;
  return nullptr;
}

TEST(RecordingFailureAlert, ARefusalIsToldWhereThePersonIsLooking) {
  enum class Left { recordingWindow, noticeWindow, nothing };
  struct Case {
    const char* name;
    Left left;
  };
  for (const Case& c :
       {Case{"the New Recording window", Left::recordingWindow},
        Case{"a project or start window", Left::noticeWindow}, Case{"no window", Left::nothing}}) {
    SCOPED_TRACE(c.name);
    CaptureRig rig;
    CaptureCoordinator::Seams seams = rig.seams();
    // One byte under the limit: 2^30 is 1,073,741,824, so 1,073,741,823 bytes are reported free,
    // and the recording is refused before it starts.
    seams.freeBytes = [](const QString&) { return std::optional<std::int64_t>((std::int64_t{1} << 30) - 1); };
    CaptureCoordinator coordinator(seams);
    RecordingFailureAlert::follow(coordinator);
    CaptureWindow::useCoordinator(&coordinator);
    // Made in each case but shown, with notices installed, only for noticeWindow; in the other two
    // it stays hidden and can't take the notice.
    QWidget projectWindow;
    if (c.left == Left::recordingWindow) CaptureWindow::show(CaptureSource::area);
    if (c.left == Left::noticeWindow) {
      GNotice::install(projectWindow);
      projectWindow.resize(640, 480);
      projectWindow.show();
    }

    coordinator.recordArea(0, QRectF(0, 0, 100, 100));
    // The refusal is already the state when recordArea returns, so the checks below need no
    // waiting.
    ASSERT_TRUE(std::holds_alternative<CaptureCoordinator::Failed>(coordinator.state()));

    switch (c.left) {
      case Left::recordingWindow:
        EXPECT_TRUE(notices().isEmpty()) << "the window's own banner tells it";
        EXPECT_EQ(RecordingFailureAlert::window(), nullptr);
        break;
      case Left::noticeWindow:
        ASSERT_EQ(notices().size(), 1);
        EXPECT_EQ(notices().first().title, kTitle);
        EXPECT_EQ(notices().first().message, kDisk);
        EXPECT_NE(shownNotice(projectWindow), nullptr);
        EXPECT_EQ(RecordingFailureAlert::window(), nullptr);
        break;
      case Left::nothing: {
        QWidget* alert = RecordingFailureAlert::window();
        ASSERT_NE(alert, nullptr) << "without a window the process would vanish without a word";
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(alert->windowTitle(), kTitle);
        // The alert window shows the same pending notice a project window would, so its text and
        // presenter are checked the same way.
        ASSERT_EQ(notices().size(), 1);
        EXPECT_EQ(notices().first().message, kDisk);
        ASSERT_NE(shownNotice(*alert), nullptr);
        GButton* ok = nullptr;
        // The lambda runs again on each try until a visible OK button turns up, and leaves it in
        // `ok` for the click below. The 30 seconds are a ceiling, not a delay.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
              for (GButton* button : alert->findChildren<GButton*>())
                if (button->title() == "OK" && button->isVisible()) ok = button;
              return ok != nullptr;
            }(),
            30000);
        QTest::mouseClick(ok, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(RecordingFailureAlert::window() == nullptr, 30000);
        EXPECT_TRUE(notices().isEmpty()) << "read, it goes";
        break;
      }
    }
    CaptureWindow::close();
    // No event loop runs here to carry out deleteLater, so the deletions are sent by hand while
    // the coordinator still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The coordinator is local to this pass of the loop; the window must let go of it before it is
    // destroyed.
    CaptureWindow::useCoordinator(nullptr);
    for (const GNotice::Item& item : notices()) GNotice::shared().dismiss(item.id);
  }
}

// The free-space guard ends a recording under way: the movie opens as after any stop, and a notice
// says why it is shorter than the person meant.
TEST(RecordingFailureAlert, ARecordingTheDiskEndedSaysWhy) {
  CaptureRig rig;
  CaptureCoordinator::Seams seams = rig.seams();
  // The seam's lambda copies the pointer, not the number, so the test can lower the free space
  // later. It starts at 10 GB, more than a 32-bit int holds, hence the 64-bit shift.
  auto free = std::make_shared<std::int64_t>(std::int64_t{10} << 30);
  seams.freeBytes = [free](const QString&) { return std::optional<std::int64_t>(*free); };
  CaptureCoordinator coordinator(seams);
  RecordingFailureAlert::follow(coordinator);
  QWidget projectWindow;
  GNotice::install(projectWindow);
  projectWindow.resize(640, 480);
  projectWindow.show();

  coordinator.recordArea(0, QRectF(0, 0, 100, 100));
  // The space may drop only once recording has begun; any earlier and this would be a refusal, as
  // in the test above.
  CaptureRig::waitFor([&] { return CaptureRig::in<CaptureCoordinator::Recording>(coordinator); });
  *free = (std::int64_t{1} << 30) - 1;
  coordinator.tick();
  CaptureRig::waitFor([&] { return !coordinator.isBusy(); });
  EXPECT_EQ(rig.opened.size(), 1u) << "what was recorded is kept and opens";
  ASSERT_EQ(notices().size(), 1);
  EXPECT_EQ(notices().first().title, QStringLiteral("The recording stopped"));
  // Only the fixed opening is compared, since the message goes on to name a place.
  EXPECT_TRUE(notices().first().message.startsWith(
      QStringLiteral("The recording stopped because there is less than 1 GB free on ")))
      << notices().first().message.toStdString();
  EXPECT_NE(shownNotice(projectWindow), nullptr);
  for (const GNotice::Item& item : notices()) GNotice::shared().dismiss(item.id);
}

// With the start window and project windows open, one failure is one notice: it shows in the window
// the person is in, moves to another when that one closes unread, and one OK ends it.
TEST(RecordingFailureAlert, OneFailureShowsOnceWhateverTheWindowsOpen) {
  CaptureRig rig;
  CaptureCoordinator::Seams seams = rig.seams();
  seams.freeBytes = [](const QString&) { return std::optional<std::int64_t>((std::int64_t{1} << 30) - 1); };
  CaptureCoordinator coordinator(seams);
  RecordingFailureAlert::follow(coordinator);
  // Held by pointer so that one window can be destroyed midway; `showing` skips the emptied slot.
  std::array<std::unique_ptr<QWidget>, 3> windows;
  for (std::unique_ptr<QWidget>& window : windows) {
    window = std::make_unique<QWidget>();
    GNotice::install(*window);
    window->resize(640, 480);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  windows[1]->activateWindow();
  // Activation is up to the window system and may come late, so the failure waits until the middle
  // window is really active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(windows[1].get()));
  const auto showing = [&] {
    std::vector<QWidget*> found;
    for (const std::unique_ptr<QWidget>& window : windows)
      if (window && shownNotice(*window)) found.push_back(window.get());
    return found;
  };

  coordinator.recordArea(0, QRectF(0, 0, 100, 100));
  ASSERT_TRUE(std::holds_alternative<CaptureCoordinator::Failed>(coordinator.state()));
  ASSERT_EQ(notices().size(), 1);
  // Comparing the whole list proves both that one window shows the notice and which one.
  EXPECT_EQ(showing(), std::vector<QWidget*>{windows[1].get()}) << "in the window the person is in alone";

  windows[1].reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(notices().size(), 1) << "closing a window reads nothing";
  // Either remaining window may take the notice, so the test goes on with whichever has it.
  const std::vector<QWidget*> now = showing();
  ASSERT_EQ(now.size(), 1u) << "the notice moves to one window left";

  // The person goes to that window: its OK has the keys, and Return reads the notice.
  now.front()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(now.front()));
  QWidget* focused = QApplication::focusWidget();
  // The cast gives null both when nothing has the focus and when something other than a button has
  // it.
  ASSERT_NE(qobject_cast<GButton*>(focused), nullptr) << "the keys are not on OK";
  EXPECT_EQ(qobject_cast<GButton*>(focused)->title(), "OK");
  QTest::keyClick(focused, Qt::Key_Return);
  EXPECT_TRUE(notices().isEmpty()) << "one OK reads it";
  EXPECT_TRUE(showing().empty());
}

}  // namespace
}  // namespace zoetra
