// ByteCountText: decimal-unit file sizes, rounded in integers so no value lands between units.
#include "Base/ByteCountText.h"

#include <array>

namespace zoetra {

namespace {

struct Unit {
  const char* name;
  int decimals;
};

constexpr std::array<Unit, 6> kUnits{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};

using Wide = unsigned __int128;  // bytes x 100 passes 64 bits from about 184 PB on

Wide power(Wide base, int exponent) {
  Wide result = 1;
  while (exponent-- > 0) result *= base;
  return result;
}

// `scaled` hundredths (or tenths, or units) of a unit, as text with trailing zeros dropped.
QString decimalText(Wide scaled, int decimals) {
  const Wide step = power(10, decimals);
  QString text = QString::number(static_cast<qulonglong>(scaled / step));
  QString fraction = QString::number(static_cast<qulonglong>(scaled % step)).rightJustified(decimals, u'0');
  while (fraction.endsWith(u'0')) fraction.chop(1);
  if (!fraction.isEmpty()) text += u'.' + fraction;
  return text;
}

}  // namespace

QString fileByteCountText(int64_t bytes) {
  if (bytes == 0) return QStringLiteral("Zero KB");
  const QString sign = bytes < 0 ? QStringLiteral("-") : QString();
  // Negate in the wide type: the lowest int64 has no positive counterpart in 64 bits.
  const Wide count = bytes < 0 ? Wide(0) - Wide(static_cast<__int128>(bytes)) : Wide(bytes);
  if (count == 1) return sign + QStringLiteral("1 byte");
  if (count < 1000) return sign + QStringLiteral("%1 bytes").arg(static_cast<qulonglong>(count));

  for (size_t i = 0; i < kUnits.size(); ++i) {
    const Unit& unit = kUnits[i];
    const Wide divisor = power(1000, static_cast<int>(i) + 1);
    const Wide step = power(10, unit.decimals);
    const Wide scaled = (count * step + divisor / 2) / divisor;  // halves up
    const bool last = i + 1 == kUnits.size();
    if (scaled >= 1000 * step && !last) continue;
    return sign + decimalText(scaled, unit.decimals) + u' ' + QLatin1String(unit.name);
  }
  return {};  // unreachable: the last unit always answers
}

}  // namespace zoetra
