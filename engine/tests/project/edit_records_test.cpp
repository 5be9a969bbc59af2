// Records inside edits: defaults of sub-records, nulls, nested records and enumeration positions.
#include "project/edit_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/json_parse.h"

namespace zt::project {
namespace {

// Parses a value and reads it as T; the arena holds tree and record for the test's lifetime.
class Reader {
 public:
  // Returns "ok", "parse" for text that is not JSON at all, or the name of the error that
  // readEditValue gave, so a table row needs just one string to compare.
  template <typename T>
  std::string read(std::string_view json, T& out) {
    base::json::Value* root = nullptr;
    base::Status parsed = base::json::parse(json, arena_, {}, root);
    if (!parsed.ok()) return "parse";
    base::Status s = ops::readEditValue(arena_, *root, out);
    return s.ok() ? "ok" : std::string(base::errName(s.err()));
  }

 private:
  // Shared by all reads of one Reader and not reset in between, so records read earlier in a test
  // stay usable while later ones are read.
  base::Arena arena_;
};

TEST(EditRecords, ErrorsByName) {
  struct Case {
    std::string json;
    const char* expected;
  };
  Reader r;
  // Takes the record by value, so each row starts from the fresh default passed by the caller; its
  // type T also selects the reader under test.
  auto check = [&r]<typename T>(const Case& c, T out) {
    EXPECT_EQ(r.read(c.json, out), c.expected) << c.json;
  };
  // Member names must match exactly ("w", not "width"), numbers may arrive as strings, including
  // "nan" and "-Infinity", and null is refused because Crop itself is not optional.
  for (const Case& c : std::initializer_list<Case>{{R"({"w":0.5})", "ok"},
                                                   {R"({"width":0.5})", "UnknownField"},
                                                   {"null", "UnexpectedToken"},
                                                   {R"({"x":"nan","y":"-Infinity"})", "ok"},
                                                   {R"({"x":"half"})", "InvalidCharacter"},
                                                   {R"({"x":[1]})", "UnexpectedToken"}})
    check(c, Crop{});
  // Null stands for "no text" on the optional as a whole, but not for the stroke inside it. The
  // weight 65536 is one more than 16 bits can hold.
  for (const Case& c : std::initializer_list<Case>{{"null", "ok"},
                                                   {"{}", "ok"},
                                                   {R"({"stroke":null})", "UnexpectedToken"},
                                                   {R"({"stroke":{"width":2,"radius":1}})", "UnknownField"},
                                                   {R"({"box":{"padding":"4"}})", "ok"},
                                                   {R"({"weight":65536})", "Overflow"},
                                                   {R"({"alignment":3})", "InvalidEnumTag"},
                                                   {R"([])", "UnexpectedToken"}})
    check(c, std::optional<Text>{});
  // An empty list is fine while null is not. Enumerations also accept a position: property 5 is
  // the last one and 6 is refused. A bezier takes exactly four numbers as an array.
  for (const Case& c : std::initializer_list<Case>{
           {"[]", "ok"},
           {"null", "UnexpectedToken"},
           {"[{}]", "MissingField"},
           {R"([{"property":"x","t":0}])", "MissingField"},
           {R"([{"property":5,"t":"10","value":1}])", "ok"},
           {R"([{"property":6,"t":0,"value":1}])", "InvalidEnumTag"},
           {R"([{"property":"x","t":0,"value":1,"bezier":[0,0,1,1,1]}])", "LengthMismatch"},
           {R"([{"property":"x","t":0,"value":1,"bezier":"0,0,1,1"}])", "UnexpectedToken"}})
    check(c, List<Keyframe>{});
  // Pins the end of the filter kinds: 28 is accepted, 29 is not. Adding a kind moves this limit. A
  // params array of the wrong length is refused, not padded.
  for (const Case& c : std::initializer_list<Case>{
           {R"([{"id":"f","kind":28}])", "ok"},
           {R"([{"id":"f","kind":29}])", "InvalidEnumTag"},
           {R"([{"id":"f"}])", "MissingField"},
           {R"([{"id":"f","kind":"chroma_key","params":[1,2,3]}])", "LengthMismatch"}})
    check(c, List<Filter>{});
  // Each mask point needs both coordinates. An empty stroke takes defaults, but null is no stroke,
  // and the number 1 does not pass for a boolean.
  for (const Case& c :
       std::initializer_list<Case>{{"null", "ok"},
                                   {"{}", "ok"},
                                   {R"({"points":[[0.1,0.2],[0.3]]})", "LengthMismatch"},
                                   {R"({"strokes":[{}]})", "ok"},
                                   {R"({"strokes":[null]})", "UnexpectedToken"},
                                   {R"({"strokes":[{"points":[[1,2]],"erase":1}]})", "UnexpectedToken"}})
    check(c, std::optional<Mask>{});
  for (const Case& c : std::initializer_list<Case>{
           {"null", "ok"}, {"12", "ok"}, {"12.5", "InvalidNumber"}, {"true", "UnexpectedToken"}})
    check(c, std::optional<Time>{});
  // A kind may be its exact lower-case name, its position, or its position as a string. "1.0"
  // fails although it equals 1, since a position must be written as an integer.
  for (const Case& c : std::initializer_list<Case>{{R"("dip")", "ok"},
                                                   {"1", "ok"},
                                                   {R"("10")", "ok"},
                                                   {"11", "InvalidEnumTag"},
                                                   {"1.0", "InvalidEnumTag"},
                                                   {R"("Dip")", "InvalidEnumTag"},
                                                   {"null", "UnexpectedToken"}})
    check(c, TransitionKind{});
}

TEST(EditRecords, AbsentMembersTakeTheirDefaults) {
  Reader r;
  std::optional<Text> text;
  ASSERT_EQ(r.read(R"({"stroke":{"width":2}})", text), "ok");
  ASSERT_TRUE(text.has_value());
  // The expectation is a default record with one change, so the comparison covers every member
  // that the JSON left out.
  Text expectedText;
  expectedText.stroke.width = 2;
  EXPECT_EQ(*text, expectedText);
  EXPECT_EQ(text->stroke.color.view(), "#000000FF");

  List<Animation> animations;
  ASSERT_EQ(r.read(R"([{"id":"shine","kind":"glint"}])", animations), "ok");
  ASSERT_EQ(animations.size, 1u);
  Animation expectedAnimation;  // a light, white, screen blend, half a second, entering
  expectedAnimation.id = Str("shine");
  expectedAnimation.kind = AnimationKind::Glint;
  EXPECT_EQ(animations[0], expectedAnimation);

  std::optional<Mask> mask;
  ASSERT_EQ(r.read("{}", mask), "ok");
  EXPECT_EQ(mask, Mask{});
  // Literal values back up the comparison above, which would still hold if a default changed,
  // because both sides would change together.
  EXPECT_EQ(mask->kind, MaskKind::Ellipse);
  EXPECT_EQ(mask->feather, 8.0f);

  List<Keyframe> keys;
  ASSERT_EQ(r.read(R"([{"property":"opacity","t":3,"value":"nan"}])", keys), "ok");
  EXPECT_EQ(keys[0].interp, Interp::Linear);
  EXPECT_EQ(keys[0].bezier, (Vec4{0.25f, 0.1f, 0.25f, 1.0f}));
  // NaN never equals itself, so this value needs isnan; comparing whole keyframes would fail.
  EXPECT_TRUE(std::isnan(keys[0].value));

  Clip clip;
  // A string may also be given as an array of byte values: 99 and 49 are the ASCII codes of "c"
  // and "1".
  ASSERT_EQ(r.read(R"({"id":[99,49],"source_out":9})", clip), "ok");
  Clip expectedClip;
  expectedClip.id = Str("c1");
  expectedClip.source_out = 9;
  EXPECT_EQ(clip, expectedClip);
}

}  // namespace
}  // namespace zt::project
