// Fuzz target: SVG path data and the wordmark's SVG reader on arbitrary text.
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "DesignSystem/Brand/SVGPath.h"
#include "DesignSystem/Brand/ZoetraIcons.h"
#include "DesignSystem/Brand/ZoetraWordmark.h"

namespace {

// Every point a reader hands out must be finite: the painter and the splash scale them further.
void checkFinite(const QPainterPath& path) {
  for (int i = 0; i < path.elementCount(); ++i) {
    const auto element = path.elementAt(i);
    if (!std::isfinite(element.x) || !std::isfinite(element.y)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  if (const auto path = zoetra::SVGPath::parse(text)) {
    if (path->elementCount() == 0) std::abort();
    checkFinite(*path);
  }
  if (const auto wordmark = zoetra::ZoetraWordmark::parse(text)) {
    if (wordmark->layers().empty() || !(wordmark->viewBox().width() > 0)) std::abort();
    for (const auto& layer : wordmark->layers()) {
      checkFinite(layer.path);
      if (layer.fill.alpha() != 255) std::abort();
    }
    for (const auto& layer : wordmark->makeLayer(280).layers) checkFinite(layer.path);
  }
  if (const auto unit = zoetra::ZoetraIcons::outline(text)) checkFinite(*unit);
  return 0;
}
