// EventRules: what an event's name, keys, values, size and distinct id may be, and ValidationError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "Models/BeaconryValue.h"

namespace beaconry {

struct TelemetryEvent;

// The first rule an event breaks. A returned value, never thrown.
struct ValidationError {
  enum class Kind { illegalName, tooManyProperties, illegalKey, nonFlatValue, tooLarge };

  Kind kind;
  // The name (illegalName) or the key (illegalKey, nonFlatValue); empty otherwise.
  std::string text;
  // The property count (tooManyProperties) or the encoded byte count (tooLarge); 0 otherwise.
  std::int64_t count = 0;

  static ValidationError illegalName(std::string name) { return {Kind::illegalName, std::move(name), 0}; }
  static ValidationError tooManyProperties(std::int64_t count) {
    return {Kind::tooManyProperties, {}, count};
  }
  static ValidationError illegalKey(std::string key) { return {Kind::illegalKey, std::move(key), 0}; }
  static ValidationError nonFlatValue(std::string key) { return {Kind::nonFlatValue, std::move(key), 0}; }
  static ValidationError tooLarge(std::int64_t bytes) { return {Kind::tooLarge, {}, bytes}; }

  friend bool operator==(const ValidationError&, const ValidationError&) = default;
};

// Stateless and pure: every check may run on any thread. The sets and patterns are made once, on
// first use.
namespace EventRules {

inline constexpr std::size_t maximumProperties = 100;
// What a caller may pass to validate: room is left for the context properties added later.
inline constexpr std::size_t customPropertyBudget = 90;
inline constexpr std::int64_t maximumEventBytes = 32'768;
inline constexpr std::int64_t maximumExceptionEventBytes = 65'536;
// User-perceived characters of a text value, and elements of an array value.
inline constexpr std::size_t maximumTextCharacters = 1'024;
inline constexpr std::size_t maximumArrayElements = 50;
inline constexpr std::size_t maximumDistinctIdCharacters = 200;

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// The 27 names beginning with "$" that events may use.
const TextSet& reservedEvents();
// The 15 keys beginning with "$ai_" that properties may use.
const TextSet& aiPropertyKeys();
// Keys whose values validateMerged does not examine ("$exception_list").
const TextSet& structuredKeys();

bool legalEventName(std::string_view name);
bool legalKey(std::string_view key);
bool legalDistinctId(std::string_view id);
// A string of at most 1,024 characters, an integer, a bool, null, a finite number, or an array of at
// most 50 such scalars. Objects never.
bool isFlat(const BeaconryValue& value);
// At most 100 properties, every key legal and every value flat.
bool legalProperties(const PropertyMap& properties);

// Caller properties: the name, at most 90 properties, then every key (in code-point order) before any
// value (in the same order). The first failure, or nothing.
std::optional<ValidationError> validate(std::string_view name, const PropertyMap& properties);

// A complete event and the byte length of its encoding as it will be stored: the name, at most 100
// properties, keys, values except those of structuredKeys, then the size (65,536 bytes for
// "$exception", 32,768 for every other name; equal to the limit passes). Reads only the event's name
// and properties.
std::optional<ValidationError> validateMerged(const TelemetryEvent& event, std::int64_t encodedBytes);

}  // namespace EventRules
}  // namespace beaconry
