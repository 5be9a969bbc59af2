// Project validation: every rule against a valid base project, rule order, exact timing arithmetic.
#include "project/validate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <set>
#include <string>

#include "base/arena.h"
#include "project/timeline.h"
#include "zoetra_engine.h"

// Records are written with designated initializers naming only the fields a case is about; the
// other fields keep their defaults on purpose. The tests of a unity batch that follow keep the warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// Its own namespace: the time constants below would clash with the fixture's in a unity batch.
namespace zt::project::validation_tests {
namespace {

using namespace std::string_view_literals;

// Times are integers counted in flicks, 705600000 to the second. The fractions used below come out
// whole: a quarter of a second is 176400000 flicks, a twelfth is 58800000 and three tenths are
// 211680000. So limits can be tested one flick at a time, without rounding in the test data.
constexpr Time kSecond = kFlicksPerSecond;
// The inclusive upper limit for an animation's duration, delay and gap. The cases use this value
// as one that must pass and this value plus one flick as one that must be refused.
constexpr Time kTenMinutes = 600 * kSecond;
constexpr Time kMax = std::numeric_limits<Time>::max();
constexpr Time kMin = std::numeric_limits<Time>::min();
// NaN compares false with everything, so a range check written as "below the minimum or above the
// maximum" would let it through. The NaN cases hold the validator to checks that refuse it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Copies the items into arena memory, because the array behind an initializer list dies at the end
// of the full expression that made it. The returned list is only a pointer and a size, so it stays
// valid no longer than the arena does. Placement new constructs a copy in each slot instead of
// assigning to an object that was never constructed.
template <typename T>
List<T> listOf(base::Arena& arena, std::initializer_list<T> items) {
  T* data = arena.allocArray<T>(items.size());
  size_t n = 0;
  for (const T& item : items) new (&data[n++]) T(item);
  return {data, items.size()};
}

// Grows a list by building a new array one element longer and pointing the list at it. The old
// array is left in the arena untouched, so a reference taken into the list before the call still
// compiles and still points somewhere, but writes through it no longer reach the model. Fetch
// elements again after appending, as the cases that add a clip do.
template <typename T>
void append(base::Arena& arena, List<T>& list, const T& item) {
  T* data = arena.allocArray<T>(list.size + 1);
  for (size_t i = 0; i < list.size; ++i) new (&data[i]) T(list[i]);
  new (&data[list.size]) T(item);
  list = {data, list.size + 1};
}

// The length comes from the given text and not from a terminator, so the result spans exactly the
// bytes passed in.
Str copy(base::Arena& arena, std::string_view text) {
  return Str(std::string_view(arena.copyString(text), text.size()));
}

// A project that passes every rule and gives each rule something to look at:
//   track "main": c0 video 0-2 s (keyframe, two filters, an animation and a light, mask, fades),
//                 c1 caption at 2 s (touching c0), c2 adjustment clip at 3 s;
//   track "over": c3 on an image asset, whose 1 s source is longer than the image's duration 0.
Model baseModel(base::Arena& arena) {
  Model m;
  // The first override has a delay of 5 cs and the second has none. Moving the second to time 0
  // therefore shows that two edits clash by time alone, whatever they set. The delay cases write
  // to the second one.
  m.frame_overrides =
      listOf<FrameOverride>(arena, {{0, false, uint16_t{5}, 0}, {kSecond / 12, true, std::nullopt, 3}});

  // The clip c0 takes 2 s of these 10 s, which leaves room to move its source range up to the very
  // end of the media, and one flick past it.
  Asset video{.id = "vid"sv, .kind = AssetKind::Video, .width = 640, .height = 360, .duration = 10 * kSecond};
  Asset image{.id = "pic"sv, .kind = AssetKind::Image, .width = 100, .height = 100};
  m.assets = listOf(arena, {video, image});

  // The source start and the timeline start keep their defaults, so the clip covers 0 to 2 s. The
  // fades add up to half a second, well inside it; cases raise them to 1 s each to fill the clip
  // exactly.
  Clip c0{.id = "c0"sv,
          .asset = "vid"sv,
          .source_out = 2 * kSecond,
          .fade_in = kSecond / 4,
          .fade_out = kSecond / 4};
  c0.keyframes =
      listOf<Keyframe>(arena, {{KeyProperty::Opacity, kSecond / 2, 0.5f, Interp::Bezier, {0, 1, 0.5f, 1}}});
  // Two filters with different ids and kinds, so that one assignment is enough to make the ids
  // clash. The cases also put a bad second colour on the blur and a bad amount on the chroma key,
  // to show that these fields are checked on both kinds.
  c0.filters = listOf<Filter>(arena, {{.id = "f0"sv, .kind = FilterKind::Blur, .amount = 3},
                                      {.id = "f1"sv, .kind = FilterKind::ChromaKey, .params = {1, 2, 3, 4}}});
  // The second animation has a six-digit lower-case colour, so the base project also proves that
  // the form without alpha passes. The cases put a bad angle and a bad colour on the slide as
  // well, since the light fields are checked there too.
  c0.animations =
      listOf<Animation>(arena, {{.id = "an0"sv, .kind = AnimationKind::Slide},
                                {.id = "an1"sv, .kind = AnimationKind::Shimmer, .color = "#ffcc00"sv}});
  // The mask is optional, and the mask cases write through it without testing it, so it has to be
  // present here. Its default values pass the feather and shape rules.
  c0.mask = Mask{};

  // Starts at 2 s, the very flick where c0 ends. Touching clips are allowed, so moving this one a
  // single flick earlier is the smallest change that makes the two overlap.
  Clip c1{.id = "c1"sv, .source_out = kSecond, .start = 2 * kSecond};
  c1.text = Text{.string = "Hello"sv};
  // Has neither an asset nor a text, which is what an adjustment clip must look like; the cases
  // add one or the other to get it refused. It covers 3 to 4 s, right after the caption.
  Clip c2{.id = "c2"sv, .source_out = kSecond, .start = 3 * kSecond, .adjust = true};
  // Passes only because the asset is an image: the case that turns the asset into a video, and
  // changes nothing else, expects the clip to run past the end of its media.
  Clip c3{.id = "c3"sv, .asset = "pic"sv, .source_out = kSecond};

  // The inner lists are copied into the arena too, so the local clips above may go out of scope.
  // The order of tracks and clips matters, because the accessors below find them by position.
  m.tracks = listOf<Track>(arena, {{.id = "main"sv, .clips = listOf(arena, {c0, c1, c2})},
                                   {.id = "over"sv, .clips = listOf(arena, {c3})}});
  // Refers to its track and clips by id. The names are correct here, yet the validator does not
  // look them up: a later case replaces them with names that match nothing and must still pass.
  m.transitions = listOf<Transition>(
      arena, {{.id = "tr0"sv, .track = "main"sv, .left = "c0"sv, .right = "c1"sv, .duration = kSecond / 4}});
  return m;
}

// These accessors index straight into the layout made by baseModel, with no bounds check, so they
// fit only models built by it. They return references into the arena, which lets a mutation edit
// the model in place. If clips are reordered or inserted in baseModel, the indexes have to follow.
Clip& videoClip(Model& m) { return m.tracks[0].clips[0]; }
Clip& captionClip(Model& m) { return m.tracks[0].clips[1]; }
Clip& adjustClip(Model& m) { return m.tracks[0].clips[2]; }
Clip& imageClip(Model& m) { return m.tracks[1].clips[0]; }
// Dereferences the optional text without a check, which holds because the base project gives this
// clip a text and the mutations only edit it.
Text& caption(Model& m) { return *captionClip(m).text; }

// Holds its own copies of the strings, because the error detail they come from is a local of
// validate and is gone when that function returns. Both strings are empty when the project passed.
struct Outcome {
  bool ok;
  std::string path, message;
};

Outcome validate(const Model& m) {
  base::ErrorDetail detail;
  // The name in front of the two colons is looked up among namespaces and types only, so this
  // enclosing function, also called validate, does not hide it.
  base::Status status = validate::check(m, detail);
  if (status.ok()) return {true, "", ""};
  // A refusal must carry the Invalid code, whatever the rule. The check is non-fatal, so the path
  // and message are still returned and reported when the code is wrong.
  EXPECT_EQ(status.err(), base::Err::Invalid);
  return {false, std::string(detail.path()), std::string(detail.message())};
}

using Mutation = void (*)(Model&, base::Arena&);

// rule 0 marks a mutation that must still pass.
struct Case {
  // Used for the trace text, for the choice between pass and refusal, and for the coverage test.
  // It is not compared with anything the validator returns: a refusal is recognised by its path
  // and message, so a mistyped number shows up at best as a gap in the coverage.
  int rule;
  const char* what;
  // A plain function pointer, so the lambdas in the tables cannot capture anything. Whatever a
  // mutation needs has to come from the model, the arena or constants.
  Mutation mutate;
  // Left out in cases that must pass, which makes this and the message null pointers there. They
  // may be read only when the rule is not 0.
  const char* path;
  const char* message;
};

// Takes the branch on the rule number first, since the expected strings are null for passing cases
// and comparing a std::string with a null pointer is undefined. The refusal branch compares whole
// strings, so a change of wording in the validator has to be repeated in the tables.
void expectOutcome(const Case& c, const Outcome& got) {
  if (c.rule == 0) {
    EXPECT_TRUE(got.ok) << "refused with " << got.path << ": " << got.message;
  } else {
    // Non-fatal checks, so one failing case reports its result, path and message together, and the
    // remaining cases still run.
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.path, c.path);
    EXPECT_EQ(got.message, c.message);
  }
}

// Gives each case a newly built base project, so a mutation cannot affect the cases after it and
// the order of a table has no meaning. The arena is declared before the model because the model's
// lists point into it.
void runCases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    // Adds the rule number and the description to any failure in this round of the loop. Without
    // it a failure would name only the shared lines in expectOutcome.
    SCOPED_TRACE(std::string("rule ") + std::to_string(c.rule) + ": " + c.what);
    base::Arena arena;
    Model m = baseModel(arena);
    c.mutate(m, arena);
    expectOutcome(c, validate(m));
  }
}

// The other tests rest on this one: if the base project were already refused, a mutation could
// appear to trigger a rule it never reached. It prints the path and message, so a new rule that
// the base project breaks is easy to identify.
TEST(Validate, BaseProjectPasses) {
  base::Arena arena;
  Outcome got = validate(baseModel(arena));
  EXPECT_TRUE(got.ok) << got.path << ": " << got.message;
  // A project with nothing but default values passes as well, so neither assets nor tracks are
  // required and the default canvas and output settings lie within their ranges.
  EXPECT_TRUE(validate(Model{}).ok);
}

// One mutation of the base project per rule (more where a rule has several parts or edges),
// and the neighbouring values that must still pass.
const std::initializer_list<Case> kRuleCases = {
    {1, "15 by 100", [](Model& m, base::Arena&) { m.canvas.width = 15, m.canvas.height = 100; }, "canvas",
     "Canvas must be between 16 and 4096 pixels on each side (got 15\u00d7100)"},
    {0, "16 by 4096", [](Model& m, base::Arena&) { m.canvas.width = 16, m.canvas.height = 4096; }},
    {2, "five digits", [](Model& m, base::Arena&) { m.canvas.background = "#00000"sv; }, "canvas.background",
     "Background must be #RRGGBBAA"},
    {2, "no hash", [](Model& m, base::Arena&) { m.canvas.background = "000000FF"sv; }, "canvas.background",
     "Background must be #RRGGBBAA"},
    {2, "a G among the digits", [](Model& m, base::Arena&) { m.canvas.background = "#0000G0FF"sv; }, "canvas.background",
     "Background must be #RRGGBBAA"},
    {2, "empty", [](Model& m, base::Arena&) { m.canvas.background = ""sv; }, "canvas.background",
     "Background must be #RRGGBBAA"},
    {0, "seven bytes, mixed case", [](Model& m, base::Arena&) { m.canvas.background = "#aB09fF"sv; }},
    {3, "a colour name", [](Model& m, base::Arena&) { m.canvas.matte = "white"sv; }, "canvas.matte",
     "Matte must be #RRGGBBAA"},
    {4, "51/1", [](Model& m, base::Arena&) { m.output.fps_num = 51; }, "output.fps",
     "Frames per second must be between 1 and 50"},
    {4, "numerator 0", [](Model& m, base::Arena&) { m.output.fps_num = 0; }, "output.fps",
     "Frames per second must be between 1 and 50"},
    {4, "denominator 0", [](Model& m, base::Arena&) { m.output.fps_den = 0; }, "output.fps",
     "Frames per second must be between 1 and 50"},
    {0, "1/2", [](Model& m, base::Arena&) { m.output.fps_num = 1, m.output.fps_den = 2; }},
    {0, "100/2", [](Model& m, base::Arena&) { m.output.fps_num = 100, m.output.fps_den = 2; }},
    {0, "50 times a denominator past 32 bits",
     [](Model& m, base::Arena&) { m.output.fps_num = 4'000'000'000u, m.output.fps_den = 100'000'000u; }},
    {5, "1 colour", [](Model& m, base::Arena&) { m.output.colors = 1; }, "output.colors",
     "Color count must be between 2 and 256"},
    {5, "257 colours", [](Model& m, base::Arena&) { m.output.colors = 257; }, "output.colors",
     "Color count must be between 2 and 256"},
    {0, "2 colours", [](Model& m, base::Arena&) { m.output.colors = 2; }},
    {6, "24%", [](Model& m, base::Arena&) { m.output.speed_pct = 24; }, "output.speed_pct",
     "Speed must be between 25% and 400%"},
    {6, "401%", [](Model& m, base::Arena&) { m.output.speed_pct = 401; }, "output.speed_pct",
     "Speed must be between 25% and 400%"},
    {7, "0 frames while calculated", [](Model& m, base::Arena&) { m.output.frame_count = 0; }, "output.frame_count",
     "Frame count must be between 1 and 10000"},
    {7, "10001 frames", [](Model& m, base::Arena&) { m.output.frame_count = 10'001; }, "output.frame_count",
     "Frame count must be between 1 and 10000"},
    {8, "1 cs", [](Model& m, base::Arena&) { m.output.frame_delay_cs = 1; }, "output.frame_delay_cs",
     "Frame delay must be at least 20 ms"},
    {9, "101%", [](Model& m, base::Arena&) { m.output.dither_strength = 101; }, "output.dither_strength",
     "Dither strength must be between 0% and 100%"},
    {10, "201", [](Model& m, base::Arena&) { m.output.lossy = 201; }, "output.lossy",
     "Lossy compression must be between 0 and 200"},
    {11, "33", [](Model& m, base::Arena&) { m.output.temporal = 33; }, "output.temporal",
     "Temporal stability must be between 0 and 32"},
    {12, "end before start", [](Model& m, base::Arena&) { m.output.range_start = 5, m.output.range_end = 4; },
     "output.range", "The end must come after the start"},
    {12, "negative start", [](Model& m, base::Arena&) { m.output.range_start = -1, m.output.range_end = 4; },
     "output.range", "The end must come after the start"},
    {0, "end equal to start", [](Model& m, base::Arena&) { m.output.range_start = 5, m.output.range_end = 5; }},
    {13, "delay 1 cs", [](Model& m, base::Arena&) { m.frame_overrides[1].delay_cs = 1; }, "frame_overrides",
     "A frame delay must be at least 20 ms"},
    {14, "repeated time, one delay null", [](Model& m, base::Arena&) { m.frame_overrides[1].time = 0; },
     "frame_overrides", "Duplicate frame edit"},
    {15, "third asset without id",
     [](Model& m, base::Arena& a) { append(a, m.assets, Asset{.id = ""sv, .width = 1, .height = 1}); }, "assets",
     "Asset 2 has no id"},
    {16, "repeated asset id",
     [](Model& m, base::Arena& a) { append(a, m.assets, Asset{.id = "vid"sv, .width = 1, .height = 1}); }, "assets",
     "Duplicate asset id vid"},
    {17, "width 0", [](Model& m, base::Arena&) { m.assets[0].width = 0; }, "assets", "Asset vid has no size"},
    {17, "height 0", [](Model& m, base::Arena&) { m.assets[1].height = 0; }, "assets", "Asset pic has no size"},
    {18, "duration -1", [](Model& m, base::Arena&) { m.assets[0].duration = -1; }, "assets",
     "Asset vid has a negative duration"},
    {19, "second track without id", [](Model& m, base::Arena&) { m.tracks[1].id = ""sv; }, "tracks",
     "Track 1 has no id"},
    {20, "repeated track id", [](Model& m, base::Arena&) { m.tracks[1].id = "main"sv; }, "tracks",
     "Duplicate track id main"},
    {21, "space, tab and line feed", [](Model& m, base::Arena&) { caption(m).string = " \t\n"sv; }, "text.string",
     "Captions must have text"},
    {21, "no string", [](Model& m, base::Arena&) { caption(m).string = ""sv; }, "text.string",
     "Captions must have text"},
    {0, "one byte between blanks", [](Model& m, base::Arena&) { caption(m).string = "\r\n.\t "sv; }},
    {22, "size 3.9", [](Model& m, base::Arena&) { caption(m).size = 3.9f; }, "text.size",
     "Text size must be between 4 and 2000 pixels"},
    {22, "size NaN", [](Model& m, base::Arena&) { caption(m).size = kNaN; }, "text.size",
     "Text size must be between 4 and 2000 pixels"},
    {23, "box colour empty", [](Model& m, base::Arena&) { caption(m).box.color = ""sv; }, "text.color",
     "Text colours must be #RRGGBBAA"},
    {23, "shadow colour short", [](Model& m, base::Arena&) { caption(m).shadow.color = "#12345"sv; }, "text.color",
     "Text colours must be #RRGGBBAA"},
    {24, "stroke width 201", [](Model& m, base::Arena&) { caption(m).stroke.width = 201; }, "text.style",
     "Stroke, shadow and box sizes must be between 0 and 200 pixels"},
    {24, "shadow radius -0.5", [](Model& m, base::Arena&) { caption(m).shadow.radius = -0.5f; }, "text.style",
     "Stroke, shadow and box sizes must be between 0 and 200 pixels"},
    {24, "box padding 501", [](Model& m, base::Arena&) { caption(m).box.padding = 501; }, "text.style",
     "Stroke, shadow and box sizes must be between 0 and 200 pixels"},
    {24, "box radius NaN", [](Model& m, base::Arena&) { caption(m).box.radius = kNaN; }, "text.style",
     "Stroke, shadow and box sizes must be between 0 and 200 pixels"},
    {0, "box padding 300, box radius infinite",
     [](Model& m, base::Arena&) { caption(m).box.padding = 300, caption(m).box.radius = kInf; }},
    {25, "line spacing NaN", [](Model& m, base::Arena&) { caption(m).line_spacing = kNaN; }, "text.line_spacing",
     "Line spacing must be between 0.5 and 4"},
    {25, "line spacing 4.01", [](Model& m, base::Arena&) { caption(m).line_spacing = 4.01f; }, "text.line_spacing",
     "Line spacing must be between 0.5 and 4"},
    {26, "weight 99", [](Model& m, base::Arena&) { caption(m).weight = 99; }, "text.weight",
     "Font weight must be between 100 and 1000"},
    {26, "weight 1001", [](Model& m, base::Arena&) { caption(m).weight = 1001; }, "text.weight",
     "Font weight must be between 100 and 1000"},
    {27, "letter spacing -0.51", [](Model& m, base::Arena&) { caption(m).letter_spacing = -0.51f; },
     "text.letter_spacing", "Letter spacing must be between -0.5 and 2 em"},
    {0, "letter spacing -0.5", [](Model& m, base::Arena&) { caption(m).letter_spacing = -0.5f; }},
    {28, "scale 0.009", [](Model& m, base::Arena&) { videoClip(m).transform.scale = 0.009f; }, "clip.transform",
     "Scale must be between 1% and 10000%"},
    {28, "scale infinite", [](Model& m, base::Arena&) { videoClip(m).transform.scale = kInf; }, "clip.transform",
     "Scale must be between 1% and 10000%"},
    {0, "scale 0.01 and position -100", [](Model& m, base::Arena&) {
       // Both values sit exactly on their limits, so this also shows that the lower limits are
       // inclusive. The scale limit has to be compared in a way that accepts the float nearest to
       // 0.01.
       videoClip(m).transform.scale = 0.01f, videoClip(m).transform.x = -100;
     }},
    {29, "x 100.5", [](Model& m, base::Arena&) { videoClip(m).transform.x = 100.5f; }, "clip.transform",
     "The position or rotation is out of range"},
    {29, "y NaN", [](Model& m, base::Arena&) { imageClip(m).transform.y = kNaN; }, "clip.transform",
     "The position or rotation is out of range"},
    {29, "rotation 36001", [](Model& m, base::Arena&) { adjustClip(m).transform.rotation = 36'001; },
     "clip.transform", "The position or rotation is out of range"},
    {30, "value 100001", [](Model& m, base::Arena&) { videoClip(m).keyframes[0].value = 100'001; },
     "clip.keyframes", "A keyframe value is out of range"},
    {30, "value -infinite", [](Model& m, base::Arena&) { videoClip(m).keyframes[0].value = -kInf; },
     "clip.keyframes", "A keyframe value is out of range"},
    {31, "infinite bezier", [](Model& m, base::Arena&) { videoClip(m).keyframes[0].bezier[2] = kInf; },
     "clip.keyframes", "A keyframe curve is out of range"},
    {0, "bezier [0, 5000, -3, 2]", [](Model& m, base::Arena&) { videoClip(m).keyframes[0].bezier = {0, 5000, -3, 2}; }},
    {32, "0.3 s fades on 1 s of media at 200%", [](Model& m, base::Arena&) {
       Clip& c = videoClip(m);
       // At 200% the 1 s of media lasts 0.5 s on the timeline, while the fades add up to 0.6 s.
       // Each fade alone would fit, and both would fit in the unscaled second, so the case fails
       // only if the rule adds the fades and measures the clip after its speed is applied.
       c.source_out = kSecond, c.speed_pct = 200, c.fade_in = c.fade_out = kSecond * 3 / 10;
     }, "clip.fade", "Fades must fit inside the clip"},
    {32, "negative fade", [](Model& m, base::Arena&) { imageClip(m).fade_in = -1; }, "clip.fade",
     "Fades must fit inside the clip"},
    {0, "fades filling the clip exactly",
     [](Model& m, base::Arena&) { videoClip(m).fade_in = videoClip(m).fade_out = kSecond; }},
    {33, "amount 10001", [](Model& m, base::Arena&) { videoClip(m).filters[0].amount = 10'001; }, "clip.filters",
     "A filter amount is out of range"},
    {33, "amount NaN", [](Model& m, base::Arena&) { videoClip(m).filters[1].amount = kNaN; }, "clip.filters",
     "A filter amount is out of range"},
    {34, "param -10001", [](Model& m, base::Arena&) { videoClip(m).filters[1].params[3] = -10'001; },
     "clip.filters", "A filter setting is out of range"},
    {35, "empty color2 on a blur", [](Model& m, base::Arena&) { videoClip(m).filters[0].color2 = ""sv; },
     "clip.filters", "Filter colours must be #RRGGBBAA"},
    {36, "repeated filter id", [](Model& m, base::Arena&) { videoClip(m).filters[1].id = "f0"sv; }, "clip.filters",
     "Duplicate filter id f0"},
    {36, "two empty filter ids",
     [](Model& m, base::Arena&) { videoClip(m).filters[0].id = videoClip(m).filters[1].id = ""sv; }, "clip.filters",
     "Duplicate filter id "},
    {0, "one empty filter id; same filter id in another clip", [](Model& m, base::Arena& a) {
       // A filter id may be empty as long as no second filter of the clip is empty too: the rule
       // refuses repeats, not missing ids. The next line gives another clip a filter called f1,
       // which c0 already has, to show that ids have to be unique only within one clip.
       videoClip(m).filters[0].id = ""sv;
       imageClip(m).filters = listOf<Filter>(a, {{.id = "f1"sv}});
     }},
    {37, "animation without id", [](Model& m, base::Arena&) { videoClip(m).animations[1].id = ""sv; },
     "clip.animations", "An animation has no id"},
    {38, "repeated animation id", [](Model& m, base::Arena&) { videoClip(m).animations[1].id = "an0"sv; },
     "clip.animations", "Duplicate animation id an0"},
    {39, "duration 0", [](Model& m, base::Arena&) { videoClip(m).animations[0].duration = 0; }, "clip.animations",
     "An animation must last between a moment and 10 minutes"},
    {39, "ten minutes and a flick", [](Model& m, base::Arena&) { videoClip(m).animations[1].duration = kTenMinutes + 1; },
     "clip.animations", "An animation must last between a moment and 10 minutes"},
    {0, "exactly ten minutes, delay and gap too", [](Model& m, base::Arena&) {
       Animation& a = videoClip(m).animations[0];
       // The limit itself is allowed for all three fields. The cases around this one go a single
       // flick above it and are refused.
       a.duration = a.delay = a.gap = kTenMinutes;
     }},
    {40, "negative delay", [](Model& m, base::Arena&) { videoClip(m).animations[0].delay = -1; }, "clip.animations",
     "Animation delays and gaps must be between 0 and 10 minutes"},
    {40, "gap past ten minutes", [](Model& m, base::Arena&) { videoClip(m).animations[0].gap = kTenMinutes + 1; },
     "clip.animations", "Animation delays and gaps must be between 0 and 10 minutes"},
    {41, "amount 10.5", [](Model& m, base::Arena&) { videoClip(m).animations[0].amount = 10.5f; }, "clip.animations",
     "An animation's amount must be between 0 and 10"},
    {41, "amount -0.1", [](Model& m, base::Arena&) { videoClip(m).animations[0].amount = -0.1f; }, "clip.animations",
     "An animation's amount must be between 0 and 10"},
    {42, "angle 3601 on a motion", [](Model& m, base::Arena&) { videoClip(m).animations[0].angle = 3601; },
     "clip.animations", "A light's angle is out of range"},
    {42, "angle NaN", [](Model& m, base::Arena&) { videoClip(m).animations[1].angle = kNaN; }, "clip.animations",
     "A light's angle is out of range"},
    {43, "width 0.009", [](Model& m, base::Arena&) { videoClip(m).animations[1].width = 0.009f; }, "clip.animations",
     "A light's width must be between 1% and 400%"},
    {43, "width 4.01", [](Model& m, base::Arena&) { videoClip(m).animations[1].width = 4.01f; }, "clip.animations",
     "A light's width must be between 1% and 400%"},
    {44, "softness 1.01", [](Model& m, base::Arena&) { videoClip(m).animations[1].softness = 1.01f; },
     "clip.animations", "A light's softness must be between 0% and 100%"},
    {45, "colour #FFF", [](Model& m, base::Arena&) { videoClip(m).animations[0].color = "#FFF"sv; }, "clip.animations",
     "A light's colour must be #RRGGBBAA"},
    {46, "feather 501", [](Model& m, base::Arena&) { videoClip(m).mask->feather = 501; }, "clip.mask",
     "Feather must be between 0 and 500 pixels"},
    {46, "feather -1", [](Model& m, base::Arena&) { videoClip(m).mask->feather = -1; }, "clip.mask",
     "Feather must be between 0 and 500 pixels"},
    {47, "rect NaN", [](Model& m, base::Arena&) { videoClip(m).mask->rect[3] = kNaN; }, "clip.mask",
     "The mask shape is out of range"},
    {0, "rect far outside the frame", [](Model& m, base::Arena&) { videoClip(m).mask->rect = {-50, 80, 1e6f, 0}; }},
    {48, "adjustment clip with an asset", [](Model& m, base::Arena&) { adjustClip(m).asset = "vid"sv; }, "clip.adjust",
     "An adjustment clip has no media"},
    {48, "adjustment clip with a caption", [](Model& m, base::Arena&) { adjustClip(m).text = Text{.string = "x"sv}; },
     "clip.adjust", "An adjustment clip has no media"},
    {49, "unknown asset", [](Model& m, base::Arena&) { videoClip(m).asset = "nope"sv; }, "tracks.clips",
     "Clip c0 refers to a missing asset"},
    {49, "empty asset", [](Model& m, base::Arena&) { imageClip(m).asset = ""sv; }, "tracks.clips",
     "Clip c3 refers to a missing asset"},
    {0, "caption naming no asset that exists", [](Model& m, base::Arena&) { captionClip(m).asset = "nope"sv; }},
    {50, "start -1", [](Model& m, base::Arena&) { imageClip(m).start = -1; }, "tracks.clips",
     "Clip c3 starts before zero"},
    {51, "x below 0", [](Model& m, base::Arena&) { imageClip(m).crop.x = -0.01f; }, "clip.crop",
     "The crop must stay inside the video and keep at least 1 % of it"},
    {51, "height below 1%", [](Model& m, base::Arena&) { captionClip(m).crop.h = 0.009f; }, "clip.crop",
     "The crop must stay inside the video and keep at least 1 % of it"},
    {51, "right edge past 1.0001", [](Model& m, base::Arena&) { adjustClip(m).crop.w = 1.0002f; }, "clip.crop",
     "The crop must stay inside the video and keep at least 1 % of it"},
    {51, "width NaN", [](Model& m, base::Arena&) { imageClip(m).crop.w = kNaN; }, "clip.crop",
     "The crop must stay inside the video and keep at least 1 % of it"},
    {0, "right edge at 1.0001", [](Model& m, base::Arena&) { imageClip(m).crop = {0, 0.5f, 1.0001f, 0.5f}; }},
    {52, "negative source_in", [](Model& m, base::Arena&) { imageClip(m).source_in = -1; }, "tracks.clips",
     "Clip c3 has an empty source range"},
    {52, "empty range", [](Model& m, base::Arena&) { imageClip(m).source_in = imageClip(m).source_out; },
     "tracks.clips", "Clip c3 has an empty source range"},
    {53, "speed 24%", [](Model& m, base::Arena&) { imageClip(m).speed_pct = 24; }, "clip.speed_pct",
     "Clip speed must be between 25% and 400%"},
    {53, "speed 0 with fades", [](Model& m, base::Arena&) { videoClip(m).speed_pct = 0; }, "clip.speed_pct",
     "Clip speed must be between 25% and 400%"},
    {53, "speed 401%", [](Model& m, base::Arena&) { imageClip(m).speed_pct = 401; }, "clip.speed_pct",
     "Clip speed must be between 25% and 400%"},
    {54, "opacity 101%", [](Model& m, base::Arena&) { imageClip(m).opacity_pct = 101; }, "clip.opacity_pct",
     "Clip opacity must be between 0% and 100%"},
    {55, "past the end of a video", [](Model& m, base::Arena&) { videoClip(m).source_out = 10 * kSecond + 1; },
     "tracks.clips", "Clip c0 runs past the end of its media"},
    {55, "the image asset turned video", [](Model& m, base::Arena&) { m.assets[1].kind = AssetKind::Video; },
     "tracks.clips", "Clip c3 runs past the end of its media"},
    {0, "up to the end of the video", [](Model& m, base::Arena&) {
       // The range ends exactly at the asset's 10 s, which is allowed; one flick more is refused
       // by the case above. It is still 2 s long, so the fades fit and the caption at 2 s is still
       // only touched.
       videoClip(m).source_in = 8 * kSecond, videoClip(m).source_out = 10 * kSecond;
     }},
    {56, "caption one flick earlier", [](Model& m, base::Arena&) { captionClip(m).start -= 1; }, "tracks.clips",
     "Clips c1 and c0 overlap on track main"},
    {56, "later clip of the list inside an earlier one", [](Model& m, base::Arena&) { adjustClip(m).start = kSecond; },
     "tracks.clips", "Clips c2 and c0 overlap on track main"},
    {0, "same times on different tracks", [](Model& m, base::Arena&) { imageClip(m).start = 2 * kSecond; }},
    {57, "same id on another track", [](Model& m, base::Arena&) { imageClip(m).id = "c0"sv; }, "tracks.clips",
     "Duplicate clip id c0"},
    {57, "same id later on the track", [](Model& m, base::Arena&) { adjustClip(m).id = "c1"sv; }, "tracks.clips",
     "Duplicate clip id c1"},
    {57, "two empty ids", [](Model& m, base::Arena&) { captionClip(m).id = imageClip(m).id = ""sv; }, "tracks.clips",
     "Duplicate clip id "},
    {0, "one empty clip id", [](Model& m, base::Arena&) { imageClip(m).id = ""sv; }},
    {58, "transition without id", [](Model& m, base::Arena&) { m.transitions[0].id = ""sv; }, "transitions",
     "A transition has no id"},
    {59, "repeated transition id",
     [](Model& m, base::Arena& a) { append(a, m.transitions, Transition{.id = "tr0"sv, .duration = 1}); },
     "transitions", "Duplicate transition id tr0"},
    {60, "duration 0", [](Model& m, base::Arena&) { m.transitions[0].duration = 0; }, "transition.duration",
     "A transition needs a duration"},
    {61, "crossfade coloured black", [](Model& m, base::Arena&) { m.transitions[0].color = "black"sv; },
     "transition.color", "The dip colour must be #RRGGBBAA"},
    {0, "transition naming nothing that exists", [](Model& m, base::Arena&) {
       // Of the changed fields none is checked against the rest of the project. Only the
       // transition's own id, duration and colour have rules, so dangling names have to stay
       // loadable.
       m.transitions[0].track = "gone"sv, m.transitions[0].left = ""sv, m.transitions[0].kind = TransitionKind::Zoom;
     }},
};

// Runs the table, then makes sure no rule is without a refusing case. The two halves need each
// other: the count alone would accept a case that fails, and the table alone would not notice a
// rule nobody wrote a case for.
TEST(Validate, EveryRuleRefusesWithItsPathAndMessage) {
  runCases(kRuleCases);
  std::set<int> covered;
  // Passing cases carry the number 0 and say nothing about which rule they are near, so they do
  // not count as coverage.
  for (const Case& c : kRuleCases)
    if (c.rule != 0) covered.insert(c.rule);
  // The upper bound is written by hand. Adding a rule to the validator means raising it along with
  // the new case, or the gap goes unnoticed.
  for (int rule = 1; rule <= 61; ++rule)
    EXPECT_TRUE(covered.count(rule)) << "no case refuses by rule " << rule;
}

// Each project here breaks two rules, and the expected one shows which is examined first. The
// order follows the project, item by item, and not the rule numbers: a bad crop on the last clip
// of the first track (51) is reported before the missing id of the second track (19), and an
// overlap (56) before a bad colour on a transition would be.
TEST(Validate, OnlyTheFirstFailingRuleIsReported) {
  runCases({
      {1, "bad canvas size and bad matte",
       [](Model& m, base::Arena&) { m.canvas.width = 0, m.canvas.matte = ""sv; }, "canvas",
       "Canvas must be between 16 and 4096 pixels on each side (got 0\u00d7270)"},
      {13, "short delay on a repeated time",
       [](Model& m, base::Arena&) { m.frame_overrides[1].time = 0, m.frame_overrides[1].delay_cs = 1; },
       "frame_overrides", "A frame delay must be at least 20 ms"},
      {17, "an asset's rules before the next asset's",
       [](Model& m, base::Arena&) { m.assets[0].width = 0, m.assets[1].id = ""sv; }, "assets",
       "Asset vid has no size"},
      {31, "keyframe by keyframe: the first one's curve before the second one's value",
       [](Model& m, base::Arena& a) {
         // The first keyframe has a bad curve and the second a bad value. Checking all values
         // before all curves would report the value, so the expected curve message proves that a
         // keyframe is finished before the next one is looked at.
         videoClip(m).keyframes = listOf<Keyframe>(a, {{.bezier = {kNaN, 0, 0, 0}}, {.value = kInf}});
       },
       "clip.keyframes", "A keyframe curve is out of range"},
      {27, "caption rules before placement",
       [](Model& m, base::Arena&) { caption(m).letter_spacing = 3, captionClip(m).transform.scale = 0; },
       "text.letter_spacing", "Letter spacing must be between -0.5 and 2 em"},
      {32, "fades before the clip speed",
       [](Model& m, base::Arena&) { imageClip(m).fade_in = 2 * kSecond, imageClip(m).speed_pct = 1000; },
       "clip.fade", "Fades must fit inside the clip"},
      {49, "missing asset before the media end",
       [](Model& m, base::Arena&) { videoClip(m).asset = "gone"sv, videoClip(m).source_out = 11 * kSecond; },
       "tracks.clips", "Clip c0 refers to a missing asset"},
      {57, "a repeated id is found at the first of the pair, before later clips are examined",
       [](Model& m, base::Arena&) { imageClip(m).id = "c0"sv, captionClip(m).crop.w = 0; }, "tracks.clips",
       "Duplicate clip id c0"},
      {51, "a track's clips before the next track's id",
       [](Model& m, base::Arena&) { adjustClip(m).crop.x = -1, m.tracks[1].id = ""sv; }, "clip.crop",
       "The crop must stay inside the video and keep at least 1 % of it"},
      {56, "overlap before a repeated id on the same clip",
       [](Model& m, base::Arena&) { captionClip(m).start = 0, captionClip(m).id = "c3"sv; }, "tracks.clips",
       "Clips c3 and c0 overlap on track main"},
      {50, "transitions after every track",
       [](Model& m, base::Arena&) { m.transitions[0].color = ""sv, imageClip(m).start = -5; }, "tracks.clips",
       "Clip c3 starts before zero"},
  });
}

// The message is 19 bytes of prefix and 301 bytes of id, 320 in all. The cut leaves 236 bytes of
// the id: the x, 117 whole characters and the first byte of the next. The test pins this down: the
// cut counts bytes and does not step back to a character boundary.
TEST(Validate, LongMessagesAreCutAt255BytesAndPathsStayWhole) {
  base::Arena arena;
  Model m = baseModel(arena);
  // 1 + 150 * 2 bytes: the cut at 255 bytes falls inside a two-byte character.
  std::string id = "x";
  for (int i = 0; i < 150; ++i) id += "\u00e9"sv;
  // The same long id is added twice, because the duplicate message quotes the id and so grows with
  // it. Both assets have a size, so that no size rule can refuse the first one before the repeat
  // is found.
  append(arena, m.assets, Asset{.id = copy(arena, id), .width = 1, .height = 1});
  append(arena, m.assets, Asset{.id = copy(arena, id), .width = 1, .height = 1});
  Outcome got = validate(m);
  std::string prefix = "Duplicate asset id ";
  EXPECT_EQ(got.path, "assets");
  // substr on a std::string counts bytes, so it makes the same cut in the middle of a character as
  // the one expected of the message.
  EXPECT_EQ(got.message, (prefix + id).substr(0, 255));
  // Guards the test itself: if the prefix and id together became shorter than the limit, the
  // comparison above would still hold although nothing had been cut.
  EXPECT_EQ(got.message.size(), 255u);
}

// Writes a WideTime in decimal for failure messages, since the values can be larger than the
// 64-bit types the standard streams print. Zero is handled first because the loop below would
// produce no digits for it.
std::string wideText(WideTime v) {
  if (v == 0) return "0";
  bool negative = v < 0;
  std::string digits;
  // Takes digits from the low end and puts each in front. The remainder has the sign of the value,
  // so it is the digit that is negated and not the value, which would overflow for the smallest
  // one. For -23 the remainder -3 gives 3, then -2 gives 2, and the sign is added last.
  for (; v != 0; v /= 10) digits.insert(digits.begin(), char('0' + (negative ? -(v % 10) : v % 10)));
  return negative ? "-" + digits : digits;
}

// The expected length is the source range times 100 divided by the speed, with halves rounded away
// from zero. Three flicks at 200% are 300 / 200 = 1.5 and give 2; one flick backwards at 200% is
// -0.5 and gives -1. The rows then stretch the range across all of time: 2^64 - 1 flicks at 400%
// come to 2^62 after rounding up.
TEST(TimelineDuration, RoundsHalvesAwayFromZeroAndNeverOverflows) {
  struct Row {
    Time in, out;
    uint32_t speed;
    // Wider than a time, because some results do not fit one: the largest time at 25% lasts four
    // times as long. The expected values in the table widen kMax before multiplying for the same
    // reason.
    WideTime expected;
  } rows[] = {
      {0, kSecond, 200, kSecond / 2},
      {0, 1, 200, 1},   // 0.5 rounds up
      {0, 3, 400, 1},   // 0.75
      {0, 1, 300, 0},   // 0.33
      {1, 0, 200, -1},  // -0.5 rounds away from zero
      {0, 3, 200, 2},   // 1.5
      {0, 1, 25, 4},
      {0, kMax, 100, kMax},                                         // the product needs 71 bits
      {0, kMax, 25, WideTime{kMax} * 4},                            // does not fit a time
      {kMin, kMax, 400, (WideTime{kMax} * 2 + 1) * 100 / 400 + 1},  // 2^64 - 1 over 4, .75 up
      {kMax, kMin, 400, -((WideTime{kMax} * 2 + 1) * 100 / 400 + 1)},
      {kMin, 0, 100, -WideTime{kMin}},
  };
  for (const Row& r : rows) {
    WideTime got = exactTimelineDuration(r.in, r.out, r.speed);
    // Compares inside EXPECT_TRUE and prints both numbers through wideText, so a failure shows
    // readable decimals without relying on the test library to print a WideTime.
    EXPECT_TRUE(got == r.expected) << r.in << ".." << r.out << " at " << r.speed << "%: got " << wideText(got)
                                   << ", expected " << wideText(r.expected);
  }
  // A 1 s clip that starts 1 s before the largest time, so its end is exactly the largest value a
  // time can hold.
  Clip at_top{.source_out = kSecond, .start = kMax - kSecond};
  // Fatal on purpose: the next line dereferences the optional, which would be undefined if it were
  // empty.
  ASSERT_TRUE(clipExtent(at_top).has_value());
  EXPECT_EQ(clipExtent(at_top)->end, kMax);
  // One flick later the end would be one past the largest time. The extent must then come back
  // empty and not wrapped to a negative end.
  at_top.start += 1;
  EXPECT_FALSE(clipExtent(at_top).has_value());
  EXPECT_FALSE(timelineDuration(Clip{.source_out = kMax, .speed_pct = 25}).has_value());
  // A speed of 0 would mean dividing by zero, so the length has to be reported as missing. The
  // validator's fade rule meets such clips before the speed rule has refused them.
  EXPECT_FALSE(timelineDuration(Clip{.source_out = 1, .speed_pct = 0}).has_value());
}

// Sums and differences of times near the ends of the 64-bit range: each is taken exactly, and a
// clip whose length or end on the timeline cannot be stored as a time is refused by the fade rule,
// the rule that measures the clip.
TEST(Validate, TimingRulesAreExactNearTheLimitsOfTime) {
  // The values are picked so that 64-bit arithmetic would go wrong. Two fades of the largest time
  // add up to 2^64 - 2, which wraps to -2 and would seem to fit. A source start of -2^62 gives a
  // length of 2^62, and times 100 that is 25 * 2^64, which wraps to 0. From the smallest time to 0
  // is 2^63 flicks, one too many for a time, so the fade rule refuses it; ending at -1 it just
  // fits, and the source range rule answers.
  runCases({
      {32, "fades of the largest time each (their 64-bit sum wraps negative)",
       [](Model& m, base::Arena&) { imageClip(m).fade_in = imageClip(m).fade_out = kMax; }, "clip.fade",
       "Fades must fit inside the clip"},
      {52, "source_in -2^62 (the 64-bit product wraps to 0)",
       [](Model& m, base::Arena&) { imageClip(m).source_in = -(Time{1} << 62), imageClip(m).source_out = 0; },
       "tracks.clips", "Clip c3 has an empty source range"},
      {32, "source_in of the smallest time: the length does not fit a time",
       [](Model& m, base::Arena&) { imageClip(m).source_in = kMin, imageClip(m).source_out = 0; },
       "clip.fade", "Fades must fit inside the clip"},
      {52, "source_in of the smallest time, with a length that fits",
       [](Model& m, base::Arena&) { imageClip(m).source_in = kMin, imageClip(m).source_out = -1; },
       "tracks.clips", "Clip c3 has an empty source range"},
      {32, "a source range reversed across the whole of time: a hugely negative length",
       [](Model& m, base::Arena&) { imageClip(m).source_in = kMax, imageClip(m).source_out = kMin; },
       "clip.fade", "Fades must fit inside the clip"},
      {32, "the whole positive range at 25%: four times the largest time",
       [](Model& m, base::Arena&) { imageClip(m).source_out = kMax, imageClip(m).speed_pct = 25; },
       "clip.fade", "Fades must fit inside the clip"},
      {0, "the whole positive range at 100% on a video that long",
       [](Model& m, base::Arena&) {
         // The video has to be as long as the clip, or the clip would be refused for running past
         // the end of its media.
         m.assets[0].duration = kMax;
         Clip& c = m.tracks[1].clips[0];
         // Switches from the image to the video so that the media length is really compared, here
         // with both sides equal to the largest time. The clip is alone on its track and starts at
         // 0, so its end fits as well.
         c.asset = "vid"sv, c.source_out = kMax;
       }},
      {0, "a clip ending exactly at the largest time",
       [](Model& m, base::Arena&) { imageClip(m).start = kMax - kSecond; }},
      {32, "a start so late the clip's end wraps",
       [](Model& m, base::Arena&) { imageClip(m).start = kMax - kSecond / 2; }, "clip.fade",
       "Fades must fit inside the clip"},
      {56, "overlap next to the largest time",
       [](Model& m, base::Arena& a) {
         append(a, m.tracks[1].clips,
                Clip{.id = "c4"sv, .asset = "pic"sv, .source_out = kSecond, .start = kMax - kSecond});
         // Puts the end of c3 at kMax - kSecond + 1, one flick after c4 starts, so the clips share
         // a single flick. The clip is fetched after the append, since that call moved the list to
         // a new array.
         imageClip(m).start = kMax - 2 * kSecond + 1;
       },
       "tracks.clips", "Clips c4 and c3 overlap on track over"},
      {0, "touching next to the largest time",
       [](Model& m, base::Arena& a) {
         append(a, m.tracks[1].clips,
                Clip{.id = "c4"sv, .asset = "pic"sv, .source_out = kSecond, .start = kMax - kSecond});
         // One flick earlier than in the case above: c3 now ends exactly where c4 starts. The end
         // of a clip is exclusive, so nothing is shared, and the comparison must hold up this
         // close to the limit.
         imageClip(m).start = kMax - 2 * kSecond;
       }},
      {0, "one flick at 200% lasts one flick",
       [](Model& m, base::Arena&) {
         Clip& c = imageClip(m);
         // Half a flick rounds up to one, so a fade of one flick fits exactly. A length cut down
         // to 0 would refuse it.
         c.source_out = 1, c.speed_pct = 200, c.fade_in = 1;
       }},
      {32, "three flicks at 400% last one flick",
       [](Model& m, base::Arena&) {
         Clip& c = imageClip(m);
         // 3 * 100 / 400 is 0.75, which rounds to one flick, so a fade of two is too long even
         // though it would fit in the three flicks of media.
         c.source_out = 3, c.speed_pct = 400, c.fade_out = 2;
       },
       "clip.fade", "Fades must fit inside the clip"},
  });
}

// Documents that read correctly but break a rule: loading refuses them with the rule's path and
// message and gives no handle. The defaults the reader fills in are validated like written values.
TEST(Validate, LoadingAFileThatBreaksARuleFails) {
  // Left without its closing brace so that a document can add more fields, such as a start, before
  // closing the object itself.
  const std::string clip = R"({"id":"c","asset":"a","source_out":705600000)";
  const std::string asset = R"("assets":[{"id":"a","kind":"image","width":8,"height":8}])";
  // The documents go through the public C interface from text to handle, so they test that the
  // reader's result is handed to the validator. The clip without an asset shows a filled-in
  // default being refused, and the one starting at the largest time shows an end that cannot be
  // stored. The last document has an older schema version and is held to the same rules.
  struct Doc {
    std::string text;
    const char* path;  // null: loads
    const char* message;
  } docs[] = {
      {R"({"schema_version":10,)" + asset + R"(,"tracks":[{"id":"t","clips":[)" + clip + "}]}]}", nullptr,
       nullptr},
      {R"({"schema_version":10,"tracks":[{"id":"t","clips":[{"id":"c","source_out":1}]}]})", "tracks.clips",
       "Clip c refers to a missing asset"},
      {R"({"schema_version":10,"canvas":{"matte":"#FFFFFF0"}})", "canvas.matte", "Matte must be #RRGGBBAA"},
      {R"({"schema_version":10,)" + asset + R"(,"tracks":[{"id":"t","clips":[)" + clip + "}," + clip +
           "}]}]}",
       "tracks.clips", "Duplicate clip id c"},
      {R"({"schema_version":10,)" + asset + R"(,"tracks":[{"id":"t","clips":[)" + clip +
           R"(,"start":"9223372036854775807"}]}]})",
       "clip.fade", "Fades must fit inside the clip"},
      {R"({"schema_version":10,"transitions":[{"id":"x","track":"t","left":"a","right":"b","duration":0}]})",
       "transition.duration", "A transition needs a duration"},
      {R"({"schema_version":1,"tracks":[{"id":""}]})", "tracks", "Track 0 has no id"},
  };
  for (const Doc& d : docs) {
    SCOPED_TRACE(d.text);
    // Starts as a non-null dummy that is never dereferenced. With a null start value, the later
    // check for null would pass even if a failed load left the handle untouched.
    ZtProject* project = reinterpret_cast<ZtProject*>(0x1);
    ZtError error{};
    // The length is passed along with the bytes, so the loader is told where the document ends and
    // need not look for a terminator.
    int32_t rc =
        zt_project_load(reinterpret_cast<const uint8_t*>(d.text.data()), d.text.size(), &project, &error);
    if (d.path == nullptr) {
      EXPECT_EQ(rc, ZT_OK) << error.path << ": " << error.message;
      EXPECT_NE(project, nullptr);
      // A successful load hands the project to the caller, who has to free it. A refused load
      // gives no handle, so the other path has nothing to release.
      zt_project_free(project);
      continue;
    }
    EXPECT_EQ(rc, ZT_INVALID);
    EXPECT_EQ(project, nullptr);
    // The code is reported twice, as the return value and inside the error record, and the two
    // have to agree.
    EXPECT_EQ(error.code, ZT_INVALID);
    // Compares the characters and not the pointers, since the error fields and the expected
    // literals are separate C strings.
    EXPECT_STREQ(error.path, d.path);
    EXPECT_STREQ(error.message, d.message);
  }
}

}  // namespace
}  // namespace zt::project::validation_tests

#pragma GCC diagnostic pop
