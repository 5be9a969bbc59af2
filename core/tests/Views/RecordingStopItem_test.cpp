// The tray's stop item: none without a tray, and its action stops a recording with "menubar".
#include "Views/Capture/RecordingStopItem.h"

#include <gtest/gtest.h>

#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include "Base/DefaultsStore.h"
#include "Capture/CaptureCoordinator.h"
#include "Integration/ZoetraEvent.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {
namespace {

// All three operations finish without suspending, so any waiting in the test below is on the
// coordinator's own work and not on capture.
class InstantRecorder final : public Recorder {
 public:
  QString output() const override { return QStringLiteral("/nonexistent/movie.mov"); }
  QCoro::Task<> start() override { co_return; }
  QCoro::Task<> stop() override { co_return; }
  QCoro::Task<> cancel() override { co_return; }
};

TEST(RecordingStopItemTest, WithoutATrayThereIsNoItemAndItsActionStopsFromTheMenuBar) {
  QTemporaryDir dir;
  auto store = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
  CaptureSettings settings;
  // With a countdown, recordArea would not go straight on to Recording.
  settings.countdown = false;
  settings.save(*store);
  ZoetraEventSink sink({}, store);
  int opened = 0;
  CaptureCoordinator::Seams seams;
  seams.recordings = [&] { return dir.path(); };
  // An empty optional stands for an unknown amount of free space.
  seams.freeBytes = [](const QString&) { return std::optional<std::int64_t>(); };
  seams.makeScreenRecorder = [](ScreenRecorder::Source, const CaptureSettings&, std::vector<uint32_t>,
                                const QString&) { return std::make_shared<InstantRecorder>(); };
  seams.open = [&](const QString&) { ++opened; };
  seams.store = store;
  seams.sink = &sink;
  CaptureCoordinator coordinator(seams);
  RecordingStopItem item(coordinator);
  CaptureCoordinator::Controls controls;
  // The item takes the coordinator in its constructor and the controls call the item, so the
  // controls can be set only once both exist.
  controls.installStopControls = [&] { item.install(); };
  controls.removeStopControls = [&] { item.remove(); };
  coordinator.setControls(controls);

  coordinator.recordArea(0, QRectF(0, 0, 10, 10));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return std::holds_alternative<CaptureCoordinator::Recording>(coordinator.state()); }));
  // The null icon below is expected only without a tray, so on a desktop that has one the test
  // ends here.
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  EXPECT_EQ(item.icon(), nullptr);
  item.stopFromMenuBar();
  // The open seam runs at the end of a successful stop, so the count reaching 1 tells that the
  // events can be read.
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened == 1; }));
  const std::vector<ZoetraEvent> events = sink.delivered();
  const auto finished = std::find_if(events.begin(), events.end(),
                                     [](const ZoetraEvent& e) { return e.name() == "recording.finished"; });
  ASSERT_NE(finished, events.end());
  EXPECT_EQ(std::get<QString>(finished->properties().at("stoppedBy")), "menubar");

  // Outside a recording the action is ignored.
  item.stopFromMenuBar();
  // A stop started by mistake would get its turn here, before the count is compared.
  QCoreApplication::processEvents();
  EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace zoetra
