// Session rotation, lifecycle events and the install record.
#include <gtest/gtest.h>

#include "AnalyticsFixture.h"

namespace beaconry::test {
namespace {

using namespace std::chrono_literals;

// Checks when one session gives way to the next as the app loses and regains focus, and which
// lifecycle, session-end and install events are recorded on the way. A test builds its analytics
// with started(), which subscribes them to the fixture's activity object; posts on that object
// then drive them, while the manual clock decides how long the app was idle. Results are read from
// the session history, the newly recorded events and the ids collected by the re-arm hook. The
// analytics point into the fixture and must not outlive it, and the shared defaults store lets
// several of them act as successive runs.
class SessionsTest : public AnalyticsTest {
 protected:
  std::shared_ptr<SessionAnalytics> started(const CollectionOptions& options = inactivity30,
                                            LifecycleOptions lifecycle = LifecycleOptions::all,
                                            bool withClient = true) {
    auto s = setup(options, withClient);
    s.lifecycle = lifecycle;
    s.activity = &activity;
    s.defaults = defaults;
    // The hook checks its folder and context on each call, so a test that only looks at the
    // collected ids covers those two arguments as well.
    s.rearmCrashes = [this](const std::filesystem::path& folder, const Uuid& id, const AppContext& context) {
      rearms.push_back(id);
      EXPECT_EQ(folder, dir / "crashes");
      EXPECT_EQ(context, testContext());
    };
    auto analytics = std::make_shared<SessionAnalytics>(std::move(s));
    // The flag is set before subscribing, so no post can reach analytics that are not started yet.
    // The install record depends on it too: recordInstallOrUpdate() writes nothing while it is
    // false.
    analytics->setAnalyticsStarted(true);
    analytics->observeForeground();
    return analytics;
  }

  // Resigns, waits `idle`, becomes active again.
  void away(std::chrono::nanoseconds idle) {
    activity.postResignedActive();
    clock.advance(idle);
    activity.postBecameActive();
  }

  // Empty when the property is missing or is not a 64-bit integer, so a comparison with a number
  // fails cleanly instead of dereferencing null.
  static std::optional<std::int64_t> duration(const TelemetryEvent& event) {
    const auto* value = property(event, "durationMs");
    if (value == nullptr || value->get<std::int64_t>() == nullptr) return std::nullopt;
    return *value->get<std::int64_t>();
  }

  ApplicationActivity activity;
  std::shared_ptr<MemoryDefaultsStore> defaults = std::make_shared<MemoryDefaultsStore>();
  std::vector<Uuid> rearms;
};

TEST_F(SessionsTest, ThirtyMinutesIdleRotatesTheSessionAndRearmsCrashes) {
  auto analytics = started();
  const Uuid first = analytics->sessionId();
  ASSERT_EQ(analytics->sessionHistory().size(), 1u);
  EXPECT_EQ(analytics->sessionHistory()[0].id, first);

  activity.postBecameActive();  // the first activation has no inactivity to measure
  EXPECT_EQ(analytics->sessionId(), first);
  // The limit is inclusive: 1,799.9 s away keeps the session, and exactly 1,800 s replaces it.
  away(1799s + 900ms);
  EXPECT_EQ(analytics->sessionId(), first);
  away(1800s);
  const Uuid second = analytics->sessionId();
  EXPECT_NE(second, first);
  EXPECT_EQ(rearms, std::vector<Uuid>{second});
  ASSERT_EQ(analytics->sessionHistory().size(), 2u);
  // The new session starts at the moment of return, not when the app resigned; the clock has not
  // moved since that return.
  EXPECT_EQ(analytics->sessionHistory()[1], (SessionAnalytics::SessionStart{second, clock.now()}));

  const auto events = newlyRecorded(*analytics);
  ASSERT_EQ(names(events),
            (std::vector<std::string>{"$app_opened", "$app_backgrounded", "$session_end", "$app_opened",
                                      "$app_backgrounded", "$session_end", "$app_opened"}));
  // The short absence keeps both the session and its numbering. The first session holds opened 1,
  // backgrounded 2, end 3, opened 4, backgrounded 5 and end 6, so its end is recorded on
  // resigning, before the return decides on a rotation.
  EXPECT_EQ(events[3].sessionId, first);
  EXPECT_EQ(sequence(events[5]), 6);
  // After the rotation "$app_opened" is the new session's first event.
  EXPECT_EQ(events[6].sessionId, second);
  EXPECT_EQ(sequence(events[6]), 1);
}

TEST_F(SessionsTest, ZeroMinutesRotatesOnEveryReturnButNotWithTheClockSetBack) {
  const CollectionOptions zero{std::nullopt, SessionPolicy::inactivity(0), false, false,
                               DeviceProfileMode::off};
  auto analytics = started(zero);
  const Uuid first = analytics->sessionId();
  // With a limit of zero, an idle time of 0 s already reaches it.
  away(0s);
  const Uuid second = analytics->sessionId();
  EXPECT_NE(second, first);
  activity.postResignedActive();
  // Now the return lies one second before the resignation. The idle time of -1 s is below even a
  // zero limit, so the session stays.
  clock.setNow(clock.now() - 1s);
  activity.postBecameActive();
  EXPECT_EQ(analytics->sessionId(), second);
  EXPECT_EQ(analytics->sessionHistory().size(), 2u);
}

TEST_F(SessionsTest, PerProcessNeverRotates) {
  auto analytics = started(CollectionOptions::standard);
  const Uuid first = analytics->sessionId();
  for (int i = 0; i < 3; ++i) away(48h);
  EXPECT_EQ(analytics->sessionId(), first);
  EXPECT_EQ(analytics->sessionHistory().size(), 1u);
  // The time of resigning is still noted under this policy and outlasts the return; it just never
  // leads to a rotation.
  EXPECT_TRUE(analytics->inactiveSince().has_value());
  EXPECT_TRUE(rearms.empty());
}

TEST_F(SessionsTest, TheHistoryKeepsTheFiftyNewestSessions) {
  auto analytics = started();
  const Uuid first = analytics->sessionId();
  // Each absence lasts exactly the limit, so 50 rotations follow the first session. That makes 51
  // sessions for 50 places, and the oldest one drops out.
  for (int i = 0; i < 50; ++i) away(30min);
  const auto& history = analytics->sessionHistory();
  ASSERT_EQ(history.size(), 50u);
  EXPECT_NE(history.front().id, first);
  EXPECT_EQ(history.back().id, analytics->sessionId());
  // One call for each rotation; the session that the analytics began with does not go through the
  // hook.
  EXPECT_EQ(rearms.size(), 50u);
}

TEST_F(SessionsTest, TheRearmHookRunsOnlyWithCrashesAndAClient) {
  struct Case {
    LifecycleOptions lifecycle;
    bool withClient;
  };
  // Each row takes away one of the two conditions and keeps the other, so either one missing is
  // enough to silence the hook. The history still grows to two, which shows that the rotation
  // itself does not depend on them.
  for (const auto& c : {Case{LifecycleOptions::foreground, true}, Case{LifecycleOptions::all, false}}) {
    auto analytics = started(inactivity30, c.lifecycle, c.withClient);
    away(30min);
    EXPECT_EQ(analytics->sessionHistory().size(), 2u);
  }
  EXPECT_TRUE(rearms.empty());
}

TEST_F(SessionsTest, SessionEndDurationsAreClampedToADay) {
  auto analytics = started();
  activity.postBecameActive();
  // 25 h would be 90,000,000 ms and is cut to 86,400,000. The second activation is followed by a
  // clock set back one minute, and its -60,000 ms becomes 0.
  clock.advance(25h);
  activity.postResignedActive();
  activity.postBecameActive();
  clock.setNow(clock.now() - 1min);
  activity.postResignedActive();
  std::vector<std::optional<std::int64_t>> durations;
  for (const auto& event : newlyRecorded(*analytics)) {
    if (event.event == "$session_end") durations.push_back(duration(event));
  }
  EXPECT_EQ(durations, (std::vector<std::optional<std::int64_t>>{86'400'000, 0}));
}

TEST_F(SessionsTest, StopEndsTheForegroundSessionAgainAndIgnoresLaterPosts) {
  auto analytics = started();
  activity.postBecameActive();
  clock.advance(90s);
  activity.postResignedActive();
  clock.advance(30s);
  // Stopping records one more session end although the app has already resigned, with no second
  // backgrounded event beside it. It also unsubscribes, so the two posts below reach nobody.
  analytics->stopAnalytics();
  EXPECT_EQ(activity.observerCount(), 0u);
  activity.postBecameActive();
  activity.postResignedActive();
  const auto events = newlyRecorded(*analytics);
  ASSERT_EQ(names(events),
            (std::vector<std::string>{"$app_opened", "$app_backgrounded", "$session_end", "$session_end"}));
  // Kept as designed: the second end counts from the last activation, background time included.
  EXPECT_EQ(duration(events[2]), 90'000);
  EXPECT_EQ(duration(events[3]), 120'000);
}

TEST_F(SessionsTest, ObserversDoNothingOnceTheAnalyticsAreGone) {
  auto analytics = started();
  // An observer that owned the analytics would keep them alive past this reset, and the observer
  // count would not fall to zero.
  analytics.reset();
  EXPECT_EQ(activity.observerCount(), 0u);
  activity.postBecameActive();
  EXPECT_TRUE(client->pending().empty());
}

TEST_F(SessionsTest, TheInstallRecordGivesOneEventPerVersionAndBuild) {
  const auto installEvents = [&](SessionAnalytics& analytics) {
    std::vector<TelemetryEvent> found;
    for (auto& event : newlyRecorded(analytics)) {
      // The prefix also matches "$app_opened", so this test must not post activations, or they
      // would be counted as install events.
      if (event.event.starts_with("$app_")) found.push_back(std::move(event));
    }
    return found;
  };
  const DefaultsDictionary current{{"version", "2.1.0"}, {"build", "210"}};

  // First run with usage: installed, then the record names this run.
  auto first = started();
  first->recordInstallOrUpdate();
  EXPECT_EQ(names(installEvents(*first)), std::vector<std::string>{"$app_installed"});
  EXPECT_EQ(defaults->dictionary(SessionAnalytics::installRecordKey), current);

  // Same version and build: nothing.
  auto same = started();
  same->recordInstallOrUpdate();
  EXPECT_TRUE(installEvents(*same).empty());

  // Changed build, and a record with an extra key: updated, with the old values.
  for (const auto& stored :
       {DefaultsDictionary{{"version", "2.1.0"}, {"build", "209"}},
        DefaultsDictionary{{"version", "2.1.0"}, {"build", "210"}, {"channel", "beta"}}}) {
    defaults->set(SessionAnalytics::installRecordKey, stored);
    auto updated = started();
    updated->recordInstallOrUpdate();
    const auto events = installEvents(*updated);
    ASSERT_EQ(names(events), std::vector<std::string>{"$app_updated"});
    EXPECT_EQ(*property(events[0], "previous_build"), BeaconryValue(stored.at("build")));
    EXPECT_EQ(*property(events[0], "previous_version"), BeaconryValue("2.1.0"));
    // The stored record is compared and replaced as a whole: the extra "channel" key alone counts
    // as a change, and it is gone afterwards.
    EXPECT_EQ(defaults->dictionary(SessionAnalytics::installRecordKey), current);
  }

  // A record of another kind reads as absent.
  defaults->set(SessionAnalytics::installRecordKey, DefaultsData("2.1.0"));
  auto otherKind = started();
  otherKind->recordInstallOrUpdate();
  EXPECT_EQ(names(installEvents(*otherKind)), std::vector<std::string>{"$app_installed"});
}

TEST_F(SessionsTest, TheInstallWaitsForAChoiceWithUsage) {
  for (const auto& choice : {noChoice, diagnosticsOnly}) {
    preferences = choice;
    started()->recordInstallOrUpdate();
    // The record has to stay unwritten while usage is not shared. If it already named this
    // version, a later choice to share would find nothing new and the install event would be lost.
    EXPECT_FALSE(defaults->value(SessionAnalytics::installRecordKey).has_value());
  }
  // Chosen later in the same run: the next application of the choice records it.
  preferences = noChoice;
  auto analytics = started();
  analytics->recordInstallOrUpdate();
  preferences = shareAll;
  analytics->recordInstallOrUpdate();
  EXPECT_EQ(names(newlyRecorded(*analytics)), std::vector<std::string>{"$app_installed"});

  // Not before start.
  defaults->remove(SessionAnalytics::installRecordKey);
  auto unstarted = started();
  // started() has already set the flag, so it is cleared again. Usage is still shared from above,
  // which leaves the flag as the one thing holding the record back.
  unstarted->setAnalyticsStarted(false);
  unstarted->recordInstallOrUpdate();
  EXPECT_FALSE(defaults->value(SessionAnalytics::installRecordKey).has_value());
}

}  // namespace
}  // namespace beaconry::test
