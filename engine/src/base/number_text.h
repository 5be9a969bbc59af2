// Reading numbers from text the way the strict JSON readers take them: integers, float32, enum numbers.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "base/err.h"

namespace zt::base::numtext {

// The integer rule reads text as a plain decimal integer when it holds none of '.', 'e', 'E'
// and is not exactly "-0"; every other text is read as a decimal number that must be whole.
bool looksLikeInteger(std::string_view text);

// A whole number in [lo, hi]. Plain integers take an optional sign and underscores between
// digits; a minus sign on a range without negatives passes only with all-zero digits.
// Errors: InvalidCharacter (not a number), InvalidNumber (has a fraction), Overflow (outside).
Status readInteger(std::string_view text, __int128 lo, __int128 hi, __int128& out);

template <typename T>
Status readInteger(std::string_view text, T& out) {
  __int128 value = 0;
  ZT_TRY(readInteger(text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), value));
  out = static_cast<T>(value);
  return {};
}

// A float32, rounded to nearest from the decimal text (optional sign, digits with an optional
// point and exponent). The words nan, inf and infinity in any letter case, with an optional
// sign, give the non-finite values. Values past the float32 range become infinities, values
// below its smallest step become zeros. Error: InvalidCharacter.
Status readFloat32(std::string_view text, float& out);

// A JSON number token as a 64-bit float; nothing when it is not finite in 64 bits.
std::optional<double> readFloat64(std::string_view json_number);

// A JSON number token that is a plain integer fitting in int64.
std::optional<int64_t> readInt64(std::string_view json_number);

// The enumeration number rule: the text as an unsigned integer of `bits` bits, or nothing.
std::optional<uint32_t> readEnumNumber(std::string_view text, unsigned bits);

}  // namespace zt::base::numtext
