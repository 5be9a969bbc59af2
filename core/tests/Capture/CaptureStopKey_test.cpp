// Ctrl+Shift+2 through a real X server: it stops a recording with "hotkey" and does nothing outside one.
#include "Capture/CaptureStopKey.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "Base/DefaultsStore.h"
#include "Capture/CaptureCoordinator.h"
#include "Capture/X11/X11Monitor.h"
#include "Integration/ZoetraEvent.h"
#include "Integration/ZoetraEventSink.h"
#include "X11TestKit.h"

namespace zoetra {
namespace {

namespace keysyms = testing::keysyms;

// Completes each operation at once and touches neither the screen nor the disk, so what the test
// exercises is the coordinator's own states and the key. The path it reports need not exist.
class NullRecorder final : public Recorder {
 public:
  explicit NullRecorder(QString path) : path_(std::move(path)) {}
  QString output() const override { return path_; }
  QCoro::Task<> start() override { co_return; }
  QCoro::Task<> stop() override { co_return; }
  QCoro::Task<> cancel() override { co_return; }
  QString path_;
};

TEST(CaptureStopKeyTest, TheKeyStopsARecordingAndIsLetGoAfterwards) {
  ZT_REQUIRE_X();
  testing::X11TestClient client;
  QTemporaryDir dir;
  auto store = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
  CaptureSettings settings;
  settings.countdown = false;
  settings.highlightsClicks = false;
  settings.save(*store);
  ZoetraEventSink sink({}, store);
  std::vector<QString> opened;

  CaptureCoordinator::Seams seams;
  seams.recordings = [&] { return dir.path(); };
  // An empty optional gives no figure for the free space, so the test does not depend on the
  // machine's disk.
  seams.freeBytes = [](const QString&) { return std::optional<std::int64_t>(); };
  seams.makeScreenRecorder = [](ScreenRecorder::Source, const CaptureSettings&, std::vector<uint32_t>,
                                const QString& output) { return std::make_shared<NullRecorder>(output); };
  seams.open = [&](const QString& path) { opened.push_back(path); };
  seams.store = store;
  seams.sink = &sink;
  // The install hook needs the coordinator, which is itself built from these seams. The hook
  // captures this pointer by reference, and it is filled in right after construction; a recording
  // started before that would dereference null.
  CaptureCoordinator* self = nullptr;
  seams.controls.installStopControls = [&] { EXPECT_TRUE(CaptureStopKey::install(*self)); };
  seams.controls.removeStopControls = [] { CaptureStopKey::remove(); };
  CaptureCoordinator coordinator(seams);
  self = &coordinator;

  const auto press = [&] {
    // The modifiers go down before the 2 and come up after it, so the 2 is pressed while both are
    // held.
    for (uint32_t keysym : {keysyms::control, keysyms::shift, keysyms::two}) client.key(keysym, true);
    for (uint32_t keysym : {keysyms::two, keysyms::shift, keysyms::control}) client.key(keysym, false);
    client.sync();
    // Comes after the client's own sync, so the key events are already with the server when the
    // monitor syncs.
    CaptureStopKey::monitor()->sync();
  };

  coordinator.recordArea(0, QRectF(0, 0, 10, 10));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return std::holds_alternative<CaptureCoordinator::Recording>(coordinator.state()); }));
  ASSERT_NE(CaptureStopKey::monitor(), nullptr);
  EXPECT_TRUE(CaptureStopKey::monitor()->stopKeyGrabbed());
  press();
  // Stopping is asynchronous; the opened path shows that it ran to its end.
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }));
  std::vector<ZoetraEvent> finished;
  for (const ZoetraEvent& event : sink.delivered())
    if (event.name() == "recording.finished") finished.push_back(event);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(std::get<QString>(finished[0].properties().at("stoppedBy")), "hotkey");
  // The monitor outlives the removal of the stop controls; only its grab is gone.
  EXPECT_FALSE(CaptureStopKey::monitor()->stopKeyGrabbed());

  // Outside a recording the key is not ours.
  QSignalSpy pressed(CaptureStopKey::monitor(), &X11Monitor::stopKeyPressed);
  press();
  // Delivers whatever is still queued, so a late signal would be counted before the checks.
  QCoreApplication::processEvents();
  EXPECT_EQ(pressed.count(), 0);
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<CaptureCoordinator::Idle>(coordinator.state()));
}

}  // namespace
}  // namespace zoetra
