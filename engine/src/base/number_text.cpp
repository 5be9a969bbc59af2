// Number text readers: integers, float32 and enumeration numbers.
// Whole-number checks work on the decimal digits exactly, so a long text such as
// 9007199254740993.0 is not rounded through a binary float before it is judged.
#include "base/number_text.h"

#include <charconv>
#include <cmath>

namespace zt::base::numtext {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// sign? digits ('.' digits?)? ([eE] sign? digits)?, or '.' digits ..., with at least one digit
// in the mantissa. The exponent saturates far outside any range the readers care about.
struct Decimal {
  bool negative = false;
  std::string_view unsigned_text;  // the text after the sign
  std::string_view int_digits;
  std::string_view frac_digits;
  int64_t exponent = 0;
};

constexpr int64_t kExponentCap = 1'000'000'000;

bool scanDecimal(std::string_view text, Decimal& out) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) out.negative = text[i++] == '-';
  out.unsigned_text = text.substr(i);
  size_t start = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  out.int_digits = text.substr(start, i - start);
  if (i < text.size() && text[i] == '.') {
    size_t frac = ++i;
    while (i < text.size() && isDigit(text[i])) ++i;
    out.frac_digits = text.substr(frac, i - frac);
  }
  if (out.int_digits.empty() && out.frac_digits.empty()) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative_exponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative_exponent = text[i++] == '-';
    if (i == text.size()) return false;
    int64_t exponent = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
      if (exponent < kExponentCap) exponent = exponent * 10 + (text[i] - '0');
    out.exponent = negative_exponent ? -exponent : exponent;
  }
  return i == text.size();
}

// Exponent of the leading significant digit (1234 gives 3, 0.05 gives -2); only its sign is
// used, to tell an overflow from an underflow. The value must not be zero.
int64_t leadingExponent(const Decimal& d) {
  size_t lead = d.int_digits.find_first_not_of('0');
  if (lead != std::string_view::npos)
    return static_cast<int64_t>(d.int_digits.size() - lead) - 1 + d.exponent;
  size_t first = d.frac_digits.find_first_not_of('0');
  return -static_cast<int64_t>(first) - 1 + d.exponent;
}

Status readPlainInteger(std::string_view text, __int128 lo, __int128 hi, __int128& out) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() == '_' || text.back() == '_') return Err::InvalidCharacter;
  __int128 value = 0;
  for (char c : text) {
    if (c == '_') continue;
    if (!isDigit(c)) return Err::InvalidCharacter;
    int digit = c - '0';
    value = negative ? value * 10 - digit : value * 10 + digit;
    if (value < lo || value > hi) return Err::Overflow;
  }
  out = value;
  return {};
}

// The decimal value must be whole; it is then built from its digits exactly.
Status readWholeDecimal(std::string_view text, __int128 lo, __int128 hi, __int128& out) {
  Decimal d;
  if (!scanDecimal(text, d)) return Err::InvalidCharacter;
  // Significant digits run from the first non-zero digit of int+frac to the last non-zero one.
  std::string_view digits[2] = {d.int_digits, d.frac_digits};
  size_t total = d.int_digits.size() + d.frac_digits.size();
  auto digitAt = [&](size_t k) {
    return k < digits[0].size() ? digits[0][k] : digits[1][k - digits[0].size()];
  };
  size_t first = 0;
  while (first < total && digitAt(first) == '0') ++first;
  if (first == total) {
    out = 0;
    return {};
  }
  size_t last = total;
  while (digitAt(last - 1) == '0') --last;
  // value = digits[first, last) x 10^scale
  int64_t scale =
      d.exponent - static_cast<int64_t>(d.frac_digits.size()) + static_cast<int64_t>(total - last);
  if (scale < 0) return Err::InvalidNumber;
  if (static_cast<int64_t>(last - first) + scale > 20) return Err::Overflow;
  __int128 value = 0;
  for (size_t k = first; k < last; ++k) value = value * 10 + (digitAt(k) - '0');
  for (int64_t s = 0; s < scale; ++s) value *= 10;
  if (d.negative) value = -value;
  if (value < lo || value > hi) return Err::Overflow;
  out = value;
  return {};
}

bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

bool looksLikeInteger(std::string_view text) {
  return text != "-0" && text.find_first_of(".eE") == std::string_view::npos;
}

Status readInteger(std::string_view text, __int128 lo, __int128 hi, __int128& out) {
  if (looksLikeInteger(text)) return readPlainInteger(text, lo, hi, out);
  return readWholeDecimal(text, lo, hi, out);
}

Status readFloat32(std::string_view text, float& out) {
  std::string_view rest = text;
  bool negative = false;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  float value;
  if (equalsIgnoringCase(rest, "nan")) {
    value = std::numeric_limits<float>::quiet_NaN();
  } else if (equalsIgnoringCase(rest, "inf") || equalsIgnoringCase(rest, "infinity")) {
    value = std::numeric_limits<float>::infinity();
  } else {
    Decimal d;
    if (!scanDecimal(rest, d) || d.negative || rest.empty() || rest[0] == '+') return Err::InvalidCharacter;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec == std::errc::result_out_of_range) {
      value = leadingExponent(d) >= 0 ? std::numeric_limits<float>::infinity() : 0.0f;
    } else if (ec != std::errc() || end != rest.data() + rest.size()) {
      return Err::InvalidCharacter;
    }
  }
  out = negative ? -value : value;
  return {};
}

std::optional<double> readFloat64(std::string_view json_number) {
  Decimal d;
  if (!scanDecimal(json_number, d)) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(json_number.data(), json_number.data() + json_number.size(), value);
  if (ec == std::errc::result_out_of_range) {
    if (leadingExponent(d) >= 0) return std::nullopt;
    return d.negative ? -0.0 : 0.0;
  }
  if (ec != std::errc() || end != json_number.data() + json_number.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<int64_t> readInt64(std::string_view json_number) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(json_number.data(), json_number.data() + json_number.size(), value);
  if (ec != std::errc() || end != json_number.data() + json_number.size()) return std::nullopt;
  return value;
}

std::optional<uint32_t> readEnumNumber(std::string_view text, unsigned bits) {
  if (!looksLikeInteger(text)) return std::nullopt;
  __int128 value = 0;
  if (!readPlainInteger(text, 0, (__int128{1} << bits) - 1, value).ok()) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace zt::base::numtext
