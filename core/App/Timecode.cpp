// The transport's time text.
#include "App/Timecode.h"

#include <algorithm>
#include <cmath>

#include "Engine/EngineError.h"

namespace zoetra::Timecode {

QString clock(std::int64_t flicks) {
  const auto hundredths =
      std::max<std::int64_t>(0, std::llround(static_cast<double>(flicks) / Flicks::perSecond * 100));
  return QString::asprintf("%02lld:%02lld.%02lld", static_cast<long long>(hundredths / 6000),
                           static_cast<long long>(hundredths / 100 % 60),
                           static_cast<long long>(hundredths % 100));
}

}  // namespace zoetra::Timecode
