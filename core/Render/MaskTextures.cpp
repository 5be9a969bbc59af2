// MaskTextures: coverage drawn with antialiasing on an 8-bit alpha image, feathered by the blur.
#include "Render/MaskTextures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Render/GaussianBlur.h"

namespace zoetra {

namespace {

using MaskKind = ProjectSnapshot::MaskKind;

// Turns a mask with coordinates given as fractions of the canvas into 8-bit coverage, and keeps
// the results in a process-wide cache. texture() takes the lock, looks up the mask and size, and
// on a miss calls coverage(), copies its packed bytes into a texture and stores that. coverage()
// paints white shapes through drawShape() on a cleared alpha image, then blurs them if the mask is
// feathered. Points and rects that are malformed or not finite are dropped before they reach the
// painter, so a bad mask draws less rather than failing.
std::optional<QPointF> pointOf(const ProjectSnapshot::Point& point, int width, int height) {
  if (point.size() < 2 || !std::isfinite(point[0]) || !std::isfinite(point[1])) return std::nullopt;
  return QPointF(point[0] * width, point[1] * height);
}

std::vector<QPointF> pointsOf(const std::vector<ProjectSnapshot::Point>& points, int width, int height) {
  std::vector<QPointF> kept;
  for (const ProjectSnapshot::Point& point : points)
    if (const auto p = pointOf(point, width, height)) kept.push_back(*p);
  return kept;
}

// Normalizing lets a rect dragged leftwards or upwards work: {0.5, 0.5, -0.25, 0.25} on a 100 ×
// 100 canvas becomes x 25 to 50, y 50 to 75.
std::optional<QRectF> rectOf(const std::vector<double>& rect, int width, int height) {
  if (rect.size() != 4 || !std::all_of(rect.begin(), rect.end(), [](double v) { return std::isfinite(v); }))
    return std::nullopt;
  return QRectF(rect[0] * width, rect[1] * height, rect[2] * width, rect[3] * height).normalized();
}

void drawStroke(QPainter& painter, const ProjectSnapshot::Stroke& stroke, int width, int height) {
  const std::vector<QPointF> points = pointsOf(stroke.points, width, height);
  // The radius scales by width alone, so a brush stays round on a canvas that is not square: 0.05
  // at width 200 is 10 pixels, drawn with a pen 20 wide.
  const double radius = stroke.radius * width;
  // A zero-width pen would draw a one-pixel hairline rather than nothing.
  if (points.empty() || !std::isfinite(radius) || radius <= 0.0) return;
  // Clear removes coverage under the stroke whatever the pen's colour, so an erase stroke cuts
  // into what is already painted.
  painter.setCompositionMode(stroke.erase ? QPainter::CompositionMode_Clear
                                          : QPainter::CompositionMode_SourceOver);
  // A lone point has no segment for a polyline to follow, so a click is drawn as a filled disc.
  if (points.size() == 1) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(points.front(), radius, radius);
  } else {
    painter.setPen(QPen(Qt::white, 2.0 * radius, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(points.data(), static_cast<int>(points.size()));
  }
  // The painter is shared by all strokes, so the mode goes back to normal drawing here.
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void drawShape(QPainter& painter, const ProjectSnapshot::Mask& mask, int width, int height) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  switch (mask.kind) {
    case MaskKind::rect:
      if (const auto rect = rectOf(mask.rect, width, height)) painter.drawRect(*rect);
      return;
    case MaskKind::ellipse:
      if (const auto rect = rectOf(mask.rect, width, height)) painter.drawEllipse(*rect);
      return;
    case MaskKind::path: {
      const std::vector<QPointF> points = pointsOf(mask.points, width, height);
      // Fewer than three points enclose no area. The winding rule keeps an overlap filled where
      // the outline runs round it twice in the same direction.
      if (points.size() > 2)
        painter.drawPolygon(points.data(), static_cast<int>(points.size()), Qt::WindingFill);
      return;
    }
    case MaskKind::painted:
      // Strokes are drawn in list order, which matters: an erase affects only earlier strokes, and
      // later ones can paint over the gap.
      for (const ProjectSnapshot::Stroke& stroke : mask.strokes) drawStroke(painter, stroke, width, height);
      return;
  }
}

}  // namespace

MaskTextures& MaskTextures::shared() {
  static MaskTextures instance;
  return instance;
}

size_t MaskTextures::KeyHash::operator()(const Key& key) const noexcept {
  size_t seed = snapshot::qHash(key.mask);
  // Width fills the high 32 bits and height the low ones, so 640 × 360 and 360 × 640 pack
  // differently. The unsigned cast stops a negative height from spreading its sign over the width.
  seed ^= std::hash<int64_t>()(static_cast<int64_t>(key.width) << 32 | static_cast<uint32_t>(key.height)) +
          0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
  return seed;
}

std::optional<std::vector<uint8_t>> MaskTextures::coverage(const ProjectSnapshot::Mask& mask, int width,
                                                           int height, RowBandPool* pool) {
  if (width <= 0 || height <= 0 || width > Texture::maxSide || height > Texture::maxSide) return std::nullopt;
  QImage image(width, height, QImage::Format_Alpha8);
  if (image.isNull()) return std::nullopt;
  // A new QImage holds uninitialised memory, so whatever the shape leaves uncovered must be zeroed
  // first.
  image.fill(0);
  {
    // The inner scope ends the painter before the image's rows are read.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawShape(painter, mask, width, height);
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height);
  // QImage pads its rows to four bytes, so a row 5 wide takes 8 there but 5 here; one copy of the
  // whole block would skew the picture.
  for (int y = 0; y < height; ++y)
    std::memcpy(bytes.data() + static_cast<size_t>(y) * width, image.constScanLine(y),
                static_cast<size_t>(width));
  if (std::isfinite(mask.feather) && mask.feather > 0.5) {
    std::vector<float> plane(bytes.begin(), bytes.end());
    gaussianBlurPlane(plane.data(), width, height, mask.feather * 0.5, BlurEdge::clamp, pool);
    // Holding the value to 255 before adding the half keeps the cast in range: 127.6 gives 128,
    // and 255 gives 255.5, cut to 255.
    std::transform(plane.begin(), plane.end(), bytes.begin(),
                   [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); });
  }
  return bytes;
}

std::optional<Texture> MaskTextures::texture(const ProjectSnapshot::Mask& mask, int width, int height,
                                             RowBandPool* pool) {
  std::lock_guard<std::mutex> hold(lock_);
  Key key{mask, width, height};
  if (const auto found = cache_.find(key); found != cache_.end()) return found->second;
  const auto bytes = coverage(mask, width, height, pool);
  // A failure returns before anything is cached, so a later call with the same key tries again.
  if (!bytes) return std::nullopt;
  std::optional<Texture> texture = Texture::make(width, height, PixelFormat::r8Coverage);
  if (!texture) return std::nullopt;
  for (int y = 0; y < height; ++y)
    std::memcpy(texture->mutableRow(y), bytes->data() + static_cast<size_t>(y) * width,
                static_cast<size_t>(width));
  if (cache_.size() > capacity) cache_.clear();
  cache_.emplace(std::move(key), *texture);
  return texture;
}

size_t MaskTextures::cachedCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return cache_.size();
}

}  // namespace zoetra
