// TelemetryEvent: building with the caller rules, merging, JSON, and the built-in events.
#include "Models/TelemetryEvent.h"

#include <gtest/gtest.h>

#include "ModelTestValues.h"
#include "Models/BeaconrySDK.h"
#include "Models/EventRules.h"
#include "Support/Errors.h"
#include "Support/Iso8601.h"
#include "Support/JsonRecord.h"
#include "Support/Text.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

using test::numbered;

using namespace std::chrono;

// Events are built from a fixed application context, a fake host and a fixed instant, then checked
// as properties, as JSON and as decoded copies. Building applies the caller rules and raises an
// error when they are broken, while decoding checks just keys and types, and both sides of that
// difference are tested. The last tests turn native events into telemetry events through the same
// context. These shared values are constants, so no test depends on another.
const AppContext appContext("2.1.0", "210", "x86_64", "12.5");

// The fake host answers for LANG and TZ and reports any other variable as unset, so the machine
// running the tests does not leak into the expected properties. The lambda holds copies of both
// texts because it outlives this call. The root path is chosen not to exist, so no real system
// file stands under it.
HostEnvironment host(std::optional<std::string> lang, std::optional<std::string> tz) {
  return {[lang, tz](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "LANG") return lang;
            if (std::string_view(name) == "TZ") return tz;
            return std::nullopt;
          },
          "/nonexistent-root"};
}

// The microseconds reach beyond what a timestamp shows: 123456 is written as .123.
const Date instant =
    Date{sys_days{2026y / 3 / 7} + hours{9} + minutes{5} + seconds{1} + microseconds{123456}};

// Returns the error raised by building the event, or an empty code when building succeeds. Tests
// can therefore compare accepted and refused input in the same way.
std::error_code buildError(std::string_view name, PropertyMap properties,
                           std::optional<std::string> distinctId = std::nullopt) {
  return test::thrownCode([&] {
    TelemetryEvent(name, std::move(properties), EventCategory::usage, appContext, std::nullopt,
                   std::move(distinctId));
  });
}

TEST(TelemetryEvent, BuiltEventHasItsTimestampUuidAndContext) {
  SeededRandomSource random(3);
  const HostEnvironment fixture = host("en_US.UTF-8", "America/Argentina/Buenos_Aires");
  // The caller's "$lib" does not make the constructor fail, but its value does not survive either.
  const TelemetryEvent event("app.opened", {{"$lib", "mine"}, {"count", 2}}, EventCategory::diagnostics,
                             appContext, std::nullopt, std::nullopt, {}, instant, {&random, &fixture});
  EXPECT_EQ(event.timestamp, "2026-03-07T09:05:01.123Z");
  static const Pattern shape(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  // Without a given instant the event takes its own time, so its form can be checked but not its
  // value.
  EXPECT_TRUE(shape.matches(TelemetryEvent("a", {}, EventCategory::usage, appContext).timestamp));

  const Json json = event.toJson();
  EXPECT_EQ(json["uuid"], event.uuid.text());
  // A UUID is written with upper-case hex digits, so none of the letters a to f may appear in
  // lower case.
  EXPECT_EQ(json["uuid"].get<std::string>().find_first_of("abcdef"), std::string::npos);
  // Fields without a value are left out of the JSON and not written as null.
  EXPECT_FALSE(json.contains("distinctId"));
  EXPECT_FALSE(json.contains("sessionId"));
  EXPECT_FALSE(json.contains("$set"));
  EXPECT_EQ(json["category"], "diagnostics");

  // The whole map is compared, so an unexpected extra property fails as well as a missing one. The
  // locale "en_US.UTF-8" loses its encoding and takes a hyphen, giving "en-US".
  const PropertyMap expected{
      {"$lib", BeaconrySDK::familyToken},  // the caller's "$lib" is replaced
      {"$lib_version", "0.2.3"},
      {"$platform", "linux"},
      {"$app_version", "2.1.0"},
      {"$app_build", "210"},
      {"$os_version", "12.5"},
      {"$arch", "x86_64"},
      {"$locale", "en-US"},
      {"$timezone", "America/Argentina/Buenos_Aires"},
      {"count", 2},
  };
  EXPECT_EQ(event.properties, expected);
  // The expected map above uses the constant itself and would follow any change to it. This line
  // holds the text that is actually sent.
  EXPECT_EQ(BeaconrySDK::familyToken, "beaconry");
}

TEST(TelemetryEvent, StructuredWinsOverCallerAndContextOverBoth) {
  const HostEnvironment fixture = host(std::nullopt, std::nullopt);
  // Three sources meet here. "level" comes from the caller and the structured properties, and the
  // structured "fatal" wins. "$arch" comes from the structured properties and the context, and the
  // context's "x86_64" wins. "other" has no rival and is kept.
  const TelemetryEvent event("$exception", {{"level", "warning"}, {"other", 1}}, EventCategory::diagnostics,
                             appContext, std::nullopt, std::nullopt,
                             {{"level", "fatal"},
                              {"$exception_list", BeaconryValue::Array{BeaconryValue::Object{}}},
                              {"$arch", "structured"}},
                             instant, {&RandomSource::system(), &fixture});
  EXPECT_EQ(event.properties.at("level"), BeaconryValue("fatal"));
  EXPECT_EQ(event.properties.at("other"), BeaconryValue(1));
  EXPECT_EQ(event.properties.at("$arch"), BeaconryValue("x86_64"));
  // With neither LANG nor TZ set, the two keys are absent and not present with an empty text.
  EXPECT_EQ(event.properties.count("$locale"), 0u);
  EXPECT_EQ(event.properties.count("$timezone"), 0u);
}

TEST(TelemetryEvent, ConstructorRefusesWhatBreaksTheCallerRules) {
  // The limit of 100 counts the caller's own properties; those the context adds on top do not make
  // the event fail.
  EXPECT_EQ(buildError("ok", numbered(100)), std::error_code());  // not the 90 of validate
  EXPECT_EQ(buildError("ok", numbered(101)), ClientError::invalidReport);
  EXPECT_EQ(buildError("$custom", {}), ClientError::invalidReport);
  // A line break at the end is refused in names and in keys, so the match must cover the whole
  // text.
  EXPECT_EQ(buildError("app.opened\n", {}), ClientError::invalidReport);
  EXPECT_EQ(buildError("ok", {{"$ai_foo", 1}}), ClientError::invalidReport);
  EXPECT_EQ(buildError("ok", {{"key\n", 1}}), ClientError::invalidReport);
  // Property values must be flat; even an empty object is refused.
  EXPECT_EQ(buildError("ok", {{"k", BeaconryValue::Object{}}}), ClientError::invalidReport);
  EXPECT_EQ(buildError("ok", {}, "person "), ClientError::invalidReport);
  EXPECT_EQ(buildError("ok", {}, "person"), std::error_code());
}

TEST(TelemetryEvent, JsonRoundTripKeepsEveryField) {
  TelemetryEvent event("app.opened", {{"n", 1.5}}, EventCategory::usage, appContext,
                       Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E"), "person-1");
  // These three fields are not constructor arguments and are assigned after building, so the
  // constructor's rules have not seen them.
  event.set = PropertyMap{{"plan", "pro"}};
  event.setOnce = PropertyMap{{"first", 1}};
  event.unset = std::vector<std::string>{"old"};
  const std::string line = event.encode();
  // An encoded event takes a single line, so a line break can separate events.
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_NE(line.find(R"("sessionId":"0F8FAD5B-D9CB-469F-A165-70867728950E")"), std::string::npos);
  // The key order is part of the written form. Alphabetical order would put "event" before "uuid"
  // and "$set" before "properties", so sorted output would fail here.
  EXPECT_LT(line.find("\"uuid\""), line.find("\"event\""));
  EXPECT_LT(line.find("\"properties\""), line.find("\"$set\""));

  const TelemetryEvent back = TelemetryEvent::decode(line);
  EXPECT_EQ(back.uuid, event.uuid);
  EXPECT_EQ(back.event, event.event);
  EXPECT_EQ(back.timestamp, event.timestamp);
  EXPECT_EQ(back.distinctId, event.distinctId);
  EXPECT_EQ(back.sessionId, event.sessionId);
  EXPECT_EQ(back.category, event.category);
  EXPECT_EQ(back.properties, event.properties);
  EXPECT_EQ(back.set, event.set);
  EXPECT_EQ(back.setOnce, event.setOnce);
  EXPECT_EQ(back.unset, event.unset);
  // Encoding the decoded event gives the same bytes, which also covers the key order that the
  // field comparisons above cannot see.
  EXPECT_EQ(back.encode(), line);
}

TEST(TelemetryEvent, ReadingNeedsTheRequiredKeysAndTypesButValidatesNothing) {
  // The constructor would refuse this event for its nested property value, yet decoding accepts it
  // and keeps a timestamp that is not a date. Stored events must stay readable even if they break
  // the caller rules.
  const std::string minimal =
      R"({"uuid":"0f8fad5b-d9cb-469f-a165-70867728950e","event":"$not allowed","timestamp":"whenever",)"
      R"("category":"usage","properties":{"bad key":{"deep":[1]}}})";
  const TelemetryEvent event = TelemetryEvent::decode(minimal);
  EXPECT_FALSE(event.set);
  EXPECT_FALSE(event.unset);
  EXPECT_EQ(event.uuid.text(), "0F8FAD5B-D9CB-469F-A165-70867728950E");

  const auto code = [](const std::string& text) {
    return test::thrownCode([&] { TelemetryEvent::decode(text); });
  };
  // `from` must occur in the minimal text: otherwise find gives npos and replace throws
  // std::out_of_range. The first occurrence is the one replaced.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = minimal;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // The comma is removed together with the key. A leftover comma would make the text invalid JSON
  // and give dataCorrupted in place of the missing key error.
  EXPECT_EQ(code(replaced(R"(,"properties":{"bad key":{"deep":[1]}})", "")), DecodingError::keyNotFound);
  EXPECT_EQ(code(replaced(R"("event":"$not allowed",)", "")), DecodingError::keyNotFound);
  EXPECT_EQ(code(replaced(R"("event":"$not allowed")", R"("event":7)")), DecodingError::typeMismatch);
  EXPECT_EQ(code(replaced(R"("category":"usage")", R"("category":"Usage")")), DecodingError::dataCorrupted);
  EXPECT_EQ(code(replaced(R"("uuid":"0f8fad5b)", R"("uuid":"zz8fad5b)")), DecodingError::dataCorrupted);
  // Optional keys may be absent, but when present they are checked, down to the type of the list's
  // elements.
  EXPECT_EQ(code(replaced(R"("category")", R"("$unset":[1],"category")")), DecodingError::typeMismatch);
  EXPECT_EQ(code(replaced(R"("category")", R"("$set":[],"category")")), DecodingError::typeMismatch);
  EXPECT_EQ(code(replaced(R"("category")", R"("sessionId":"x","category")")), DecodingError::dataCorrupted);
  // An array is valid JSON of the wrong type, while an unfinished object is not JSON at all, hence
  // the two different errors.
  EXPECT_EQ(code("[]"), DecodingError::typeMismatch);
  EXPECT_EQ(code("{"), DecodingError::dataCorrupted);
}

TEST(TelemetryEvent, RawTextEnumerationsReadOnlyTheirExactTexts) {
  EXPECT_EQ(fromRawValue<EventOutcome>("invalid_input"), EventOutcome::invalidInput);
  // The name used in the code is not the raw text. For this value the two differ, while
  // "installRequested" below is the same in both.
  EXPECT_EQ(fromRawValue<EventOutcome>("invalidInput"), std::nullopt);
  EXPECT_EQ(fromRawValue<UpdateStage>("installRequested"), UpdateStage::installRequested);
  EXPECT_EQ(fromRawValue<DocumentSizeBucket>("over_1mb"), DocumentSizeBucket::large);
  EXPECT_EQ(fromRawValue<AudioDurationBucket>("10s_60s"), AudioDurationBucket::medium);
  EXPECT_EQ(fromRawValue<EventCategory>(""), std::nullopt);
}

TEST(NativeEvent, LegacyMappingTable) {
  const Uuid attempt = *Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
  using N = NativeEvent;
  using O = EventOutcome;
  struct Case {
    NativeEvent native;
    std::string name;
    EventCategory category;
    PropertyMap properties;
  };
  // Durations are clamped to one day: -5 becomes 0 and 100'000'000 becomes 86'400'000. A failed
  // generation cannot report success or cancelled, so both become "operation_failed", while
  // unavailable and invalid input are kept. The attempt id is written in lower case, unlike the
  // event's own UUID.
  const Case cases[] = {
      {N::SessionStarted{}, "app.session.started", EventCategory::usage, {}},
      {N::SessionEnded{-5}, "app.session.ended", EventCategory::usage, {{"durationMs", 0}}},
      {N::SessionEnded{100'000'000}, "app.session.ended", EventCategory::usage, {{"durationMs", 86'400'000}}},
      {N::Startup{1200, O::unavailable},
       "app.startup",
       EventCategory::diagnostics,
       {{"durationMs", 1200}, {"outcome", "unavailable"}}},
      {N::GenerationStarted{}, "generation.started", EventCategory::usage, {}},
      {N::GenerationCompleted{10, AudioDurationBucket::long_},
       "generation.completed",
       EventCategory::diagnostics,
       {{"durationMs", 10}, {"audioDurationBucket", "over_60s"}, {"outcome", "success"}}},
      {N::GenerationFailed{10, O::success},
       "generation.failed",
       EventCategory::diagnostics,
       {{"durationMs", 10}, {"outcome", "operation_failed"}}},
      {N::GenerationFailed{10, O::cancelled},
       "generation.failed",
       EventCategory::diagnostics,
       {{"durationMs", 10}, {"outcome", "operation_failed"}}},
      {N::GenerationFailed{10, O::unavailable},
       "generation.failed",
       EventCategory::diagnostics,
       {{"durationMs", 10}, {"outcome", "unavailable"}}},
      {N::GenerationFailed{10, O::invalidInput},
       "generation.failed",
       EventCategory::diagnostics,
       {{"durationMs", 10}, {"outcome", "invalid_input"}}},
      {N::GenerationCancelled{7},
       "generation.cancelled",
       EventCategory::diagnostics,
       {{"durationMs", 7}, {"outcome", "cancelled"}}},
      {N::EngineRestarted{O::operationFailed},
       "engine.restarted",
       EventCategory::diagnostics,
       {{"outcome", "operation_failed"}}},
      {N::DocumentOpened{30, DocumentSizeBucket::medium},
       "document.open.completed",
       EventCategory::diagnostics,
       {{"durationMs", 30},
        {"sizeBucket", "100kb_1mb"},
        {"documentKind", "markdown"},
        {"outcome", "success"}}},
      {N::DocumentFailed{30},
       "document.open.failed",
       EventCategory::diagnostics,
       {{"durationMs", 30}, {"documentKind", "markdown"}, {"outcome", "operation_failed"}}},
      {N::ExportCompleted{}, "export.completed", EventCategory::usage, {{"outcome", "success"}}},
      {N::ExportFailed{}, "export.failed", EventCategory::diagnostics, {{"outcome", "operation_failed"}}},
      {N::FindInvoked{}, "find.invoked", EventCategory::usage, {}},
      {N::UpdateObserved{attempt, "1.4.0 (140)", UpdateStage::installRequested},
       "update.observed",
       EventCategory::diagnostics,
       {{"attemptId", "0f8fad5b-d9cb-469f-a165-70867728950e"},
        {"targetBuild", "1.4.0 (140)"},
        {"stage", "installRequested"}}},
  };
  const HostEnvironment fixture = host(std::nullopt, std::nullopt);
  const Uuid session = Uuid::random();
  for (const auto& c : cases) {
    const TelemetryEvent event(c.native, appContext, session, instant, {&RandomSource::system(), &fixture});
    EXPECT_EQ(event.event, c.name);
    EXPECT_EQ(event.category, c.category) << c.name;
    EXPECT_EQ(event.sessionId, session);
    EXPECT_FALSE(event.distinctId);
    // The expected map is the context's properties plus those of the row. merge moves entries out
    // of its source and the row is const, so it gets a copy. On a shared key the context's value
    // would stay.
    PropertyMap expected = appContext.eventProperties(fixture);
    expected.merge(PropertyMap(c.properties));
    EXPECT_EQ(event.properties, expected) << c.name;
  }
}

TEST(NativeEvent, OverlongTargetBuildKeepsItsFirst1024Characters) {
  std::string build;
  // Man, zero-width joiner and woman form one character of 11 bytes in UTF-8. The build is 1030
  // characters or 11'330 bytes long, so a limit counted in bytes or code points would keep far
  // fewer than 1024 characters.
  for (int i = 0; i < 1030; ++i) build += "\U0001F468\u200D\U0001F469";
  const NativeEvent native = NativeEvent::UpdateObserved{Uuid::random(), build, UpdateStage::failed};
  const TelemetryEvent event(native, appContext, Uuid::random());
  const std::string kept = *event.properties.at("targetBuild").stringValue();
  EXPECT_EQ(graphemeCount(kept, 2000), 1024u);
  // What is kept must be an untouched beginning of the text, with nothing appended to mark the
  // cut.
  EXPECT_EQ(build.substr(0, kept.size()), kept);
  EXPECT_TRUE(EventRules::isFlat(event.properties.at("targetBuild")));
}

}  // namespace
}  // namespace beaconry
