// The field lists of the model's records, in declaration order.
// One description drives both the document reader and the writer, so their keys and order
// cannot drift apart.
#pragma once

#include <concepts>
#include <type_traits>

#include "project/model.h"

namespace zt::project::fields {

// describe(visitor, record) calls visitor(key, field, required) once per field, in the order the
// document writes them. R may be const (the writer) or not (the reader).
template <typename R, typename T>
concept RecordOf = std::same_as<std::remove_const_t<R>, T>;

// Lists the document key and the field for each member of each model record, leaving what happens
// to them to the visitor. The overloads of describe() are told apart by record type, and one body
// serves const and mutable records alike. A nested record or list is handed over as a single
// field. The traits and the Record concept at the end let a visitor find out which shape it was
// given and descend by itself.
inline constexpr bool kRequired = true;

// R is deduced with its constness, so a const Canvas gives the visitor const fields and a mutable
// one gives fields it can assign. The visitor is taken by reference, so state such as a first
// error survives from call to call.
template <typename V, RecordOf<Canvas> R>
void describe(V& v, R& r) {
  v("width", r.width);
  v("height", r.height);
  v("background", r.background);
  v("matte", r.matte);
}

// The order also decides which error an edit reports. If both "fps_num" and "colors" are
// unreadable, MergeVisitor refuses over fps_num, because it comes first.
template <typename V, RecordOf<Output> R>
void describe(V& v, R& r) {
  v("fps_num", r.fps_num);
  v("fps_den", r.fps_den);
  v("calculate", r.calculate);
  v("frame_count", r.frame_count);
  v("frame_delay_cs", r.frame_delay_cs);
  v("speed_pct", r.speed_pct);
  v("loop_type", r.loop_type);
  v("loop_count", r.loop_count);
  v("loop_delay_cs", r.loop_delay_cs);
  v("colors", r.colors);
  v("dither", r.dither);
  v("dither_strength", r.dither_strength);
  v("palette_mode", r.palette_mode);
  v("quantizer", r.quantizer);
  v("enhanced", r.enhanced);
  v("optimize", r.optimize);
  v("lossy", r.lossy);
  v("temporal", r.temporal);
  v("range_start", r.range_start);
  v("range_end", r.range_end);
}

template <typename V, RecordOf<Asset> R>
void describe(V& v, R& r) {
  // The required flag is only information for the visitor. MergeVisitor ignores it, so an edit may
  // name an asset's path alone.
  v("id", r.id, kRequired);
  v("kind", r.kind);
  v("name", r.name);
  v("path", r.path);
  v("bookmark", r.bookmark);
  v("fingerprint", r.fingerprint);
  v("width", r.width, kRequired);
  v("height", r.height, kRequired);
  v("duration", r.duration);
  v("fps_num", r.fps_num);
  v("fps_den", r.fps_den);
  v("has_alpha", r.has_alpha);
}

// Crop and Transform both have x and y, yet cannot be confused: RecordOf selects by exact type,
// not by the members a record has.
template <typename V, RecordOf<Crop> R>
void describe(V& v, R& r) {
  v("x", r.x);
  v("y", r.y);
  v("w", r.w);
  v("h", r.h);
}

template <typename V, RecordOf<Transform> R>
void describe(V& v, R& r) {
  v("x", r.x);
  v("y", r.y);
  v("scale", r.scale);
  v("rotation", r.rotation);
}

template <typename V, RecordOf<TextStroke> R>
void describe(V& v, R& r) {
  v("color", r.color);
  v("width", r.width);
}

template <typename V, RecordOf<TextShadow> R>
void describe(V& v, R& r) {
  v("color", r.color);
  v("radius", r.radius);
  v("offset_x", r.offset_x);
  v("offset_y", r.offset_y);
}

template <typename V, RecordOf<TextBox> R>
void describe(V& v, R& r) {
  v("color", r.color);
  v("padding", r.padding);
  v("radius", r.radius);
}

template <typename V, RecordOf<Text> R>
void describe(V& v, R& r) {
  v("string", r.string);
  v("font", r.font);
  v("size", r.size);
  v("color", r.color);
  // stroke, shadow and box are records of their own. Their "color" keys do not clash with the
  // text's, since each is written inside its own object.
  v("stroke", r.stroke);
  v("shadow", r.shadow);
  v("box", r.box);
  v("alignment", r.alignment);
  v("line_spacing", r.line_spacing);
  v("letter_spacing", r.letter_spacing);
  v("all_caps", r.all_caps);
  v("preset", r.preset);
  v("reveal_by_words", r.reveal_by_words);
  v("reveal_style", r.reveal_style);
  v("weight", r.weight);
  v("italic", r.italic);
  v("width", r.width);
  v("height", r.height);
}

// A keyframe giving only the three required keys keeps the defaults for the rest: linear
// interpolation and the stock bezier values.
template <typename V, RecordOf<Keyframe> R>
void describe(V& v, R& r) {
  v("property", r.property, kRequired);
  v("t", r.t, kRequired);
  v("value", r.value, kRequired);
  v("interp", r.interp);
  v("bezier", r.bezier);
}

template <typename V, RecordOf<Filter> R>
void describe(V& v, R& r) {
  v("id", r.id, kRequired);
  v("kind", r.kind, kRequired);
  v("amount", r.amount);
  v("params", r.params);
  v("color", r.color);
  v("color2", r.color2);
  v("enabled", r.enabled);
}

template <typename V, RecordOf<Stroke> R>
void describe(V& v, R& r) {
  // Each point is a Vec2, so a visitor meets a list whose elements are fixed arrays, not records.
  v("points", r.points);
  v("radius", r.radius);
  v("erase", r.erase);
}

template <typename V, RecordOf<Mask> R>
void describe(V& v, R& r) {
  v("kind", r.kind);
  v("rect", r.rect);
  v("points", r.points);
  // Two levels of lists: each stroke is a record that holds its own list of points.
  v("strokes", r.strokes);
  v("feather", r.feather);
  v("invert", r.invert);
}

template <typename V, RecordOf<Animation> R>
void describe(V& v, R& r) {
  v("id", r.id, kRequired);
  v("kind", r.kind, kRequired);
  v("phase", r.phase);
  v("duration", r.duration);
  v("delay", r.delay);
  v("gap", r.gap);
  v("seamless", r.seamless);
  v("amount", r.amount);
  v("direction", r.direction);
  v("ease", r.ease);
  v("color", r.color);
  v("blend", r.blend);
  v("angle", r.angle);
  v("width", r.width);
  v("softness", r.softness);
  v("enabled", r.enabled);
}

template <typename V, RecordOf<Clip> R>
void describe(V& v, R& r) {
  v("id", r.id, kRequired);
  v("asset", r.asset);
  v("source_in", r.source_in);
  // Required although source_in is not: a clip may start at the default 0, but its end has to be
  // stated.
  v("source_out", r.source_out, kRequired);
  v("start", r.start);
  v("crop", r.crop);
  v("fit", r.fit);
  v("speed_pct", r.speed_pct);
  v("reverse", r.reverse);
  v("opacity_pct", r.opacity_pct);
  v("transform", r.transform);
  v("blend", r.blend);
  v("fade_in", r.fade_in);
  v("fade_out", r.fade_out);
  v("animate", r.animate);
  v("text", r.text);
  v("keyframes", r.keyframes);
  v("filters", r.filters);
  v("mask", r.mask);
  // Optional because 0 is a time like any other: a freeze at 0 must stay distinct from no freeze.
  v("freeze", r.freeze);
  v("adjust", r.adjust);
  v("animations", r.animations);
}

template <typename V, RecordOf<Track> R>
void describe(V& v, R& r) {
  v("id", r.id, kRequired);
  v("name", r.name);
  v("hidden", r.hidden);
  v("locked", r.locked);
  // The clips travel inside their track, so visiting a track's fields reaches every clip as part
  // of this one field.
  v("clips", r.clips);
}

template <typename V, RecordOf<FrameOverride> R>
void describe(V& v, R& r) {
  v("time", r.time, kRequired);
  v("drop", r.drop);
  // Optional, unlike hold_cs, so that an override without a delay differs from one whose delay is
  // 0.
  v("delay_cs", r.delay_cs);
  v("hold_cs", r.hold_cs);
}

// The transition's own id and the three strings track, left and right are all required, as is the
// duration. Only kind and color may be left out, giving a crossfade and opaque black.
template <typename V, RecordOf<Transition> R>
void describe(V& v, R& r) {
  v("id", r.id, kRequired);
  v("track", r.track, kRequired);
  v("left", r.left, kRequired);
  v("right", r.right, kRequired);
  v("kind", r.kind);
  v("duration", r.duration, kRequired);
  v("color", r.color);
}

template <typename V, RecordOf<Model> R>
void describe(V& v, R& r) {
  // Not marked required, because a default model already carries the current number. For loaded
  // files, zt_project_load has turned away a missing version before the reader runs.
  v("schema_version", r.schema_version);
  v("canvas", r.canvas);
  v("output", r.output);
  v("assets", r.assets);
  v("tracks", r.tracks);
  v("frame_overrides", r.frame_overrides);
  v("transitions", r.transitions);
}

// Shapes of field types other than records and scalars.
template <typename T>
struct IsOptional : std::false_type {};
// Matches only the unqualified type: std::is_same-style matching makes a const optional count as
// false. Visitors of const records must strip const from the field type before asking; the same
// goes for the two traits below.
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsList : std::false_type {};
template <typename T>
struct IsList<List<T>> : std::true_type {};

template <typename T>
struct IsFixedArray : std::false_type {};
// Covers any length but only float elements, which takes in both Vec2 and Vec4.
template <size_t N>
struct IsFixedArray<std::array<float, N>> : std::true_type {};

// A type with a field list: read and written as a JSON object.
struct ProbeVisitor {
  // Does nothing: it accepts any field so that the concept below can name a visitor type when
  // testing for a describe() overload.
  template <typename F>
  void operator()(std::string_view, F&, bool = false) {}
};
// True when some describe() overload accepts T, const or not. Clip qualifies, while uint32_t,
// List<Clip> and std::optional<Text> do not, so those need their own handling. A new record type
// becomes a Record as soon as its overload is added above.
template <typename T>
concept Record = requires(ProbeVisitor v, T& r) {
  describe(v, r);
};

}  // namespace zt::project::fields
