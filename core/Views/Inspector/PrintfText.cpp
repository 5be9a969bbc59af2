// Locale-independent printf-style value texts.
#include "Views/Inspector/PrintfText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace zoetra {

namespace {

// Scans a printf format from left to right, replacing each f or d conversion with the one number
// passed in and copying everything else. The scanner in printfText fills a fresh Spec per
// conversion, convert joins sign, padding and digits, and magnitude supplies the digits without a
// sign. std::to_chars ignores the locale, so the decimal mark stays a point.
struct Spec {
  bool plus = false;
  bool space = false;
  bool left = false;
  bool zero = false;
  int width = 0;
  int precision = 6;
  char conversion = 0;
};

// The digits of |value| (no sign), or "nan" / "inf".
std::string magnitude(double value, const Spec& spec) {
  const double positive = std::fabs(value);
  if (std::isnan(positive)) return "nan";
  if (std::isinf(positive)) return "inf";
  std::array<char, 512> buffer{};
  std::to_chars_result result{};
  if (spec.conversion == 'd') {
    const double whole = std::trunc(positive);
    // Past 64 bits the double's own digits are exact anyway.
    result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), whole, std::chars_format::fixed, 0);
  } else {
    result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), positive, std::chars_format::fixed,
                           spec.precision);
  }
  return std::string(buffer.data(), result.ptr);
}

std::string convert(double value, const Spec& spec) {
  std::string digits = magnitude(value, spec);
  // magnitude drops the sign, so it is read from the sign bit here, which also catches -0.0. A d
  // conversion of -0.4 truncates to zero and has to print "0", not "-0".
  const bool negative = std::signbit(value) && !(spec.conversion == 'd' && std::trunc(std::fabs(value)) == 0);
  std::string sign = negative ? "-" : spec.plus ? "+" : spec.space ? " " : "";
  const std::size_t length = sign.size() + digits.size();
  const std::size_t width = static_cast<std::size_t>(spec.width);
  if (length >= width) return sign + digits;
  const std::size_t pad = width - length;
  if (spec.left) return sign + digits + std::string(pad, ' ');
  // Zeros go between the sign and the digits: "%06.1f" of -2.5 gives "-002.5". The left flag is
  // tested first and so wins over zero, and nan or inf is padded with blanks.
  if (spec.zero && std::isfinite(value)) return sign + std::string(pad, '0') + digits;
  return std::string(pad, ' ') + sign + digits;
}

}  // namespace

QString printfText(const char* format, double value) {
  std::string out;
  const char* at = format;
  while (*at) {
    if (*at != '%') {
      out += *at++;
      continue;
    }
    if (at[1] == '%') {
      out += '%';
      at += 2;
      continue;
    }
    // Remembers the percent sign, so that an unknown conversion or a lone "%" at the end can be
    // copied back from here.
    const char* start = at++;
    Spec spec;
    for (;; ++at) {
      if (*at == '+')
        spec.plus = true;
      else if (*at == ' ')
        spec.space = true;
      else if (*at == '-')
        spec.left = true;
      else if (*at == '0')
        spec.zero = true;
      else
        break;
    }
    while (*at >= '0' && *at <= '9' && spec.width < 1000) spec.width = spec.width * 10 + (*at++ - '0');
    if (*at == '.') {
      ++at;
      // A dot without digits means precision 0, not the default 6: "%.f" of 2.5 gives "2".
      spec.precision = 0;
      while (*at >= '0' && *at <= '9' && spec.precision < 100)
        spec.precision = spec.precision * 10 + (*at++ - '0');
    }
    if (*at == 'f' || *at == 'd') {
      spec.conversion = *at++;
      out += convert(value, spec);
    } else {
      // Not a conversion this formatter knows: kept as written.
      out.append(start, at);
    }
  }
  return QString::fromStdString(out);
}

}  // namespace zoetra
