// ZoetraIcons: the symbol table, reading icon files into unit outlines, the cache and painting.
#include "DesignSystem/Brand/ZoetraIcons.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTransform>
#include <array>
#include <utility>

#include "DesignSystem/Brand/SVGPath.h"
#include "DesignSystem/Brand/ZoetraWordmark.h"
#include "Resources/ZoetraResources.h"

namespace zoetra {

namespace {

// Left is the name callers ask for, right the file under Icons without ".svg". The size is written
// out, so a row added without raising 96 does not compile, and a row removed without lowering it
// leaves an empty pair that symbolNames() would list as an empty name.
constexpr std::array<std::pair<const char*, const char*>, 96> kSymbols{{
    {"arrow.counterclockwise", "arrow-counter-clockwise"},
    {"arrow.down.to.line", "arrow-line-down"},
    {"arrow.left.square", "arrow-square-left"},
    {"arrow.left.to.line", "arrow-line-left"},
    {"arrow.right.square", "arrow-square-right"},
    {"arrow.right.to.line", "arrow-line-right"},
    {"arrow.triangle.2.circlepath", "arrows-clockwise"},
    {"arrow.up.left.and.arrow.down.right", "arrows-out-simple"},
    {"arrow.up.right.square", "arrow-square-out"},
    {"arrow.up.to.line", "arrow-line-up"},
    {"arrow.uturn.backward", "arrow-u-up-left"},
    {"backward.frame.fill", "skip-back-fill"},
    {"camera.filters", "circles-three"},
    {"checkerboard.rectangle", "checkerboard"},
    {"checkmark", "check"},
    {"moon", "moon"},
    {"sun.max", "sun"},
    {"desktopcomputer", "desktop"},
    {"checkmark.circle", "check-circle"},
    {"checkmark.circle.fill", "check-circle-fill"},
    {"chevron.down", "caret-down"},
    {"chevron.right", "caret-right"},
    {"chevron.up", "caret-up"},
    {"chevron.up.chevron.down", "caret-up-down"},
    {"circle.fill", "circle-fill"},
    {"circle.lefthalf.filled", "circle-half"},
    {"command", "command"},
    {"crop", "crop"},
    {"doc", "file"},
    {"doc.on.doc", "copy"},
    {"ellipsis.circle", "dots-three-circle"},
    {"exclamationmark.triangle", "warning"},
    {"eye", "eye"},
    {"eye.slash", "eye-slash"},
    {"eyedropper", "eyedropper"},
    {"face.smiling", "smiley"},
    {"film", "film-strip"},
    {"film.stack", "film-slate"},
    {"folder", "folder"},
    {"folder.badge.plus", "folder-plus"},
    {"folder.open", "folder-open"},
    {"forward.frame.fill", "skip-forward-fill"},
    {"gauge.with.dots.needle.67percent", "gauge"},
    {"gearshape", "gear-six"},
    {"hand.draw", "hand-grabbing"},
    {"hand.raised", "hand-palm"},
    {"info.circle", "info"},
    {"line.3.horizontal", "dots-six-vertical"},
    {"lock.fill", "lock"},
    {"lock.open", "lock-open"},
    {"magnifyingglass", "magnifying-glass"},
    {"minus.circle", "minus-circle"},
    {"minus.circle.fill", "minus-circle-fill"},
    {"minus.magnifyingglass", "magnifying-glass-minus"},
    {"paintpalette", "palette"},
    {"paperclip", "paperclip"},
    {"paperplane", "paper-plane-tilt"},
    {"pause.fill", "pause-fill"},
    {"pencil.tip.crop.circle", "paint-brush"},
    {"photo", "image"},
    {"photo.badge.plus", "image-square"},
    {"photo.on.rectangle", "images"},
    {"play.fill", "play-fill"},
    {"plus", "plus"},
    {"plus.magnifyingglass", "magnifying-glass-plus"},
    {"plus.rectangle.on.rectangle", "rows-plus-top"},
    {"questionmark.folder", "folder-dashed"},
    {"record.circle", "record"},
    {"record.circle.fill", "record-fill"},
    {"rectangle.dashed.badge.record", "screencast"},
    {"rectangle.lefthalf.inset.filled.arrow.left", "arrow-fat-left"},
    {"rectangle.righthalf.inset.filled.arrow.right", "arrow-fat-right"},
    {"rectangle.stack", "stack-simple"},
    {"scissors", "scissors"},
    {"slider.horizontal.3", "sliders-horizontal"},
    {"sparkles", "sparkle"},
    {"sparkles.rectangle.stack", "gif"},
    {"square.3.layers.3d", "stack"},
    {"square.and.arrow.down", "download-simple"},
    {"square.dashed", "frame-corners"},
    {"square.grid.3x3", "grid-nine"},
    {"stethoscope", "stethoscope"},
    {"stop.circle.fill", "stop-circle-fill"},
    {"stop.fill", "stop-fill"},
    {"textformat", "text-aa"},
    {"trash", "trash"},
    {"video", "video-camera"},
    {"wand.and.stars", "magic-wand"},
    {"xmark", "x"},
    {"xmark.circle.fill", "x-circle-fill"},
    {"xmark.octagon", "x-circle"},
    // Named by their files, for the timeline's fit and the action bar's range controls.
    {"arrows-out-line-horizontal", "arrows-out-line-horizontal"},
    {"caret-line-left", "caret-line-left"},
    {"caret-line-right", "caret-line-right"},
    {"flag", "flag"},
    {"flag-checkered", "flag-checkered"},
}};

// Built on the first call, then only read. Initialisation of a local static is thread-safe, so
// resolve() needs no lock of its own.
const QHash<QString, QString>& table() {
  static const QHash<QString, QString> built = [] {
    QHash<QString, QString> map;
    // A symbol listed twice would keep its later file here, while symbolNames() would list it
    // twice.
    for (const auto& [symbol, file] : kSymbols) map.insert(QLatin1String(symbol), QLatin1String(file));
    return map;
  }();
  return built;
}

// None means the file could not be opened or is not valid UTF-8; an empty file gives an empty
// string, which outline() then rejects for its lack of a view box.
std::optional<QString> readUtf8(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString text = decoder.decode(file.readAll());
  // The error state is only meaningful once the decoded data has been turned into the string
  // above, so this check has to follow it.
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<QPainterPath> IconSet::path(const QString& name) {
  // The cache is keyed by the resolved name, so "checkmark" and "check" share one entry. Resolving
  // reads only the constant table and can stay outside the lock.
  const QString resolved = ZoetraIcons::resolve(name);
  // Held through the file read and the parsing, so two threads asking for the same new icon read
  // it once. The mutex is not recursive: a bundle function that asked this same set for an icon
  // would deadlock.
  std::lock_guard guard(lock_);
  if (auto it = cache_.constFind(resolved); it != cache_.constEnd()) return *it;
  // An empty std::function throws when called, so a set built without one counts as having no
  // bundle.
  const std::optional<QString> bundle = bundle_ ? bundle_() : std::nullopt;
  // A name with a slash would reach outside the Icons folder.
  if (!bundle || resolved.isEmpty() || resolved.contains(u'/')) return std::nullopt;
  // "checkmark" becomes <bundle>/Icons/check.svg.
  const std::optional<QString> text =
      readUtf8(*bundle + QStringLiteral("/Icons/") + resolved + QStringLiteral(".svg"));
  if (!text) return std::nullopt;
  std::optional<QPainterPath> unit = ZoetraIcons::outline(*text);
  // Only a successful outline is stored; a file that fails to parse is read again at the next
  // request.
  if (unit) cache_.insert(resolved, *unit);
  return unit;
}

namespace ZoetraIcons {

// The table is consulted first, so a name that is both a symbol and a file name follows its table
// row: "film" gives "film-strip". Unknown names come back unchanged.
QString resolve(const QString& name) { return table().value(name, name); }

QStringList symbolNames() {
  QStringList names;
  for (const auto& entry : kSymbols) names << QLatin1String(entry.first);
  return names;
}

IconSet& shared() {
  // The folder is looked up inside the lambda at each cache miss, not once when the set is
  // created.
  static IconSet set([] { return ZoetraResources::bundle(); });
  return set;
}

std::optional<QPainterPath> path(const QString& name) { return shared().path(name); }

std::optional<QPainterPath> outline(const QString& svg) {
  static thread_local const QRegularExpression viewBox(QStringLiteral(R"re(viewBox="([^"]+)")re"));
  // The word boundary before d keeps id="..." from being taken for path data, since there is no
  // boundary between its i and d. Only double-quoted, non-empty data matches.
  static thread_local const QRegularExpression element(QStringLiteral(R"re(<path\b[^>]*\bd="([^"]+)")re"));
  const auto box = viewBox.match(svg);
  if (!box.hasMatch()) return std::nullopt;
  // The whole match is passed, attribute name included; that name holds no digits, so only the
  // quoted numbers come out.
  const std::vector<double> v = ZoetraWordmark::numbers(box.captured(0));
  // Exactly four numbers with positive width and height are required, because both sizes are
  // divisors below.
  if (v.size() != 4 || !(v[2] > 0) || !(v[3] > 0)) return std::nullopt;

  // The fill rule is set on the result only: setting it makes an empty path hold a move.
  QPainterPath combined;
  auto it = element.globalMatch(svg);
  while (it.hasNext()) {
    // An element whose data does not parse is passed over and the others still form the icon.
    if (const auto path = SVGPath::parse(it.next().captured(1))) combined.addPath(*path);
  }
  if (combined.elementCount() == 0) return std::nullopt;
  // Each axis becomes (value - origin) / size. With the view box "10 0 20 40", the point (20, 10)
  // maps to (20/20 - 10/20, 10/40) = (0.5, 0.25). A view box that is not square is stretched to
  // the unit square.
  const QTransform toUnit(1 / v[2], 0, 0, 1 / v[3], -v[0] / v[2], -v[1] / v[3]);
  QPainterPath unit = toUnit.map(combined);
  // QPainterPath starts with odd-even filling, under which overlapping parts of the joined
  // elements would cancel into holes.
  unit.setFillRule(Qt::WindingFill);
  return unit;
}

QImage templateImage(const QString& name, int size, const QString& label) {
  const std::optional<QPainterPath> unit = path(name);
  if (!unit || size <= 0) return QImage();
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels; without this the mask would show whatever was in memory.
  image.fill(Qt::transparent);
  {
    // The inner block ends the painter before the image gets its text and is returned. Handing
    // over the outline already found avoids a second lookup by name.
    QPainter painter(&image);
    paintIcon(painter, QRectF(0, 0, size, size), unit, Qt::black);
  }
  image.setText(QStringLiteral("Description"), label);
  return image;
}

}  // namespace ZoetraIcons

void paintIcon(QPainter& painter, const QRectF& rect, const std::optional<QPainterPath>& unit,
               const QColor& color) {
  if (!unit) return;
  // Unit coordinates are scaled by the rectangle's size and moved to its corner: (0.5, 0.25) in a
  // 16 × 16 rectangle at (10, 20) lands on (18, 24). Proportions follow the rectangle, so callers
  // pass a square to keep an icon undistorted.
  const QTransform place(rect.width(), 0, 0, rect.height(), rect.x(), rect.y());
  QPainterPath shape = place.map(*unit);
  // Set again because an outline supplied by the caller may carry another fill rule.
  shape.setFillRule(Qt::WindingFill);
  // Saving and restoring keeps the antialiasing hint from leaking into the caller's later drawing.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(shape, color);
  painter.restore();
}

void paintIcon(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color) {
  // Looks in the shared set; a missing icon arrives as none and the overload above returns without
  // drawing.
  paintIcon(painter, rect, ZoetraIcons::path(name), color);
}

}  // namespace zoetra
