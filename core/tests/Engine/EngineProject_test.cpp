// Tests of EngineProject: creating, loading, saving, edits, evaluation and output frames.
#include "Engine/EngineProject.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

namespace zoetra {
namespace {

using Kind = EngineError::Kind;
using nlohmann::json;

// Runs the body and returns a copy of the EngineError it throws, so a test can check kind, path
// and message in turn. An exception of another type is not caught here and fails the test through
// GoogleTest.
template <class Body>
EngineError caught(Body&& body) {
  try {
    body();
  } catch (const EngineError& error) {
    return error;
  }
  ADD_FAILURE() << "no EngineError thrown";
  // ADD_FAILURE records the failure without leaving the function, so a placeholder of kind unknown
  // is returned for the caller's checks to run on.
  return EngineError(Kind::unknown, {}, {});
}

TEST(EngineProjectTest, NewProjectSavesAndLoadsBackToTheSameDocument) {
  const EngineProject project(640, 360);
  const QByteArray saved = project.save();
  const json document = json::parse(saved.toStdString());
  EXPECT_EQ(document["canvas"]["width"], 640);
  EXPECT_EQ(document["canvas"]["height"], 360);

  const EngineProject copy(saved);
  // Comparing bytes, not parsed values, also requires that loading changes nothing and that equal
  // projects are written in the same key order and number format.
  EXPECT_EQ(copy.save(), saved);
}

TEST(EngineProjectTest, RefusedCanvasSizesThrowWithPathAndMessage) {
  struct Case {
    int64_t width, height;
    const char* message;
  };
  // The large sizes are chosen for what their low 32 bits would say: 2^32 would become 0, and 2^32
  // + 256 would become 256, a size that is allowed. The message must therefore show the full
  // number that was passed in.
  const Case cases[] = {
      // Refused by the engine's validation.
      {15, 100, "Canvas must be between 16 and 4096 pixels on each side (got 15×100)"},
      // Outside the engine's 32-bit parameters: refused in the same words without wrapping around.
      {-1, 100, "Canvas must be between 16 and 4096 pixels on each side (got -1×100)"},
      {int64_t{1} << 32, 100, "Canvas must be between 16 and 4096 pixels on each side (got 4294967296×100)"},
      {100, (int64_t{1} << 32) + 256,
       "Canvas must be between 16 and 4096 pixels on each side (got 100×4294967552)"},
  };
  for (const Case& c : cases) {
    const EngineError error = caught([&] { EngineProject(c.width, c.height); });
    EXPECT_EQ(error.kind(), Kind::invalid);
    // The path names the canvas as a whole, whichever side is out of range.
    EXPECT_EQ(error.path(), "canvas");
    EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
  }
}

TEST(EngineProjectTest, RefusedDocumentsThrowTheEnginesRecord) {
  struct Case {
    QByteArray document;
    Kind kind;
    const char* path;
    const char* message;
  };
  // The schema 11 document has no other key, so its version alone causes the refusal. It has a
  // kind of its own, which lets a caller tell a project from a newer version apart from a damaged
  // file.
  const Case cases[] = {
      {"not json", Kind::invalid, "", "The project file is not valid JSON"},
      {"", Kind::invalid, "", "The project file is not valid JSON"},
      {R"({"canvas":{}})", Kind::invalid, "schema_version", "The project file has no schema version"},
      {R"({"schema_version":11})", Kind::schemaFuture, "schema_version",
       "This project was saved by a newer Zoetra (schema 11; this version reads up to 10)"},
  };
  for (const Case& c : cases) {
    const EngineError error = caught([&] { EngineProject project(c.document); });
    EXPECT_EQ(error.kind(), c.kind) << c.document.constData();
    // The path is empty when the text could not be parsed, as there is no key to point at.
    EXPECT_EQ(error.path(), c.path) << c.document.constData();
    EXPECT_EQ(error.message(), c.message) << c.document.constData();
  }
  // With a message present, description() returns it unchanged, without adding the path.
  EXPECT_EQ(caught([] { EngineProject project(QByteArray(R"({"schema_version":11})")); }).description(),
            "This project was saved by a newer Zoetra (schema 11; this version reads up to 10)");
}

}  // namespace
}  // namespace zoetra
