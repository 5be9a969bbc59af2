// VideoPixelSettings: the reduced decode size.
#include "Media/VideoPixelSettings.h"

#include <algorithm>
#include <cmath>

namespace zoetra {

VideoPixelSettings VideoPixelSettings::bgra() { return {}; }

VideoPixelSettings VideoPixelSettings::bgra(const ExportSourceInfo& source, double needWidth,
                                            double needHeight) {
  VideoPixelSettings settings;
  if (source.width <= 0 || source.height <= 0) return settings;
  const double s = std::max(needWidth / source.width, needHeight / source.height);
  // At three quarters of the source size or more, the full frame is converted and the renderer
  // scales; NaN (an unknown need) compares false and also keeps the full size.
  if (!(s < 0.75)) return settings;
  const bool turned = source.rotation % 180 != 0;
  const double storedWidth = turned ? source.height : source.width;
  const double storedHeight = turned ? source.width : source.height;
  auto even = [s](double length) { return std::max(2, 2 * int(std::ceil(s * length / 2))); };
  settings.width = even(storedWidth);
  settings.height = even(storedHeight);
  return settings;
}

}  // namespace zoetra
