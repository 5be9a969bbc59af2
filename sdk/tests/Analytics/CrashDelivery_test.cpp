// Crash reports of earlier runs and of the system delivered as events, remembered crash times, hangs
// and metrics.
#include <crash.h>
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <thread>

#include "AnalyticsFixture.h"
#include "Crash/CrashReporter.h"
#include "Support/JsonRecord.h"

namespace beaconry::test {
namespace {

using namespace std::chrono_literals;

// Feeds SessionAnalytics with crash reports of earlier runs, system diagnostics, hangs and metric
// payloads, and checks the events that come out. Reports of earlier runs go to the collection
// chain, the kept directory or the choice buffer, depending on the choice and the options. System
// payloads arrive on a foreign thread and are posted to the main executor, so a test must drain it
// before their events appear. The crash times in the defaults store link the two sources: a system
// report close to a remembered time counts as the same crash.
CrashReport report(Date at, std::optional<Uuid> session = std::nullopt) {
  CrashReport r;
  r.exceptions.push_back(crashException("SIGSEGV", "signal", false, "Fault address 0x0", {}));
  r.sessionId = session;
  r.appVersion = "1.9.0";
  r.appBuild = "190";
  r.occurredAt = at;
  r.mechanism = "signal";
  return r;
}

class CrashDeliveryTest : public AnalyticsTest {
 protected:
  // The call takes no object, so what it undoes belongs to the process and would otherwise last
  // into the next test.
  ~CrashDeliveryTest() override { beaconry_crash_uninstall(); }

  // Stands in for the base fixture's make. The hang detector reads the manual clock, so a stall is
  // made by advancing it instead of by waiting.
  std::shared_ptr<SessionAnalytics> make(bool keepCrashes = false, bool buffer = false) {
    const CollectionOptions options{std::nullopt, SessionPolicy::inactivity(30), buffer, keepCrashes,
                                    DeviceProfileMode::off};
    auto s = setup(options);
    s.defaults = defaults;
    s.diagnostics = &source;
    s.hangDetection = {std::chrono::milliseconds{1}, std::chrono::milliseconds{2'000}, &clock};
    return std::make_shared<SessionAnalytics>(std::move(s));
  }

  // A crash the system reports, delivered from a thread of its own as the system would.
  void systemCrash(Date at) {
    DiagnosticPayload payload;
    // The payload's end stands for the time of the crash; the tests around the 600 s limit shift
    // only this value.
    payload.timeStampEnd = at;
    payload.crashes.push_back(CrashDiagnostic{std::nullopt, 11, std::nullopt, "", "190"});
    // Joining keeps the captured locals alive during the delivery, and means that the posted work
    // is already waiting when this returns.
    std::thread([&] { source.deliver(std::vector<DiagnosticPayload>{payload}); }).join();
  }

  std::shared_ptr<MemoryDefaultsStore> defaults = std::make_shared<MemoryDefaultsStore>();
  // The analytics hold a plain pointer to this source, so they have to be gone before the fixture
  // is.
  DiagnosticSource source;
};

// "first" takes number 1 and the crash gets 2, from the present run's counter. The session,
// version and build come from the report instead. The time is the report's own as well, one hour
// before 20:26:40.
TEST_F(CrashDeliveryTest, ACrashEventCarriesTheCrashedRunAndTheCurrentSequence) {
  auto analytics = make();
  analytics->capture("first", {}, EventCategory::usage);
  const Uuid crashed = Uuid::random();
  analytics->deliverCrashes({report(clock.now() - 1h, crashed), report(clock.now() - 2h)});
  const auto events = newlyRecorded(*analytics);
  ASSERT_EQ(names(events), (std::vector<std::string>{"first", "$exception", "$exception"}));
  const auto& crash = events[1];
  EXPECT_EQ(crash.category, EventCategory::diagnostics);
  EXPECT_EQ(crash.sessionId, crashed);
  // A report without a session stays without one; it must not be counted to the running session.
  EXPECT_EQ(events[2].sessionId, std::nullopt);
  EXPECT_EQ(crash.timestamp, "2026-05-28T19:26:40.000Z");
  EXPECT_EQ(*property(crash, "$app_version"), BeaconryValue("1.9.0"));
  EXPECT_EQ(*property(crash, "$app_build"), BeaconryValue("190"));
  EXPECT_EQ(*property(crash, "$platform"), BeaconryValue("linux"));
  EXPECT_EQ(*property(crash, "$exception_level"), BeaconryValue("fatal"));
  EXPECT_EQ(sequence(crash), 2);
}

// With keeping on, a report is held back both before any choice and after a choice that refuses
// diagnostics. Reading it back from the crash directory shows that it was stored and not merely
// dropped.
TEST_F(CrashDeliveryTest, ReportsAreKeptUntilDiagnosticsAreChosen) {
  for (const auto& choice : {noChoice, CollectionPreferences{true, false, false, true}}) {
    preferences = choice;
    auto analytics = make(/*keepCrashes=*/true);
    analytics->deliverCrashes({report(clock.now() - 1h)});
    EXPECT_TRUE(newlyRecorded(*analytics).empty());
    EXPECT_EQ(CrashReporter::takeKept(analytics->crashDirectory(), clock.now()).size(), 1u);
  }
  // Without keeping, before a choice and with the buffer, they wait in the buffer.
  preferences = noChoice;
  auto buffering = make(false, /*buffer=*/true);
  buffering->deliverCrashes({report(clock.now() - 1h)});
  EXPECT_EQ(buffering->choiceBuffer().size(), 1u);
}

// Nineteen times, 0 to 18, and two new ones make 21, one too many. The oldest, 0, is dropped,
// which leaves 1 to 18, then 100 and 200.
TEST_F(CrashDeliveryTest, RememberedTimesKeepTheLastTwenty) {
  auto analytics = make();
  DefaultsNumbers stored;
  for (int i = 0; i < 19; ++i) stored.push_back(i);
  defaults->set(SessionAnalytics::crashTimesKey, stored);
  analytics->rememberCrashes({report(Date{100s}), report(Date{200s})});
  DefaultsNumbers expected(stored.begin() + 1, stored.end());
  expected.push_back(100);
  expected.push_back(200);
  EXPECT_EQ(defaults->numbers(SessionAnalytics::crashTimesKey), expected);

  // A stored value of the wrong kind is replaced by a fresh list with the new time alone, instead
  // of causing a failure.
  defaults->set(SessionAnalytics::crashTimesKey, DefaultsData("[1,2]"));
  analytics->rememberCrashes({report(Date{300s})});
  EXPECT_EQ(defaults->numbers(SessionAnalytics::crashTimesKey), DefaultsNumbers{300});
}

TEST_F(CrashDeliveryTest, StartRemembersEarlierRunsAndDropsTheSystemsCopies) {
  // The record an earlier run left behind.
  auto analytics = make();
  std::filesystem::create_directories(analytics->crashDirectory());
  std::ofstream(analytics->crashDirectory() / "crash-v1.log") << "signal 11\nversion 1.9.0\n";
  // This one call reads the record, remembers its time, queues its event and subscribes to the
  // system's diagnostics.
  analytics->startCrashReporting();
  const auto remembered = defaults->numbers(SessionAnalytics::crashTimesKey);
  ASSERT_TRUE(remembered && remembered->size() == 1u);
  // The store holds seconds as a double, so the value is converted back to the clock's own unit
  // before offsets are added.
  const Date crashTime{
      std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>((*remembered)[0]))};
  EXPECT_EQ(names(newlyRecorded(*analytics)), std::vector<std::string>{"$exception"});

  // Less than 600 s from a remembered crash, on either side, a system report is taken for a copy.
  // Both deliveries are posted and run, but they record nothing. At exactly 600 s the report
  // counts as another crash.
  systemCrash(crashTime + 599s);
  systemCrash(crashTime - 599s);
  EXPECT_EQ(executor->drain(), 2u);
  EXPECT_TRUE(newlyRecorded(*analytics).empty());
  systemCrash(crashTime + 600s);
  systemCrash(crashTime + 600s);
  executor->drain();
  // System diagnostics are not remembered: two of one moment both arrive.
  const auto events = newlyRecorded(*analytics);
  ASSERT_EQ(names(events), (std::vector<std::string>{"$exception", "$exception"}));
  EXPECT_EQ(*property(events[0], "$app_version"), BeaconryValue("190"));
  EXPECT_EQ(defaults->numbers(SessionAnalytics::crashTimesKey)->size(), 1u);

  // Gone: a late delivery does nothing.
  analytics.reset();
  // Destroying the analytics ends their subscription, so the source keeps no way back to them.
  EXPECT_EQ(source.subscriberCount(), 0u);
}

// The delivery is posted while the analytics are alive and run after they are gone. The drained
// work must notice this itself, since destruction does not take it out of the executor.
TEST_F(CrashDeliveryTest, LateDeliveriesFindTheAnalyticsGone) {
  auto analytics = make();
  analytics->startCrashReporting();
  systemCrash(clock.now() - 48h);
  analytics.reset();
  EXPECT_EQ(executor->drain(), 1u);
  EXPECT_TRUE(client->pending().empty());
}

// The property and the text treat fractions differently: 1234.9 becomes 1235 in durationMs by
// rounding, but "Hang 1234 ms" by cutting off. NaN has no integer form and is recorded as 0.
TEST_F(CrashDeliveryTest, AHangIsAWarningWithItsDuration) {
  auto analytics = make();
  analytics->enqueueHang(1234.9, {});
  analytics->enqueueHang(std::nan(""), {});
  const auto events = newlyRecorded(*analytics);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(*property(events[0], "durationMs"), BeaconryValue(1235));
  EXPECT_EQ(*property(events[0], "$exception_level"), BeaconryValue("warning"));
  // This reference points into the events vector, which therefore has to outlive the checks below.
  const auto& hang = *property(events[0], "$exception_list")
                          ->get<BeaconryValue::Array>()
                          ->at(0)
                          .get<BeaconryValue::Object>();
  EXPECT_EQ(hang.at("type"), BeaconryValue("Hang"));
  EXPECT_EQ(hang.at("value"), BeaconryValue("Hang 1234 ms"));
  EXPECT_EQ(hang.at("mechanism"),
            BeaconryValue(BeaconryValue::Object{{"type", "metrickit"}, {"handled", true}}));
  EXPECT_FALSE(hang.contains("stacktrace"));
  EXPECT_EQ(*property(events[1], "durationMs"), BeaconryValue(0));
}

// Waits, without a time limit, until the detector has posted a heartbeat.
void awaitHeartbeat(ManualExecutor& executor) {
  while (executor.waiting() == 0) std::this_thread::yield();
}

// A second start must not subscribe again, or each metric payload would be recorded twice.
TEST_F(CrashDeliveryTest, MetricsStartOnceAndTheDetectorReportsAStalledMainThread) {
  auto analytics = make();
  analytics->startMetrics();
  analytics->startMetrics();
  EXPECT_EQ(source.subscriberCount(), 1u);

  // A heartbeat answered at once is no hang.
  awaitHeartbeat(*executor);
  executor->drain();
  EXPECT_TRUE(newlyRecorded(*analytics).empty());
  // One left waiting while the clock moves 2.5 s is.
  awaitHeartbeat(*executor);
  // The clock may move only once a heartbeat is waiting. Moved earlier, the 2.5 s would pass
  // before the heartbeat was posted and would not count as its delay.
  clock.advance(2500ms);
  executor->drain();  // the heartbeat: it delivers the hang, which posts
  executor->drain();  // the hang's event
  const auto events = newlyRecorded(*analytics);
  ASSERT_EQ(names(events), std::vector<std::string>{"$exception"});
  EXPECT_EQ(*property(events[0], "durationMs"), BeaconryValue(2500));

  MetricPayload payload;
  payload.timeStampBegin = clock.now() - 24h;
  payload.timeStampEnd = clock.now();
  payload.cpuSeconds = 12.345;
  std::thread([&] { source.deliver(std::vector<MetricPayload>{payload}); }).join();
  // Posted before the delivering thread ended.
  executor->drain();
  bool metrics = false;
  for (const auto& event : newlyRecorded(*analytics)) {
    // The detector goes on working beside the test, so events other than the metrics one are
    // passed over instead of being counted.
    if (event.event != "app.metrics") continue;
    metrics = true;
    // The CPU time is recorded to one decimal, 12.345 as 12.3, and the window is the span from the
    // payload's begin to its end in hours.
    EXPECT_EQ(*property(event, "cpuSeconds"), BeaconryValue(12.3));
    EXPECT_EQ(*property(event, "windowHours"), BeaconryValue(24));
  }
  EXPECT_TRUE(metrics);
}

}  // namespace
}  // namespace beaconry::test
