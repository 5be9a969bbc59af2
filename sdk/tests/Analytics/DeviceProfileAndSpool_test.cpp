// The device profile sent by mode, the GPU measurement landing on the main thread, the spool drain with
// its session resolver, and the screen of a view.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <latch>

#include "AnalyticsFixture.h"
#include "Support/Iso8601.h"
#include "Support/JsonRecord.h"

namespace beaconry::test {
namespace {

using namespace std::chrono_literals;

// A manual main thread that lets the test wait until work has been posted from another thread.
class PostedExecutor final : public MainExecutor {
 public:
  // The work is queued before it is counted. The other way round, a waiting test could wake, drain
  // an empty queue and miss the work.
  void post(std::function<void()> work) override {
    manual.post(std::move(work));
    {
      const std::lock_guard lock(mutex);
      ++posts;
    }
    posted.notify_all();
  }
  // Timers are passed through without being counted, so waitForPosts sees only work posted
  // directly.
  TimerId postAfter(std::chrono::nanoseconds delay, std::function<void()> work) override {
    return manual.postAfter(delay, std::move(work));
  }
  void cancel(TimerId id) override { manual.cancel(id); }
  bool isCurrent() const override { return manual.isCurrent(); }
  void waitForPosts(int count) {
    std::unique_lock lock(mutex);
    // The count covers all posts since construction and is not lowered by draining. A post made
    // before the wait began therefore satisfies it at once.
    posted.wait(lock, [&] { return posts >= count; });
  }
  ManualExecutor manual;
  std::mutex mutex;
  std::condition_variable posted;
  int posts = 0;
};

// The resolver tests use only offsets from this time, so its own value does not matter to them.
const Date nine{std::chrono::seconds{1'780'038'000}};

// The history is ordered by start time. A time of 90 minutes after the base falls between the
// starts of b at 1 h and c at 2 h, so it belongs to b; a start exactly at the time asked for
// counts already.
TEST(SessionResolver, FindsTheSessionStartedLastAtOrBeforeTheTime) {
  const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
  const std::vector<SessionAnalytics::SessionStart> history{{a, nine}, {b, nine + 1h}, {c, nine + 2h}};
  struct Case {
    Date at;
    Uuid expected;
  };
  for (const auto& [at, expected] : {Case{nine - 1min, a}, Case{nine, a}, Case{nine + 1h, b},
                                     Case{nine + 90min, b}, Case{nine + 165min, c}}) {
    EXPECT_EQ(resolveSession(history, at), expected);
  }
  // A time before the first start still gets the first session, and the last session has no end.
  // Only an empty history gives no answer.
  EXPECT_EQ(resolveSession({{a, nine}}, nine - 24h), a);
  EXPECT_EQ(resolveSession({{a, nine}}, nine + 24h), a);
  EXPECT_EQ(resolveSession({}, nine), std::nullopt);
  // Of two sessions started at the same moment, the later entry wins.
  EXPECT_EQ(resolveSession({{a, nine}, {b, nine}}, nine), b);
}

class DeviceProfileTest : public AnalyticsTest {
 protected:
  std::shared_ptr<SessionAnalytics> make(DeviceProfileMode mode, std::optional<double> gpu = std::nullopt,
                                         bool withClient = true) {
    CollectionOptions options{std::nullopt, SessionPolicy::inactivity(30), false, false, mode, gpu};
    auto s = setup(options, withClient);
    s.executor = posted;
    // The probe blocks on the latch, so a test decides whether events are captured before or after
    // the measurement. It uses the fixture from another thread, so a started probe has to be
    // released.
    s.gpuWorkingSetProbe = [this]() -> std::optional<std::uint64_t> {
      ++probeCalls;
      release.wait();
      // Divided by 1024 three times, this is about 45.202, which the tests expect as 45.2 after
      // rounding to one decimal.
      return 48'535'252'992;
    };
    return std::make_shared<SessionAnalytics>(std::move(s));
  }
  // The first barrier finishes the work already chained. Draining may chain more, and the second
  // barrier waits for that before the events are read.
  std::vector<TelemetryEvent> events(SessionAnalytics& analytics) {
    analytics.chain().barrier().get();
    posted->manual.drain();
    analytics.chain().barrier().get();
    return newlyRecorded(analytics);
  }
  // The measurement's result, once it has been posted to the main thread.
  void measured(SessionAnalytics& analytics) {
    // The latch starts at 1 and must not be counted down below zero, so a test may release it only
    // once, here or by itself.
    release.count_down();
    posted->waitForPosts(1);
    posted->manual.drain();
    analytics.chain().barrier().get();
  }

  std::shared_ptr<PostedExecutor> posted = std::make_shared<PostedExecutor>();
  std::latch release{1};
  // Atomic because the probe counts on its own thread while the test reads the value.
  std::atomic<int> probeCalls{0};
};

// None of the three setups may call the probe: the profile is off, the working set is given as
// 12.5, or there is no client to send to. The given value is used as it stands.
TEST_F(DeviceProfileTest, ModesDecideWhereTheProfileGoes) {
  // Off, and a given working set: nothing measured.
  auto off = make(DeviceProfileMode::off);
  off->startDeviceProfile();
  auto given = make(DeviceProfileMode::attachToEvents, 12.5);
  given->startDeviceProfile();
  EXPECT_EQ(given->deviceProfile().gpuWorkingSetGB, 12.5);
  auto unconfigured = make(DeviceProfileMode::attachToEventsAndPerson, std::nullopt, false);
  unconfigured->startDeviceProfile();
  EXPECT_TRUE(events(*given).empty());
  EXPECT_EQ(probeCalls, 0);
  release.count_down();
}

// The $set event goes out at the start, without waiting for the probe. The measurement changes the
// profile held in memory but sends no second $set, and in this mode ordinary events do not carry
// the value.
TEST_F(DeviceProfileTest, PersonPropertiesAreSentOnceAndTheMeasurementOnlyUpdatesTheProfile) {
  auto analytics = make(DeviceProfileMode::personProperties);
  analytics->startDeviceProfile();
  measured(*analytics);
  EXPECT_EQ(analytics->deviceProfile().gpuWorkingSetGB, 45.2);
  analytics->capture("after.measurement", {}, EventCategory::usage);
  const auto recorded = events(*analytics);
  ASSERT_EQ(names(recorded), (std::vector<std::string>{"$set", "after.measurement"}));
  EXPECT_EQ(property(recorded[1], "$device_gpu_working_set_gb"), nullptr);
  EXPECT_EQ(probeCalls, 1);
}

// An event captured while the probe is still blocked goes out without the working set and is not
// completed afterwards. Only events captured once the result has landed on the main thread carry
// it.
TEST_F(DeviceProfileTest, AttachedPropertiesCarryTheMeasuredWorkingSet) {
  auto analytics = make(DeviceProfileMode::attachToEventsAndPerson);
  analytics->startDeviceProfile();
  analytics->capture("before.measurement", {}, EventCategory::usage);
  measured(*analytics);
  analytics->capture("after.measurement", {}, EventCategory::usage);
  const auto recorded = events(*analytics);
  ASSERT_EQ(names(recorded), (std::vector<std::string>{"$set", "before.measurement", "after.measurement"}));
  EXPECT_EQ(property(recorded[1], "$device_gpu_working_set_gb"), nullptr);
  EXPECT_EQ(*property(recorded[2], "$device_gpu_working_set_gb"), BeaconryValue(45.2));
}

TEST_F(DeviceProfileTest, AMeasurementFinishingAfterTheSessionChangesNothing) {
  auto analytics = make(DeviceProfileMode::attachToEvents);
  analytics->startDeviceProfile();
  // The probe is still blocked here, so the destructor must not wait for it, or this line would
  // never return. The result is posted afterwards all the same, and has to find the analytics
  // gone.
  analytics.reset();
  release.count_down();
  posted->waitForPosts(1);
  posted->manual.drain();
  // Recorded straight through the client, this event would show the property if the late result
  // had still reached the client.
  client->record(TelemetryEvent("later", {}, EventCategory::usage, testContext()));
  const auto pending = client->pending();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].properties.count("$device_gpu_working_set_gb"), 0u);
}

class SpoolTest : public AnalyticsTest {
 protected:
  // Analytics whose sessions rotate when the test posts activity.
  std::shared_ptr<SessionAnalytics> observing() {
    auto s = setup();
    s.activity = &activity;
    auto analytics = std::make_shared<SessionAnalytics>(std::move(s));
    // Without this call, the posted activity would not reach the analytics and the session would
    // not change.
    analytics->observeForeground();
    return analytics;
  }
  // The analytics hold a plain pointer to this object, so the tests keep them in local variables
  // that end before the fixture.
  ApplicationActivity activity;
};

// One event is dated a minute after the first session's start, the other a minute after the
// second's, an hour later. Both are read during the second session, so their own times must decide
// and not the moment of the drain.
TEST_F(SpoolTest, SpooledEventsJoinTheSessionsOfTheirTimes) {
  auto analytics = observing();
  const Uuid first = analytics->sessionId();
  const Date firstEvent = clock.now() + 1min;
  activity.postResignedActive();
  clock.advance(1h);
  activity.postBecameActive();
  const Uuid second = analytics->sessionId();
  ASSERT_NE(first, second);

  const auto line = [](const char* name, Date at) {
    Json json = Json::object();
    json["uuid"] = Uuid::random().text();
    json["event"] = name;
    json["timestamp"] = formatIso8601(at);
    json["category"] = "usage";
    return dumpJson(json);
  };
  std::filesystem::create_directories(analytics->spoolDirectory());
  std::ofstream(analytics->spoolDirectory() / "a.ndjson") << line("spooled.early", firstEvent) << "\n"
                                                          << line("spooled.late", clock.now() + 1min) << "\n";
  // Moves the clock past the later event's time, so neither line lies in the future when it is
  // read.
  clock.advance(2min);
  const auto result = analytics->drainSpool().get();
  EXPECT_EQ(result.accepted, 2);
  std::map<std::string, std::optional<Uuid>> sessions;
  for (const auto& event : newlyRecorded(*analytics)) sessions[event.event] = event.sessionId;
  EXPECT_EQ(sessions["spooled.early"], first);
  EXPECT_EQ(sessions["spooled.late"], second);

  // Without a client the future still becomes ready and holds an empty result, so a caller that
  // waits on it does not hang.
  auto unconfigured = std::make_shared<SessionAnalytics>(setup(inactivity30, false));
  EXPECT_EQ(unconfigured->drainSpool().get(), SpoolReader::Result{});
}

// The screen object lives through both appearances, so it must ask for the session at each one and
// not keep the first. A pause of 31 minutes is just over the 30 of the inactivity policy and
// starts a new session.
TEST_F(SpoolTest, AScreenRecordsEachAppearanceWithTheSessionThen) {
  auto analytics = observing();
  BeaconryScreen screen("Editor", analytics);
  screen.appeared();
  activity.postResignedActive();
  clock.advance(31min);
  activity.postBecameActive();
  screen.appeared();
  std::vector<std::optional<Uuid>> sessions;
  for (const auto& event : newlyRecorded(*analytics)) {
    // Coming and going may record events of their own, so only the screen events are compared.
    if (event.event == "$screen") sessions.push_back(event.sessionId);
  }
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_NE(sessions[0], sessions[1]);
  EXPECT_EQ(sessions[1], analytics->sessionId());
}

}  // namespace
}  // namespace beaconry::test
