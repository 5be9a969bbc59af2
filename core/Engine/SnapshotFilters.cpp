// Decoding, edit dictionaries and hashes of the snapshot's filters, masks and strokes.
#include "Engine/SnapshotFilters.h"

#include "Engine/SnapshotDictionaries.h"
#include "Engine/SnapshotHash.h"
#include "Engine/SnapshotReader.h"

namespace zoetra::snapshot {

namespace dict = dictionaries;

// Builds the object with the seven keys readFilter asks for, so a new field needs its entry in
// both. An infinite amount goes out as the string "inf", and a dotScreen kind as "dot_screen".
nlohmann::json Filter::json() const {
  return {{"id", dict::text(id)},
          {"kind", dict::token(kind)},
          {"amount", dict::number(amount)},
          {"params", dict::numbers(params)},
          {"color", dict::text(color)},
          {"color2", dict::text(color2)},
          {"enabled", enabled}};
}

nlohmann::json Stroke::json() const {
  return {{"points", dict::points(points)}, {"radius", dict::number(radius)}, {"erase", erase}};
}

nlohmann::json Mask::json() const {
  // Starts as an explicit array so that a mask without strokes writes []; a default-made json
  // would be null, which readMask rejects.
  nlohmann::json strokeList = nlohmann::json::array();
  for (const Stroke& stroke : strokes) strokeList.push_back(stroke.json());
  return {{"kind", dict::token(kind)},        {"rect", dict::numbers(rect)},
          {"points", dict::points(points)},   {"strokes", std::move(strokeList)},
          {"feather", dict::number(feather)}, {"invert", invert}};
}

// Covers the same fields as the defaulted ==. A field left out would still be consistent, but
// filters differing only there would collide.
std::size_t qHash(const Filter& filter, std::size_t seed) noexcept {
  return hashing::combine(seed, filter.id, filter.kind, filter.amount, filter.params, filter.color,
                          filter.color2, filter.enabled);
}

std::size_t qHash(const Stroke& stroke, std::size_t seed) noexcept {
  return hashing::combine(seed, stroke.points, stroke.radius, stroke.erase);
}

// Each stroke is hashed by its own qHash and mixed in list order, so reordering strokes generally
// changes the result.
std::size_t qHash(const Mask& mask, std::size_t seed) noexcept {
  return hashing::combine(seed, mask.kind, mask.rect, mask.points, mask.strokes, mask.feather, mask.invert);
}

namespace reading {
namespace {

// Run by readMask for each list element; a bad radius in the third stroke is reported with a path
// ending in strokes[2].radius.
Stroke readStroke(const ObjectReader& in) {
  return Stroke{
      .points = in.points("points"),
      .radius = in.number("radius"),
      .erase = in.boolean("erase"),
  };
}

}  // namespace

Filter readFilter(const ObjectReader& in) {
  return Filter{
      .id = in.text("id"),
      .kind = in.token<FilterKind>("kind"),
      .amount = in.number("amount"),
      .params = in.numbers("params"),
      .color = in.text("color"),
      .color2 = in.text("color2"),
      .enabled = in.boolean("enabled"),
  };
}

// All six keys are required whatever the kind: a painted mask without "rect" throws instead of
// taking the default rectangle.
Mask readMask(const ObjectReader& in) {
  return Mask{
      .kind = in.token<MaskKind>("kind"),
      .rect = in.numbers("rect"),
      .points = in.points("points"),
      .strokes = in.list("strokes", readStroke),
      .feather = in.number("feather"),
      .invert = in.boolean("invert"),
  };
}

}  // namespace reading
}  // namespace zoetra::snapshot
