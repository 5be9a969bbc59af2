// zt_project_load and zt_project_save: messages and codes, schema upgrades, golden bytes, round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "error_record_checks.h"
#include "project/handle.h"
#include "zoetra_engine.h"

namespace {

// Binary mode keeps line endings as they are on disk, which the byte-for-byte comparisons need. A
// missing file records a failure but does not stop the test: the function then returns an empty
// string, so a later comparison fails too and the name printed here tells why.
std::string readData(const std::string& name) {
  std::ifstream in(std::string(ZT_TEST_DATA_DIR) + "/project/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs one load in the constructor and owns the handle until the end of the scope. The text needs
// to live just as long as the constructor call, so a temporary string will do. Do not copy a
// Loaded: both copies would free the same project. After a failed load the destructor passes the
// null handle to zt_project_free.
struct Loaded {
  ZtProject* project = nullptr;
  ZtError error{};
  int32_t rc = -1;
  explicit Loaded(std::string_view text) {
    // The record is filled with a nonzero pattern before the call. That lets the success test
    // prove that nothing was written, and lets the failure tests see that the bytes after each
    // terminator were really cleared rather than zero from the start.
    std::memset(&error, 0x77, sizeof error);
    rc = zt_project_load(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &project, &error);
  }
  ~Loaded() { zt_project_free(project); }
};

// Both outputs start as junk, a pointer of 1 and a length of 99, so a save that reports success
// without setting them cannot pass unnoticed. The bytes are copied into a string before they go
// back to zt_bytes_free, which needs the same length that the save returned.
std::string save(const ZtProject* project) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(1);
  uint64_t length = 99;
  EXPECT_EQ(zt_project_save(project, &bytes, &length), ZT_OK);
  std::string text(reinterpret_cast<const char*>(bytes), length);
  zt_bytes_free(bytes, length);
  return text;
}

constexpr const char* kNotJson = "The project file is not valid JSON";
constexpr const char* kNoSchema = "The project file has no schema version";
// Deep nesting is no fault of JSON's: valid text that nests too deeply is not called invalid.
constexpr const char* kTooDeep = "The project file nests too deeply (more than 512 levels)";

// The error path tells the stages of a load apart. Text that is not acceptable JSON and faults
// found by the typed reader leave it empty, a missing or newer version and a failed upgrade give
// schema_version, and a validation failure names the part of the model, here canvas.
TEST(ProjectLoad, FailuresReportMessagePathAndCode) {
  // 600 closed arrays inside one object make 601 levels, so this is valid JSON refused for depth
  // alone. The row with 511 arrays sits right on the limit: 511 plus the object is 512 levels, so
  // it gets past the depth check and fails on the unknown member x instead.
  std::string deep = "{\"schema_version\":10,\"x\":" + std::string(600, '[') + std::string(600, ']') + "}";
  // A version that is not a whole number in 32 bits counts as bad JSON: 4294967296 is one too
  // large, while 4294967295 still fits and is reported as a newer schema. Zero counts as no
  // version. The schema also decides who finds a duplicate member: at 5 the upgrade reports it
  // under schema_version, at 10 the reader reports it with an empty path.
  struct Case {
    std::string text;
    int32_t code;
    const char* path;
    const char* message;
  } cases[] = {
      {"", 1, "", kNotJson},
      {"   ", 1, "", kNotJson},
      {"[]", 1, "", kNotJson},
      {"{\"schema_version\":10} {}", 1, "", kNotJson},
      {"{\"schema_version\":10,}", 1, "", kNotJson},
      {"{\"schema_version\":10,\"a\":\"\xFF\"}", 1, "", kNotJson},
      {"{\"schema_version\":1.5}", 1, "", kNotJson},
      {"{\"schema_version\":-1}", 1, "", kNotJson},
      {"{\"schema_version\":null}", 1, "", kNotJson},
      {"{\"schema_version\":true}", 1, "", kNotJson},
      {"{\"schema_version\":[10]}", 1, "", kNotJson},
      {"{\"schema_version\":4294967296}", 1, "", kNotJson},
      {"{\"schema_version\":10,\"schema_version\":10}", 1, "", kNotJson},
      {std::string(1'000'000, '['), 1, "", kTooDeep},
      {std::string(100'000, '[') + std::string(100'000, ']'), 1, "", kTooDeep},
      {deep, 1, "", kTooDeep},
      {"{\"schema_version\":10,\"x\":" + std::string(511, '[') + std::string(511, ']') + "}", 1, "",
       "The project file is damaged (UnknownField)"},
      {"{}", 1, "schema_version", kNoSchema},
      {"{\"schema_version\":0}", 1, "schema_version", kNoSchema},
      {"{\"canvas\":{\"schema_version\":10}}", 1, "schema_version", kNoSchema},
      {"{\"schema_version\":11}", 6, "schema_version",
       "This project was saved by a newer Zoetra (schema 11; this version reads up to 10)"},
      {"{\"schema_version\":\"4294967295\"}", 6, "schema_version",
       "This project was saved by a newer Zoetra (schema 4294967295; this version reads up to 10)"},
      {"{\"schema_version\":1,\"tracks\":5}", 1, "schema_version",
       "The project could not be upgraded (Invalid)"},
      {"{\"schema_version\":1,\"tracks\":[{\"id\":\"t\"},7]}", 1, "schema_version",
       "The project could not be upgraded (Invalid)"},
      {"{\"schema_version\":5,\"canvas\":{},\"canvas\":{}}", 1, "schema_version",
       "The project could not be upgraded (DuplicateField)"},
      {"{\"schema_version\":5,\"tracks\":[{\"id\":\"t\",\"id\":\"u\"}]}", 1, "schema_version",
       "The project could not be upgraded (DuplicateField)"},
      {"{\"schema_version\":10,\"canvas\":{},\"canvas\":{}}", 1, "",
       "The project file is damaged (DuplicateField)"},
      {"{\"schema_version\":10,\"bogus\":1}", 1, "", "The project file is damaged (UnknownField)"},
      {"{\"schema_version\":10,\"canvas\":{\"width\":1.5}}", 1, "",
       "The project file is damaged (InvalidNumber)"},
      {"{\"schema_version\":10,\"canvas\":{\"width\":\"x\"}}", 1, "",
       "The project file is damaged (InvalidCharacter)"},
      {"{\"schema_version\":10,\"output\":{\"colors\":65536}}", 1, "",
       "The project file is damaged (Overflow)"},
      {"{\"schema_version\":10,\"output\":{\"dither\":9}}", 1, "",
       "The project file is damaged (InvalidEnumTag)"},
      {"{\"schema_version\":10,\"assets\":[{\"id\":\"a\"}]}", 1, "",
       "The project file is damaged (MissingField)"},
      {"{\"schema_version\":10,\"assets\":7}", 1, "", "The project file is damaged (UnexpectedToken)"},
      {"{\"schema_version\":3,\"assets\":7}", 1, "", "The project file is damaged (UnexpectedToken)"},
      {"{\"schema_version\":10,\"canvas\":{\"width\":15,\"height\":100}}", 1, "canvas",
       "Canvas must be between 16 and 4096 pixels on each side (got 15\u00d7100)"},
  };
  for (const Case& c : cases) {
    // The trace is cut to 80 characters because one input is a million brackets long.
    SCOPED_TRACE(c.text.substr(0, 80));
    Loaded l(c.text);
    EXPECT_EQ(l.rc, c.code);
    // Loaded starts the handle at null, so this shows that a failed load stores no project.
    EXPECT_EQ(l.project, nullptr);
    EXPECT_EQ(l.error.code, c.code);
    EXPECT_STREQ(l.error.path, c.path);
    EXPECT_STREQ(l.error.message, c.message);
    // The string comparison stops at the terminator, so the rest of each fixed-size buffer needs
    // its own check; before the call it held the 0x77 fill.
    expectZeroTail(l.error.path, sizeof l.error.path);
    expectZeroTail(l.error.message, sizeof l.error.message);
  }
}

// Null text with length 0 is treated like an empty file. A null error record drops the message,
// but the return code must still tell a newer schema from invalid input.
TEST(ProjectLoad, NullTextAndNullErrorRecord) {
  ZtProject* project = nullptr;
  ZtError error;
  ASSERT_EQ(zt_project_load(nullptr, 0, &project, &error), ZT_INVALID);
  EXPECT_STREQ(error.message, kNotJson);
  // The length is passed by hand: the literal is 21 bytes without its terminator, so a change to
  // the text needs a change to the number.
  EXPECT_EQ(
      zt_project_load(reinterpret_cast<const uint8_t*>("{\"schema_version\":12}"), 21, &project, nullptr),
      ZT_SCHEMA_FUTURE);
  EXPECT_EQ(project, nullptr);
}

// Each form must come out as 10: quoted, with a zero fraction, with an exponent (1e1), with a
// digit separator, after another member, and under a key whose v is written as an escape. The raw
// literal leaves that escape for the JSON parser to decode.
TEST(ProjectLoad, SchemaVersionForms) {
  for (const char* text : {R"({"schema_version":"10"})", R"({"schema_version":10.0})",
                           R"({"schema_version":1e1})", R"({"schema_version":"1_0"})",
                           R"( {"canvas":{},"schema_version":10} )", R"({"schema_\u0076ersion":10})"}) {
    Loaded l(text);
    EXPECT_EQ(l.rc, ZT_OK) << text << ": " << l.error.message;
    // EXPECT does not end the test, so a failed load still gets here with a null project.
    if (l.project != nullptr) {
      EXPECT_EQ(l.project->model.schema_version, 10u);
    }
  }
}

TEST(ProjectLoad, SuccessLeavesTheErrorRecordAlone) {
  Loaded l(R"({"schema_version":10})");
  // ASSERT rather than EXPECT, since the lines below read through the project pointer, which is
  // null after a failure.
  ASSERT_EQ(l.rc, ZT_OK);
  ZtError untouched;
  std::memset(&untouched, 0x77, sizeof untouched);
  EXPECT_EQ(std::memcmp(&l.error, &untouched, sizeof untouched), 0);
  EXPECT_EQ(l.project->revision, 1u);
}

// The upgrade from schema 1 names a track by its position, starting at 1 and counting tracks that
// already have a name: the third track becomes "Track 3" although just one was named before it.
TEST(ProjectUpgrade, SchemaOneNamesTracks) {
  Loaded l(R"({"schema_version":1,"tracks":[{"id":"t1"},{"id":"t2","name":"Main"},{"id":"t3"}]})");
  ASSERT_EQ(l.rc, ZT_OK) << l.error.message;
  const auto& tracks = l.project->model.tracks;
  ASSERT_EQ(tracks.size, 3u);
  EXPECT_EQ(tracks[0].name.view(), "Track 1");
  EXPECT_EQ(tracks[1].name.view(), "Main");
  EXPECT_EQ(tracks[2].name.view(), "Track 3");

  std::string saved = save(l.project);
  // The file came in as schema 1 but is written as 10, so the second load below needs no upgrade
  // and must still give an equal model.
  EXPECT_NE(saved.find("\"schema_version\": 10,"), std::string::npos);
  Loaded again(saved);
  ASSERT_EQ(again.rc, ZT_OK);
  EXPECT_EQ(again.project->model, l.project->model);

  // A name of another type is kept as it is, and then the reader judges it.
  Loaded odd(R"({"schema_version":1,"tracks":[{"id":"t1","name":5}]})");
  EXPECT_STREQ(odd.error.message, "The project file is damaged (UnexpectedToken)");
  // A schema 1 file may leave out its tracks; the upgrade then has nothing to name and must not
  // fail.
  Loaded none(R"({"schema_version":1})");
  EXPECT_EQ(none.rc, ZT_OK);
}

// Schemas 2 to 9 read like schema 10 once raised; the tree round trip keeps every value.
TEST(ProjectUpgrade, LaterSchemasReadLikeTheCurrentOne) {
  std::string current = readData("full_model.json");
  Loaded reference(current);
  ASSERT_EQ(reference.rc, ZT_OK) << reference.error.message;
  for (int schema = 2; schema <= 9; ++schema) {
    std::string old = current;
    // The replaced text is exactly 20 characters. The data file has to spell the member this way,
    // with one space after the colon, because replace throws when find comes back with npos.
    old.replace(old.find("\"schema_version\": 10"), 20, "\"schema_version\": " + std::to_string(schema));
    Loaded l(old);
    ASSERT_EQ(l.rc, ZT_OK) << schema << ": " << l.error.message;
    // The save is compared with the unmodified file, so the version must be back at 10 and no
    // other byte may differ.
    EXPECT_EQ(save(l.project), current) << schema;
  }
  // Naming belongs to the step from schema 1: the same unnamed track at schema 2 keeps an empty
  // name.
  Loaded unnamed(R"({"schema_version":2,"tracks":[{"id":"t1"}]})");
  ASSERT_EQ(unnamed.rc, ZT_OK);
  EXPECT_EQ(unnamed.project->model.tracks[0].name.view(), "");
  // Numbers the tree holds as text, or as 64-bit floats, reach the reader unchanged.
  Loaded big(R"({"schema_version":4,"canvas":{"width":1e999}})");
  EXPECT_STREQ(big.error.message, "The project file is damaged (Overflow)");
  // This is 2^53 + 1, which a 64-bit float cannot hold; a detour through one would give
  // 9007199254740992.
  Loaded fine(R"({"schema_version":4,"output":{"range_end":9007199254740993}})");
  ASSERT_EQ(fine.rc, ZT_OK);
  EXPECT_EQ(fine.project->model.output.range_end, 9007199254740993);
}

TEST(ProjectSave, NewProjectGoldenBytes) {
  ZtProject* project = nullptr;
  ASSERT_EQ(zt_project_new(480, 270, &project, nullptr), ZT_OK);
  std::string first = save(project);
  EXPECT_EQ(first, readData("new_480x270.json"));
  EXPECT_EQ(save(project), first);  // saving changes nothing
  EXPECT_EQ(project->revision, 1u);
  // These 30 characters pin the layout: two-space indent, the version first, and a second member
  // starting with c.
  EXPECT_EQ(first.substr(0, 30), "{\n  \"schema_version\": 10,\n  \"c");
  EXPECT_TRUE(first.ends_with("\n  \"frame_overrides\": [],\n  \"transitions\": []\n}"));
  zt_project_free(project);

  // 16 and 4096 are the ends of the allowed canvas range, so both must be accepted by
  // zt_project_new and again by the load. The saved string is a temporary that is gone before the
  // model is read below.
  ASSERT_EQ(zt_project_new(16, 4096, &project, nullptr), ZT_OK);
  Loaded l(save(project));
  ASSERT_EQ(l.rc, ZT_OK);
  EXPECT_EQ(l.project->model.canvas.width, 16u);
  EXPECT_EQ(l.project->model.canvas.height, 4096u);
  EXPECT_EQ(l.project->model.output, zt::project::Output{});
  zt_project_free(project);
}

// Every field of every record set away from its default: loading and saving the canonical text
// gives it back byte for byte, and the model read back is equal.
TEST(ProjectSave, EveryFieldRoundTrips) {
  std::string text = readData("full_model.json");
  Loaded l(text);
  ASSERT_EQ(l.rc, ZT_OK) << l.error.path << ": " << l.error.message;
  std::string saved = save(l.project);
  EXPECT_EQ(saved, text);
  Loaded again(saved);
  ASSERT_EQ(again.rc, ZT_OK);
  EXPECT_EQ(again.project->model, l.project->model);

  // Equal bytes would not reveal a reader and writer that agree on the same wrong meaning, so a
  // few values are checked by name. The string checks an accented letter, quotes, a newline, a
  // control byte and a slash.
  const auto& m = l.project->model;
  EXPECT_EQ(m.output.dither, zt::project::Dither::FloydSteinberg);
  EXPECT_EQ(m.tracks[0].clips[0].crop.x, 0.1f);
  EXPECT_EQ(m.tracks[0].clips[1].text->string.view(), "H\xC3\xA9llo \"world\"\n\x01/");
  EXPECT_EQ(m.frame_overrides[1].delay_cs, 65535);
  EXPECT_EQ(m.transitions[0].kind, zt::project::TransitionKind::PushRight);
}

// The same document with members in another order, numbers in other forms and enumerations as
// numbers saves to the canonical text.
TEST(ProjectSave, OtherFormsSaveCanonically) {
  // 4.8e2 and "270" give the 480 by 270 canvas, and the numbers for loop_type, dither and
  // quantizer stand for the values a new project has. Members left out, such as tracks, must take
  // their defaults for the bytes to match.
  Loaded l(R"({"transitions":[],"canvas":{"matte":"#FFFFFFFF","height":"270","width":4.8e2},
               "schema_version":"10","output":{"loop_type":0,"dither":"0","quantizer":1,"fps_num":12.0}})");
  ASSERT_EQ(l.rc, ZT_OK) << l.error.message;
  EXPECT_EQ(save(l.project), readData("new_480x270.json"));
}

// The id is the bytes 116 and 255, a t followed by a byte that is never valid in UTF-8. It cannot
// be written as a JSON string, so it is saved as a list of byte numbers. 1e39 is beyond the
// float32 range and becomes infinity.
TEST(ProjectSave, BytesThatAreNotUtf8AndNonFiniteFloats) {
  Loaded l(R"({"schema_version":10,"tracks":[{"id":[116,255],"name":"ok",
      "clips":[{"id":"c","adjust":true,"source_out":10,"text":null,
      "mask":{"points":[["NaN","inf"],["-inf","1e39"]]}}]}]})");
  ASSERT_EQ(l.rc, ZT_OK) << l.error.message;
  std::string saved = save(l.project);
  EXPECT_NE(saved.find("\"id\": [\n        116,\n        255\n      ],"), std::string::npos);
  // Mask points are among the few floats that validation leaves unbounded.
  EXPECT_NE(
      saved.find("[\n                \"nan\",\n                \"inf\"\n              ],\n"
                 "              [\n                \"-inf\",\n                \"inf\"\n              ]"),
      std::string::npos);
  Loaded again(saved);
  ASSERT_EQ(again.rc, ZT_OK);
  EXPECT_EQ(again.project->model.tracks[0].id.view(), "t\xFF");
  // The second round trip is compared as text, because a NaN is not equal even to itself.
  EXPECT_EQ(save(again.project), saved);
}

}  // namespace
