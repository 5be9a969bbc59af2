// BeaconryValue: the one property value type of the SDK, a small JSON value with distinct integers.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Models/RawValue.h"
#include "Support/JsonType.h"

namespace beaconry {

// An immutable-by-convention value: copies are independent and may cross threads freely. Nesting is
// unlimited in the type; the event rules accept only flat values.
class BeaconryValue {
 public:
  using Array = std::vector<BeaconryValue>;
  // Keys are kept sorted by their UTF-8 bytes, which is code-point order.
  using Object = std::map<std::string, BeaconryValue, std::less<>>;

  // The seven cases, in the order of the variant's alternatives.
  enum class Kind { string, integer, number, boolean, array, object, null };

  // null
  BeaconryValue() noexcept : storage_(nullptr) {}
  BeaconryValue(std::nullptr_t) noexcept : storage_(nullptr) {}
  // string. The `const char*` form keeps a text literal from converting to bool.
  BeaconryValue(std::string text) : storage_(std::move(text)) {}
  BeaconryValue(std::string_view text) : storage_(std::string(text)) {}
  BeaconryValue(const char* text) : storage_(std::string(text)) {}
  // A character literal is a one-character text, not its code as an integer.
  BeaconryValue(char character) : storage_(std::string(1, character)) {}
  // integer, from any integral type but bool and the character types.
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t>)
      BeaconryValue(T value)
      : storage_(static_cast<std::int64_t>(value)) {}
  // number
  BeaconryValue(double value) noexcept : storage_(value) {}
  BeaconryValue(float value) noexcept : storage_(static_cast<double>(value)) {}
  // bool; a template so that pointers never convert to it.
  template <std::same_as<bool> T>
  BeaconryValue(T value) noexcept : storage_(value) {}
  // array and object. There is deliberately no initializer-list constructor: `BeaconryValue{v}`
  // would then wrap a copy in an array.
  BeaconryValue(Array values) : storage_(std::move(values)) {}
  BeaconryValue(Object members) : storage_(std::move(members)) {}

  Kind kind() const noexcept { return static_cast<Kind>(storage_.index()); }
  bool isNull() const noexcept { return kind() == Kind::null; }

  // The payload when the value holds type T (std::string, std::int64_t, double, bool, Array, Object),
  // else null. No conversion between cases.
  template <class T>
  const T* get() const noexcept {
    return std::get_if<T>(&storage_);
  }

  // The text of a `string`; nothing for the six other cases.
  std::optional<std::string> stringValue() const;

  // Same case and equal payloads; doubles compare under IEEE rules (NaN is unequal to itself, 0.0
  // equals -0.0).
  friend bool operator==(const BeaconryValue& a, const BeaconryValue& b) { return a.storage_ == b.storage_; }

  // JSON form. toJson throws EncodingError::invalidValue for a non-finite number anywhere inside.
  Json toJson() const;
  // Decodes one JSON value: null, boolean, then integral numbers that fit int64 as `integer`, other
  // numbers as `number`, string, array, object. Never throws for a parsed Json.
  static BeaconryValue fromJson(const Json& json);

  // Compact JSON text; throws EncodingError::invalidValue for non-finite numbers.
  std::string encode() const;
  // From JSON text; malformed or too deeply nested text throws DecodingError::dataCorrupted.
  static BeaconryValue decode(std::string_view text);

  // Bounded measurement forms: what a duration, a free text or a size may be reported as. Pure and
  // thread-safe.

  // One day; every duration is clamped to 0 ... maximumDurationMs.
  static constexpr std::int64_t maximumDurationMs = 86'400'000;
  // An `integer` of the milliseconds clamped to 0 ... one day.
  static BeaconryValue duration(std::int64_t ms);
  template <std::integral T>
  requires(!std::same_as<T, std::int64_t> && !std::same_as<T, bool>) static BeaconryValue duration(T ms) {
    if constexpr (std::is_unsigned_v<T>) {
      if (ms > static_cast<std::make_unsigned_t<std::int64_t>>(maximumDurationMs)) return maximumDurationMs;
    }
    return duration(static_cast<std::int64_t>(ms));
  }
  // Rounded to whole milliseconds, halves away from zero, then clamped; NaN and infinities give 0, as a
  // measurement that failed says nothing about how long anything took.
  static BeaconryValue duration(double ms);
  // An `integer`: a negative value becomes 0, then at most `max` (a negative `max` comes back as is).
  static BeaconryValue count(std::int64_t value, std::int64_t max);
  // The text when the whole of it is 1 to 64 of [a-z0-9_.-], else "other".
  static BeaconryValue token(std::string_view text);
  // The text when `allowed` holds it exactly (letter case counts), else `fallback`, which is used as
  // given.
  template <std::ranges::input_range R>
  requires std::convertible_to<std::ranges::range_reference_t<R>, std::string_view>
  static BeaconryValue closed(std::string_view text, const R& allowed, std::string_view fallback) {
    for (const auto& member : allowed) {
      if (std::string_view(member) == text) return text;
    }
    return fallback;
  }
  static BeaconryValue closed(std::string_view text, std::initializer_list<std::string_view> allowed,
                              std::string_view fallback) {
    return closed<std::initializer_list<std::string_view>>(text, allowed, fallback);
  }
  // The raw text of an enumeration case.
  template <RawTextEnum E>
  static BeaconryValue closed(E value) {
    return rawValue(value);
  }
  // The label of the bucket `value` falls in: the first edge it is strictly below names the label at
  // that edge's position, a value equal to an edge belongs above it, and NaN or an infinity gives the
  // first label. Edges are used as given (expected ascending). A table whose label count is not edges
  // + 1 is a caller's mistake: it gives the last label (an empty text when there are no labels) and
  // nothing past the list is read.
  static BeaconryValue bucket(double value, std::span<const double> edges,
                              std::span<const std::string_view> labels);

 private:
  std::variant<std::string, std::int64_t, double, bool, Array, Object, std::nullptr_t> storage_;
};

// A map of property keys to values, as events and person profiles carry them.
using PropertyMap = BeaconryValue::Object;

// JSON object of a property map, and back (a non-object is a DecodingError::typeMismatch).
Json propertiesToJson(const PropertyMap& properties);
PropertyMap propertiesFromJson(const Json& json);

}  // namespace beaconry
