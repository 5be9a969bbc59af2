// A crash of an earlier run delivered end to end: the record read at start, queued as an event and sent
// to the loopback service in a signed batch.
#include <crash.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "Analytics/SessionAnalytics.h"
#include "Client/ClientFixture.h"
#include "Identity/FileIdentityStore.h"
#include "Support/Iso8601.h"
#include "Support/JsonRecord.h"
#include "support/StandardService.h"

namespace beaconry::test {
namespace {

using namespace std::chrono_literals;

// Takes a crash record from disk to a batch received by a local service, using the real client and
// a file-based identity store. Starting crash reporting reads the record, remembers its time and
// queues one event on the collection chain. A barrier waits for that work and a flush then sends
// the batch, whose JSON is compared with the record. The analytics borrow the clock, the host and
// the diagnostic source by pointer, so these have to outlive them.
class CrashOverHttpTest : public ServiceClientTest {
 protected:
  ~CrashOverHttpTest() override { beaconry_crash_uninstall(); }

  std::shared_ptr<FileIdentityStore> store = std::make_shared<FileIdentityStore>(dir / "identity.json");
  StandardService standard{service};
};

TEST_F(CrashOverHttpTest, AKeptRecordReachesTheServiceAsAFatalException) {
  std::shared_ptr<TelemetryClient> shared = makeServiceClient(store);
  shared->apply(shareAll);
  const Uuid crashed = *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
  const auto crashes = dir / "crashes";
  std::filesystem::create_directories(crashes);
  const auto record = crashes / "crash-v1.log";
  // The session is written in lower case, while the event is later compared with the form that
  // text() gives, so reading and writing must agree on the identifier and not on its spelling.
  std::ofstream(record)
      << "beaconry-crash-v1\nsession " << crashed.lowercaseText()
      << "\nversion 1.9.0\nbuild 190\nsignal 11\nfault 0x0\nframe 0x10\nframe 0x20\nframe 0x30\nend\n";
  std::ofstream(crashes / "images-v1.json") << "[]";
  // The crash happened an hour before now, as the record's modification time says.
  const Date crashTime = clock.now() - 1h;
  const auto ns = crashTime.time_since_epoch().count();
  // The first entry sets the access time and the second the modification time. The fraction is cut
  // to zero, so the file carries whole seconds.
  const timespec times[2] = {{ns / 1'000'000'000, 0}, {ns / 1'000'000'000, 0}};
  ::utimensat(AT_FDCWD, record.c_str(), times, 0);

  auto executor = std::make_shared<ManualExecutor>();
  auto defaults = std::make_shared<MemoryDefaultsStore>();
  DiagnosticSource source;
  // Keeping crashes is switched on, but the preferences already allow diagnostics, so the report
  // is sent instead of being held back.
  auto analytics = std::make_shared<SessionAnalytics>(AnalyticsSetup{
      .client = shared,
      .context = testContext(),
      .options = {std::nullopt, SessionPolicy::inactivity(30), false, true, DeviceProfileMode::off},
      .lifecycle = LifecycleOptions::all,
      .dataDirectory = dir,
      .executor = executor,
      .clock = &clock,
      .random = &RandomSource::system(),
      .draw = nullptr,
      .host = &quietHost(),
      .gpuWorkingSetProbe = nullptr,
      .diagnostics = &source,
      .hangDetection = {},
      .deviceRoot = "/",
      .launchedAt = clock.now(),
      .defaults = defaults,
      .activity = nullptr,
      .rearmCrashes = nullptr,
      .preferences = [] { return shareAll; },
      .setCollectionStatus = nullptr,
      .burstFlush = nullptr,
  });
  analytics->startCrashReporting();
  // The event is queued on another thread; without this wait the flush could run first and find
  // nothing to send. The main executor need not be drained for an earlier run's record.
  analytics->chain().barrier().get();
  EXPECT_EQ(shared->flush(true), 1);

  const auto batches = standard.batches();
  ASSERT_EQ(batches.size(), 1u);
  const Json event = parseJson(batches[0])["events"][0];
  EXPECT_EQ(event["event"], "$exception");
  EXPECT_EQ(event["timestamp"], formatIso8601(crashTime));
  EXPECT_EQ(event["sessionId"], crashed.text());
  const Json& properties = event["properties"];
  EXPECT_EQ(properties["$exception_level"], "fatal");
  EXPECT_EQ(properties["$app_version"], "1.9.0");
  EXPECT_EQ(properties["$app_build"], "190");
  // The record lists its frames as 0x10, 0x20, 0x30 and the event gives them in reverse. With an
  // empty image list, each frame carries just its address and platform.
  const Json expectedList =
      parseJson(R"([{"mechanism":{"handled":false,"type":"signal"},"stacktrace":{"frames":[
      {"instruction_addr":"0x30","platform":"native"},{"instruction_addr":"0x20","platform":"native"},
      {"instruction_addr":"0x10","platform":"native"}],"type":"raw"},"type":"SIGSEGV","value":"Fault address 0x0"}])");
  EXPECT_EQ(properties["$exception_list"], expectedList) << properties["$exception_list"].dump();

  // The record reads as empty after the start, so a later start does not find the same crash in it
  // again.
  EXPECT_EQ(fileText(record), "");
  const auto remembered = defaults->numbers(SessionAnalytics::crashTimesKey);
  ASSERT_TRUE(remembered && remembered->size() == 1u);
  // Comparing doubles exactly works here because a whole number of seconds of this size has an
  // exact double form.
  EXPECT_EQ((*remembered)[0], std::chrono::duration<double>(crashTime.time_since_epoch()).count());
}

}  // namespace
}  // namespace beaconry::test
