// AI records: their rules, derived rates and event properties.
#include "Models/AIRecords.h"

#include <cmath>

#include "Support/Errors.h"
#include "Support/Text.h"

namespace beaconry {
namespace {

// Checks AI generation and inference records and turns them into event properties. Both properties
// methods call isValid first and raise invalidReport for a bad record, so no partial map comes
// out. Absent optional values pass the checks and leave their key out. For an inference run, the
// token rate and the real-time factor are worked out while the map is built, and each is left out
// when its inputs give no finite, meaningful number.
constexpr std::size_t maximumNameCharacters = 200;

bool isToken(std::string_view text) {
  // Static, so the pattern is built once, on the first call.
  static const Pattern pattern("^[a-z0-9_]{1,32}$");
  return pattern.matches(text);
}

bool isName(std::string_view text) { return !text.empty() && fitsGraphemes(text, maximumNameCharacters); }

// -0 passes as 0.
bool isNonNegative(double value) { return std::isfinite(value) && value >= 0; }

// Absence is valid; a value that is present must be finite and not negative.
bool isNonNegative(const std::optional<double>& value) { return !value || isNonNegative(*value); }

bool isNonNegative(const std::optional<std::int64_t>& value) { return !value || *value >= 0; }

template <class T>
void setIfPresent(PropertyMap& properties, const char* key, const std::optional<T>& value) {
  if (value) properties.insert_or_assign(key, BeaconryValue(*value));
}

}  // namespace

bool AIGeneration::isValid() const {
  return isName(model) && (!provider || isName(*provider)) && isNonNegative(latencyMs) &&
         isNonNegative(inputTokens) && isNonNegative(outputTokens) && isToken(outcome);
}

PropertyMap AIGeneration::properties() const {
  if (!isValid()) raise(ClientError::invalidReport, "invalid AI generation record");
  PropertyMap properties{
      {"$ai_model", model},
      {"$ai_latency_ms", latencyMs},
      {"$ai_outcome", outcome},
  };
  setIfPresent(properties, "$ai_provider", provider);
  setIfPresent(properties, "$ai_input_tokens", inputTokens);
  setIfPresent(properties, "$ai_output_tokens", outputTokens);
  return properties;
}

// Looks at each field by itself. Load time and time to first token may add up to more than the
// total; the derived rates then come out absent and the record stays valid.
bool InferenceRun::isValid() const {
  return isToken(task) && isToken(outcome) && isName(model) && isName(provider) && isNonNegative(totalMs) &&
         isNonNegative(loadMs) && isNonNegative(ttftMs) && isNonNegative(tokensPerSecond) &&
         isNonNegative(prefillTokensPerSecond) && isNonNegative(mediaSeconds) &&
         isNonNegative(peakMemoryMB) && isNonNegative(inputTokens) && isNonNegative(outputTokens) &&
         (!speculativeAcceptRate || (std::isfinite(*speculativeAcceptRate) && *speculativeAcceptRate >= 0 &&
                                     *speculativeAcceptRate <= 1)) &&
         (!quantization || isToken(*quantization));
}

std::optional<double> InferenceRun::derivedTokensPerSecond() const {
  // A rate given in the record wins over the derived one and is returned unchanged.
  if (tokensPerSecond) return tokensPerSecond;
  if (!outputTokens || *outputTokens <= 0) return std::nullopt;
  // Only the time spent generating counts. With a total of 2,500 ms, 300 ms to the first token,
  // 200 ms of loading and 100 output tokens, 2,000 ms remain and the rate is 50 per second.
  const double generationMs = totalMs - ttftMs.value_or(0) - loadMs.value_or(0);
  // Written as a negation so that NaN is turned away along with zero and negative times; this
  // method can be called on a record that was not validated.
  if (!(generationMs > 0)) return std::nullopt;
  // A vanishingly short generation would make the rate infinite, which no event can carry.
  const double rate = static_cast<double>(*outputTokens) / (generationMs / 1'000);
  if (!std::isfinite(rate)) return std::nullopt;
  return rate;
}

std::optional<double> InferenceRun::realtimeFactor() const {
  if (!mediaSeconds || !(*mediaSeconds > 0)) return std::nullopt;
  // Loading is taken out, but the time to the first token stays in. A total of 6,000 ms with 1,000
  // ms of loading for 20 seconds of media gives 5 / 20 = 0.25; values below 1 are faster than real
  // time.
  const double processingMs = totalMs - loadMs.value_or(0);
  if (!(processingMs > 0)) return std::nullopt;
  const double factor = processingMs / 1'000 / *mediaSeconds;
  // A tiny media length can push the quotient to infinity.
  if (!std::isfinite(factor)) return std::nullopt;
  return factor;
}

PropertyMap InferenceRun::properties() const {
  if (!isValid()) raise(ClientError::invalidReport, "invalid inference run record");
  PropertyMap properties;
  // Later entries replace earlier ones with the same key, so the order below is the rule.
  const auto set = [&](const char* key, BeaconryValue value) {
    properties.insert_or_assign(key, std::move(value));
  };
  set("$ai_task", task);
  set("$ai_model", model);
  set("$ai_provider", provider);
  set("$ai_outcome", outcome);
  set("$ai_latency_ms", totalMs);
  setIfPresent(properties, "$ai_load_ms", loadMs);
  setIfPresent(properties, "$ai_ttft_ms", ttftMs);
  // Given and derived rates share this key, so the event does not show which of the two it
  // carries.
  setIfPresent(properties, "$ai_tokens_per_second", derivedTokensPerSecond());
  setIfPresent(properties, "$ai_prefill_tokens_per_second", prefillTokensPerSecond);
  // The record holds seconds and the event milliseconds: 12.5 becomes 12,500. A media length of 0
  // is written here, yet yields no real-time factor below.
  if (mediaSeconds) set("$ai_media_ms", *mediaSeconds * 1'000);
  setIfPresent(properties, "$ai_peak_memory_mb", peakMemoryMB);
  setIfPresent(properties, "$ai_speculative_accept_rate", speculativeAcceptRate);
  setIfPresent(properties, "$ai_input_tokens", inputTokens);
  setIfPresent(properties, "$ai_output_tokens", outputTokens);
  setIfPresent(properties, "$ai_quantization", quantization);
  setIfPresent(properties, "realtimeFactor", realtimeFactor());
  set("durationMs", BeaconryValue::duration(totalMs));
  return properties;
}

}  // namespace beaconry
