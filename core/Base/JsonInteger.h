// Reading whole numbers out of JSON: one rule for every file the application reads.
#pragma once

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <type_traits>

namespace zoetra {

// Only JSON integers count: a value written as 800.0 or 1e3 is not a whole number here, so a file
// hand-edited into a float is refused rather than read by a guess at what was meant.
enum class JsonIntegerProblem { none, notInteger, outOfRange };

// Reads `value` into `out` when it is a JSON integer within Int's range; otherwise leaves `out` as
// it was and says why not.
template <typename Int>
JsonIntegerProblem readJsonInteger(const nlohmann::json& value, Int& out) {
  static_assert(std::is_integral_v<Int>);
  if (value.is_number_unsigned()) {
    const uint64_t v = value.get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<Int>::max())) return JsonIntegerProblem::outOfRange;
    out = static_cast<Int>(v);
    return JsonIntegerProblem::none;
  }
  if (value.is_number_integer()) {
    const int64_t v = value.get<int64_t>();
    if constexpr (std::is_unsigned_v<Int>) {
      if (v < 0 || static_cast<uint64_t>(v) > std::numeric_limits<Int>::max())
        return JsonIntegerProblem::outOfRange;
    } else {
      if (v < static_cast<int64_t>(std::numeric_limits<Int>::min()) ||
          v > static_cast<int64_t>(std::numeric_limits<Int>::max()))
        return JsonIntegerProblem::outOfRange;
    }
    out = static_cast<Int>(v);
    return JsonIntegerProblem::none;
  }
  return JsonIntegerProblem::notInteger;
}

// The words a refusal puts after the field's name.
inline const char* describe(JsonIntegerProblem problem) {
  return problem == JsonIntegerProblem::outOfRange ? "is out of range" : "is not an integer";
}

}  // namespace zoetra
