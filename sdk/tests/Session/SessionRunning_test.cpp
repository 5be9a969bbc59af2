// The session's running life against the in-process fake service: the loop's passes, the launch time,
// burst flushes, the sharing switch's texts, the queue text and a persisting stop.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <map>

#include "Host/BundleInfo.h"
#include "Session/FeedbackSession.h"
#include "Support/JsonRecord.h"
#include "support/FakeService.h"
#include "support/StandardService.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Usage and diagnostics on, automaticUpdates off, hasChosen on. The last flag matters: the tests
// below also use choices with usage on but hasChosen off, and those collect nothing.
const CollectionPreferences everythingShared{true, true, false, true};
const CollectionOptions noChoice{std::nullopt, SessionPolicy::perProcess(), false, false,
                                 DeviceProfileMode::off};

// Holds one fake service, one data folder and one manual clock for the sessions of a test. An
// ASSERT inside until ends only until itself, so after a wait that timed out the test body still
// goes on.
class RunningTest : public ::testing::Test {
 protected:
  // The member initialisers have already built host by now. With the process start 30 seconds
  // back, a plain start gives a startup time of 30'000 ms.
  RunningTest() {
    host->clock = &clock;
    host->processStart = clock.now() - 30s;
  }

  // The bundle is empty and the URL and key exist only as environment variables, so the overrides
  // argument alone decides whether the session is configured.
  std::shared_ptr<FeedbackSession> make(bool configured = true) {
    const MemoryBundleInfo bundle(nlohmann::json::object(), "com.example.app");
    auto session = FeedbackSession::create(*host, bundle, defaults, executor, configured, LifecycleOptions{},
                                           dataDirectory, false, noChoice);
    // A flush publishes deletionPending even when the value stays false, so counting publications
    // counts flushes. A new session replaces the subscription but does not reset flushCount.
    flushes = session->deletionPending.subscribe([this](bool) { ++flushCount; });
    return session;
  }

  // Runs the main thread until `done`, taking work that pool threads post.
  void until(const std::function<bool()>& done) { ASSERT_TRUE(executor->runUntil(done, 20s)); }
  // Runs whatever is ready or arrives within a moment, for checks that something did not happen.
  void settle() {
    // The condition never holds, so this runs for its full 100 ms of real time; the manual clock
    // stays where it is.
    executor->runUntil([] { return false; }, 100ms);
  }

  // Waits on the chain first, so events still being recorded are included. Events already
  // delivered or cleared are not in the result.
  std::vector<std::string> journalNames(FeedbackSession& session) {
    session.analytics().chain().barrier().get();
    std::vector<std::string> names;
    for (const auto& event : session.collector()->pending()) names.push_back(event.event);
    return names;
  }

  // Must precede standard, which refers to it, and host, whose variables contain its URL.
  test::FakeService service;
  test::StandardService standard{service};
  test::TemporaryFolder folder;
  fs::path dataDirectory = folder.path() / "data";
  ManualClock clock{Date{std::chrono::seconds{1'780'000'000}}};
  std::unique_ptr<HostEnvironment> host = std::make_unique<HostEnvironment>(
      HostEnvironment::withVariables({{"HOME", (folder.path() / "home").string()},
                                      {"BEACONRY_URL", service.url("/")},
                                      {"BEACONRY_PUBLIC_KEY", "pk_test"}}));
  std::shared_ptr<MemoryDefaultsStore> defaults = std::make_shared<MemoryDefaultsStore>();
  // Shares the clock with host, so advancing the executor fires timers and moves the session's
  // time together.
  std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>(&clock);
  Published<bool>::Subscription flushes;
  int flushCount = 0;
};

TEST_F(RunningTest, LoopPassesRunAtOnceThenEverySixtySecondsUntilStopped) {
  const auto session = make();
  int reloads = 0;
  // Counts publications of the pending list, which here stand for reloads.
  const auto reloaded = session->pending.subscribe([&](const auto&) { ++reloads; });
  session->start();
  // The pass is over once the loop sleeps.
  until([&] { return flushCount == 1 && executor->timers() == 1; });
  // The pass's reload, and the one after the links were forgotten for a session without a choice.
  until([&] { return reloads == 2; });

  // One second short of the interval; the advance by 1s further down completes the 60.
  executor->advance(59s);
  settle();
  EXPECT_EQ(flushCount, 1);
  // A second start adds no loop; a busy submission skips the retry, not the flush.
  session->start();
  session->busy.set(true);
  executor->advance(1s);
  until([&] { return flushCount == 2 && executor->timers() == 1; });
  settle();
  EXPECT_EQ(flushCount, 2);
  // Still 2, as the busy pass skipped the retry and with it the reload.
  EXPECT_EQ(reloads, 2);
  session->busy.set(false);

  session->stop();
  // Three whole intervals, so a loop that had survived the stop would have flushed again.
  executor->advance(180s);
  settle();
  EXPECT_EQ(flushCount, 2);
  EXPECT_FALSE(session->isRunning());

  // The clock is not advanced after this, so the third flush shows that a restarted loop makes its
  // first pass at once.
  session->start();
  until([&] { return flushCount == 3; });
}

// The first session begins at the earlier of the given time and the process start, while the
// startup time runs from the given time to the session's start and is kept between 0 and 24 hours.
TEST_F(RunningTest, LaunchTimeGivenToStart) {
  const Date processStart = clock.now() - 30s;
  struct Case {
    const char* name;
    Date given;
    Date firstSession;
    std::int64_t startupMs;
  };
  // With the process start at now - 30s: 10s earlier gives 40'000 ms, and 5s later gives 25'000 ms
  // but leaves the first session at the process start. An hour ahead would be negative and becomes
  // 0; 25 hours back is cut to 86'400'000 ms, which is 24 hours.
  const std::vector<Case> cases = {
      {"before the process start", processStart - 10s, processStart - 10s, 40'000},
      {"after it", processStart + 5s, processStart, 25'000},
      {"in the future", clock.now() + 1h, processStart, 0},
      {"25 hours ago", clock.now() - 25h, clock.now() - 25h, 86'400'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto session = make();
    session->start(c.given);
    EXPECT_EQ(session->launchedAt(), c.given);
    EXPECT_EQ(session->sessionHistory().front().startedAt, c.firstSession);
    EXPECT_EQ(session->startupMilliseconds(), c.startupMs);
    session->stop();
  }
}

TEST_F(RunningTest, BurstFlushRunsOnceEightSecondsAfterTheFirstRequestAndOnlyWhileRunning) {
  const auto session = make();
  // The loop is not running, so this request is dropped and not kept for the later start.
  session->scheduleBurstFlush();
  executor->advance(10s);
  settle();
  EXPECT_EQ(flushCount, 0);

  session->start();
  until([&] { return flushCount == 1 && executor->timers() == 1; });
  session->scheduleBurstFlush();
  executor->advance(3s);
  // Comes 3s after the first request and must not restart the delay: the flush is due at 8s, not
  // at 11s.
  session->scheduleBurstFlush();
  // 3s + 4.999s = 7.999s since the first request, one millisecond before the flush is due.
  executor->advance(4999ms);
  settle();
  EXPECT_EQ(flushCount, 1);
  executor->advance(1ms);
  until([&] { return flushCount == 2; });
  // Passes the 11s mark, where a flush of the second request's own would run, yet stays at 28s in
  // all, before the loop's next pass at 60s.
  executor->advance(20s);
  settle();
  EXPECT_EQ(flushCount, 2);

  session->stop();
  session->scheduleBurstFlush();
  executor->advance(10s);
  settle();
  EXPECT_EQ(flushCount, 2);
}

TEST_F(RunningTest, SharingSwitchTextsAndBuiltInEvents) {
  const auto session = make();
  session->start();
  // Once the loop sleeps, its pass has delivered nothing of what this test records next.
  until([&] { return flushCount == 1 && executor->timers() == 1; });
  // Waits for the text and for a queue status, since both arrive through the executor after the
  // choice was applied.
  const auto settled = [&](const std::string& text) {
    until([&] { return session->collectionStatus.get() == text && session->queueStatus.get().has_value(); });
  };
  const std::string cleared = "Automatic collection is off. Unsent automatic data was cleared.";
  // Usage is on but hasChosen is off, so the choice counts as no collection and ends with the same
  // text as the explicit refusal after it.
  session->setPreferences({true, false, false, false});
  settled(cleared);
  session->setPreferences({false, false, false, true});
  settled(cleared);
  session->setPreferences(everythingShared);
  settled("Selected collection is enabled.");
  auto names = journalNames(*session);
  EXPECT_EQ(std::count(names.begin(), names.end(), "app.session.started"), 1);
  EXPECT_EQ(defaults->data(FeedbackSession::preferencesKey), encodePreferences(everythingShared));
  EXPECT_FALSE(session->preferencesAreDefault.get());

  // The same value again saves, reapplies and republishes.
  int published = 0;
  const auto told = session->collectionStatus.subscribe([&](const std::string&) { ++published; });
  // Removed so that finding the record again below proves the second save; otherwise the earlier
  // record would hide a skipped one.
  defaults->remove(FeedbackSession::preferencesKey);
  session->setPreferences(everythingShared);
  until([&] { return published == 1; });
  EXPECT_TRUE(defaults->data(FeedbackSession::preferencesKey));

  // Usage off (its queued events go) and on again: the session's start is not recorded twice.
  session->setPreferences({false, true, false, true});
  session->setPreferences(everythingShared);
  names = journalNames(*session);
  EXPECT_EQ(std::count(names.begin(), names.end(), "app.session.started"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "app.startup"), 1);
  for (const auto& event : session->collector()->pending()) {
    if (event.event != "app.startup") continue;
    const auto found = event.properties.find("durationMs");
    // Ends the test before found is dereferenced when the property is missing.
    ASSERT_NE(found, event.properties.end());
    EXPECT_EQ(found->second, BeaconryValue(std::int64_t{session->startupMilliseconds()}));
  }
}

TEST_F(RunningTest, TheTextFollowsTheNewestChoiceHoweverTheAppliesResume) {
  // The applies wait behind a held step of the chain, so they all end at once, and the pool threads
  // that await them hand their endings back in whatever order they wake. Threads that have just
  // started wake least in order, so each round is a new session with a pool of its own.
  const std::string enabled = "Selected collection is enabled.";
  for (int round = 0; round < 10; ++round) {
    const auto session = make();
    std::promise<void> release;
    // Blocks the chain until release is set, so the eleven applies below queue up behind this
    // step. The future is shared because a lambda holding a plain one could not be copied.
    auto held = session->analytics().chain().submit(
        [gate = release.get_future().share()](TelemetryClient&) { gate.wait(); });
    // These older choices would each end with the cleared text, so an ending that is handed back
    // late and not ignored shows up as the wrong text.
    for (int older = 0; older < 10; ++older) session->setPreferences({true, false, false, false});
    session->setPreferences(everythingShared);
    release.set_value();
    held.get();
    until([&] { return session->collectionStatus.get() == enabled; });
    // The right text may appear before the older endings are in. The barrier and settle let those
    // arrive before the final check.
    session->analytics().chain().barrier().get();
    settle();
    ASSERT_EQ(session->collectionStatus.get(), enabled) << "round " << round;
  }
}

TEST_F(RunningTest, ApplyFailingSetsItsText) {
  const auto session = make();
  // A folder with something inside it stands where the event file belongs, so the path can be
  // neither opened for writing nor removed as a single file.
  fs::create_directories(dataDirectory / "events-v3.ndjson" / "in-the-way");
  // Every text is kept, since the one looked for may already be replaced when the condition is
  // checked.
  std::vector<std::string> texts;
  const auto told =
      session->collectionStatus.subscribe([&](const std::string& text) { texts.push_back(text); });
  session->setPreferences(everythingShared);
  // The start-up events recorded after it fail too, and set their own text after this one.
  until([&] {
    return std::find(texts.begin(), texts.end(), "Could not update local automatic-data storage.") !=
           texts.end();
  });
}

TEST_F(RunningTest, UnconfiguredChoiceIsSavedButNotApplied) {
  // Replaces the host before any session exists, leaving out the service variables. The new host
  // needs the test clock set again.
  host =
      std::make_unique<HostEnvironment>(HostEnvironment::withVariables({{"HOME", folder.path().string()}}));
  host->clock = &clock;
  const auto session = make(false);
  ASSERT_FALSE(session->isConfigured());
  session->setPreferences(everythingShared);
  settle();
  EXPECT_EQ(defaults->data(FeedbackSession::preferencesKey), encodePreferences(everythingShared));
  EXPECT_EQ(session->collectionStatus.get(), "Automatic collection is off.");
  EXPECT_FALSE(session->hasCollectionTask());
}

TEST_F(RunningTest, QueueText) {
  const auto session = make();
  // The fields are pending, expired, dropped and rejected, in the order the text shows them.
  session->queueStatus.set(QueueStatus{3, 0, 1, 2});
  EXPECT_EQ(session->queueStatusDescription(),
            "Automatic queue: 3 pending \u00B7 0 expired \u00B7 1 dropped \u00B7 2 rejected");
  session->queueStatus.set(QueueStatus{});
  EXPECT_EQ(session->queueStatusDescription(),
            "Automatic queue: 0 pending \u00B7 0 expired \u00B7 0 dropped \u00B7 0 rejected");

  // An ofstream creates no folders, so the data folder must exist before the status file is
  // written.
  fs::create_directories(dataDirectory);
  // Nothing but spaces, so no status can be read from it. The temporary stream closes at the end
  // of the statement, before the refresh starts.
  std::ofstream(dataDirectory / "queue-health-v1.json") << test::repeated(" ", 1025);
  const auto refreshed = session->refreshQueueStatus();
  until([&] { return refreshed.done(); });
  EXPECT_EQ(session->queueStatusDescription(), "Automatic queue: status unavailable.");
}

TEST_F(RunningTest, StopAndPersistWaitsForTheChainAndFlushesOnlyWithATimeout) {
  // Only a timeout above zero flushes. NaN fails that comparison like 0 and -1 do, and 1e300
  // seconds, more than a clock duration can hold, must still end normally.
  for (const double timeout : {0.0, std::nan(""), -1.0, 1e300}) {
    SCOPED_TRACE(timeout);
    const auto session = make();
    session->setPreferences(everythingShared);
    const auto before = service.requestCount();
    const auto persisted = session->stopAndPersist(timeout);
    until([&] { return persisted.done(); });
    EXPECT_NO_THROW(persisted.get());
    const auto names = journalNames(*session);
    if (timeout > 0) {
      // The flush delivered everything, the session's end included.
      EXPECT_TRUE(names.empty());
      EXPECT_GT(service.requestCount(), before);
    } else {
      // Without a flush the session's end stays in the journal, which shows that the stop waited
      // until it was recorded.
      EXPECT_EQ(std::count(names.begin(), names.end(), "app.session.ended"), 1);
      EXPECT_EQ(service.requestCount(), before);
    }
    // The next case uses the same folder and would otherwise count this one's app.session.ended as
    // well.
    fs::remove_all(dataDirectory);
  }
}

}  // namespace
}  // namespace beaconry

namespace beaconry {
namespace {

// Looks at all requests since the service started, so once a batch was seen the answer stays true
// for the rest of the test.
bool sawBatch(const test::FakeService& service) {
  for (const auto& request : service.requests()) {
    if (request.path == "/api/v2/batch") return true;
  }
  return false;
}

// Every batch request waits at the gate returned.
std::shared_ptr<test::Gate> holdBatches(test::FakeService& service) {
  auto gate = std::make_shared<test::Gate>();
  test::Reply held = test::Reply::json(200, "{}");
  held.hold = gate;
  // Replaces the reply for this path. The test must release the gate at its end, or the held
  // request keeps waiting.
  service.on("/api/v2/batch", held);
  return gate;
}

// Nothing is posted while a request is held, so the main thread looks at the service now and then.
bool aBatchArrived(ManualExecutor& executor, const test::FakeService& service) {
  // At most 2000 rounds of 10 ms, about 20 seconds, the same limit as until.
  for (int i = 0; i < 2000 && !sawBatch(service); ++i)
    executor.runUntil([&] { return sawBatch(service); }, 10ms);
  return sawBatch(service);
}

TEST_F(RunningTest, AnOwedDeletionBlocksDeliveryAndAFailedDeliveryKeepsTheEvents) {
  const auto session = make();
  session->setPreferences(everythingShared);
  // The wait inside journalNames lets the apply finish before the marker is written, so the marker
  // blocks the flush and not the choice.
  ASSERT_FALSE(journalNames(*session).empty());
  // The file's presence is what marks a deletion as owed; it needs no content.
  std::ofstream(dataDirectory / "deletion-v1.pending") << "";
  const auto blocked = session->flushCollection();
  until([&] { return blocked.done(); });
  EXPECT_TRUE(session->deletionPending.get());
  EXPECT_EQ(session->privacyStatus.get(),
            "Deletion is pending. Retry deletion to finish; automatic collection is blocked.");
  EXPECT_FALSE(sawBatch(service));

  // Each flush looks for the marker anew, so removing it is enough to unblock the same session.
  fs::remove(dataDirectory / "deletion-v1.pending");
  service.on("/api/v2/batch", test::Reply::json(503, "{}"));
  const auto refused = session->flushCollection();
  until([&] { return refused.done(); });
  EXPECT_FALSE(session->deletionPending.get());
  EXPECT_TRUE(sawBatch(service));
  EXPECT_EQ(session->collectionStatus.get(),
            "Automatic delivery could not finish. Local app work is unaffected.");
  // A refused batch leaves its events in the journal for a later attempt.
  EXPECT_FALSE(journalNames(*session).empty());
}

TEST_F(RunningTest, ADeliveryStoppedByANewChoiceLeavesTheChoicesText) {
  const auto session = make();
  session->setPreferences(everythingShared);
  const auto gate = holdBatches(service);
  const auto flushed = session->flushCollection();
  ASSERT_TRUE(aBatchArrived(*executor, service));

  const std::string cleared = "Automatic collection is off. Unsent automatic data was cleared.";
  session->setPreferences({true, false, false, false});
  // The gate is still closed here, so the flush can only end because the new choice stopped it.
  until([&] { return flushed.done(); });
  EXPECT_NO_THROW(flushed.get());
  until([&] { return session->collectionStatus.get() == cleared; });
  // Gives the stopped delivery time to set a failure text, which must not replace that of the
  // choice.
  settle();
  EXPECT_EQ(session->collectionStatus.get(), cleared);
  gate->release();
}

TEST_F(RunningTest, APersistingStopGivesUpOnAHeldFlushAtItsTimeout) {
  const auto session = make();
  session->setPreferences(everythingShared);
  const auto gate = holdBatches(service);
  const auto started = executor->now();
  const auto persisted = session->stopAndPersist(2);
  // The flush is now waiting on the held reply, so only the timeout can end the stop.
  ASSERT_TRUE(aBatchArrived(*executor, service));
  settle();
  EXPECT_FALSE(persisted.done());
  executor->advance(2s);
  until([&] { return persisted.done(); });
  // The waits above take real time but do not move the manual clock, so the difference is exactly
  // the timeout.
  EXPECT_EQ(executor->now() - started, 2s);
  EXPECT_NO_THROW(persisted.get());
  gate->release();
}

}  // namespace
}  // namespace beaconry
