// The typed model reader: defaults, required fields, value forms and errors, both read modes.
#include "project/model_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/json_parse.h"

namespace zt::project {
namespace {

// Turns a status into a string, so a failed comparison prints the error's name and a success can
// be listed in the tables as "ok".
std::string errText(base::Status s) { return s.ok() ? "ok" : std::string(base::errName(s.err())); }

// A document holding one clip on one track.
std::string clipDoc(const std::string& clip) { return R"({"tracks":[{"id":"t","clips":[)" + clip + "]}]}"; }

// Keeps the arena beside the model because the model's strings live in it. The arena is declared
// first and so destroyed last, after the model that refers to it. The input text may go away once
// the constructor returns.
struct Read {
  base::Arena arena;
  Model model;
  base::Status status;
  explicit Read(std::string_view text) { status = fromJson(arena, text, model); }
  // Valid only after a successful read of a document with at least one track and one clip, so
  // check the status first.
  const Clip& clip() const { return model.tracks[0].clips[0]; }
};

// The reader itself does not ask for a schema version; zt_project_load refuses the same "{}"
// because it looks for the version before the model is read.
TEST(ModelRead, EmptyDocumentIsTheDefaultModel) {
  Read r("{}");
  ASSERT_TRUE(r.status.ok());
  EXPECT_EQ(r.model, Model{});
  EXPECT_EQ(r.model.canvas.width, 480u);
  EXPECT_EQ(r.model.canvas.height, 270u);
}

TEST(ModelRead, MinimalRecordsTakeTheirDefaults) {
  Read r(clipDoc(R"({"id":"c","source_out":10,"mask":{},"animations":[{"id":"a","kind":"glow"}]})"));
  ASSERT_TRUE(r.status.ok()) << errText(r.status);
  const Clip& c = r.clip();
  // Starts from a default clip and sets just what the document gives, so the comparison below
  // covers the default of each other field that clip equality looks at.
  Clip expected;
  expected.id = Str("c");
  expected.source_out = 10;
  expected.mask = Mask{};
  expected.animations = c.animations;  // compared on its own below
  EXPECT_EQ(c, expected);
  // Comparing with default-built records would still pass if a default changed by accident. The
  // literals from here on pin some of them.
  EXPECT_EQ(c.mask->kind, MaskKind::Ellipse);
  EXPECT_EQ(c.mask->rect, (Vec4{0.3f, 0.3f, 0.4f, 0.4f}));
  ASSERT_EQ(c.animations.size, 1u);
  Animation a;
  a.id = Str("a");
  a.kind = AnimationKind::Glow;
  EXPECT_EQ(c.animations[0], a);
  EXPECT_EQ(c.animations[0].duration, 352'800'000);
  EXPECT_EQ(c.animations[0].blend, Blend::Screen);
}

TEST(ModelRead, RequiredFields) {
  // Each row leaves a record incomplete, at several depths: assets, tracks, clips, the lists
  // inside clips, frame overrides and transitions. A nested record has to pass its error up
  // through the enclosing ones.
  const char* cases[] = {
      R"({"assets":[{"id":"a","height":1}]})",
      R"({"assets":[{"id":"a","width":1}]})",
      R"({"assets":[{"width":1,"height":1}]})",
      R"({"tracks":[{"name":"x"}]})",
      R"({"tracks":[{"id":"t","clips":[{"id":"c"}]}]})",
      R"({"tracks":[{"id":"t","clips":[{"source_out":1}]}]})",
      R"({"tracks":[{"id":"t","clips":[{"id":"c","source_out":1,"keyframes":[{"property":"x","t":0}]}]}]})",
      R"({"tracks":[{"id":"t","clips":[{"id":"c","source_out":1,"filters":[{"id":"f"}]}]}]})",
      R"({"tracks":[{"id":"t","clips":[{"id":"c","source_out":1,"animations":[{"id":"a"}]}]}]})",
      R"({"tracks":[{"id":"t","clips":[{"id":"c","source_out":1,"keyframes":[{}]}]}]})",
      R"({"frame_overrides":[{"drop":true}]})",
      R"({"transitions":[{"id":"x","track":"t","left":"a","right":"b"}]})",
      R"({"transitions":[{"id":"x","track":"t","left":"a","duration":1}]})",
  };
  // The temporary Read lives until the end of the full expression, by which time errText has made
  // its own string.
  for (const char* text : cases) EXPECT_EQ(errText(Read(text).status), "MissingField") << text;
}

// The error name tells what went wrong with a value: UnexpectedToken for the wrong kind of JSON
// value, InvalidCharacter for a string that is no number, InvalidNumber for a fraction in an
// integer field, and Overflow for a number out of range. A negative number for an unsigned field
// counts as Overflow.
TEST(ModelRead, ValueFormsAndErrors) {
  // Several rows sit on a boundary: -9223372036854775808 is the lowest 64-bit integer and reads,
  // 9223372036854775808 is one above the highest and does not; filter kind 28 is accepted and 29
  // is not. Null is refused for crop, stroke and the lists. The short list [0,"x"] reports its bad
  // element, since that comes before the end of the list where the length fault would show.
  struct Case {
    std::string text;
    const char* expected;
  } cases[] = {
      {R"({"canvas":{"width":"480"}})", "ok"},
      {R"({"canvas":{"width":480.0}})", "ok"},
      {R"({"canvas":{"width":4.8e2}})", "ok"},
      {R"({"canvas":{"width":"4_80"}})", "ok"},
      {R"({"canvas":{"width":480.5}})", "InvalidNumber"},
      {R"({"canvas":{"width":-1}})", "Overflow"},
      {R"({"canvas":{"width":"-1"}})", "Overflow"},
      {R"({"canvas":{"width":4294967296}})", "Overflow"},
      {R"({"canvas":{"width":"wide"}})", "InvalidCharacter"},
      {R"({"canvas":{"width":true}})", "UnexpectedToken"},
      {R"({"canvas":{"width":null}})", "UnexpectedToken"},
      {R"({"canvas":{"width":[480]}})", "UnexpectedToken"},
      {R"({"output":{"colors":65536}})", "Overflow"},
      {R"({"output":{"dither_strength":256}})", "Overflow"},
      {R"({"output":{"range_start":-9223372036854775808}})", "ok"},
      {R"({"output":{"range_start":9223372036854775808}})", "Overflow"},
      {R"({"output":{"calculate":"true"}})", "UnexpectedToken"},
      {R"({"output":{"calculate":1}})", "UnexpectedToken"},
      {R"({"output":{"dither":6}})", "InvalidEnumTag"},
      {R"({"output":{"dither":3.0}})", "InvalidEnumTag"},
      {R"({"output":{"dither":"-0"}})", "InvalidEnumTag"},
      {R"({"output":{"dither":"Floyd_steinberg"}})", "InvalidEnumTag"},
      {R"({"output":{"dither":"floyd-steinberg"}})", "InvalidEnumTag"},
      {R"({"output":{"dither":true}})", "UnexpectedToken"},
      {R"({"output":{"quantizer":2}})", "InvalidEnumTag"},
      {R"({"canvas":{"Width":480}})", "UnknownField"},
      {R"({"canvas":{"width":1,"width":1}})", "DuplicateField"},
      {R"({"canvas":{},"canvas":{}})", "DuplicateField"},
      {R"({"canvas":null})", "UnexpectedToken"},
      {R"({"assets":null})", "UnexpectedToken"},
      {R"({"assets":{}})", "UnexpectedToken"},
      {R"({"schema":10})", "UnknownField"},
      {R"([])", "UnexpectedToken"},
      {R"("text")", "UnexpectedToken"},
      {R"({"canvas":{"background":7}})", "UnexpectedToken"},
      {R"({"canvas":{"background":[35,256]}})", "Overflow"},
      {R"({"canvas":{"background":[35,1.5]}})", "InvalidNumber"},
      {R"({"canvas":{"background":[true]}})", "UnexpectedToken"},
      {clipDoc(R"({"id":"c","source_out":1,"crop":null})"), "UnexpectedToken"},
      {clipDoc(R"({"id":"c","source_out":1,"crop":{"width":1}})"), "UnknownField"},
      {clipDoc(R"({"id":"c","id":"c","source_out":1})"), "DuplicateField"},
      {clipDoc(R"({"id":"c","source_out":1,"text":{"stroke":null}})"), "UnexpectedToken"},
      {clipDoc(R"({"id":"c","source_out":1,"keyframes":null})"), "UnexpectedToken"},
      {clipDoc(
           R"({"id":"c","source_out":1,"keyframes":[{"property":"x","t":0,"value":1,"bezier":[0.25,0.1,0.25]}]})"),
       "UnexpectedToken"},
      {clipDoc(
           R"({"id":"c","source_out":1,"keyframes":[{"property":"x","t":0,"value":1,"bezier":[0,0,0,0,0]}]})"),
       "UnexpectedToken"},
      {clipDoc(
           R"({"id":"c","source_out":1,"keyframes":[{"property":"x","t":0,"value":1,"bezier":[0,"x"]}]})"),
       "InvalidCharacter"},
      {clipDoc(R"({"id":"c","source_out":1,"mask":{"points":[[0.1,0.2],[0.3]]}})"), "UnexpectedToken"},
      {clipDoc(R"({"id":"c","source_out":1,"text":{"size":"big"}})"), "InvalidCharacter"},
      {clipDoc(R"({"id":"c","source_out":1,"filters":[{"id":"f","kind":28}]})"), "ok"},
      {clipDoc(R"({"id":"c","source_out":1,"filters":[{"id":"f","kind":29}]})"), "InvalidEnumTag"},
      {clipDoc(R"({"id":"c","source_out":1,"freeze":"12"})"), "ok"},
      {clipDoc(R"({"id":"c","source_out":1,"freeze":true})"), "UnexpectedToken"},
      // The first fault in text order is the one reported; a missing field only after the rest read well.
      {R"({"canvas":{"Width":1},"output":{"colors":"x"}})", "UnknownField"},
      {clipDoc(R"({"bogus":1})"), "UnknownField"},
      {clipDoc(R"({"source_out":"x"})"), "InvalidCharacter"},
      {R"({"canvas":{)", "UnexpectedEndOfInput"},
      {R"({"canvas":{}} x)", "SyntaxError"},
  };
  for (const Case& c : cases) EXPECT_EQ(errText(Read(c.text).status), c.expected) << c.text;
}

TEST(ModelRead, ReadValues) {
  // Strings may come as byte lists, so [99,49] is "c1", and enumerations as quoted numbers, so
  // blend "26" is Divide and property "5" is Reveal. Null for freeze and text leaves them unset.
  Read r(clipDoc(R"({"id":[99,49],"source_out":"7","fit":1,"blend":"26","freeze":null,"text":null,
      "transform":{"rotation":"-Infinity","scale":"nan","x":"1e-50"},
      "keyframes":[{"property":"5","t":"-3","value":0.1,"interp":"bezier"}]})"));
  ASSERT_TRUE(r.status.ok()) << errText(r.status);
  const Clip& c = r.clip();
  EXPECT_EQ(c.id.view(), "c1");
  EXPECT_EQ(c.source_out, 7);
  EXPECT_EQ(c.fit, Fit::Fill);
  EXPECT_EQ(c.blend, Blend::Divide);
  EXPECT_FALSE(c.freeze || c.text);
  EXPECT_EQ(c.transform.rotation, -std::numeric_limits<float>::infinity());
  // Needs isnan, because an equality check against NaN would always fail.
  EXPECT_TRUE(std::isnan(c.transform.scale));
  // 1e-50 is below the smallest float32 above zero, about 1.4e-45, so it rounds to zero and is not
  // an error. The y below was not given and shows its default.
  EXPECT_EQ(c.transform.x, 0.0f);
  EXPECT_EQ(c.transform.y, 0.5f);
  ASSERT_EQ(c.keyframes.size, 1u);
  EXPECT_EQ(c.keyframes[0].property, KeyProperty::Reveal);
  EXPECT_EQ(c.keyframes[0].t, -3);
  EXPECT_EQ(c.keyframes[0].value, 0.1f);
  EXPECT_EQ(c.keyframes[0].interp, Interp::Bezier);
  // Choosing bezier interpolation without giving a curve leaves the default control values in
  // place.
  EXPECT_EQ(c.keyframes[0].bezier, (Vec4{0.25f, 0.1f, 0.25f, 1.0f}));

  Read o(
      R"({"output":{"dither":3},"frame_overrides":[{"time":5,"delay_cs":null},{"time":6,"delay_cs":"9"}]})");
  ASSERT_TRUE(o.status.ok());
  EXPECT_EQ(o.model.output.dither, Dither::FloydSteinberg);
  // A null delay reads as no delay at all, which is different from a delay of 0.
  EXPECT_EQ(o.model.frame_overrides[0].delay_cs, std::nullopt);
  EXPECT_EQ(o.model.frame_overrides[1].delay_cs, 9);
  Read s(R"({"output":{"dither":"3"}})");
  EXPECT_EQ(s.model.output.dither, Dither::FloydSteinberg);
}

TEST(ModelRead, StringsLiveInTheTargetArena) {
  // The id has no escapes, so a reader could be tempted to point straight into the input; the name
  // has one and must be decoded into new storage anyway. Both have to survive the loss of the
  // text.
  std::string text = R"({"tracks":[{"id":"track-one","name":"N\u00e4me"}]})";
  base::Arena arena;
  Model model;
  ASSERT_TRUE(fromJson(arena, text, model).ok());
  // Assigning the same number of characters overwrites the existing buffer in place, so a view
  // still pointing into it would read x's.
  text.assign(text.size(), 'x');  // the text is gone; the model must not notice
  EXPECT_EQ(model.tracks[0].id.view(), "track-one");
  EXPECT_EQ(model.tracks[0].name.view(), "N\xC3\xA4me");
}

// Records inside edits are read from a parsed tree with the edit's own number rules.
TEST(ModelRead, EditMode) {
  // Parses the clip into a tree held by a local arena, then reads the record from that tree. The
  // tree is gone when the lambda returns, so nothing in the clip may point into it.
  auto readClip = [](std::string_view clip, Clip& out) {
    base::Arena arena;
    base::json::Value* root = nullptr;
    ZT_TRY(base::json::parse(clip, arena, {}, root));
    // Static so that the clip's strings and lists stay readable after the call; the checks on the
    // id below depend on it.
    static base::Arena keep;
    return readField(ReadContext{keep, ReadMode::Edit}, *root, out);
  };
  // Edit mode differs from the document reader in places: a bezier or point list of the wrong
  // length is LengthMismatch here, but UnexpectedToken in a document. Other rules are shared:
  // 150.0 is accepted as an integer, 1.0 is refused for an enumeration, and missing or unknown
  // fields are still errors.
  struct Case {
    std::string clip;
    const char* expected;
  } cases[] = {
      {R"({"id":"c","source_out":1,"speed_pct":150.0})", "ok"},
      {R"({"id":"c","source_out":1,"speed_pct":"150"})", "ok"},
      {R"({"id":"c","source_out":1,"speed_pct":150.5})", "InvalidNumber"},
      {R"({"id":"c","source_out":1,"speed_pct":-1})", "Overflow"},
      {R"({"id":"c","source_out":1,"speed_pct":1e300})", "Overflow"},
      {R"({"id":"c","source_out":1,"speed_pct":1e999})", "Overflow"},
      {R"({"id":"c","source_out":1,"fit":"fill"})", "ok"},
      {R"({"id":"c","source_out":1,"fit":1})", "ok"},
      {R"({"id":"c","source_out":1,"fit":"1"})", "ok"},
      {R"({"id":"c","source_out":1,"fit":1.0})", "InvalidEnumTag"},
      {R"({"id":"c","source_out":1,"fit":3})", "InvalidEnumTag"},
      {R"({"id":"c","source_out":1,"fit":-1})", "InvalidEnumTag"},
      {R"({"id":"c","source_out":1,"fit":"Fill"})", "InvalidEnumTag"},
      {R"({"id":"c","source_out":1,"fit":null})", "UnexpectedToken"},
      {R"({"id":"c","source_out":1,"keyframes":[{"property":"x","t":0,"value":1,"bezier":[0.25,0.1,0.25]}]})",
       "LengthMismatch"},
      {R"({"id":"c","source_out":1,"mask":{"points":[[0.1,0.2],[0.3]]}})", "LengthMismatch"},
      {R"({"id":"c","source_out":1,"mask":{"rect":"0,0,1,1"}})", "UnexpectedToken"},
      {R"({"id":[99,49.0,"50"],"source_out":1})", "ok"},
      {R"({"id":[99,256],"source_out":1})", "Overflow"},
      {R"({"id":"c"})", "MissingField"},
      {R"({"id":"c","source_out":1,"opacity":5})", "UnknownField"},
  };
  for (const Case& c : cases) {
    Clip clip;
    EXPECT_EQ(errText(readClip(c.clip, clip)), c.expected) << c.clip;
  }
  Clip clip;
  // Elements of a byte list follow the integer rules one by one, so 99, 49.0 and "50" together
  // give "c12".
  ASSERT_TRUE(readClip(R"({"id":[99,49.0,"50"],"source_out":1,"fit":1,"speed_pct":150.0})", clip).ok());
  EXPECT_EQ(clip.id.view(), "c12");
  EXPECT_EQ(clip.fit, Fit::Fill);
  EXPECT_EQ(clip.speed_pct, 150u);

  // A fraction goes through the tree's 64-bit float in an edit, straight to float32 in a document.
  const char* near_tie = "1.0000000596046447753906250001";
  // The number lies just above 1 + 2^-24, the midpoint between 1 and the next float32. As a 64-bit
  // float it loses the final digits and becomes the midpoint itself; the second rounding then
  // breaks the tie to the even neighbour, 1.0.
  ASSERT_TRUE(
      readClip(std::string(R"({"id":"c","source_out":1,"transform":{"scale":)") + near_tie + "}}", clip)
          .ok());
  EXPECT_EQ(clip.transform.scale, 1.0f);
  Read doc(clipDoc(std::string(R"({"id":"c","source_out":1,"transform":{"scale":)") + near_tie + "}}"));
  ASSERT_TRUE(doc.status.ok());
  // Rounded once from the text, the same number is above the midpoint and goes up to 1 + 2^-23.
  // Sending documents through a 64-bit float first would make this 1.0 as well.
  EXPECT_EQ(doc.clip().transform.scale, 1.00000011920928955078125f);
}

}  // namespace
}  // namespace zt::project
