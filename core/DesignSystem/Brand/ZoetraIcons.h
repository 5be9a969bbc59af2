// ZoetraIcons: the application's icon set: symbol names to icon files, unit outlines, painting.
#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>

class QPainter;

namespace zoetra {

// One icon set over a bundle folder: outlines read once per resolved name and kept; misses are
// not kept, so an icon added later is found at its next use. Thread-safe.
class IconSet {
 public:
  // Gives the bundle folder (none: no bundle), asked at every read that misses the cache.
  using BundleFolder = std::function<std::optional<QString>()>;
  explicit IconSet(BundleFolder bundle) : bundle_(std::move(bundle)) {}

  // The unit outline (view box onto the unit square, y downwards, non-zero filling) of the
  // resolved name, or none when the icon cannot be found or read.
  std::optional<QPainterPath> path(const QString& name);

 private:
  BundleFolder bundle_;
  std::mutex lock_;
  QHash<QString, QPainterPath> cache_;
};

namespace ZoetraIcons {

// The icon file name (without ".svg") for a symbol name; other names are taken as file names.
QString resolve(const QString& name);
// The 96 symbol names of the table, for sheets and checks of the set's completeness.
QStringList symbolNames();

// The process's icon set, over the process's bundle.
IconSet& shared();
std::optional<QPainterPath> path(const QString& name);

// An icon file's text into its unit outline: every parseable `path` element's data, joined.
std::optional<QPainterPath> outline(const QString& svg);

// An alpha mask of the icon, size × size pixels, opaque black where the icon is, for the caller
// to tint; its "Description" text is the label. A null image when the icon has no outline.
QImage templateImage(const QString& name, int size, const QString& label);

}  // namespace ZoetraIcons

// Fills the named icon's outline stretched over `rect` in `color`; a missing icon draws nothing.
void paintIcon(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);
// The same with an outline already at hand (an icon set of one's own).
void paintIcon(QPainter& painter, const QRectF& rect, const std::optional<QPainterPath>& unit,
               const QColor& color);

}  // namespace zoetra
