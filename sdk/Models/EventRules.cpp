// EventRules: the fixed sets, the three patterns and the checks in their order.
#include "Models/EventRules.h"

#include <cmath>

#include "Models/TelemetryEvent.h"
#include "Support/JsonRecord.h"
#include "Support/Text.h"

namespace beaconry::EventRules {
namespace {

// Placeholders that are never a person; compared with the lower-cased id.
const TextSet& illegalIds() {
  // Entries must be in lower case: legalDistinctId lowers the id before the lookup, so "NULL" is
  // caught by "null", while an entry with a capital would never match.
  static const TextSet set{
      "null", "undefined",   "none",       "nil", "nan",  "0",    "-1",    "guest",           "anonymous",
      "anon", "distinct_id", "distinctid", "id",  "user", "true", "false", "[object object]", "email"};
  return set;
}

const Pattern& eventNamePattern() {
  // One letter and up to 127 further characters, so 128 at most. "$" is not among them, which
  // leaves names that begin with it to the reserved set.
  static const Pattern pattern(R"(^[A-Za-z][A-Za-z0-9 _.:-]{0,127}$)");
  return pattern;
}

const Pattern& keyPattern() {
  // Both forms allow at most 64 characters: "$", a lower-case letter and up to 62 more, or a
  // letter or underscore and up to 63 more. Capitals, dots, colons and hyphens are legal only in
  // the form without "$".
  static const Pattern pattern(R"(^(?:\$[a-z][a-z0-9_]{0,62}|[A-Za-z_][A-Za-z0-9_.:-]{0,63})$)");
  return pattern;
}

const Pattern& emailPattern() {
  static const Pattern pattern(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)");
  return pattern;
}

// Arrays are refused here because isFlat calls this for each element, which is what limits nesting
// to one level.
bool isFlatScalar(const BeaconryValue& value) {
  switch (value.kind()) {
    case BeaconryValue::Kind::string:
      return fitsGraphemes(*value.get<std::string>(), maximumTextCharacters);
    case BeaconryValue::Kind::number:
      return std::isfinite(*value.get<double>());
    case BeaconryValue::Kind::integer:
    case BeaconryValue::Kind::boolean:
    case BeaconryValue::Kind::null:
      return true;
    case BeaconryValue::Kind::array:
    case BeaconryValue::Kind::object:
      return false;
  }
  return false;
}

// The shared steps of validate and validateMerged after the name: count, keys, then values.
std::optional<ValidationError> checkProperties(const PropertyMap& properties, std::size_t limit,
                                               const TextSet* skippedValues) {
  // The count is tested before the loops, so an oversized map is refused without any pattern
  // matching.
  if (properties.size() > limit) {
    return ValidationError::tooManyProperties(static_cast<std::int64_t>(properties.size()));
  }
  // The map is ordered by UTF-8 bytes, which is ascending code-point order.
  for (const auto& [key, value] : properties) {
    // Keys get a pass of their own, so an illegal key is reported ahead of a bad value that sorts
    // before it: with an object under "a" and a number under "b!", the result is illegalKey for
    // "b!".
    if (!legalKey(key)) return ValidationError::illegalKey(key);
  }
  for (const auto& [key, value] : properties) {
    // Only the value is exempt; the key has already been checked above and counts towards the
    // limit.
    if (skippedValues != nullptr && skippedValues->contains(key)) continue;
    if (!isFlat(value)) return ValidationError::nonFlatValue(key);
  }
  return std::nullopt;
}

}  // namespace

const TextSet& reservedEvents() {
  static const TextSet set{
      "$pageview",
      "$pageleave",
      "$autocapture",
      "$rageclick",
      "$screen",
      "$web_vitals",
      "$identify",
      "$create_alias",
      "$set",
      "$exception",
      "$app_installed",
      "$app_updated",
      "$app_opened",
      "$app_backgrounded",
      "$session_end",
      "$ai_generation",
      "$outbound_click",
      "$file_download",
      "$not_found",
      "$survey_shown",
      "$survey_dismissed",
      "$survey_sent",
      "$promo_shown",
      "$promo_clicked",
      "$model_download_started",
      "$model_download_completed",
      "$model_download_failed",
  };
  return set;
}

const TextSet& aiPropertyKeys() {
  static const TextSet set{
      "$ai_model",
      "$ai_provider",
      "$ai_latency_ms",
      "$ai_input_tokens",
      "$ai_output_tokens",
      "$ai_outcome",
      "$ai_task",
      "$ai_ttft_ms",
      "$ai_tokens_per_second",
      "$ai_prefill_tokens_per_second",
      "$ai_load_ms",
      "$ai_media_ms",
      "$ai_peak_memory_mb",
      "$ai_speculative_accept_rate",
      "$ai_quantization",
  };
  return set;
}

const TextSet& structuredKeys() {
  static const TextSet set{"$exception_list"};
  return set;
}

// A name that begins with "$" is judged by the set alone, so "$screen" passes and "$other" fails
// without the pattern being tried.
bool legalEventName(std::string_view name) {
  if (name.starts_with('$')) return reservedEvents().contains(name);
  return eventNamePattern().matches(name);
}

// Keys under "$ai_" must pass the pattern and also be listed: "$device_thermal" needs only the
// pattern, but "$ai_other" is refused although it matches.
bool legalKey(std::string_view key) {
  if (!keyPattern().matches(key)) return false;
  return !key.starts_with("$ai_") || aiPropertyKeys().contains(key);
}

bool legalDistinctId(std::string_view id) {
  const std::string_view trimmed = trimWhiteSpace(id);
  // Outer white space makes the id illegal; it is not trimmed for the caller. The trimmed view is
  // used only to compare lengths, so " abc" fails with 3 against 4.
  if (trimmed.empty() || trimmed.size() != id.size()) return false;
  if (!fitsGraphemes(id, maximumDistinctIdCharacters)) return false;
  if (illegalIds().contains(lowercased(id))) return false;
  return !emailPattern().matches(id);
}

bool isFlat(const BeaconryValue& value) {
  // An empty array passes, since it has no element that could fail.
  if (const auto* array = value.get<BeaconryValue::Array>()) {
    if (array->size() > maximumArrayElements) return false;
    for (const auto& element : *array) {
      if (!isFlatScalar(element)) return false;
    }
    return true;
  }
  return isFlatScalar(value);
}

bool legalProperties(const PropertyMap& properties) {
  // checkProperties returns the failure it found, so an empty result means that the properties are
  // legal.
  return !checkProperties(properties, maximumProperties, nullptr);
}

std::optional<ValidationError> validate(std::string_view name, const PropertyMap& properties) {
  if (!legalEventName(name)) return ValidationError::illegalName(std::string(name));
  return checkProperties(properties, customPropertyBudget, nullptr);
}

std::optional<ValidationError> validateMerged(const TelemetryEvent& event, std::int64_t encodedBytes) {
  if (!legalEventName(event.event)) return ValidationError::illegalName(event.event);
  // The limit is the full 100, not the caller's 90, because the context properties have been
  // merged by now.
  if (auto failure = checkProperties(event.properties, maximumProperties, &structuredKeys())) return failure;
  // The larger limit depends on the name alone: 40,000 bytes pass for "$exception" and give
  // tooLarge(40000) for any other event.
  const std::int64_t limit = event.event == "$exception" ? maximumExceptionEventBytes : maximumEventBytes;
  if (encodedBytes > limit) return ValidationError::tooLarge(encodedBytes);
  return std::nullopt;
}

}  // namespace beaconry::EventRules
