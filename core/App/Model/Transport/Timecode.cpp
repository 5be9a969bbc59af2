// The time and size texts of the interface.
#include "App/Model/Transport/Timecode.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "Base/ByteCountText.h"
#include "Engine/EngineError.h"

namespace zoetra::Timecode {

namespace {

// Both operands become doubles before dividing, so the fraction of a second survives.
double secondsOf(std::int64_t flicks) {
  return static_cast<double>(flicks) / static_cast<double>(Flicks::perSecond);
}

// Two decimals of `value`, correctly rounded: the C library's printf may round a tie up instead.
QString twoDecimals(double value) {
  // Ample room: the largest 64-bit flick count is about 13 billion seconds, 11 digits before the
  // point.
  std::array<char, 64> digits{};
  const auto [end, error] =
      std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, 2);
  if (error != std::errc()) return QStringLiteral("0.00");
  // std::to_chars writes no terminating null, so the length is passed explicitly.
  return QString::fromLatin1(digits.data(), end - digits.data());
}

}  // namespace

QString seconds(std::int64_t flicks) { return twoDecimals(secondsOf(flicks)) + QLatin1Char('s'); }

QString clock(std::int64_t flicks) {
  // Rounds once to whole hundredths and splits afterwards, so a carry reaches the minutes: 59.996
  // s becomes 6000 hundredths and reads "01:00.00", never "00:60.00".
  const auto hundredths = std::max<std::int64_t>(0, std::llround(secondsOf(flicks) * 100));
  return QString::asprintf("%02lld:%02lld.%02lld", static_cast<long long>(hundredths / 6000),
                           static_cast<long long>(hundredths / 100 % 60),
                           static_cast<long long>(hundredths % 100));
}

QString ruler(std::int64_t flicks) {
  const double value = secondsOf(flicks);
  const double whole = std::round(value);
  // The tolerance absorbs times that miss a whole second by rounding: 119.9995 s reads "2:00".
  if (std::abs(whole - value) < 0.001) {
    const auto total = static_cast<long long>(whole);
    return QString::asprintf("%lld:%02lld", total / 60, total % 60);
  }
  return twoDecimals(value);
}

QString bytes(std::uint64_t count) {
  // Capped before the cast, since a larger count would turn negative as a signed value.
  constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return fileByteCountText(static_cast<std::int64_t>(std::min(count, largest)));
}

}  // namespace zoetra::Timecode
