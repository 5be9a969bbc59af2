// Decoding saved project documents into ProjectSnapshot: values, strictness, derived values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Engine/ProjectSnapshot.h"
#include "SnapshotFixtures.h"

namespace zoetra {
namespace {

using testing::fixtureJson;
using testing::fixtureText;
using testing::kSecond;
using Kind = SnapshotDecodeError::Kind;
using json = nlohmann::json;
using S = ProjectSnapshot;

// Turns the changed document back into text, so that tests which edit JSON go through the same
// parser as a saved file. The dump sorts the keys by name, which means decoding must not depend on
// their order.
ProjectSnapshot decodeJson(const json& document) { return ProjectSnapshot::decode(document.dump()); }

TEST(ProjectSnapshotDecode, DefaultDocument) {
  const auto snapshot = ProjectSnapshot::decode(fixtureText("default.json"));
  EXPECT_EQ(snapshot.schemaVersion, 10);
  // The extra parentheses keep the commas inside the braces from being taken as separate macro
  // arguments.
  EXPECT_EQ(snapshot.canvas, (S::Canvas{480, 270, "#000000FF", "#FFFFFFFF"}));
  EXPECT_EQ(snapshot.output.fpsNum, 12);
  EXPECT_EQ(snapshot.output.frameDelayCs, 8);
  EXPECT_EQ(snapshot.output.paletteMode, S::PaletteMode::global);
  EXPECT_EQ(snapshot.output.quantizer, S::Quantizer::wu);
  EXPECT_TRUE(snapshot.output.optimize);
  EXPECT_EQ(snapshot.output.temporal, 5);
  EXPECT_TRUE(snapshot.assets.empty());
  EXPECT_TRUE(snapshot.tracks.empty());
  // With no clips there is no end to take the largest of, and the duration is 0.
  EXPECT_EQ(snapshot.duration(), 0);
  EXPECT_FALSE(snapshot.canvas.isTransparent());
}

TEST(ProjectSnapshotDecode, FullDocumentProjectLevel) {
  const auto snapshot = ProjectSnapshot::decode(fixtureText("full.json"));
  EXPECT_TRUE(snapshot.canvas.isTransparent());
  const S::Output& output = snapshot.output;
  EXPECT_EQ(output.loopType, S::LoopType::bounce);
  EXPECT_EQ(output.dither, S::Dither::floydSteinberg);
  EXPECT_EQ(output.paletteMode, S::PaletteMode::perFrame);
  EXPECT_EQ(output.quantizer, S::Quantizer::medianCut);
  EXPECT_EQ(output.rangeEnd, 2 * kSecond);
  ASSERT_EQ(snapshot.assets.size(), 3u);
  // The frame rate stays a fraction: 30000/1001 is about 29.97 and would lose precision as a
  // single number.
  EXPECT_EQ(snapshot.assets[0].fpsNum, 30000);
  EXPECT_EQ(snapshot.assets[0].fpsDen, 1001);
  EXPECT_EQ(snapshot.assets[0].bookmark, "Ym9va21hcms=");
  EXPECT_EQ(snapshot.assets[1].kind, S::AssetKind::gif);
  EXPECT_TRUE(snapshot.assets[1].hasAlpha);
  EXPECT_EQ(snapshot.assets[2].kind, S::AssetKind::image);

  ASSERT_EQ(snapshot.tracks.size(), 4u);
  EXPECT_TRUE(snapshot.tracks[2].hidden);
  EXPECT_TRUE(snapshot.tracks[2].locked);

  ASSERT_EQ(snapshot.frameOverrides.size(), 3u);
  EXPECT_EQ(snapshot.frameOverrides[0].delayCs, 5);
  // A null delay arrives as no value, not as 0, so an override that only drops its frame does not
  // also set a delay.
  EXPECT_EQ(snapshot.frameOverrides[1].delayCs, std::nullopt);
  EXPECT_TRUE(snapshot.frameOverrides[1].drop);
  EXPECT_EQ(snapshot.frameOverrides[2].holdCs, 20);

  ASSERT_EQ(snapshot.transitions.size(), 1u);
  // The whole struct is compared at once, so its fields must keep the order in which they are
  // listed here.
  EXPECT_EQ(snapshot.transitions[0],
            (S::Transition{"tr1", "t1", "c1", "c2", S::TransitionKind::dip, kSecond / 4, "#000000FF"}));
}

TEST(ProjectSnapshotDecode, FullDocumentClips) {
  const auto snapshot = ProjectSnapshot::decode(fixtureText("full.json"));
  const S::Clip& c1 = snapshot.tracks[0].clips[0];
  // Numbers are the engine's float32 values, widened.
  EXPECT_EQ(c1.crop.x, double(0.1f));
  EXPECT_EQ(c1.crop.w, double(0.8f));
  EXPECT_EQ(c1.fit, S::Fit::fill);
  // EXPECT_EQ treats -0 and 0 as equal, so only the sign bit can show that the sign was kept.
  EXPECT_TRUE(std::signbit(c1.transform.rotation)) << "-0 keeps its sign";
  EXPECT_FALSE(c1.isText());
  // A clip that is not frozen has no value here, since 0 is a valid freeze time.
  EXPECT_EQ(c1.freeze, std::nullopt);
  ASSERT_EQ(c1.keyframes.size(), 4u);
  EXPECT_EQ(c1.keyframes[1].interp, S::Interp::bezier);
  // The four numbers are the x and y of the curve's two control points, each rounded to float
  // first.
  EXPECT_EQ(c1.keyframes[1].bezier, (std::vector<double>{double(0.42f), 0, double(0.58f), 1}));
  EXPECT_EQ(c1.keyframes[2].property, S::KeyProperty::opacity);
  EXPECT_EQ(c1.keyframes[3].interp, S::Interp::easeInOut);
  ASSERT_EQ(c1.filters.size(), 3u);
  EXPECT_EQ(c1.filters[1].kind, S::FilterKind::dotScreen);
  EXPECT_FALSE(c1.filters[1].enabled) << "a disabled filter keeps its place";
  EXPECT_EQ(c1.filters[1].params, (std::vector<double>{0.25, 6, 0, 0}));
  EXPECT_EQ(c1.filters[2].color2, "#000000FF");
  // The assertion ends the test before the empty optional could be dereferenced below.
  ASSERT_TRUE(c1.mask.has_value());
  EXPECT_EQ(c1.mask->kind, S::MaskKind::painted);
  ASSERT_EQ(c1.mask->strokes.size(), 2u);
  EXPECT_FALSE(c1.mask->strokes[0].erase);
  EXPECT_TRUE(c1.mask->strokes[1].erase);
  // The double braces are one list holding one point, which is itself a pair of numbers.
  EXPECT_EQ(c1.mask->strokes[1].points, (std::vector<S::Point>{{double(0.4f), double(0.32f)}}));

  const S::Clip& c2 = snapshot.tracks[0].clips[1];
  EXPECT_EQ(c2.blend, S::Blend::linearDodge);
  EXPECT_EQ(c2.freeze, kSecond / 2);
  EXPECT_TRUE(c2.reverse);
  EXPECT_EQ(c2.mask->kind, S::MaskKind::path);
  EXPECT_EQ(c2.mask->points.size(), 3u);
  EXPECT_EQ(c2.animations[0].kind, S::AnimationKind::kenBurns);
  EXPECT_EQ(c2.animations[0].direction, S::Direction::up);

  const S::Clip& caption = snapshot.tracks[1].clips[0];
  // The text is optional as well, so this has to hold before it is dereferenced.
  ASSERT_TRUE(caption.isText());
  const S::Text& text = *caption.text;
  // The string contains quotes, a line break, a tab and a letter outside ASCII, all of which must
  // come through the JSON escapes unchanged.
  EXPECT_EQ(text.string, QString::fromUtf8("Hello \"world\"\n\t\u00dcber / ok"));
  EXPECT_EQ(text.font, "Helvetica Neue");
  EXPECT_EQ(text.shadow.offsetY, -2);
  EXPECT_EQ(text.box.color, "#00000080");
  EXPECT_EQ(text.alignment, S::TextAlignment::left);
  EXPECT_EQ(text.preset, S::TextPreset::title);
  EXPECT_EQ(text.revealStyle, S::RevealStyle::rise);
  EXPECT_EQ(text.weight, 700);
  EXPECT_EQ(text.width, 320);
  EXPECT_EQ(caption.animations[1].phase, S::AnimationPhase::exit);
  EXPECT_EQ(caption.animations[0].ease, S::Ease::back);

  const S::Clip& adjustment = snapshot.tracks[2].clips[0];
  EXPECT_TRUE(adjustment.adjust);
  EXPECT_EQ(adjustment.animations[0].blend, S::Blend::overlay);
  EXPECT_EQ(adjustment.animations[0].angle, -30);
  // A disabled animation is kept in the list as well, so the positions of the others do not move.
  EXPECT_FALSE(adjustment.animations[1].enabled);

  EXPECT_FALSE(snapshot.tracks[3].clips[0].animate);
}

// The engine writes non-finite numbers as "nan", "inf" and "-inf" and non-UTF-8 text as byte
// arrays; a snapshot that refused them could never open such a project.
TEST(ProjectSnapshotDecode, EngineFormsOfNonFiniteNumbersAndBytes) {
  const auto snapshot = ProjectSnapshot::decode(fixtureText("nonfinite.json"));
  // The byte that is not valid UTF-8 becomes the replacement character U+FFFD, and the letters
  // around it survive. The escape takes exactly four digits, so the o after it is a letter of the
  // name.
  EXPECT_EQ(snapshot.assets[0].name, QString::fromUtf8("Log\uFFFDo"));
  const S::Text& text = *snapshot.tracks[0].clips[0].text;
  EXPECT_EQ(text.string, QString::fromUtf8("Hi \uFFFD"));
  EXPECT_EQ(text.shadow.offsetX, -std::numeric_limits<double>::infinity());
  // NaN is not equal even to itself, so it has to be tested with isnan.
  EXPECT_TRUE(std::isnan(text.shadow.offsetY));
  EXPECT_EQ(text.box.radius, std::numeric_limits<double>::infinity());

  const S::Mask& mask = *snapshot.tracks[0].clips[1].mask;
  EXPECT_EQ(mask.points[0][0], double(std::numeric_limits<float>::max()));
  // The smallest positive float must not be rounded to zero on its way to double.
  EXPECT_EQ(mask.points[0][1], double(std::numeric_limits<float>::denorm_min()));
  EXPECT_TRUE(std::isnan(mask.points[1][0]));
  EXPECT_TRUE(std::isinf(mask.points[1][1]));
  EXPECT_TRUE(std::isnan(mask.strokes[0].radius));
  // Negative zero keeps its sign inside a stroke's points too, not only in named fields such as
  // rotation.
  EXPECT_TRUE(std::signbit(mask.strokes[0].points[0][1]));
}

// Texts around the "-0" token: only a number token of its own is a negative zero.
TEST(ProjectSnapshotDecode, NegativeZeroTokens) {
  // The tokens are edited in the text itself, because parsing and dumping the document would
  // rewrite forms such as 1e-0.
  std::string text = fixtureText("full.json");
  // Replaces only the first match. A missing match fails the test, but ASSERT_NE leaves just this
  // lambda, so the lines after the call still run.
  auto replace = [&](const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  // Inside quotes, -0 is ordinary text and has to stay the clip's id.
  replace("\"id\": \"c1\"", "\"id\": \"-0\"");
  // The width is an integer, which has no negative zero, so the token is read as plain 0 and not
  // refused.
  replace("\"width\": 640", "\"width\": -0");
  // This number ends in the characters -0 but is 1 to the power form of a normal value: it must
  // still be read as 1.
  replace("\"h\": 1\n", "\"h\": 1e-0\n");
  // An integer field takes a number with a decimal point as long as it is whole; 480.5 is refused
  // in the table further down.
  replace("\"start\": 0,", "\"start\": -0.0,");
  const auto snapshot = ProjectSnapshot::decode(text);
  const S::Clip& clip = snapshot.tracks[0].clips[0];
  EXPECT_EQ(clip.id, "-0");
  EXPECT_EQ(snapshot.canvas.width, 0);
  EXPECT_EQ(clip.crop.h, 1);
  EXPECT_EQ(clip.start, 0);
  // The document's own -0 comes after the replaced tokens and must still be recognised once they
  // have changed the length of the text.
  EXPECT_TRUE(std::signbit(clip.transform.rotation));
}

// One mutation of the full document and the fault it must produce.
struct StrictCase {
  // The place to change is a JSON pointer, with steps separated by slashes and list positions as
  // plain numbers.
  const char* pointer;
  std::optional<json> value;  // nothing: the key is removed
  Kind kind;
  // The expected path is in the decoder's own form, with dots and brackets: /assets/0/name is
  // written as assets[0].name.
  const char* path;
};

// Each row of the table below becomes a test of its own, so one failing row does not hide the
// others.
class ProjectSnapshotStrictness : public ::testing::TestWithParam<StrictCase> {};

// Every case starts from a fresh copy of the full document and changes a single place in it, so
// the reported kind and path can only belong to that change.
TEST_P(ProjectSnapshotStrictness, FailsWithKindAndPath) {
  const StrictCase& c = GetParam();
  json document = fixtureJson("full.json");
  const json::json_pointer pointer(c.pointer);
  if (c.value) {
    document[pointer] = *c.value;
  } else {
    // A key can only be erased from the object that holds it, so the pointer is split into its
    // parent and its last step. Rows that remove something must therefore name an object key and
    // not a list position.
    document[pointer.parent_pointer()].erase(pointer.back());
  }
  try {
    decodeJson(document);
    // Reaching this line means the fault was accepted in silence.
    FAIL() << "decoded although " << c.pointer << " was changed";
  } catch (const SnapshotDecodeError& error) {
    EXPECT_EQ(error.kind(), c.kind) << error.what();
    EXPECT_EQ(error.path(), c.path) << error.what();
  }
}

// A row holding this constant sets the key to null, while a row with empty braces removes the key.
// The two have to stay apart because they lead to nullValue and missingKey.
const json kNull = nullptr;

// Some rows mark a fine line. Tokens must match the file's spelling exactly, so Bounce and
// floydSteinberg are unknown. NaN is refused although the engine's own form nan is accepted. A
// name given as bytes may hold 65 but not 256, and the path then points at the element,
// assets[0].name[1]. A number in quotes is never taken as a number, and true is not an integer.
INSTANTIATE_TEST_SUITE_P(
    Table, ProjectSnapshotStrictness,
    ::testing::Values(
        StrictCase{"/schema_version", {}, Kind::missingKey, "schema_version"},
        StrictCase{"/output/range_end", {}, Kind::missingKey, "output.range_end"},
        StrictCase{"/output/range_end", kNull, Kind::nullValue, "output.range_end"},
        StrictCase{"/canvas/width", json("480"), Kind::typeMismatch, "canvas.width"},
        StrictCase{"/canvas/width", json(480.5), Kind::typeMismatch, "canvas.width"},
        StrictCase{"/canvas/width", json(true), Kind::typeMismatch, "canvas.width"},
        StrictCase{"/canvas/background", json(7), Kind::typeMismatch, "canvas.background"},
        StrictCase{"/output/calculate", json(1), Kind::typeMismatch, "output.calculate"},
        StrictCase{"/output/loop_type", json("Bounce"), Kind::unknownToken, "output.loop_type"},
        StrictCase{"/output/dither", json("floydSteinberg"), Kind::unknownToken, "output.dither"},
        StrictCase{"/output/dither", json(3), Kind::typeMismatch, "output.dither"},
        StrictCase{"/assets/0/name", json::array({65, 256}), Kind::typeMismatch, "assets[0].name[1]"},
        StrictCase{"/tracks", kNull, Kind::nullValue, "tracks"},
        StrictCase{"/tracks", json::object(), Kind::typeMismatch, "tracks"},
        StrictCase{"/tracks/0/clips/0/crop", kNull, Kind::nullValue, "tracks[0].clips[0].crop"},
        StrictCase{"/tracks/0/clips/0/crop", {}, Kind::missingKey, "tracks[0].clips[0].crop"},
        StrictCase{"/tracks/0/clips/0/blend", json("colorDodge"), Kind::unknownToken,
                   "tracks[0].clips[0].blend"},
        StrictCase{"/tracks/0/clips/0/keyframes/2/bezier",
                   {},
                   Kind::missingKey,
                   "tracks[0].clips[0].keyframes[2].bezier"},
        StrictCase{"/tracks/0/clips/0/keyframes/0/value", json("NaN"), Kind::typeMismatch,
                   "tracks[0].clips[0].keyframes[0].value"},
        StrictCase{"/tracks/0/clips/0/filters/1/kind", json("dotScreen"), Kind::unknownToken,
                   "tracks[0].clips[0].filters[1].kind"},
        StrictCase{"/tracks/0/clips/0/filters/0/params",
                   {},
                   Kind::missingKey,
                   "tracks[0].clips[0].filters[0].params"},
        StrictCase{"/tracks/0/clips/0/mask/strokes", {}, Kind::missingKey, "tracks[0].clips[0].mask.strokes"},
        StrictCase{"/tracks/0/clips/0/mask/strokes/1/erase",
                   {},
                   Kind::missingKey,
                   "tracks[0].clips[0].mask.strokes[1].erase"},
        StrictCase{"/tracks/0/clips/0/mask/rect/2", json("x"), Kind::typeMismatch,
                   "tracks[0].clips[0].mask.rect[2]"},
        StrictCase{"/tracks/0/clips/1/animations/0/kind", json("kenBurns"), Kind::unknownToken,
                   "tracks[0].clips[1].animations[0].kind"},
        StrictCase{"/tracks/1/clips/0/text/italic", {}, Kind::missingKey, "tracks[1].clips[0].text.italic"},
        StrictCase{"/tracks/1/clips/0/text/shadow", kNull, Kind::nullValue, "tracks[1].clips[0].text.shadow"},
        StrictCase{"/tracks/1/clips/0/text/alignment", json("justified"), Kind::unknownToken,
                   "tracks[1].clips[0].text.alignment"},
        StrictCase{"/tracks/2/clips/0/animations/0/softness",
                   {},
                   Kind::missingKey,
                   "tracks[2].clips[0].animations[0].softness"},
        StrictCase{"/frame_overrides/0/hold_cs", {}, Kind::missingKey, "frame_overrides[0].hold_cs"},
        StrictCase{"/frame_overrides/0/delay_cs", json("5"), Kind::typeMismatch,
                   "frame_overrides[0].delay_cs"},
        StrictCase{"/transitions/0/duration", {}, Kind::missingKey, "transitions[0].duration"},
        StrictCase{"/transitions/0/kind", json("fade"), Kind::unknownToken, "transitions[0].kind"},
        StrictCase{"/tracks/0/clips/0/freeze", json("0"), Kind::typeMismatch, "tracks[0].clips[0].freeze"}));

TEST(ProjectSnapshotDecode, SyntaxAndTopLevelFaults) {
  // The third text holds a complete object followed by more, which is a syntax fault. The last one
  // is valid JSON but not an object, so it fails only at the type check.
  const std::vector<std::pair<std::string, Kind>> cases{
      {"", Kind::syntax}, {"{", Kind::syntax}, {"{} {}", Kind::syntax}, {"[]", Kind::typeMismatch}};
  for (const auto& [text, kind] : cases) {
    try {
      ProjectSnapshot::decode(text);
      // ADD_FAILURE lets the loop go on to the remaining texts.
      ADD_FAILURE() << "decoded: " << text;
    } catch (const SnapshotDecodeError& error) {
      EXPECT_EQ(error.kind(), kind) << text;
      // The path is empty because the fault concerns the whole document and no key in it.
      EXPECT_EQ(error.path(), "") << text;
    }
  }
}

TEST(ProjectSnapshotDecode, ExtraKeysAreIgnoredAtEveryLevel) {
  // The untouched copy is decoded for comparison at the end.
  const json original = fixtureJson("full.json");
  json document = original;
  for (const char* pointer :
       {"", "/canvas", "/output", "/assets/0", "/tracks/0", "/tracks/0/clips/0", "/tracks/0/clips/0/crop",
        "/tracks/0/clips/0/transform", "/tracks/0/clips/0/keyframes/0", "/tracks/0/clips/0/filters/0",
        "/tracks/0/clips/0/mask", "/tracks/0/clips/0/mask/strokes/0", "/tracks/1/clips/0/text",
        "/tracks/1/clips/0/text/stroke", "/tracks/1/clips/0/text/shadow", "/tracks/1/clips/0/text/box",
        "/tracks/2/clips/0/animations/0", "/frame_overrides/0", "/transitions/0"}) {
    // The empty pointer is the document itself. The added value contains a list of mixed types and
    // a null, none of which may raise a fault, since an unknown key is skipped along with all that
    // it holds.
    document[json::json_pointer(pointer)]["added_by_a_newer_engine"] = {{"any", {1, "two", nullptr}}};
  }
  EXPECT_EQ(decodeJson(document), decodeJson(original));
}

// The optional fields take a missing key and null alike; the others have no default.
TEST(ProjectSnapshotDecode, OptionalFieldsTakeMissingAndNull) {
  json document = fixtureJson("full.json");
  // These are references into the document, so edits through them change what the next decodeJson
  // reads. They stay valid only as long as no track or clip is added or removed.
  json& c1 = document["tracks"][0]["clips"][0];
  json& c2 = document["tracks"][0]["clips"][1];
  c1.erase("mask");
  c1.erase("text");
  c2.erase("freeze");
  // The mask is null in this clip and missing in the other one, so both forms are tried on the
  // same field.
  c2["mask"] = nullptr;
  document["frame_overrides"][0].erase("delay_cs");
  const auto snapshot = decodeJson(document);
  EXPECT_EQ(snapshot.tracks[0].clips[0].mask, std::nullopt);
  EXPECT_FALSE(snapshot.tracks[0].clips[0].isText());
  EXPECT_EQ(snapshot.tracks[0].clips[1].freeze, std::nullopt);
  EXPECT_EQ(snapshot.tracks[0].clips[1].mask, std::nullopt);
  EXPECT_EQ(snapshot.frameOverrides[0].delayCs, std::nullopt);

  // Zero is a time like any other and must not be confused with a missing or null freeze.
  c2["freeze"] = 0;
  EXPECT_EQ(decodeJson(document).tracks[0].clips[1].freeze, 0) << "freeze 0 is a freeze";
}

TEST(ProjectSnapshotDecode, KeysMatchThroughSnakeCaseConversion) {
  json document = fixtureJson("full.json");
  // With the usual key gone, the value can only come from fpsNum; if the names were compared
  // literally, this would be a missingKey fault.
  document["output"].erase("fps_num");
  document["output"]["fpsNum"] = 9;
  EXPECT_EQ(decodeJson(document).output.fpsNum, 9);
}

// A document of the given clips, one list per track; each clip is {start, sourceIn, sourceOut,
// speedPct}.
json documentWithClips(const std::vector<std::vector<std::array<std::int64_t, 4>>>& tracks) {
  // The default document has no tracks, so the duration depends only on the clips added here.
  json document = fixtureJson("default.json");
  // The decoder refuses clips with missing keys, so a complete clip is borrowed and only the
  // fields that matter for time are overwritten.
  const json clipTemplate = fixtureJson("full.json")["tracks"][3]["clips"][0];
  int serial = 0;
  for (const auto& clips : tracks) {
    // The track is borrowed for its keys in the same way, and its own clips are thrown away below.
    json track = fixtureJson("full.json")["tracks"][0];
    track["id"] = "t" + std::to_string(serial);
    track["clips"] = json::array();
    for (const auto& [start, in, out, speed] : clips) {
      json clip = clipTemplate;
      // The number runs on across tracks, so the first clip is c1 and the next is c2, whichever
      // track it lies on.
      clip["id"] = "c" + std::to_string(++serial);
      clip["start"] = start;
      clip["source_in"] = in;
      clip["source_out"] = out;
      clip["speed_pct"] = speed;
      track["clips"].push_back(clip);
    }
    document["tracks"].push_back(track);
  }
  return document;
}

TEST(ProjectSnapshotDuration, LargestClipEnd) {
  constexpr std::int64_t s = kSecond;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::vector<std::vector<std::array<std::int64_t, 4>>> tracks;
    std::int64_t duration;
  };
  // A clip ends at start + (sourceOut - sourceIn) * 100 / speedPct: one second at 50 % lasts two,
  // and 10 ticks at 30 % give 33.3, cut to 33. A speed of 0 counts as 1 %, hence 100 s. The cases
  // with two clips or tracks put the latest end first as well as last, so taking the last clip's
  // end would fail. In the final case the length alone is about twice the largest int64.
  const std::vector<Case> cases{
      {{}, 0},
      {{{}, {}}, 0},
      {{{{0, 0, s, 50}}}, 2 * s},
      {{{{0, 0, s, 200}}}, s / 2},
      {{{{0, 0, s, 0}}}, 100 * s},
      {{{{0, 0, 2 * s, 100}}, {{0, 0, 3 * s, 100}}}, 3 * s},
      {{{{0, 0, 3 * s, 100}}, {{0, 0, 2 * s, 100}}}, 3 * s},
      {{{{s, s, 2 * s, 100}, {0, 0, s, 100}}}, 2 * s},
      {{{{0, 0, 10, 30}}}, 33},  // truncated toward zero
      // The 64-bit product would overflow; the end saturates instead.
      {{{{s, 0, kMax / 2, 25}}}, kMax},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The case number is printed because the nested lists would be hard to recognise in a failure
    // message.
    EXPECT_EQ(decodeJson(documentWithClips(cases[i].tracks)).duration(), cases[i].duration) << "case " << i;
  }
}

TEST(ProjectSnapshotDuration, HiddenTracksCount) {
  // The longest clip of the full document lies on its hidden track.
  EXPECT_EQ(ProjectSnapshot::decode(fixtureText("full.json")).duration(), 4 * kSecond);
}

TEST(ProjectSnapshotClipForLayer, IndexesInAndOutOfRange) {
  // Two tracks with one clip each, so c1 is at (0, 0) and c2 at (1, 0).
  const auto snapshot = decodeJson(documentWithClips({{{0, 0, kSecond, 100}}, {{0, 0, kSecond, 100}}}));
  const auto clipAt = [&](std::uint32_t track, std::uint32_t clip) {
    // The empty braces set the layer's other fields to zero; only the two indexes are filled in.
    ZtLayer layer{};
    layer.track_index = track;
    layer.clip_index = clip;
    return snapshot.clip(layer);
  };
  // The pointer is checked with an assertion because the next line dereferences it.
  ASSERT_NE(clipAt(1, 0), nullptr);
  EXPECT_EQ(clipAt(1, 0)->id, "c2");
  EXPECT_EQ(clipAt(0, 0)->id, "c1");
  // Both lists have an index one past their end checked, the track here and the clip below.
  EXPECT_EQ(clipAt(2, 0), nullptr);
  EXPECT_EQ(clipAt(0, 1), nullptr);
  // As a signed 32-bit number the largest index would be -1 and could slip past a check against
  // the upper bound alone.
  EXPECT_EQ(clipAt(UINT32_MAX, UINT32_MAX), nullptr);
}

TEST(ProjectSnapshotCanvas, IsTransparent) {
  // Transparent means a # with exactly eight digits of which the last two, the alpha, are 00.
  // #FFFF00 also ends in 00, but there it is the blue of an opaque yellow; seven or ten digits do
  // not count even with zeros at the end.
  const std::vector<std::pair<QString, bool>> cases{
      {"#10203000", true}, {"#00000000", true}, {"#000000FF", false},   {"#0000000", false},
      {"#000000", false},  {"#FFFF00", false},  {"#1234567800", false}, {"", false},
  };
  for (const auto& [background, transparent] : cases) {
    S::Canvas canvas{480, 270, background, "#FFFFFFFF"};
    EXPECT_EQ(canvas.isTransparent(), transparent) << background.toStdString();
  }
}

}  // namespace
}  // namespace zoetra
