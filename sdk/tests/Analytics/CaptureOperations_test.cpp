// The capture operations, the person actions and durable capture, read back from the journal.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <latch>

#include "AnalyticsFixture.h"
#include "Support/JsonRecord.h"

namespace beaconry::test {
namespace {

using namespace std::chrono_literals;

// Calls the capture and person operations of SessionAnalytics and checks the events that reach the
// client. A table runs one call per row on a new session over the shared client; further tests
// cover sampling, the choice buffer, durable capture and the order of the chain. A refused
// ordinary call shows as a text in statuses, a refused durable one through its future.
// transcription() supplies the valid run for the inference calls, and deviceRoot replaces the
// system tree so that the power state comes from the test's own files.
InferenceRun transcription() {
  InferenceRun run;
  run.task = "transcribe";
  run.model = "whisper-small";
  run.provider = "local";
  run.outcome = "success";
  run.totalMs = 3'000;
  return run;
}

// A /sys with one mains supply that is online.
void writeMains(const std::filesystem::path& root) {
  const auto supply = root / "sys/class/power_supply/AC";
  std::filesystem::create_directories(supply);
  std::ofstream(supply / "type") << "Mains\n";
  std::ofstream(supply / "online") << "1\n";
}

class CaptureOperationsTest : public AnalyticsTest {
 protected:
  // Hides the fixture's make() so that sessions read device state under the temporary root. With
  // the default "/" the battery results would depend on the machine running the test.
  std::shared_ptr<SessionAnalytics> make(const CollectionOptions& options = inactivity30) {
    auto s = setup(options);
    s.deviceRoot = deviceRoot;
    return std::make_shared<SessionAnalytics>(std::move(s));
  }
  // The path is only formed here, not created; a test makes the folder or writes the supply files
  // before it needs them.
  std::filesystem::path deviceRoot = folder.path() / "root";
};

TEST_F(CaptureOperationsTest, EachOperationRecordsItsEvent) {
  writeMains(deviceRoot);
  const std::string failureText(SessionAnalytics::queueingFailureText);
  PropertyMap many;
  // 101 entries, k0 to k100. The row that uses them expects the whole call to be refused, not cut
  // short.
  for (int i = 0; i < 101; ++i) many.emplace("k" + std::to_string(i), i);
  AIGeneration generation{"gpt-small", "local", 120.5, 10, 20, "success"};
  AIGeneration invalidGeneration = generation;
  // The copy differs from the valid generation in its latency alone, so the refusal can have no
  // other cause.
  invalidGeneration.latencyMs = -1;

  // One row of the table. A row without an event expects a refusal, and the fields after it are
  // then not looked at.
  struct Case {
    const char* label;
    std::function<void(SessionAnalytics&)> call;
    std::optional<std::string> event;  // nothing: nothing recorded, and the failure text
    EventCategory category = EventCategory::usage;
    std::map<std::string, BeaconryValue> expected = {};
    std::vector<std::string> absent = {};
  };
  const Case cases[] = {
      {"screen",
       [](auto& a) { a.screen(repeated("s", 250)); },
       "$screen",
       EventCategory::usage,
       {{"$screen_name", repeated("s", 200)}}},
      {"failure",
       [](auto& a) { a.captureFailure("export_gif", CapturedError::from("ZoetraExport", 3)); },
       "$exception",
       EventCategory::diagnostics,
       {{"operation", "export_gif"}, {"$exception_level", "error"}}},
      {"failure no token",
       [](auto& a) {
         // A name with a space and capitals is not accepted as an operation token and is recorded
         // as "other". The caller's own "operation" property must not replace that.
         a.captureFailure("Export GIF", CapturedError::from("ZoetraExport", 3), {{"operation", "x"}});
       },
       "$exception",
       EventCategory::diagnostics,
       {{"operation", "other"}}},
      {"error",
       [](auto& a) {
         // Without an operation name the event must not carry the property at all, which the row's
         // last list checks.
         a.captureError(
             CapturedError::from(std::system_error(std::make_error_code(std::errc::no_space_on_device))));
       },
       "$exception",
       EventCategory::diagnostics,
       {{"$exception_level", "error"}},
       {"operation"}},
      {"generation",
       [&](auto& a) {
         a.captureAIGeneration(generation, {{"tone", "brief"}}, EventCategory::diagnostics);
       },
       "$ai_generation",
       EventCategory::diagnostics,
       {{"$ai_model", "gpt-small"}, {"tone", "brief"}}},
      {"invalid generation",
       [&](auto& a) { a.captureAIGeneration(invalidGeneration, {}, EventCategory::usage); }, std::nullopt},
      {"inference on mains",
       [&](auto& a) { a.captureInference(transcription(), {}, EventCategory::usage, true); },
       "$ai_generation",
       EventCategory::usage,
       {{"$device_on_battery", false}, {"$ai_model", "whisper-small"}}},
      {"alias",
       [](auto& a) { a.alias("old-account-7"); },
       "$create_alias",
       EventCategory::usage,
       {{"alias", "old-account-7"}}},
      {"alias too long", [](auto& a) { a.alias(repeated("a", 1'025)); }, std::nullopt},
      {"person properties",
       [](auto& a) {
         a.setPersonProperties({{"plan", "pro"}}, {}, {});
       },
       "$set"},
      {"101 person properties", [&](auto& a) { a.setPersonProperties(many, {}, {}); }, std::nullopt},
      {"illegal unset key",
       [](auto& a) {
         // One illegal key refuses the whole call: the valid "plan" beside it must not be recorded
         // either.
         a.setPersonProperties({{"plan", "pro"}}, {}, {"bad key"});
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The fixture lives through all rows, so a text left by an earlier refusal would fail the next
    // one.
    statuses.clear();
    // A new session for each row starts its numbering again, which is why the sequence is expected
    // to be 1 in every recorded event.
    auto analytics = make();
    c.call(*analytics);
    // The client keeps the events of earlier rows, so recorded() would return those as well.
    const auto events = newlyRecorded(*analytics);
    if (!c.event) {
      EXPECT_TRUE(events.empty());
      // Exactly one text is expected: a refusal that is silent or reported twice fails.
      EXPECT_EQ(statuses, std::vector<std::string>{failureText});
      continue;
    }
    // A failed ASSERT leaves the whole test, not just this row, and keeps events[0] below from
    // reading an empty list.
    ASSERT_EQ(names(events), std::vector<std::string>{*c.event});
    EXPECT_TRUE(statuses.empty());
    const auto& event = events[0];
    EXPECT_EQ(event.category, c.category);
    // The manual clock is not moved in this test, so 1,780,000,000 s after the epoch gives this
    // exact time.
    EXPECT_EQ(event.timestamp, "2026-05-28T20:26:40.000Z");
    EXPECT_EQ(event.sessionId, analytics->sessionId());
    EXPECT_EQ(sequence(event), 1);
    for (const auto& [key, value] : c.expected) {
      const auto* found = property(event, key);
      // The pointer must be checked before it is dereferenced, as property() returns null for a
      // missing key.
      ASSERT_NE(found, nullptr) << key;
      EXPECT_EQ(*found, value) << key;
    }
    for (const auto& key : c.absent) EXPECT_EQ(property(event, key), nullptr) << key;
    if (*c.event == "$exception") {
      const auto* list = property(event, "$exception_list");
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list->get<BeaconryValue::Array>()->size(), 1u);
    }
  }
}

TEST_F(CaptureOperationsTest, PersonPropertiesLeaveEmptyListsOutOfTheJson) {
  auto analytics = make();
  // The two calls fill opposite lists, so each of the three JSON keys is seen once present and
  // once left out.
  analytics->setPersonProperties({{"plan", "pro"}}, {}, {});
  analytics->setPersonProperties({}, {{"first_seen", "2026"}}, {"plan"});
  const auto events = newlyRecorded(*analytics);
  ASSERT_EQ(events.size(), 2u);
  const Json first = events[0].toJson();
  EXPECT_EQ(first["$set"], Json({{"plan", "pro"}}));
  EXPECT_FALSE(first.contains("$set_once"));
  EXPECT_FALSE(first.contains("$unset"));
  const Json second = events[1].toJson();
  EXPECT_FALSE(second.contains("$set"));
  EXPECT_EQ(second["$set_once"], Json({{"first_seen", "2026"}}));
  EXPECT_EQ(second["$unset"], Json::array({"plan"}));
}

TEST_F(CaptureOperationsTest, InferenceTakesDeviceStateAndSamplingAtTheCall) {
  // The root exists but stays empty, unlike in the table test, which writes a mains supply into
  // it.
  std::filesystem::create_directories(deviceRoot);
  auto analytics = make();
  // The fourth argument asks for the device state: the first event must carry the thermal property
  // and the second must not.
  analytics->captureInference(transcription(), {}, EventCategory::usage, true);
  analytics->captureInference(transcription(), {}, EventCategory::usage, false);
  // At a rate of 0.5 the draw 0.4 keeps the event and 0.6 drops it. With the two unsampled calls
  // that makes three events.
  draws = {0.4, 0.6};
  analytics->captureInference(transcription(), {}, EventCategory::usage, false, std::nullopt, 0.5);
  analytics->captureInference(transcription(), {}, EventCategory::usage, false, std::nullopt, 0.5);
  // Older than 7 days: dropped before sampling, so no draw is taken.
  analytics->captureInference(transcription(), {}, EventCategory::usage, false, clock.now() - 8 * 24h, 0.5);
  const auto events = newlyRecorded(*analytics);
  ASSERT_EQ(events.size(), 3u);
  // No power supplies under this root: the battery state is unknown and left out.
  EXPECT_EQ(property(events[0], "$device_on_battery"), nullptr);
  EXPECT_NE(property(events[0], "$device_thermal"), nullptr);
  EXPECT_EQ(property(events[1], "$device_thermal"), nullptr);
  EXPECT_EQ(*property(events[2], "$sample_rate"), BeaconryValue(0.5));
  EXPECT_TRUE(draws.empty());
}

TEST_F(CaptureOperationsTest, AnErrorBeforeTheChoiceWaitsForDiagnostics) {
  // Set before the capture, since the session reads the choice through a callback on this member.
  preferences = noChoice;
  auto analytics = make(buffered);
  analytics->captureError(CapturedError::from("ZoetraExport", 3));
  // The error has to wait in the buffer, and the next check shows that the client has received
  // nothing yet.
  ASSERT_EQ(analytics->choiceBuffer().size(), 1u);
  EXPECT_TRUE(newlyRecorded(*analytics).empty());
  clock.advance(599s);
  // The member and the argument of the replay are changed together, so the session sees the same
  // choice whichever it reads.
  preferences = shareAll;
  analytics->replayChoiceBuffer(shareAll);
  EXPECT_EQ(names(newlyRecorded(*analytics)), std::vector<std::string>{"$exception"});
}

TEST_F(CaptureOperationsTest, DurableCaptureReportsToItsCallerOnly) {
  auto analytics = make();
  // Holds the chain still while the calls below are queued behind it. The recorded order then
  // shows that durable capture waits its turn and does not overtake the earlier event.
  std::latch release{1};
  analytics->chain().chain([&](TelemetryClient&) { release.wait(); });
  analytics->capture("chained.first", {}, EventCategory::usage);
  auto stored = analytics->captureDurably("export.finished", {{"frames", 12}}, EventCategory::usage);
  // A name starting with a digit is invalid. The call itself returns normally, and the error comes
  // out of the future at get().
  auto invalid = analytics->captureDurably("1export", {}, EventCategory::usage);
  // A report 8 days old is not an error: its future gives false and nothing is stored.
  auto old = analytics->captureDurably("export.finished", {}, EventCategory::usage, clock.now() - 8 * 24h);
  // Must come before the first get(): the stored report waits behind the blocked piece, so the
  // test would hang otherwise.
  release.count_down();
  EXPECT_TRUE(stored.get());
  EXPECT_EQ(thrownCode([&] { invalid.get(); }), ClientError::invalidReport);
  EXPECT_FALSE(old.get());
  const auto events = newlyRecorded(*analytics);
  ASSERT_EQ(names(events), (std::vector<std::string>{"chained.first", "export.finished"}));
  // Durable events carry no session number, so the session's count stays at 1, used by
  // chained.first.
  EXPECT_EQ(property(events[1], "$session_seq"), nullptr);
  EXPECT_EQ(analytics->sessionSequence(), 1);
  EXPECT_TRUE(statuses.empty());
  EXPECT_EQ(bursts, 2);

  // No choice: declined, nothing stored; no client: false at once.
  client->apply(noChoice);
  EXPECT_FALSE(analytics->captureDurably("export.finished", {}, EventCategory::usage).get());
  // The two events recorded above must be gone as well, so withdrawing the choice also clears what
  // was pending.
  EXPECT_TRUE(client->pending().empty());
  auto unconfigured = std::make_shared<SessionAnalytics>(setup(inactivity30, false));
  EXPECT_FALSE(unconfigured->captureDurably("export.finished", {}, EventCategory::usage).get());
}

TEST_F(CaptureOperationsTest, PersonActionsRunInChainOrder) {
  auto analytics = make();
  analytics->registerProperties({{"plan", "pro"}, {"team", "a"}}, false);
  // With true, a property already registered keeps its value, so "plan" stays "pro" in the event
  // below.
  analytics->registerProperties({{"plan", "free"}}, true);
  analytics->unregister("team");
  analytics->identify("user-1");
  analytics->identify("user-2");
  analytics->capture("after.identify", {}, EventCategory::usage);
  const auto events = newlyRecorded(*analytics);
  // The refused second identify must leave no event, and the capture after it still goes out under
  // the first id.
  ASSERT_EQ(names(events), (std::vector<std::string>{"$identify", "after.identify"}));
  EXPECT_EQ(events[1].distinctId, "user-1");
  EXPECT_EQ(*property(events[1], "plan"), BeaconryValue("pro"));
  EXPECT_EQ(property(events[1], "team"), nullptr);
  // The second, different id conflicts: the text, and the first id kept.
  EXPECT_EQ(statuses, std::vector<std::string>{std::string(SessionAnalytics::queueingFailureText)});
  EXPECT_EQ(client->identifiedId(), "user-1");

  analytics->resetUser();
  // The reset runs on the chain like the other person actions, so the id can be read only after
  // settling.
  settle(*analytics);
  EXPECT_EQ(client->identifiedId(), std::nullopt);
}

}  // namespace
}  // namespace beaconry::test
