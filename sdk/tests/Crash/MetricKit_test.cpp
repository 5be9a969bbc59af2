// The diagnostic subscribers' conversions: medians, summaries, crash types and call-stack trees.
#include "Crash/MetricKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Crash/CrashReporter.h"
#include "Crash/ReportText.h"
#include "Support/JsonRecord.h"

namespace beaconry {
namespace {

using namespace std::chrono_literals;
using test::text;

// Buckets are taken by their bounds, not in the order given. The first case sorts to 10–20, 20–40
// and 40–80 with counts 1, 1 and 2. Half of the 4 is 2, which the running count reaches in 20–40,
// so the median is 30. Taken in list order, the 40–80 bucket would reach half at once and give 60.
TEST(MetricSummary, MedianIsTheMiddleOfTheBucketHoldingHalfTheCount) {
  EXPECT_EQ(MetricSummary::median({{40, 80, 2}, {10, 20, 1}, {20, 40, 1}}), 30.0);
  EXPECT_EQ(MetricSummary::median({{10, 20, 0}, {20, 40, 0}}), std::nullopt);
  // A negative count adds nothing: only the one entry in 20–40 is left, so the result is that
  // bucket's middle.
  EXPECT_EQ(MetricSummary::median({{10, 20, -5}, {20, 40, 1}}), 30.0);
  EXPECT_EQ(MetricSummary::median({}), std::nullopt);
}

TEST(MetricSummary, PropertiesKeepFiniteNonNegativeValuesToOneDecimal) {
  MetricSummary summary;
  // 23.96 becomes 24.0 and 12.345 becomes 12.3. The negative and infinite values are left out
  // altogether rather than clamped, and fields never set are missing in the same way.
  summary.windowHours = 23.96;
  summary.cpuSeconds = 12.345;
  summary.gpuSeconds = -1;
  summary.diskWritesMB = std::numeric_limits<double>::infinity();
  summary.launchMsP50 = 30;
  EXPECT_EQ(summary.properties(),
            (PropertyMap{{"windowHours", 24.0}, {"cpuSeconds", 12.3}, {"launchMsP50", 30.0}}));

  MetricPayload payload;
  // The window is the distance between the two stamps in hours, so 90 minutes give 1.5.
  payload.timeStampBegin = Date{std::chrono::seconds{1'780'000'000}};
  payload.timeStampEnd = payload.timeStampBegin + 90min;
  payload.launch = MetricPayload::Launch{DurationHistogram{{10, 20, 1}}, std::nullopt};
  // A histogram whose buckets are all empty reduces to no median, just like the resume histogram
  // that is not there at all. Neither may turn into 0, which would read as a measured value.
  payload.hangTime = DurationHistogram{{0, 100, 0}};
  payload.peakMemoryMB = 512;
  const auto reduced = MetricKitMetrics::summary(payload);
  EXPECT_EQ(reduced.windowHours, 1.5);
  EXPECT_EQ(reduced.launchMsP50, 15.0);
  EXPECT_EQ(reduced.resumeMsP50, std::nullopt);
  EXPECT_EQ(reduced.hangMsP50, std::nullopt);
  EXPECT_EQ(reduced.peakMemoryMB, 512.0);
  EXPECT_EQ(reduced.cpuSeconds, std::nullopt);
}

TEST(MetricKitCrashes, TypesComeFromTheExceptionTypeThenTheSignal) {
  struct Case {
    std::optional<std::int64_t> exceptionType;
    std::optional<std::int64_t> signal;
    const char* type;
  };
  const Date at{std::chrono::seconds{1'780'000'000}};
  // The exception type wins even where a signal is present (1 with 11), and the signal counts only
  // without it. Signal 11 gets its name, 10 falls back to its number, and with neither value the
  // type is plain "Crash".
  for (const auto& c : {Case{1, 11, "Mach exception 1"}, Case{{}, 11, "SIGSEGV"}, Case{{}, 10, "Signal 10"},
                        Case{{}, {}, "Crash"}}) {
    SCOPED_TRACE(c.type);
    // The call-stack text does not parse, which must cost only the stack trace: the report is
    // still made, without a "stacktrace" member. The single version text "212" fills both the
    // version and the build.
    const CrashDiagnostic diagnostic{c.exceptionType, c.signal, "Namespace SIGNAL, Code 11", "not json",
                                     "212"};
    const auto report = MetricKitCrashes::report(diagnostic, at);
    const auto& exception = *report.exceptions.at(0).get<BeaconryValue::Object>();
    EXPECT_EQ(text(exception, "type"), c.type);
    EXPECT_EQ(text(exception, "value"), "Namespace SIGNAL, Code 11");
    EXPECT_FALSE(exception.contains("stacktrace"));
    EXPECT_EQ(exception.at("mechanism"),
              BeaconryValue(BeaconryValue::Object{{"type", "metrickit"}, {"handled", false}}));
    EXPECT_EQ(report.appVersion, "212");
    EXPECT_EQ(report.appBuild, "212");
    EXPECT_EQ(report.sessionId, std::nullopt);
    EXPECT_EQ(report.occurredAt, at);
    EXPECT_EQ(report.mechanism, "metrickit");
  }
}

TEST(MetricKitCrashes, EveryDeliveryReachesTheCallbackAndDestructionUnsubscribes) {
  // The source is declared before the subscriber, so it outlives the subscriber, which takes
  // itself off the source when the inner block ends.
  DiagnosticSource source;
  std::vector<std::size_t> delivered;
  {
    MetricKitCrashes crashes([&](std::vector<CrashReport> reports) { delivered.push_back(reports.size()); },
                             source);
    DiagnosticPayload payload;
    payload.crashes = {CrashDiagnostic{}, CrashDiagnostic{}};
    // One delivery makes one callback, with the crashes of all its payloads joined: 0 + 2 gives 2.
    // The second delivery holds no crash and still calls back, with an empty list, hence {2, 0}.
    source.deliver(std::vector<DiagnosticPayload>{DiagnosticPayload{}, payload});
    source.deliver(std::vector<DiagnosticPayload>{DiagnosticPayload{}});
    EXPECT_EQ(source.subscriberCount(), 1u);
  }
  EXPECT_EQ(source.subscriberCount(), 0u);
  EXPECT_EQ(delivered, (std::vector<std::size_t>{2, 0}));
}

// Builds one call-stack frame with at most one sub-frame. A null sub leaves the "subFrames" key
// out, which is how a chain ends.
Json frame(std::uint64_t address, const char* binary, Json sub = nullptr) {
  Json json = {{"address", address},
               {"binaryName", binary},
               {"binaryUUID", "U"},
               {"offsetIntoBinaryTextSegment", 0x100}};
  if (!sub.is_null()) json["subFrames"] = Json::array({std::move(sub)});
  return json;
}

std::vector<std::string> addresses(const BeaconryValue::Array& frames) {
  std::vector<std::string> out;
  for (const auto& f : frames) out.push_back(text(*f.get<BeaconryValue::Object>(), "instruction_addr"));
  return out;
}

TEST(MetricKitFrames, TheAttributedStackIsFollowedDownItsFirstSubFrames) {
  // Each stack is a root frame at base with one sub-frame at base + 1, so an address tells both
  // the stack and the depth it came from. The attribution key is absent, not false, on the others.
  const auto stack = [](bool attributed, std::uint64_t base) {
    Json json = {{"callStackRootFrames", Json::array({frame(base, "zoetra", frame(base + 1, "libc.so.6"))})}};
    if (attributed) json["threadAttributed"] = true;
    return json;
  };
  const auto tree = [&](std::vector<Json> stacks) {
    Json list = Json::array();
    for (auto& s : stacks) list.push_back(std::move(s));
    Json json = Json::object();
    json["callStacks"] = std::move(list);
    return dumpJson(json);
  };
  // The attributed stack is chosen though it is second in the list, and its frames come out
  // deepest sub-frame first, with the root last.
  const auto second = CrashReporter::metricKitFrames(
      tree({stack(false, 0x1000), stack(true, 0x2000), stack(false, 0x3000)}), std::string("zoetra"));
  EXPECT_EQ(addresses(second), (std::vector<std::string>{"0x2001", "0x2000"}));
  const auto& root = *second[1].get<BeaconryValue::Object>();
  EXPECT_EQ(root.at("in_app"), BeaconryValue(true));
  // The image address is the frame's address less its offset into the text segment: 0x2000 - 0x100
  // = 0x1f00.
  EXPECT_EQ(text(root, "image_addr"), "0x1f00");
  EXPECT_EQ(text(root, "image_uuid"), "U");
  EXPECT_EQ(second[0].get<BeaconryValue::Object>()->at("in_app"), BeaconryValue(false));
  // With no stack attributed, the first one is used.
  EXPECT_EQ(
      addresses(CrashReporter::metricKitFrames(tree({stack(false, 0x1000), stack(false, 0x3000)}), "x")),
      (std::vector<std::string>{"0x1001", "0x1000"}));

  // 150 nested first sub-frames: the first 100 reached, the 100th emitted first.
  Json chain = frame(150, "deep");
  // Wraps from the inside out, so 1 ends up as the root and 150 as the deepest frame. The walk
  // from the root stops at 100, which is 0x64.
  for (std::uint64_t i = 149; i >= 1; --i) chain = frame(i, "deep", chain);
  const auto deep = CrashReporter::metricKitFrames(
      dumpJson(Json{{"callStacks", Json::array({Json{{"callStackRootFrames", Json::array({chain})}}})}}),
      "x");
  ASSERT_EQ(deep.size(), 100u);
  EXPECT_EQ(addresses(deep).front(), "0x64");
  EXPECT_EQ(addresses(deep).back(), "0x1");
  // Addresses below the text-segment offset have no image address.
  EXPECT_FALSE(deep.back().get<BeaconryValue::Object>()->contains("image_addr"));

  // Empty text, a non-object, no stacks and a stack without root frames each give an empty list
  // instead of an exception.
  for (const char* broken :
       {"", "[]", R"({"callStacks":[]})", R"({"callStacks":[{"threadAttributed":true}]})"}) {
    EXPECT_TRUE(CrashReporter::metricKitFrames(broken, "x").empty()) << broken;
  }
}

TEST(MetricKitMetrics, HangsAndSummariesReachTheirCallbacks) {
  DiagnosticSource source;
  std::vector<double> hangs;
  std::vector<MetricSummary> summaries;
  // The expectations below follow the deliveries with no wait, so both callbacks must have run by
  // the time deliver returns.
  MetricKitMetrics metrics([&](MetricSummary summary) { summaries.push_back(summary); },
                           [&](double ms, BeaconryValue::Array frames) {
                             hangs.push_back(ms);
                             EXPECT_TRUE(frames.empty());
                           },
                           source);
  DiagnosticPayload payload;
  // The crash in the same payload must not show up as a hang: two hangs go in and exactly two come
  // out, with their durations unrounded.
  payload.crashes = {CrashDiagnostic{}};
  payload.hangs = {{1234.9, ""}, {2500, "{}"}};
  source.deliver(std::vector<DiagnosticPayload>{payload});
  // Each metric payload yields its own summary, even an empty one. They are not merged as the
  // crashes of a delivery are.
  source.deliver(std::vector<MetricPayload>{MetricPayload{}, MetricPayload{}});
  EXPECT_EQ(hangs, (std::vector<double>{1234.9, 2500}));
  EXPECT_EQ(summaries.size(), 2u);
}

}  // namespace
}  // namespace beaconry
