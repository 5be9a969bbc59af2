// The capture road: event times, sampling, sequence numbers, the choice buffer and call order.
#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <limits>

#include "AnalyticsFixture.h"

namespace beaconry::test {
namespace {

using namespace std::chrono_literals;

// Drives capture, markReady and replayChoiceBuffer against a manual clock, scripted draws and a
// switchable sharing choice, then looks at where each event ends up. With a choice made, an event
// passes the time and sampling checks and reaches the client through the analytics' chain. Before
// a choice, and with buffering on, it waits in the choice buffer until a replay. The chain works
// on another thread, so the tests settle it before reading the client's events or the posted
// status texts. This option set pairs buffering with the policy that gives out no sequence
// numbers.
const CollectionOptions bufferedPerProcess{std::nullopt, SessionPolicy::perProcess(), true, false,
                                           DeviceProfileMode::off};

class CaptureTest : public AnalyticsTest {};

// The event eight days back is dropped before it takes a number, so the second one gets 1 and not
// 2. An event time ten minutes ahead is replaced by the clock's present time, 20:26:40, instead of
// being refused.
TEST_F(CaptureTest, OldEventsUseNoSequenceNumberAndFutureOnesAreRecordedNow) {
  auto analytics = make();
  analytics->capture("export.started", {}, EventCategory::usage, clock.now() - 8 * 24h);
  analytics->capture("export.finished", {}, EventCategory::usage, clock.now() + 10min);
  const auto events = recorded(*analytics);
  ASSERT_EQ(names(events), std::vector<std::string>{"export.finished"});
  EXPECT_EQ(sequence(events[0]), 1);
  EXPECT_EQ(events[0].timestamp, "2026-05-28T20:26:40.000Z");
  EXPECT_EQ(events[0].sessionId, analytics->sessionId());
}

TEST_F(CaptureTest, SamplingKeepsDrawsBelowTheClampedRate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double rate;
    std::optional<double> draw;  // nothing: no draw may be taken
    std::optional<double> recordedRate;
    bool kept;
  };
  const Case cases[] = {
      {0.25, 0.1, 0.25, true}, {0.25, 0.3, {}, false}, {0.25, 0.25, {}, false}, {1.0, {}, {}, true},
      {1.5, {}, {}, true},     {0.0, 0.0, {}, false},  {-1.0, 0.0, {}, false},  {nan, {}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    // The queue of draws belongs to the fixture, so it is emptied to keep one case from feeding
    // the next.
    draws.clear();
    if (c.draw) draws.push_back(*c.draw);
    auto analytics = make();
    analytics->capture("filter.applied", {{"$sample_rate", "caller's"}}, EventCategory::usage, std::nullopt,
                       c.rate);
    // The cases share one client, so only the events added since the last look are counted; a
    // plain count would include those kept by earlier cases.
    const auto events = newlyRecorded(*analytics);
    // An empty queue shows that the scripted draw was really taken, also for rates 0.0 and -1.0,
    // where the event is lost whatever the draw.
    EXPECT_TRUE(draws.empty());
    ASSERT_EQ(events.size(), c.kept ? 1u : 0u);
    if (!c.kept) continue;
    // A rate that really sampled overwrites the caller's own $sample_rate, so 0.25 is recorded.
    // Where no draw was needed, the caller's value stays untouched.
    const auto* rate = property(events[0], "$sample_rate");
    if (c.recordedRate) {
      EXPECT_EQ(*rate, BeaconryValue(*c.recordedRate));
    } else {
      EXPECT_EQ(*rate, BeaconryValue("caller's"));
    }
  }
}

// Under the inactivity policy three captures are numbered 1, 2 and 3, and sessionSequence stays at
// the last number given out. Under the per-process policy the counter stays at 0 on both roads,
// the direct one and the buffered one.
TEST_F(CaptureTest, SequenceNumbersCountUnderInactivityOnly) {
  auto counted = make();
  for (int i = 0; i < 3; ++i) counted->capture("frame.added", {}, EventCategory::usage);
  std::vector<std::optional<std::int64_t>> numbers;
  for (const auto& event : newlyRecorded(*counted)) numbers.push_back(sequence(event));
  EXPECT_EQ(numbers, (std::vector<std::optional<std::int64_t>>{1, 2, 3}));
  EXPECT_EQ(counted->sessionSequence(), 3);

  for (const auto& options : {CollectionOptions::standard, bufferedPerProcess}) {
    // The choice picks the road: without one the events stay in the buffer, with one they go
    // straight to the client.
    preferences = options.bufferBeforeChoice ? noChoice : shareAll;
    auto perProcess = make(options);
    perProcess->capture("frame.added", {}, EventCategory::usage);
    perProcess->markReady("window_shown");
    EXPECT_EQ(perProcess->sessionSequence(), 0);
    if (options.bufferBeforeChoice) {
      ASSERT_EQ(perProcess->choiceBuffer().size(), 2u);
      for (const auto& entry : perProcess->choiceBuffer()) EXPECT_EQ(sequence(entry.event), std::nullopt);
    } else {
      const auto events = newlyRecorded(*perProcess);
      EXPECT_EQ(events.size(), 2u);
      // The property has to be absent altogether; a null or zero value would fail here.
      for (const auto& event : events) EXPECT_EQ(property(event, "$session_seq"), nullptr);
    }
  }
}

// One old event and 99 young ones fill the buffer to its limit of 100. The next capture is refused
// instead of pushing out the oldest, so the last entry is still "young".
TEST_F(CaptureTest, TheBufferHoldsAHundredYoungEvents) {
  preferences = noChoice;
  auto analytics = make(buffered);
  analytics->capture("oldest", {}, EventCategory::usage);
  clock.advance(10s);
  for (int i = 1; i < 100; ++i) analytics->capture("young", {}, EventCategory::usage);
  analytics->capture("dropped", {}, EventCategory::usage);
  ASSERT_EQ(analytics->choiceBuffer().size(), 100u);
  EXPECT_EQ(analytics->choiceBuffer().back().event.event, "young");

  // Once the oldest is past 600 s it is pruned and the newcomer fits.
  clock.advance(590s + 500ms);
  // The oldest is now 600.5 s old and the young ones 590.5 s. Pruning has to come before the size
  // check, or the full buffer would refuse this event too. 100 less 1 plus 1 is 100 again.
  analytics->capture("accepted", {}, EventCategory::usage);
  ASSERT_EQ(analytics->choiceBuffer().size(), 100u);
  EXPECT_EQ(analytics->choiceBuffer().front().event.event, "young");
  EXPECT_EQ(analytics->choiceBuffer().back().event.event, "accepted");
  // Buffering leaves the client alone: no event is recorded and the burst hook is not called.
  EXPECT_TRUE(recorded(*analytics).empty());
  EXPECT_EQ(bursts, 0);
}

// The age limit includes its end point. When "pruning" is captured, the first event is 600.5 s old
// and goes, while "kept" is exactly 600 s old and stays.
TEST_F(CaptureTest, ExactlySixHundredSecondsSurvivesPruningAndReplay) {
  preferences = noChoice;
  auto analytics = make(buffered);
  analytics->capture("half.second.older", {}, EventCategory::usage);
  clock.advance(500ms);
  analytics->capture("kept", {}, EventCategory::usage);
  clock.advance(600s);
  analytics->capture("pruning", {}, EventCategory::usage);
  ASSERT_EQ(analytics->choiceBuffer().size(), 2u);
  EXPECT_EQ(analytics->choiceBuffer().front().event.event, "kept");

  analytics->capture("newest", {}, EventCategory::usage);
  preferences = shareAll;
  analytics->replayChoiceBuffer(shareAll);
  EXPECT_TRUE(analytics->choiceBuffer().empty());
  const auto events = recorded(*analytics);
  EXPECT_EQ(names(events), (std::vector<std::string>{"kept", "pruning", "newest"}));
  // Replayed as buffered: the sequence numbers of the capture, not of the replay.
  EXPECT_EQ(sequence(events[0]), 2);
  // The four captures took 1 to 4, and the pruned first event's number is not handed out again.
  // Numbering at replay would give 1 to 3 here.
  EXPECT_EQ(sequence(events[2]), 4);

  // Exactly 600 s at replay time is still replayed; a moment more is not.
  preferences = noChoice;
  analytics->capture("edge", {}, EventCategory::usage);
  clock.advance(600s);
  // The replay goes by the choice passed to it: preferences still answers noChoice here, yet
  // "edge" is recorded.
  analytics->replayChoiceBuffer(shareAll);
  analytics->capture("late", {}, EventCategory::usage);
  clock.advance(600s + 500ms);
  analytics->replayChoiceBuffer(shareAll);
  EXPECT_EQ(names(recorded(*analytics)), (std::vector<std::string>{"kept", "pruning", "newest", "edge"}));
}

// The buffer mixes two usage events with a diagnostics event and the ready event, which is
// diagnostics as well. The replay empties the whole buffer but passes on only the permitted
// category, and leaving the others out is not reported as a failure.
TEST_F(CaptureTest, AUsageOnlyChoiceReplaysUsageEventsInCaptureOrder) {
  preferences = noChoice;
  auto analytics = make(buffered);
  analytics->capture("first.usage", {}, EventCategory::usage);
  analytics->capture("crash.seen", {}, EventCategory::diagnostics);
  analytics->capture("second.usage", {}, EventCategory::usage);
  analytics->markReady("window_shown");

  const CollectionPreferences usageOnly{true, false, false, true};
  // The client is told of the choice separately from the analytics, and before the replay hands it
  // any events.
  client->apply(usageOnly);
  preferences = usageOnly;
  analytics->replayChoiceBuffer(usageOnly);
  EXPECT_TRUE(analytics->choiceBuffer().empty());
  EXPECT_EQ(names(recorded(*analytics)), (std::vector<std::string>{"first.usage", "second.usage"}));
  EXPECT_TRUE(statuses.empty());
}

// An event with 101 properties is refused at capture on both roads, so it never takes a place in
// the buffer. The failure text is set once, and the valid event that follows neither repeats nor
// clears it.
TEST_F(CaptureTest, AnInvalidEventSetsTheFailureTextWithAndWithoutTheBuffer) {
  PropertyMap tooMany;
  for (int i = 0; i < 101; ++i) tooMany.emplace("key_" + std::to_string(i), i);
  for (const bool buffer : {false, true}) {
    SCOPED_TRACE(buffer);
    statuses.clear();
    preferences = buffer ? noChoice : shareAll;
    auto analytics = make(buffer ? buffered : inactivity30);
    analytics->capture("too.many", tooMany, EventCategory::usage);
    analytics->capture("fine", {}, EventCategory::usage);
    EXPECT_EQ(analytics->choiceBuffer().size(), buffer ? 1u : 0u);
    settle(*analytics);
    EXPECT_EQ(statuses, std::vector<std::string>{std::string(SessionAnalytics::queueingFailureText)});
  }
}

TEST_F(CaptureTest, ClientWorkRunsInCallOrderBehindASlowOperation) {
  auto analytics = make();
  std::latch release{1};
  // The operation holds the latch by reference, so the test must not end before it has finished;
  // the barrier further down sees to that.
  analytics->chain().chain([&](TelemetryClient&) { release.wait(); });
  analytics->capture("first", {}, EventCategory::usage);
  analytics->capture("second", {}, EventCategory::usage);
  auto barrier = analytics->chain().barrier();
  // The worker is held on the latch, so the barrier cannot have been reached.
  EXPECT_EQ(barrier.wait_for(0s), std::future_status::timeout);
  EXPECT_TRUE(client->pending().empty());
  // The release must come before the wait on the barrier, or both threads would wait for ever.
  release.count_down();
  barrier.get();
  EXPECT_EQ(names(client->pending()), (std::vector<std::string>{"first", "second"}));
  // The hook is called for the held operation and for the two captures; the barrier adds nothing.
  EXPECT_EQ(bursts, 3);
}

// The duration runs from the launch time that was set, 1500 ms back. A stage written with capitals
// and a space is not passed through but recorded as "other".
TEST_F(CaptureTest, MarkReadyMeasuresFromTheLaunch) {
  auto analytics = make();
  analytics->setLaunchedAt(clock.now() - 1500ms);
  analytics->markReady("window_shown");
  analytics->markReady("Window Shown");
  const auto events = recorded(*analytics);
  ASSERT_EQ(names(events), (std::vector<std::string>{"app.ready", "app.ready"}));
  EXPECT_EQ(events[0].category, EventCategory::diagnostics);
  EXPECT_EQ(*property(events[0], "stage"), BeaconryValue("window_shown"));
  EXPECT_EQ(*property(events[0], "durationMs"), BeaconryValue(1500));
  EXPECT_EQ(*property(events[1], "stage"), BeaconryValue("other"));
}

// Without a client, events are neither buffered nor checked aloud: even the one with 101
// properties sets no status text. Work that must return a result cannot stay silent, so its future
// throws invalidEndpoint.
TEST_F(CaptureTest, WithoutAClientNothingIsRecordedOrReported) {
  preferences = noChoice;
  auto analytics = make(buffered, /*withClient=*/false);
  PropertyMap tooMany;
  for (int i = 0; i < 101; ++i) tooMany.emplace("key_" + std::to_string(i), i);
  analytics->capture("too.many", tooMany, EventCategory::usage);
  analytics->capture("fine", {}, EventCategory::usage);
  analytics->markReady("window_shown");
  analytics->replayChoiceBuffer(shareAll);
  settle(*analytics);
  EXPECT_TRUE(analytics->choiceBuffer().empty());
  EXPECT_TRUE(client->pending().empty());
  EXPECT_TRUE(statuses.empty());
  EXPECT_EQ(bursts, 0);
  EXPECT_EQ(test::thrownCode([&] { analytics->chain().submit([](TelemetryClient&) { return 1; }).get(); }),
            ClientError::invalidEndpoint);
}

}  // namespace
}  // namespace beaconry::test
