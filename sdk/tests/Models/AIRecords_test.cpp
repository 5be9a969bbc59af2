// AI records: validity tables, derived rates and the event properties they give.
#include "Models/AIRecords.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "ModelTestValues.h"
#include "Models/EventRules.h"
#include "Support/JsonRecord.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

using test::infinity;
using test::nan;

// Checks when AIGeneration and InferenceRun count as valid, which event properties they turn into,
// and which rates a run derives from its times and counts. Each validity table starts from the
// valid record made by generation() or run() and changes it row by row through expectValidity, so
// a failure points at the change named in the row. The other tests use round times, so that the
// expected rates can be worked out by hand. The full run is also passed to EventRules, which ties
// the properties to what an event may carry.
AIGeneration generation() { return {"gpt-mini", "acme", 120, 10, 20, "success"}; }

// Sets the names and the total time only. Load time, token counts, media and rates stay unset, so
// a test adds just the inputs its rate needs and can count the properties that result.
InferenceRun run() {
  InferenceRun r;
  r.task = "transcribe";
  r.model = "whisper-small";
  r.provider = "local";
  r.outcome = "success";
  r.totalMs = 3'000;
  return r;
}

// One change to a valid record, and whether the record stays valid.
template <class Record>
struct ValidityCase {
  const char* what;
  // Gets a copy of the base record and edits it in place; an empty body stands for the unchanged
  // record.
  std::function<void(Record&)> change;
  bool valid;
};

// A record is valid exactly when its properties() does not throw, and then throws invalidReport.
template <class Record, std::size_t N>
void expectValidity(const Record& base, const ValidityCase<Record> (&cases)[N]) {
  for (const auto& c : cases) {
    // A fresh copy for each row, so that one row's change cannot carry over into the next.
    Record record = base;
    c.change(record);
    EXPECT_EQ(record.isValid(), c.valid) << c.what;
    // An empty error code stands for "nothing was thrown", so a single comparison covers both the
    // valid and the refused rows.
    EXPECT_EQ(test::thrownCode([&] { record.properties(); }),
              c.valid ? std::error_code() : make_error_code(ClientError::invalidReport))
        << c.what;
  }
}

TEST(AIGeneration, ValidityTable) {
  using Case = ValidityCase<AIGeneration>;
  // Text limits count characters, not bytes: 200 emoji take 800 bytes in UTF-8 and still pass,
  // while 201 fail. Negative zero passes because it compares equal to 0. NaN needs more than a
  // "below zero" check, since every ordered comparison with it is false. A provider may be absent,
  // but not present and empty.
  const Case cases[] = {
      {"as made", [](AIGeneration&) {}, true},
      {"latency 0", [](AIGeneration& g) { g.latencyMs = 0; }, true},
      {"latency -0", [](AIGeneration& g) { g.latencyMs = -0.0; }, true},
      {"200-character model", [](AIGeneration& g) { g.model = std::string(200, 'm'); }, true},
      {"200 emoji", [](AIGeneration& g) { g.model = test::repeated("\xF0\x9F\x98\x80", 200); }, true},
      {"201 emoji", [](AIGeneration& g) { g.model = test::repeated("\xF0\x9F\x98\x80", 201); }, false},
      {"empty model", [](AIGeneration& g) { g.model.clear(); }, false},
      {"201-character model", [](AIGeneration& g) { g.model = std::string(201, 'm'); }, false},
      {"empty provider", [](AIGeneration& g) { g.provider = ""; }, false},
      {"201-character provider", [](AIGeneration& g) { g.provider = std::string(201, 'p'); }, false},
      {"no provider", [](AIGeneration& g) { g.provider.reset(); }, true},
      {"negative latency", [](AIGeneration& g) { g.latencyMs = -1; }, false},
      {"infinite latency", [](AIGeneration& g) { g.latencyMs = infinity; }, false},
      {"NaN latency", [](AIGeneration& g) { g.latencyMs = nan; }, false},
      {"negative output tokens", [](AIGeneration& g) { g.outputTokens = -1; }, false},
      {"negative input tokens", [](AIGeneration& g) { g.inputTokens = -1; }, false},
      {"upper-case outcome", [](AIGeneration& g) { g.outcome = "Success"; }, false},
      {"hyphen in outcome", [](AIGeneration& g) { g.outcome = "timed-out"; }, false},
      {"32-character outcome", [](AIGeneration& g) { g.outcome = std::string(32, 'o'); }, true},
      {"33-character outcome", [](AIGeneration& g) { g.outcome = std::string(33, 'o'); }, false},
      {"outcome with a line break", [](AIGeneration& g) { g.outcome = "success\n"; }, false},
  };
  expectValidity(generation(), cases);
}

TEST(AIGeneration, PropertiesLeaveOutWhatIsAbsent) {
  // The latency is expected as 120.0 and the token counts as plain integers. BeaconryValue treats
  // 120 and 120.0 as different, so the literal forms matter here.
  EXPECT_EQ(generation().properties(), (PropertyMap{{"$ai_model", "gpt-mini"},
                                                    {"$ai_latency_ms", 120.0},
                                                    {"$ai_outcome", "success"},
                                                    {"$ai_provider", "acme"},
                                                    {"$ai_input_tokens", 10},
                                                    {"$ai_output_tokens", 20}}));
  // Absent fields give no key at all, not a null value. A latency of 0 is a real value and keeps
  // its key.
  const AIGeneration bare{"m", std::nullopt, 0, std::nullopt, std::nullopt, "ok"};
  EXPECT_EQ(bare.properties(),
            (PropertyMap{{"$ai_model", "m"}, {"$ai_latency_ms", 0.0}, {"$ai_outcome", "ok"}}));
}

TEST(InferenceRun, ValidityTable) {
  using Case = ValidityCase<InferenceRun>;
  // The accept rate is a share, valid from 0 to 1 with both ends included. The optional numbers
  // may be unset, but once set they must be finite and not negative.
  const Case cases[] = {
      {"as made", [](InferenceRun&) {}, true},
      {"accept rate 1", [](InferenceRun& r) { r.speculativeAcceptRate = 1; }, true},
      {"accept rate 0", [](InferenceRun& r) { r.speculativeAcceptRate = 0; }, true},
      {"accept rate 1.01", [](InferenceRun& r) { r.speculativeAcceptRate = 1.01; }, false},
      {"accept rate -0.1", [](InferenceRun& r) { r.speculativeAcceptRate = -0.1; }, false},
      {"accept rate NaN", [](InferenceRun& r) { r.speculativeAcceptRate = nan; }, false},
      {"empty quantisation", [](InferenceRun& r) { r.quantization = ""; }, false},
      {"quantisation token", [](InferenceRun& r) { r.quantization = "q4_k_m"; }, true},
      {"upper-case task", [](InferenceRun& r) { r.task = "Transcribe"; }, false},
      {"empty outcome", [](InferenceRun& r) { r.outcome = ""; }, false},
      {"empty provider", [](InferenceRun& r) { r.provider = ""; }, false},
      {"201-character model", [](InferenceRun& r) { r.model = std::string(201, 'm'); }, false},
      {"infinite total", [](InferenceRun& r) { r.totalMs = infinity; }, false},
      {"negative load", [](InferenceRun& r) { r.loadMs = -1; }, false},
      {"NaN time to first token", [](InferenceRun& r) { r.ttftMs = nan; }, false},
      {"infinite rate", [](InferenceRun& r) { r.tokensPerSecond = infinity; }, false},
      {"negative prefill rate", [](InferenceRun& r) { r.prefillTokensPerSecond = -3; }, false},
      {"negative media", [](InferenceRun& r) { r.mediaSeconds = -0.5; }, false},
      {"infinite memory", [](InferenceRun& r) { r.peakMemoryMB = infinity; }, false},
      {"negative input tokens", [](InferenceRun& r) { r.inputTokens = -1; }, false},
      {"zero tokens and times",
       [](InferenceRun& r) {
         // Zero times and counts are legal. No rate can be derived from them, and properties()
         // must still return without throwing.
         r.totalMs = 0;
         r.loadMs = 0;
         r.outputTokens = 0;
       },
       true},
  };
  expectValidity(run(), cases);
}

TEST(InferenceRun, DerivedRatesAndRealtimeFactor) {
  InferenceRun r = run();
  r.loadMs = 500;
  r.ttftMs = 500;
  r.outputTokens = 100;
  // The rate covers only the time after loading and after the first token: 3,000 - 500 - 500 =
  // 2,000 ms, and 100 tokens in 2 s is 50 per second.
  EXPECT_EQ(r.derivedTokensPerSecond(), 50.0);
  // A rate set on the run wins over the derived one. It has to be reset below, or it would hide
  // every case that follows.
  r.tokensPerSecond = 7.5;
  EXPECT_EQ(r.derivedTokensPerSecond(), 7.5);
  r.tokensPerSecond.reset();
  r.outputTokens = 0;
  EXPECT_EQ(r.derivedTokensPerSecond(), std::nullopt);
  r.outputTokens = 100;
  // Load and first token now use up the whole total (500 + 2,500 = 3,000 ms). No time is left to
  // divide by, so there is no rate.
  r.ttftMs = 2'500;
  EXPECT_EQ(r.derivedTokensPerSecond(), std::nullopt);
  r.outputTokens.reset();
  // Back to a time that gave a rate before, so the missing token count is the only reason for the
  // empty result.
  r.ttftMs = 500;
  EXPECT_EQ(r.derivedTokensPerSecond(), std::nullopt);
  // A generation too short for a finite rate gives no rate rather than an infinity no event carries.
  InferenceRun tiny = run();
  // That is 1e-313 s, and 100 tokens divided by it would be 1e315, beyond the largest double of
  // about 1.8e308. The total alone passes the "more than zero" test, so the result has to be
  // checked as well.
  tiny.totalMs = 1e-310;
  tiny.outputTokens = 100;
  EXPECT_EQ(tiny.derivedTokensPerSecond(), std::nullopt);

  InferenceRun media = run();
  media.totalMs = 2'500;
  media.loadMs = 500;
  media.mediaSeconds = 4;
  // Processing time without loading, over media length: (2,500 - 500) ms is 2 s, and 2 / 4 = 0.5.
  // Below 1 means faster than the media plays.
  EXPECT_EQ(media.realtimeFactor(), 0.5);
  media.mediaSeconds = 0;
  EXPECT_EQ(media.realtimeFactor(), std::nullopt);
  media.mediaSeconds.reset();
  EXPECT_EQ(media.realtimeFactor(), std::nullopt);
  media.mediaSeconds = 4;
  // Loading takes the whole total, which leaves no processing time and so no factor, although the
  // media length is set again.
  media.loadMs = 2'500;
  EXPECT_EQ(media.realtimeFactor(), std::nullopt);
}

TEST(InferenceRun, PropertiesOfAFullRunPassTheEventRules) {
  // The values go by field order: after the total come load, first token, input and output tokens.
  // The empty slot is the reported token rate, which forces properties() to derive it. The total
  // of 90,000,000 ms is 25 hours, chosen to exceed one day.
  const InferenceRun full{"transcribe", "whisper-small", "local", "success", 90'000'000, 500,  200,   12,
                          340,          std::nullopt,    900,     2.5,       1'024.5,    0.75, "q8_0"};
  const PropertyMap properties = full.properties();
  // Media seconds become milliseconds (2.5 to 2,500). The duration stops at 86,400,000 ms, which
  // is 24 hours, while the latency keeps the full total. Doubles are compared exactly, so the
  // expected rates are written as the calculation and not as rounded decimals; the 700 is load
  // plus first token.
  EXPECT_EQ(properties, (PropertyMap{
                            {"$ai_task", "transcribe"},
                            {"$ai_model", "whisper-small"},
                            {"$ai_provider", "local"},
                            {"$ai_outcome", "success"},
                            {"$ai_latency_ms", 90'000'000.0},
                            {"$ai_load_ms", 500.0},
                            {"$ai_ttft_ms", 200.0},
                            {"$ai_tokens_per_second", 340 / ((90'000'000.0 - 700) / 1'000)},
                            {"$ai_prefill_tokens_per_second", 900.0},
                            {"$ai_media_ms", 2'500.0},
                            {"$ai_peak_memory_mb", 1'024.5},
                            {"$ai_speculative_accept_rate", 0.75},
                            {"$ai_input_tokens", 12},
                            {"$ai_output_tokens", 340},
                            {"$ai_quantization", "q8_0"},
                            {"realtimeFactor", (90'000'000.0 - 500) / 1'000 / 2.5},
                            {"durationMs", 86'400'000},
                        }));
  EXPECT_EQ(EventRules::validate("$ai_generation", properties), std::nullopt);

  InferenceRun rounded = run();
  rounded.totalMs = 1'234.5;
  const PropertyMap few = rounded.properties();
  // The duration is a whole number, with the half rounded up: 1,234.5 becomes 1,235.
  EXPECT_EQ(few.at("durationMs"), BeaconryValue(1'235));
  // Task, model, provider, outcome, latency and duration. Rates that cannot be derived add no key.
  EXPECT_EQ(few.size(), 6u);
  EXPECT_FALSE(few.contains("$ai_tokens_per_second"));
  EXPECT_FALSE(few.contains("realtimeFactor"));
}

}  // namespace
}  // namespace beaconry
