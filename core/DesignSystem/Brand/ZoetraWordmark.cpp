// ZoetraWordmark: the SVG subset reader (attributes, declarations, class rules), colours, numbers,
// loading from the bundle and the scaled layer tree.
#include "DesignSystem/Brand/ZoetraWordmark.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTransform>
#include <cmath>

#include "DesignSystem/Brand/SVGPath.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Resources/ZoetraResources.h"

namespace zoetra {

namespace {

// The reader's patterns, compiled once per thread rather than per call: the icon set reads many
// files at start-up.
const QRegularExpression& pattern(const char* text) {
  // The key is the pointer, not the characters it points to, so callers must pass constants that
  // live as long as the program, such as those below. A reused buffer would get the expression
  // compiled for its earlier contents.
  static thread_local QHash<const char*, QRegularExpression> compiled;
  auto it = compiled.find(text);
  if (it == compiled.end()) it = compiled.insert(text, QRegularExpression(QString::fromLatin1(text)));
  // Inserting another pattern may move the hash's entries, so the reference is for immediate use.
  // Match iterators keep their own copy of the expression, which lets classFills() nest two
  // patterns.
  return *it;
}

constexpr char kViewBox[] = R"re(viewBox="([^"]+)")re";
// Captures the attribute text up to the first ">". The slash of a self-closing element may be
// included and is harmless, because kAttribute picks out only name="value" pairs.
constexpr char kPathElement[] = R"re(<path\b([^>]*)>)re";
// Hyphens and colons belong to the name, so fill-rule is read as one attribute. Empty values
// match; single-quoted ones do not.
constexpr char kAttribute[] = R"re(([\w:-]+)="([^"]*)")re";
// [\s\S] is used because a dot does not match line breaks, and the lazy repeat stops at the first
// closing tag so that two style blocks stay separate.
constexpr char kStyleBlock[] = R"re(<style[^>]*>([\s\S]*?)</style>)re";
constexpr char kRule[] = R"re(([^{}]+)\{([^}]*)\})re";
// A sign or a second point starts a new number, as compact SVG data needs: "10-5" gives 10 and -5,
// "1.5.5" gives 1.5 and .5.
constexpr char kNumber[] = R"re([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)re";

// Strips spaces and tabs, and line breaks unless told not to; other Unicode blanks stay. Text made
// only of blanks gives an empty string.
QString trimmed(const QString& text, bool lineBreaks = true) {
  const auto blank = [lineBreaks](QChar c) {
    return c == u' ' || c == u'\t' || (lineBreaks && (c == u'\n' || c == u'\r'));
  };
  qsizetype first = 0, last = text.size();
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  return text.mid(first, last - first);
}

using Attributes = QHash<QString, QString>;

// Later attributes of the same name replace earlier ones.
Attributes attributes(const QString& text) {
  Attributes result;
  auto it = pattern(kAttribute).globalMatch(text);
  while (it.hasNext()) {
    const auto match = it.next();
    result.insert(match.captured(1), match.captured(2));
  }
  return result;
}

// "a: b; c: d" into a dictionary; the first colon with text before it splits a declaration.
Attributes declarations(const QString& text) {
  Attributes result;
  for (const QString& piece : text.split(u';', Qt::SkipEmptyParts)) {
    // Leading colons are stepped over so that the name is never empty before the split: ":a:b"
    // gives a = b. Later colons stay in the value.
    qsizetype start = 0;
    while (start < piece.size() && piece[start] == u':') ++start;
    const qsizetype colon = piece.indexOf(u':', start);
    if (colon < 0) continue;
    const QString name = trimmed(piece.mid(start, colon - start));
    const QString value = trimmed(piece.mid(colon + 1));
    // Tests the text before trimming: "fill:" is dropped, while "fill: " is kept with an empty
    // value.
    if (piece.mid(colon + 1).isEmpty()) continue;
    result.insert(name, value);
  }
  return result;
}

// An unset member means that no rule for the class named the property, which parse() treats
// differently from an empty value.
struct ClassEntry {
  std::optional<QString> fill;
  std::optional<QString> fillRule;
};

// Later rules override earlier ones property by property.
QHash<QString, ClassEntry> classFills(const QString& svg) {
  QHash<QString, ClassEntry> table;
  auto blocks = pattern(kStyleBlock).globalMatch(svg);
  while (blocks.hasNext()) {
    const QString sheet = blocks.next().captured(1);
    auto rules = pattern(kRule).globalMatch(sheet);
    while (rules.hasNext()) {
      const auto rule = rules.next();
      const Attributes body = declarations(rule.captured(2));
      for (const QString& raw : rule.captured(1).split(u',', Qt::SkipEmptyParts)) {
        const QString selector = trimmed(raw);
        // Only class selectors count. ".a, .b" fills two entries, but ".a .b" is stored under "a
        // .b", which no single name from a class attribute can equal.
        if (!selector.startsWith(u'.')) continue;
        // The entry is created even when the rule sets neither property, and parse() relies on
        // that when it picks the last class that has a rule.
        ClassEntry& entry = table[selector.mid(1)];
        if (body.contains(QStringLiteral("fill"))) entry.fill = body.value(QStringLiteral("fill"));
        if (body.contains(QStringLiteral("fill-rule")))
          entry.fillRule = body.value(QStringLiteral("fill-rule"));
      }
    }
  }
  return table;
}

// Inline style wins over the attribute. Presence decides, not content: an empty style value still
// hides the attribute. parse() turns to the class rule only when both are absent.
std::optional<QString> first(const Attributes& style, const Attributes& attrs, const QString& name) {
  if (style.contains(name)) return style.value(name);
  if (attrs.contains(name)) return attrs.value(name);
  return std::nullopt;
}

}  // namespace

QString ZoetraWordmark::rawValue(Variant variant) {
  return variant == Variant::dark ? QStringLiteral("zoetra-wordmark-darkmode")
                                  : QStringLiteral("zoetra-wordmark");
}

std::optional<ZoetraWordmark::Variant> ZoetraWordmark::variant(const QString& rawValue) {
  // The comparison is exact and case-sensitive, the reverse of rawValue().
  if (rawValue == QLatin1String("zoetra-wordmark")) return Variant::light;
  if (rawValue == QLatin1String("zoetra-wordmark-darkmode")) return Variant::dark;
  return std::nullopt;
}

std::vector<double> ZoetraWordmark::numbers(const QString& text) {
  std::vector<double> result;
  auto it = pattern(kNumber).globalMatch(text);
  while (it.hasNext()) {
    bool ok = false;
    const double value = it.next().captured(0).toDouble(&ok);
    // A number too large for a double, such as 1e999, is dropped, so callers that need a fixed
    // count must check the size, as parse() does for the view box.
    if (ok && std::isfinite(value)) result.push_back(value);
  }
  return result;
}

std::optional<QColor> ZoetraWordmark::color(const QString& text) {
  // Line breaks are kept and so make the colour invalid. Lower case lets the digit check below
  // cover a to f only.
  QString hex = trimmed(text, false).toLower();
  if (!hex.startsWith(u'#')) return std::nullopt;
  hex.remove(0, 1);
  if (hex.size() == 3) {
    // Each short digit is doubled: "#1af" becomes 11aaff, which is (17, 170, 255).
    const QChar doubled[] = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
    hex = QString(doubled, 6);
  }
  if (hex.size() != 6) return std::nullopt;
  for (QChar c : hex) {
    if (!c.isDigit() && !(c >= u'a' && c <= u'f')) return std::nullopt;
  }
  const uint value = hex.toUInt(nullptr, 16);
  // Six digits fill 24 bits, red highest: ff8000 gives (255, 128, 0).
  return QColor::fromRgb((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

std::optional<ZoetraWordmark> ZoetraWordmark::parse(const QString& svg) {
  const auto box = pattern(kViewBox).match(svg);
  if (!box.hasMatch()) return std::nullopt;
  const std::vector<double> v = numbers(box.captured(1));
  if (v.size() != 4 || !(v[2] > 0) || !(v[3] > 0)) return std::nullopt;

  ZoetraWordmark wordmark;
  wordmark.viewBox_ = QRectF(v[0], v[1], v[2], v[3]);
  // Collected before any path is read, so a style block placed after the paths still applies to
  // them.
  const QHash<QString, ClassEntry> classes = classFills(svg);
  auto elements = pattern(kPathElement).globalMatch(svg);
  while (elements.hasNext()) {
    const Attributes attrs = attributes(elements.next().captured(1));
    if (!attrs.contains(QStringLiteral("d"))) continue;
    std::optional<QPainterPath> path = SVGPath::parse(attrs.value(QStringLiteral("d")));
    if (!path) continue;
    const Attributes style = declarations(attrs.value(QStringLiteral("style")));
    // The last listed class that has a rule decides, even when that rule sets no fill.
    const ClassEntry* entry = nullptr;
    for (const QString& name : attrs.value(QStringLiteral("class")).split(u' ', Qt::SkipEmptyParts)) {
      // The pointer refers into classes, which is const and outlives the loop, so it stays valid.
      if (auto it = classes.constFind(name); it != classes.constEnd()) entry = &*it;
    }
    std::optional<QString> fill = first(style, attrs, QStringLiteral("fill"));
    if (!fill && entry) fill = entry->fill;
    // A path with no fill from style, attribute or class is left out rather than painted black,
    // and so is one whose fill is not a hexadecimal colour, such as "none".
    if (!fill) continue;
    const std::optional<QColor> colour = color(*fill);
    if (!colour) continue;
    std::optional<QString> rule = first(style, attrs, QStringLiteral("fill-rule"));
    if (!rule && entry) rule = entry->fillRule;
    const bool evenOdd = rule && *rule == QLatin1String("evenodd");
    // The path and the evenOdd flag stored below must agree, since painting uses the path's rule.
    path->setFillRule(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    // The number counts kept layers, not elements: if one layer is kept and the next path is
    // skipped, a following path without an id becomes "layer1".
    const QString id = attrs.contains(QStringLiteral("id"))
                           ? attrs.value(QStringLiteral("id"))
                           : QStringLiteral("layer%1").arg(wordmark.layers_.size());
    wordmark.layers_.push_back({id, std::move(*path), *colour, evenOdd});
  }
  if (wordmark.layers_.empty()) return std::nullopt;
  return wordmark;
}

std::optional<ZoetraWordmark> ZoetraWordmark::load(Variant variant, const QString& bundle) {
  QFile file(bundle + QStringLiteral("/Brand/") + rawValue(variant) + QStringLiteral(".svg"));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder.decode(file.readAll());
  // Invalid UTF-8 rejects the file as a whole instead of parsing text with replacement characters.
  if (decoder.hasError()) return std::nullopt;
  return parse(text);
}

std::optional<ZoetraWordmark> ZoetraWordmark::load(Variant variant) {
  const std::optional<QString> bundle = ZoetraResources::bundle();
  if (!bundle) return std::nullopt;
  return load(variant, *bundle);
}

std::optional<ZoetraWordmark> ZoetraWordmark::themed() {
  // A dark file that is missing or unreadable falls through to the light one; none is returned
  // only if that fails too.
  if (auto wordmark = load(ZoetraTheme::isDark() ? Variant::dark : Variant::light)) return wordmark;
  return load(Variant::light);
}

const ZoetraWordmark::Layer* ZoetraWordmark::layer(const QString& id) const {
  for (const Layer& layer : layers_) {
    // The pointer refers into this wordmark's own vector, so it must not outlive the object or an
    // assignment to it.
    if (layer.id == id) return &layer;
  }
  return nullptr;
}

double ZoetraWordmark::aspect() const {
  return viewBox_.width() > 0 ? viewBox_.height() / viewBox_.width() : 0;
}

ZoetraWordmark::LayerTree ZoetraWordmark::makeLayer(double width) const {
  const double s = viewBox_.width() > 0 ? width / viewBox_.width() : 0;
  // Moves the view box's corner to the origin while scaling both axes alike. With the view box
  // (10, 20, 200, 50) and width 100, s is 0.5, the bounds are 100 × 25 and the point (110, 45)
  // lands on (50, 12.5).
  const QTransform map(s, 0, 0, s, -viewBox_.x() * s, -viewBox_.y() * s);
  LayerTree tree{QSizeF(width, s * viewBox_.height()), {}};
  for (const Layer& layer : layers_) {
    QPainterPath path = map.map(layer.path);
    path.setFillRule(layer.path.fillRule());
    tree.layers.push_back({layer.id, std::move(path), layer.fill, layer.evenOdd});
  }
  return tree;
}

void ZoetraWordmark::LayerTree::paint(QPainter& painter) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // Vector order is drawing order. The layers start at (0, 0), so the caller moves the painter to
  // place the wordmark elsewhere.
  for (const Layer& layer : layers) painter.fillPath(layer.path, layer.fill);
  painter.restore();
}

}  // namespace zoetra
