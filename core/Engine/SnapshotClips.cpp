// Decoding, edit dictionaries, style keys and hashes of the snapshot's clips and captions.
#include "Engine/SnapshotClips.h"

#include "Engine/SnapshotDictionaries.h"
#include "Engine/SnapshotHash.h"
#include "Engine/SnapshotReader.h"

namespace zoetra::snapshot {

namespace dict = dictionaries;

// Converts clips and captions from JSON into records, and transforms and captions back into JSON,
// with the same key names both ways. readClip is the entry for decoding and pulls in the smaller
// readers for crop, transform and caption, which in turn reads its stroke, shadow and box.
// styleKey and the hashes serve lookups by caption. A field added to Text therefore has to be
// added to readCaption, json and qHash together, and to styleKey if it describes placement.
nlohmann::json Transform::json() const {
  return {{"x", dict::number(x)},
          {"y", dict::number(y)},
          {"scale", dict::number(scale)},
          {"rotation", dict::number(rotation)}};
}

// Copies the caption and resets three fields instead of listing those to keep, so a field added to
// Text counts as part of the look unless it is reset here. A title measured at 320 by 60 and a
// bottom caption at 300 by 58 get equal keys if all else matches.
Text Text::styleKey() const {
  Text key = *this;
  key.preset = TextPreset::none;
  key.width = 0;
  key.height = 0;
  return key;
}

nlohmann::json Text::json() const {
  // A braced list becomes a JSON object only when each element is a pair that starts with a
  // string; otherwise nlohmann::json builds an array. The nested stroke, shadow and box rely on
  // this too.
  return {{"string", dict::text(string)},
          {"font", dict::text(font)},
          {"size", dict::number(size)},
          {"color", dict::text(color)},
          {"stroke", {{"color", dict::text(stroke.color)}, {"width", dict::number(stroke.width)}}},
          {"shadow",
           {{"color", dict::text(shadow.color)},
            {"radius", dict::number(shadow.radius)},
            {"offset_x", dict::number(shadow.offsetX)},
            {"offset_y", dict::number(shadow.offsetY)}}},
          {"box",
           {{"color", dict::text(box.color)},
            {"padding", dict::number(box.padding)},
            {"radius", dict::number(box.radius)}}},
          {"alignment", dict::token(alignment)},
          {"line_spacing", dict::number(lineSpacing)},
          {"letter_spacing", dict::number(letterSpacing)},
          {"all_caps", allCaps},
          {"preset", dict::token(preset)},
          {"reveal_by_words", revealByWords},
          {"reveal_style", dict::token(revealStyle)},
          {"weight", weight},
          {"italic", italic},
          {"width", width},
          {"height", height}};
}

// Uses the same fields as operator==, so equal strokes hash alike. The colour is compared as text,
// so "#ffffffff" and "#FFFFFFFF" count as different.
std::size_t qHash(const TextStroke& stroke, std::size_t seed) noexcept {
  return hashing::combine(seed, stroke.color, stroke.width);
}

std::size_t qHash(const TextShadow& shadow, std::size_t seed) noexcept {
  return hashing::combine(seed, shadow.color, shadow.radius, shadow.offsetX, shadow.offsetY);
}

std::size_t qHash(const TextBox& box, std::size_t seed) noexcept {
  return hashing::combine(seed, box.color, box.padding, box.radius);
}

// Covers all eighteen fields that operator== compares. Preset, width and height are among them, so
// captions that share only their look must go through styleKey before they are used as one key.
std::size_t qHash(const Text& t, std::size_t seed) noexcept {
  return hashing::combine(seed, t.string, t.font, t.size, t.color, t.stroke, t.shadow, t.box, t.alignment,
                          t.lineSpacing, t.letterSpacing, t.allCaps, t.preset, t.revealByWords, t.revealStyle,
                          t.weight, t.italic, t.width, t.height);
}

namespace reading {
namespace {

// With x 0.25 and w 0.5 the crop keeps the middle half of the frame's width.
Crop readCrop(const ObjectReader& in) {
  return Crop{
      .x = in.number("x"),
      .y = in.number("y"),
      .w = in.number("w"),
      .h = in.number("h"),
  };
}

Transform readTransform(const ObjectReader& in) {
  return Transform{
      .x = in.number("x"),
      .y = in.number("y"),
      .scale = in.number("scale"),
      .rotation = in.number("rotation"),
  };
}

TextStroke readTextStroke(const ObjectReader& in) {
  return TextStroke{.color = in.text("color"), .width = in.number("width")};
}

TextShadow readTextShadow(const ObjectReader& in) {
  return TextShadow{
      .color = in.text("color"),
      .radius = in.number("radius"),
      .offsetX = in.number("offset_x"),
      .offsetY = in.number("offset_y"),
  };
}

TextBox readTextBox(const ObjectReader& in) {
  return TextBox{
      .color = in.text("color"),
      .padding = in.number("padding"),
      .radius = in.number("radius"),
  };
}

// Names every field of Text, so none of its new-caption initialisers survives decoding. A field
// left out here would silently take its initialiser instead of the document's value.
Text readCaption(const ObjectReader& in) {
  return Text{
      .string = in.text("string"),
      .font = in.text("font"),
      .size = in.number("size"),
      .color = in.text("color"),
      .stroke = in.record("stroke", readTextStroke),
      .shadow = in.record("shadow", readTextShadow),
      .box = in.record("box", readTextBox),
      .alignment = in.token<TextAlignment>("alignment"),
      .lineSpacing = in.number("line_spacing"),
      .letterSpacing = in.number("letter_spacing"),
      .allCaps = in.boolean("all_caps"),
      .preset = in.token<TextPreset>("preset"),
      .revealByWords = in.boolean("reveal_by_words"),
      .revealStyle = in.token<RevealStyle>("reveal_style"),
      .weight = in.integer("weight"),
      .italic = in.boolean("italic"),
      .width = in.integer("width"),
      .height = in.integer("height"),
  };
}

}  // namespace

// Kept outside the unnamed namespace because readTrack passes it to list. Designated initialisers
// must follow the order in which Clip declares its members, so a new field goes at the matching
// place. For the optional keys absence has a meaning: without text, isText is false, and an absent
// freeze lets the clip play, whereas a freeze of 0 holds the frame at source time 0.
Clip readClip(const ObjectReader& in) {
  return Clip{
      .id = in.text("id"),
      .asset = in.text("asset"),
      .sourceIn = in.integer("source_in"),
      .sourceOut = in.integer("source_out"),
      .start = in.integer("start"),
      .crop = in.record("crop", readCrop),
      .fit = in.token<Fit>("fit"),
      .speedPct = in.integer("speed_pct"),
      .reverse = in.boolean("reverse"),
      .opacityPct = in.integer("opacity_pct"),
      .transform = in.record("transform", readTransform),
      .blend = in.token<Blend>("blend"),
      .fadeIn = in.integer("fade_in"),
      .fadeOut = in.integer("fade_out"),
      .animate = in.boolean("animate"),
      .text = in.optionalRecord("text", readCaption),
      .keyframes = in.list("keyframes", readKeyframe),
      .filters = in.list("filters", readFilter),
      .mask = in.optionalRecord("mask", readMask),
      .freeze = in.optionalInteger("freeze"),
      .adjust = in.boolean("adjust"),
      .animations = in.list("animations", readAnimation),
  };
}

}  // namespace reading
}  // namespace zoetra::snapshot
