// ISO 8601 internet date-time texts.
#include "Support/Iso8601.h"

#include <cstdio>

namespace beaconry {

using namespace std::chrono;

std::string formatIso8601(Date date) {
  // Flooring, unlike a cast, rounds towards the past on both sides of 1970, which keeps the time
  // of day non-negative. One nanosecond before 1970 becomes -1 ms, then day -1 with 86399999 ms
  // left over, written as 1969-12-31T23:59:59.999Z.
  const auto millis = floor<milliseconds>(date);
  const auto day = floor<days>(millis);
  const year_month_day ymd{day};
  const hh_mm_ss<milliseconds> time{millis - day};
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02lld.%03lldZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<long long>(time.seconds().count()),
                static_cast<long long>(time.subseconds().count()));
  return text;
}

std::string formatIso8601Seconds(Date date) {
  // Dates of the nanosecond range have four-digit years, so the seconds end at the same place.
  return formatIso8601(date).substr(0, 19) + "Z";
}

namespace {

// Reads exactly `width` digits at `pos`, advancing it.
std::optional<int> digits(std::string_view text, std::size_t& pos, std::size_t width) {
  // A failed read returns before pos moves; it advances only once the full width has been read.
  if (pos + width > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += width;
  return value;
}

// Consumes the character only on a match, so parseIso8601 can try an optional "." or "Z" and go on
// from the same place when it isn't there.
bool literal(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

std::optional<Date> parseIso8601(std::string_view text) {
  std::size_t pos = 0;
  const auto y = digits(text, pos, 4);
  if (!y || !literal(text, pos, '-')) return std::nullopt;
  const auto mo = digits(text, pos, 2);
  if (!mo || !literal(text, pos, '-')) return std::nullopt;
  const auto d = digits(text, pos, 2);
  if (!d || !literal(text, pos, 'T')) return std::nullopt;
  const auto h = digits(text, pos, 2);
  if (!h || !literal(text, pos, ':')) return std::nullopt;
  const auto mi = digits(text, pos, 2);
  if (!mi || !literal(text, pos, ':')) return std::nullopt;
  const auto s = digits(text, pos, 2);
  if (!s) return std::nullopt;

  const year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
  // The digits are read without regard to range, so "2023-02-30" gets this far and is refused by
  // ok(), which knows month lengths and leap years.
  if (!ymd.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;

  nanoseconds fraction{0};
  if (literal(text, pos, '.')) {
    long long value = 0;
    std::size_t count = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Stops at the tenth digit, which nanoseconds could not hold.
      if (++count > 9) return std::nullopt;
      value = value * 10 + (text[pos++] - '0');
    }
    if (count == 0) return std::nullopt;
    // Scales the digits read to nanoseconds: ".25" gives value 25 and count 2, and seven more
    // factors of ten make 250000000.
    for (std::size_t i = count; i < 9; ++i) value *= 10;
    fraction = nanoseconds{value};
  }

  minutes offset{0};
  if (!literal(text, pos, 'Z')) {
    if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return std::nullopt;
    const int sign = text[pos++] == '-' ? -1 : 1;
    const auto oh = digits(text, pos, 2);
    if (!oh || !literal(text, pos, ':')) return std::nullopt;
    const auto om = digits(text, pos, 2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    // The sign covers hours and minutes together: "-05:30" is -330 minutes. The offset is
    // subtracted below to reach UTC, so 12:00:00+02:00 becomes 10:00:00.
    offset = minutes{sign * (*oh * 60 + *om)};
  }
  if (pos != text.size()) return std::nullopt;

  // Whole seconds first: a year such as 9999 is a valid text but lies outside what a nanosecond count
  // in 64 bits can hold, and the conversion must not overflow.
  const sys_seconds whole = sys_days{ymd} + hours{*h} + minutes{*mi} + seconds{*s} - offset;
  // The bounds sit a full second inside the range of Date, so adding a fraction of up to 999999999
  // ns to the latest second allowed still cannot overflow.
  constexpr auto earliest = ceil<seconds>(Date::min()) + seconds{1};
  constexpr auto latest = floor<seconds>(Date::max()) - seconds{1};
  if (whole < earliest || whole > latest) return std::nullopt;
  return Date{whole} + fraction;
}

std::optional<Date> parseIso8601WithFraction(std::string_view text) {
  // Index 19 is the place right after "YYYY-MM-DDTHH:MM:SS". The size test must come first to keep
  // the index in bounds; everything else is left to parseIso8601.
  if (text.size() < 21 || text[19] != '.') return std::nullopt;
  return parseIso8601(text);
}

}  // namespace beaconry
