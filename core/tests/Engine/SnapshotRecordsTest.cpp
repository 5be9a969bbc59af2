// Snapshot records outside decoding: enumeration tables, titles, menus, defaults, edit
// dictionaries, style keys and hashes.
#include <gtest/gtest.h>

#include <QHash>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_set>

#include "Engine/ProjectSnapshot.h"
#include "SnapshotFixtures.h"

namespace zoetra {
namespace {

using namespace snapshot;
using json = nlohmann::json;
using testing::fixtureJson;
using testing::fixtureText;

// ---- Enumerations ----------------------------------------------------------------------------

template <class E>
class SnapshotEnumeration : public ::testing::Test {};

// Typed tests are parameterised by types alone, so the expected number of cases travels as a
// template argument beside the enumeration. The count is written by hand: adding a case to an
// enumeration means raising its number in the list below.
template <class E, std::size_t Count>
struct Expect {
  using Type = E;
  static constexpr std::size_t count = Count;
};

using Enumerations =
    ::testing::Types<Expect<LoopType, 3>, Expect<Dither, 6>, Expect<PaletteMode, 3>, Expect<Quantizer, 2>,
                     Expect<AssetKind, 3>, Expect<TransitionKind, 11>, Expect<Fit, 3>, Expect<Blend, 27>,
                     Expect<TextAlignment, 3>, Expect<TextPreset, 3>, Expect<RevealStyle, 5>,
                     Expect<FilterKind, 29>, Expect<MaskKind, 4>, Expect<KeyProperty, 6>, Expect<Interp, 6>,
                     Expect<AnimationKind, 20>, Expect<AnimationPhase, 3>, Expect<Direction, 4>,
                     Expect<Ease, 7>>;
// Instantiates the typed test once for each entry of the list, so an enumeration left out of it
// gets no round-trip check.
TYPED_TEST_SUITE(SnapshotEnumeration, Enumerations);

// Tokens are distinct snake-case words that read back as their case; nothing else reads.
TYPED_TEST(SnapshotEnumeration, TokensRoundTripExactly) {
  using E = typename TypeParam::Type;
  const auto cases = allCases<E>();
  ASSERT_EQ(cases.size(), TypeParam::count);
  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The underlying values must run from 0 without gaps, in the order allCases gives them: the
    // six Dither cases have to be 0 to 5.
    EXPECT_EQ(static_cast<std::size_t>(cases[i]), i);
    const std::string_view token = rawValue(cases[i]);
    // insert reports false in second when the token is already in the set, which is how two cases
    // sharing one token are caught.
    EXPECT_TRUE(seen.insert(token).second) << token;
    EXPECT_EQ(fromRawValue<E>(token), cases[i]);
    EXPECT_EQ(token.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string_view::npos) << token;
    std::string upper(token);
    // The arithmetic relies on a lowercase first letter: "median_cut" gives 'm' - 'a' + 'A' = 'M',
    // and "Median_cut" must then be refused, so reading is case-sensitive.
    upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
    EXPECT_EQ(fromRawValue<E>(upper), std::nullopt) << upper;
  }
  EXPECT_EQ(fromRawValue<E>(""), std::nullopt);
  // Zero is the value of the first case, yet its digit must not be accepted in place of a token.
  EXPECT_EQ(fromRawValue<E>("0"), std::nullopt);
}

// auto and float are C++ keywords, so their enumerators carry a trailing underscore that must not
// reach the token. Camel-case names become snake case, and neither the C++ spelling nor a
// hyphenated one reads back.
TEST(SnapshotEnumerations, TokensOfCasesWithCompoundOrReservedNames) {
  EXPECT_EQ(rawValue(Dither::floydSteinberg), "floyd_steinberg");
  EXPECT_EQ(rawValue(Dither::blueNoise), "blue_noise");
  EXPECT_EQ(rawValue(PaletteMode::auto_), "auto");
  EXPECT_EQ(rawValue(PaletteMode::perFrame), "per_frame");
  EXPECT_EQ(rawValue(Quantizer::medianCut), "median_cut");
  EXPECT_EQ(rawValue(AnimationKind::float_), "float");
  EXPECT_EQ(rawValue(AnimationKind::kenBurns), "ken_burns");
  EXPECT_EQ(rawValue(FilterKind::falseColor), "false_color");
  EXPECT_EQ(rawValue(Interp::easeInOut), "ease_in_out");
  EXPECT_EQ(rawValue(TransitionKind::slideRight), "slide_right");
  EXPECT_EQ(fromRawValue<Dither>("floydSteinberg"), std::nullopt);
  EXPECT_EQ(fromRawValue<Dither>("floyd-steinberg"), std::nullopt);
}

// Codes cross the engine boundary and must keep the engine's numbering.
TEST(SnapshotEnumerations, CodesAndLights) {
  // The numbers are literals on purpose. The round-trip test compares values only with positions,
  // so reordering an enumeration together with its case list would still pass there, but moves the
  // codes pinned here.
  EXPECT_EQ(code(FilterKind::brightness), 0u);
  EXPECT_EQ(code(FilterKind::dotScreen), 24u);
  EXPECT_EQ(code(FilterKind::chromaKey), 28u);
  EXPECT_EQ(code(Blend::linearDodge), 19u);
  EXPECT_EQ(code(Blend::hardMix), 24u);
  EXPECT_EQ(code(Blend::divide), 26u);
  EXPECT_EQ(static_cast<int>(KeyProperty::opacity), 4);
  EXPECT_EQ(static_cast<int>(KeyProperty::reveal), 5);
  struct Case {
    AnimationKind kind;
    std::uint32_t code;
    bool light;
  };
  // The samples are the two ends of the twenty kinds and the pair around the switch: code 9 is not
  // a light, code 10 is. Inserting a kind before shimmer shifts the codes and fails here.
  for (const Case& c : {Case{AnimationKind::fade, 0, false}, Case{AnimationKind::kenBurns, 9, false},
                        Case{AnimationKind::shimmer, 10, true}, Case{AnimationKind::stripes, 19, true}}) {
    EXPECT_EQ(code(c.kind), c.code) << rawValue(c.kind);
    EXPECT_EQ(isLight(c.kind), c.light) << rawValue(c.kind);
  }
}

// Some titles cannot be derived from the case name, such as "Linear Dodge (Add)" or "Custom
// Curve", so they are compared literally.
TEST(SnapshotEnumerations, Titles) {
  EXPECT_EQ(title(Blend::normal), "Normal");
  EXPECT_EQ(title(Blend::colorDodge), "Color Dodge");
  EXPECT_EQ(title(Blend::hardMix), "Hard Mix");
  EXPECT_EQ(title(Blend::linearDodge), "Linear Dodge (Add)");
  EXPECT_EQ(title(Interp::easeInOut), "Ease In & Out");
  EXPECT_EQ(title(Interp::bezier), "Custom Curve");
  EXPECT_EQ(title(TransitionKind::dip), "Dip to Color");
  EXPECT_EQ(title(TransitionKind::wipeLeft), "Wipe Left");
  EXPECT_EQ(systemImage(TransitionKind::crossfade), "circle.lefthalf.filled");
  EXPECT_EQ(systemImage(TransitionKind::slideRight), "rectangle.righthalf.inset.filled.arrow.right");
  // Sets drop duplicates, so a full-sized set proves the entries distinct: two transitions sharing
  // a symbol would leave 10 instead of 11.
  std::set<QString> blendTitles, transitionTitles, symbols;
  for (Blend mode : allCases<Blend>()) blendTitles.insert(title(mode));
  for (TransitionKind kind : allCases<TransitionKind>()) {
    transitionTitles.insert(title(kind));
    symbols.insert(systemImage(kind));
  }
  EXPECT_EQ(blendTitles.size(), 27u);
  EXPECT_EQ(transitionTitles.size(), 11u);
  EXPECT_EQ(symbols.size(), 11u);
}

TEST(SnapshotEnumerations, BlendMenuHoldsEveryModeOnce) {
  const auto& menu = blendMenu();
  std::vector<QString> groups;
  // A multiset keeps repeats, so a mode listed in two groups shows up as a count of 2. The total
  // of 27 and a count of 1 per mode together rule out both repeats and omissions.
  std::multiset<Blend> modes;
  for (const BlendGroup& group : menu) {
    groups.push_back(group.group);
    modes.insert(group.modes.begin(), group.modes.end());
  }
  EXPECT_EQ(groups, (std::vector<QString>{"Normal", "Darken", "Lighten", "Contrast", "Compare", "Color"}));
  EXPECT_EQ(menu[0].modes, (std::vector<Blend>{Blend::normal, Blend::dissolve}));
  ASSERT_EQ(modes.size(), 27u);
  for (Blend mode : allCases<Blend>()) EXPECT_EQ(modes.count(mode), 1u) << rawValue(mode);
}

// ---- Defaults and dictionaries ---------------------------------------------------------------

TEST(SnapshotDictionaries, NewMaskAndStrokes) {
  // Parsed values are compared, so key order does not matter and 8 equals 8.0, but a missing or
  // additional key fails.
  EXPECT_EQ(Mask{}.json(), json::parse(R"({"kind": "ellipse", "rect": [0.3, 0.3, 0.4, 0.4],
      "points": [], "strokes": [], "feather": 8.0, "invert": false})"));

  Mask painted;
  painted.kind = MaskKind::painted;
  painted.strokes = {Stroke{{{0.1, 0.2}, {0.3, 0.4}}, 0.05, false}, Stroke{{{0.5, 0.5}}, 0.02, true}};
  const json dictionary = painted.json();
  ASSERT_EQ(dictionary["strokes"].size(), 2u);
  EXPECT_EQ(dictionary["strokes"][0], painted.strokes[0].json());
  EXPECT_EQ(dictionary["strokes"][1]["erase"], true);
  // A stroke of a single point must still be written as a list of points, not flattened to one
  // pair.
  EXPECT_EQ(dictionary["strokes"][1]["points"], json::parse("[[0.5, 0.5]]"));
  EXPECT_EQ(dictionary["points"], json::array()) << "every shape field is written whatever the kind";
}

TEST(SnapshotDictionaries, NewCaptionAndTransform) {
  EXPECT_EQ(Transform{}, Transform::identity());
  EXPECT_EQ(Crop::full(), (Crop{0, 0, 1, 1}));
  EXPECT_EQ(Transform{}.json(), json::parse(R"({"x": 0.5, "y": 0.5, "scale": 1, "rotation": 0})"));
  EXPECT_EQ(Text{}.json(), json::parse(R"({
      "string": "", "font": "Impact", "size": 48, "color": "#FFFFFFFF",
      "stroke": {"color": "#000000FF", "width": 0},
      "shadow": {"color": "#00000099", "radius": 0, "offset_x": 0, "offset_y": 0},
      "box": {"color": "#00000000", "padding": 0, "radius": 0},
      "alignment": "center", "line_spacing": 1, "letter_spacing": 0, "all_caps": false,
      "preset": "none", "reveal_by_words": false, "reveal_style": "typing", "weight": 400,
      "italic": false, "width": 0, "height": 0})"));
}

TEST(SnapshotDictionaries, NewKeyframeAndAnimation) {
  // Only the property, time and value are given; interp and the bezier come from the defaults. The
  // bezier is written even though linear interpolation is selected.
  const Keyframe keyframe{KeyProperty::opacity, 0, 50};
  EXPECT_EQ(keyframe.interp, Interp::linear);
  EXPECT_EQ(keyframe.json(), json::parse(R"({"property": "opacity", "t": 0, "value": 50,
      "interp": "linear", "bezier": [0.25, 0.1, 0.25, 1.0]})"));

  // Members not named here keep their defaults. The expected duration, 352800000, is half of
  // kSecond (705600000).
  const Animation glint{.id = "g1", .kind = AnimationKind::glint, .phase = AnimationPhase::loop};
  EXPECT_EQ(glint.json(), json::parse(R"({"id": "g1", "kind": "glint", "phase": "loop",
      "duration": 352800000, "delay": 0, "gap": 0, "seamless": true, "amount": 1.0,
      "direction": "left", "ease": "ease_out", "color": "#FFFFFFFF", "blend": "screen",
      "angle": 25.0, "width": 0.3, "softness": 0.7, "enabled": true})"));
}

// Non-finite numbers would serialise as null, which the engine refuses; they go out in the
// engine's own written forms instead.
TEST(SnapshotDictionaries, NonFiniteNumbersUseTheEngineForms) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  Mask mask;
  // One point covers NaN and positive infinity inside a nested list, and feather covers negative
  // infinity as a plain field. The results are compared as JSON strings because NaN is not equal
  // to itself.
  mask.points = {{std::nan(""), inf}};
  mask.feather = -inf;
  const json dictionary = mask.json();
  EXPECT_EQ(dictionary["points"], json::parse(R"([["nan", "inf"]])"));
  EXPECT_EQ(dictionary["feather"], "-inf");
  EXPECT_EQ(dictionary.dump().find("null"), std::string::npos);
}

// A record's dictionary, put in the document where the record was, decodes to the same record:
// the dictionaries use the document's keys and forms.
TEST(SnapshotDictionaries, DecodeBackToTheSameRecords) {
  const auto original = ProjectSnapshot::decode(fixtureText("full.json"));
  json document = fixtureJson("full.json");
  for (std::size_t t = 0; t < original.tracks.size(); ++t) {
    for (std::size_t c = 0; c < original.tracks[t].clips.size(); ++c) {
      const Clip& clip = original.tracks[t].clips[c];
      // update replaces just the keys the helper returns and leaves the rest of the clip as the
      // fixture has it. A clip without a caption or mask receives null there, which must decode as
      // absent for the final comparison to hold. The indices require decoding to keep the order of
      // tracks and clips.
      document["tracks"][t]["clips"][c].update(testing::clipRecordDictionaries(clip));
    }
  }
  EXPECT_EQ(ProjectSnapshot::decode(document.dump()), original);
}

TEST(SnapshotDictionaries, FilterWritesItsParamsInOrder) {
  const auto snapshot = ProjectSnapshot::decode(fixtureText("full.json"));
  const Filter& filter = snapshot.tracks[0].clips[0].filters[1];
  const json dictionary = filter.json();
  // The exact key count makes a newly added key fail here until the test is updated.
  EXPECT_EQ(dictionary.size(), 7u);
  EXPECT_EQ(dictionary["kind"], "dot_screen");
  EXPECT_EQ(dictionary["params"], json::parse("[0.25, 6, 0, 0]"));
  EXPECT_EQ(dictionary["enabled"], false);
}

// ---- Style keys and hashes -------------------------------------------------------------------

TEST(SnapshotCaption, StyleKeyIgnoresPlacementOnly) {
  Text placed;
  placed.string = "Hello";
  placed.preset = TextPreset::title;
  placed.width = 320;
  placed.height = 90;
  Text free = placed;
  free.preset = TextPreset::none;
  free.width = 0;
  free.height = 0;
  EXPECT_EQ(placed.styleKey(), free.styleKey());
  EXPECT_EQ(qHash(placed.styleKey()), qHash(free.styleKey()));
  // Shows that the two records really differ, so the equal keys above come from leaving out
  // preset, width and height, not from a loose comparison of captions.
  EXPECT_NE(placed, free);

  // The opposite side: a key that ignored too much would pass the checks above but fail for a
  // changed string or color.
  Text otherString = placed;
  otherString.string = "World";
  Text otherColor = placed;
  otherColor.color = "#FF0000FF";
  EXPECT_NE(otherString.styleKey(), placed.styleKey());
  EXPECT_NE(otherColor.styleKey(), placed.styleKey());
}

// Equal records hash equally, including numbers that compare equal with different bits.
TEST(SnapshotHashes, ConsistentWithEquality) {
  Mask a;
  a.points = {{0.0, 1.0}};
  Mask b = a;
  // 0.0 == -0.0, but the sign bit differs, so hashing the raw bytes would give equal masks
  // different hashes and break lookups. Both qHash and std::hash are checked, since QHash uses the
  // first and std::unordered_set the second.
  b.points = {{-0.0, 1.0}};
  ASSERT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  EXPECT_EQ(std::hash<Mask>{}(a), std::hash<Mask>{}(b));

  // Lists of different shapes with the same numbers stay apart.
  Mask split = a;
  // Flattened, both masks hold 1, 2, so the hash has to take in the list lengths as well. Hashes
  // of unequal records may collide in general; this pins only that these two do not.
  split.points = {{1.0}, {2.0}};
  Mask joined = a;
  joined.points = {{1.0, 2.0}};
  EXPECT_NE(qHash(split), qHash(joined));

  const auto snapshot = ProjectSnapshot::decode(fixtureText("full.json"));
  QHash<Mask, int> masks;
  std::unordered_set<Text> captions;
  std::unordered_set<Animation> animations;
  std::unordered_set<Keyframe> keyframes;
  std::unordered_set<Filter> filters;
  // The second round inserts the same records again. They must land on the existing entries, so
  // inconsistent hashing or equality would show as larger sizes below.
  for (int round = 0; round < 2; ++round) {
    for (const Track& track : snapshot.tracks) {
      for (const Clip& clip : track.clips) {
        if (clip.mask) masks.insert(*clip.mask, 0);
        if (clip.text) captions.insert(*clip.text);
        animations.insert(clip.animations.begin(), clip.animations.end());
        keyframes.insert(clip.keyframes.begin(), clip.keyframes.end());
        filters.insert(clip.filters.begin(), clip.filters.end());
      }
    }
  }
  // These are numbers of distinct records in full.json, not of occurrences; editing the fixture's
  // records can change them.
  EXPECT_EQ(masks.size(), 2);
  EXPECT_EQ(captions.size(), 1u);
  EXPECT_EQ(animations.size(), 6u);
  EXPECT_EQ(keyframes.size(), 6u);
  EXPECT_EQ(filters.size(), 4u);
}

}  // namespace
}  // namespace zoetra
