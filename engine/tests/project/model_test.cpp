// The project model: defaults of every record, enumeration tokens and widths, id lookups.
#include "project/model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zt::project {
namespace {

// Pins what a default-constructed record holds, how enumerators map to tokens and numbers, and
// which element an id lookup returns. Each test builds its own objects, so the tests share no
// state and can run in any order. The checks are EXPECT macros, which carry on after a failure, so
// one run reports every default that has changed.
TEST(ModelDefaults, TopLevelCanvasAndOutput) {
  Model m;
  EXPECT_EQ(m.schema_version, 10u);
  EXPECT_EQ(m.canvas.width, 480u);
  EXPECT_EQ(m.canvas.height, 270u);
  EXPECT_EQ(m.canvas.background.view(), "#000000FF");
  EXPECT_EQ(m.canvas.matte.view(), "#FFFFFFFF");
  EXPECT_TRUE(m.assets.empty() && m.tracks.empty() && m.frame_overrides.empty() && m.transitions.empty());

  // The fields differ in type, so each is widened to int64_t and one loop can compare them all.
  // Enumerators are cast explicitly, which also pins the number behind each default, such as 1 for
  // the quantizer.
  const Output& o = m.output;
  struct Case {
    const char* field;
    int64_t value, expected;
  } cases[] = {
      {"fps_num", o.fps_num, 12},
      {"fps_den", o.fps_den, 1},
      {"calculate", o.calculate, 1},
      {"frame_count", o.frame_count, 20},
      {"frame_delay_cs", o.frame_delay_cs, 8},
      {"speed_pct", o.speed_pct, 100},
      {"loop_type", int64_t(o.loop_type), 0},
      {"loop_count", o.loop_count, 0},
      {"loop_delay_cs", o.loop_delay_cs, 0},
      {"colors", o.colors, 48},
      {"dither", int64_t(o.dither), 0},
      {"dither_strength", o.dither_strength, 100},
      {"palette_mode", int64_t(o.palette_mode), 0},
      {"quantizer", int64_t(o.quantizer), 1},
      {"enhanced", o.enhanced, 0},
      {"optimize", o.optimize, 1},
      {"lossy", o.lossy, 0},
      {"temporal", o.temporal, 5},
      {"range_start", o.range_start, 0},
      {"range_end", o.range_end, 0},
  };
  // Without the field name a failure would show only two numbers and not which row they came from.
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.field;
}

TEST(ModelDefaults, ClipAndItsParts) {
  Clip c;
  EXPECT_EQ(c.asset.view(), "");
  EXPECT_EQ(c.source_in, 0);
  EXPECT_EQ(c.start, 0);
  // The extra parentheses are needed because the preprocessor does not group by braces: it would
  // split Crop{0, 0, 1, 1} at its commas into extra macro arguments.
  EXPECT_EQ(c.crop, (Crop{0, 0, 1, 1}));
  EXPECT_EQ(c.transform, (Transform{0.5f, 0.5f, 1, 0}));
  EXPECT_EQ(c.fit, Fit::Fit);
  EXPECT_EQ(c.speed_pct, 100u);
  EXPECT_EQ(c.opacity_pct, 100u);
  EXPECT_TRUE(c.animate);
  EXPECT_FALSE(c.reverse || c.adjust);
  EXPECT_EQ(c.blend, Blend::Normal);
  EXPECT_FALSE(c.text || c.mask || c.freeze);

  Text t;
  EXPECT_EQ(t.font.view(), "Impact");
  EXPECT_EQ(t.size, 48.0f);
  EXPECT_EQ(t.color.view(), "#FFFFFFFF");
  EXPECT_EQ(t.stroke.color.view(), "#000000FF");
  EXPECT_EQ(t.shadow.color.view(), "#00000099");
  EXPECT_EQ(t.box.color.view(), "#00000000");
  EXPECT_EQ(t.alignment, TextAlignment::Center);
  EXPECT_EQ(t.line_spacing, 1.0f);
  EXPECT_EQ(t.weight, 400);
  EXPECT_EQ(t.reveal_style, RevealStyle::Typing);

  Keyframe k;
  EXPECT_EQ(k.interp, Interp::Linear);
  EXPECT_EQ(k.bezier, (Vec4{0.25f, 0.1f, 0.25f, 1.0f}));

  Filter f;
  EXPECT_EQ(f.params, (Vec4{0, 0, 0, 0}));
  EXPECT_EQ(f.color.view(), "#00FF00FF");
  EXPECT_EQ(f.color2.view(), "#FFFFFFFF");
  EXPECT_TRUE(f.enabled);

  Mask mask;
  EXPECT_EQ(mask.kind, MaskKind::Ellipse);
  EXPECT_EQ(mask.rect, (Vec4{0.3f, 0.3f, 0.4f, 0.4f}));
  EXPECT_EQ(mask.feather, 8.0f);
  EXPECT_FALSE(mask.invert);
  EXPECT_EQ(Stroke{}.radius, 0.04f);
}

TEST(ModelDefaults, AnimationAssetOverrideTransition) {
  Animation a;
  EXPECT_EQ(a.phase, AnimationPhase::Enter);
  // Half a second in flicks, at 705,600,000 flicks to the second.
  EXPECT_EQ(a.duration, 352'800'000);
  EXPECT_TRUE(a.seamless && a.enabled);
  EXPECT_EQ(a.amount, 1.0f);
  EXPECT_EQ(a.direction, Direction::Left);
  EXPECT_EQ(a.ease, Ease::EaseOut);
  EXPECT_EQ(a.color.view(), "#FFFFFFFF");
  EXPECT_EQ(a.blend, Blend::Screen);
  EXPECT_EQ(a.angle, 25.0f);
  EXPECT_EQ(a.width, 0.3f);
  EXPECT_EQ(a.softness, 0.7f);

  Asset asset;
  EXPECT_EQ(asset.kind, AssetKind::Video);
  // An asset with no known rate reads 0/1: the numerator marks it as unset, while the denominator
  // of 1 keeps the fraction free of a division by zero.
  EXPECT_EQ(asset.fps_num, 0u);
  EXPECT_EQ(asset.fps_den, 1u);
  EXPECT_FALSE(asset.has_alpha);

  FrameOverride fo;
  // delay_cs is optional, so this tests that no delay is present, not that it is 0. With hold_cs
  // at 0 as well, a default override changes nothing about its frame.
  EXPECT_FALSE(fo.drop || fo.delay_cs);
  EXPECT_EQ(fo.hold_cs, 0);

  Transition tr;
  EXPECT_EQ(tr.kind, TransitionKind::Crossfade);
  EXPECT_EQ(tr.color.view(), "#000000FF");
}

// The numbers that cross the boundary and the document's tokens keep one order.
TEST(Enumerations, TokensValuesAndWidths) {
  EXPECT_EQ(token(Blend::Normal), "normal");
  EXPECT_EQ(token(Blend::Divide), "divide");
  // Token and number are checked for the same enumerator because inserting a value before it would
  // shift the number and leave the token as it was.
  EXPECT_EQ(static_cast<int>(Blend::Divide), 26);
  EXPECT_EQ(token(KeyProperty::Reveal), "reveal");
  EXPECT_EQ(static_cast<int>(KeyProperty::Reveal), 5);
  EXPECT_EQ(static_cast<int>(AnimationKind::Shimmer), 10);
  EXPECT_EQ(token(AnimationKind::Stripes), "stripes");
  EXPECT_TRUE(isLight(AnimationKind::Shimmer));
  EXPECT_FALSE(isLight(AnimationKind::KenBurns));
  EXPECT_EQ(token(Dither::FloydSteinberg), "floyd_steinberg");
  EXPECT_EQ(token(PaletteMode::PerFrame), "per_frame");
  EXPECT_EQ(token(TransitionKind::Zoom), "zoom");
  EXPECT_EQ(token(FilterKind::ChromaKey), "chroma_key");

  // Parsing is exact: a capital letter or a hyphen in place of the underscore gives nullopt, not
  // the nearest value.
  EXPECT_EQ(fromToken<Dither>("floyd_steinberg"), Dither::FloydSteinberg);
  EXPECT_EQ(fromToken<Dither>("Floyd_Steinberg"), std::nullopt);
  EXPECT_EQ(fromToken<Dither>("floyd-steinberg"), std::nullopt);

  // Each width is the smallest that holds every value.
  auto smallest = [](size_t count) {
    // Starts at 1, so even a single-value enumeration gets one bit. For a count of 5 it steps past
    // 2 and 4 and stops at 8, giving 3.
    unsigned bits = 1;
    while ((size_t{1} << bits) < count) ++bits;
    return bits;
  };
  // Literal widths make growth visible: an enumeration that passes a power of two fails its row
  // here. Blend::Divide is 26, which lies between 16 and 32 and so needs 5 bits.
  struct Case {
    const char* name;
    unsigned bits, expected;
  } cases[] = {
      {"Quantizer", EnumInfo<Quantizer>::kBits, 1},
      {"LoopType", EnumInfo<LoopType>::kBits, 2},
      {"Direction", EnumInfo<Direction>::kBits, 2},
      {"Dither", EnumInfo<Dither>::kBits, 3},
      {"Ease", EnumInfo<Ease>::kBits, 3},
      {"TransitionKind", EnumInfo<TransitionKind>::kBits, 4},
      {"Blend", EnumInfo<Blend>::kBits, 5},
      {"FilterKind", EnumInfo<FilterKind>::kBits, 5},
      {"AnimationKind", EnumInfo<AnimationKind>::kBits, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(c.bits, c.expected) << c.name;
  // Compared with kCount instead of a literal, so a new value passes as long as kBits keeps pace.
  EXPECT_EQ(EnumInfo<Blend>::kBits, smallest(EnumInfo<Blend>::kCount));
  EXPECT_EQ(EnumInfo<Interp>::kBits, smallest(EnumInfo<Interp>::kCount));
  EXPECT_EQ(EnumInfo<MaskKind>::kBits, smallest(EnumInfo<MaskKind>::kCount));
  EXPECT_EQ(EnumInfo<RevealStyle>::kBits, smallest(EnumInfo<RevealStyle>::kCount));
}

TEST(ModelLookups, FirstMatchByBytes) {
  // Sized up front and not grown later, so the pointers taken with data() below stay valid during
  // the lookups.
  std::vector<Clip> first(2), second(1);
  first[0].id = Str("a");
  first[1].id = Str("dup");
  second[0].id = Str("dup");
  std::vector<Track> tracks(2);
  tracks[0].id = Str("t");
  tracks[0].clips = {first.data(), first.size()};
  tracks[1].id = Str("t");
  tracks[1].clips = {second.data(), second.size()};
  List<Track> list{tracks.data(), tracks.size()};

  // "dup" is also at {1, 0}; the earlier track wins, although the clip's index within it is
  // higher.
  EXPECT_EQ(Model::findClip(list, "dup"), (ClipPos{0, 1}));
  EXPECT_EQ(Model::findClip(list, "DUP"), std::nullopt);
  EXPECT_EQ(Model::findTrack(list, "t"), 0u);
  // No track here has an empty id, so the empty string finds nothing.
  EXPECT_EQ(Model::findTrack(list, ""), std::nullopt);

  // The first asset keeps its default empty id, which the empty lookup below finds at index 0.
  std::vector<Asset> assets(2);
  assets[1].id = Str("x");
  List<Asset> alist{assets.data(), assets.size()};
  EXPECT_EQ(Model::findAsset(alist, ""), 0u);  // empty ids are equal too
  EXPECT_EQ(Model::findAsset(alist, "x"), 1u);
  // A trailing space counts as a difference; ids are not trimmed.
  EXPECT_EQ(Model::findAsset(alist, "x "), std::nullopt);
}

}  // namespace
}  // namespace zt::project
