// Tests of EngineProject edits: refusals keep the project, edit dictionaries, calls from many threads.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <nlohmann/json.hpp>
#include <thread>

#include "Engine/EngineProject.h"
#include "ProjectDocuments.h"

namespace zoetra {
namespace {

using Kind = EngineError::Kind;
using nlohmann::json;

// A refusal must have no effect: after each one the revision is still 1 and the saved bytes are
// the same as before. An empty edit is reported like malformed JSON, under the path "op".
TEST(EngineProjectEditsTest, RefusedEditsThrowTheEnginesRecordAndLeaveTheProject) {
  struct Case {
    QByteArray edit;
    const char* path;
    const char* message;
  };
  const Case cases[] = {
      {"{not json", "op", "The edit is not valid JSON"},
      {"", "op", "The edit is not valid JSON"},
      {R"({"op":"canvas.set","width":8})", "canvas",
       "Canvas must be between 16 and 4096 pixels on each side (got 8×270)"},
      {R"({"op":"nope"})", "op", "Unknown edit nope"},
  };
  // The 270 in the expected canvas message is this height: the edit names only a width, and the
  // engine checks it together with the height it would keep.
  EngineProject project(480, 270);
  const QByteArray before = project.save();
  for (const Case& c : cases) {
    try {
      project.apply(c.edit);
      // This records a failure without leaving the test, so the remaining edits are still tried.
      ADD_FAILURE() << "applied " << c.edit.constData();
    } catch (const EngineError& error) {
      EXPECT_EQ(error.kind(), Kind::invalid) << c.edit.constData();
      EXPECT_EQ(error.path(), c.path) << c.edit.constData();
      // The message holds a multiplication sign outside ASCII, so the expected text is decoded as
      // UTF-8 explicitly.
      EXPECT_EQ(error.message(), QString::fromUtf8(c.message)) << c.edit.constData();
    }
    EXPECT_EQ(project.revision(), 1u);
    EXPECT_EQ(project.save(), before);
  }
  // The project still takes a valid edit after the refusals, and the revision goes from 1 to 2, so
  // refused edits use up no numbers.
  project.apply(QByteArray(R"({"op":"canvas.set","width":640})"));
  EXPECT_EQ(project.revision(), 2u);
}

// The error's path joins the object keys down to the bad number and skips array positions: the
// second operation of a batch gives "ops.speed_pct", without an index. A bare number has no keys
// and gives an empty path.
TEST(EngineProjectEditsTest, EditDictionariesWithNonFiniteNumbersNeverReachTheEngine) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    json edit;
    const char* path;
  };
  // Written as JSON these would become null, which the engine would take for a different edit.
  const Case cases[] = {
      {{{"op", "clip.set"}, {"id", "c0"}, {"transform", {{"x", kNaN}}}}, "transform.x"},
      {{{"op", "clip.set"}, {"id", "c0"}, {"keyframes", {{{"t", 0}, {"value", kInf}}}}}, "keyframes.value"},
      {{{"op", "batch"},
        {"ops", {{{"op", "canvas.set"}, {"width", 640}}, {{"op", "output.set"}, {"speed_pct", -kInf}}}}},
       "ops.speed_pct"},
      {json(kNaN), ""},
  };
  EngineProject project(testing::bytes(testing::layeredDocument(1)));
  const QByteArray before = project.save();
  for (const Case& c : cases) {
    try {
      project.apply(c.edit);
      ADD_FAILURE() << "applied " << c.edit.dump();
    } catch (const EngineError& error) {
      EXPECT_EQ(error.kind(), Kind::invalid);
      EXPECT_EQ(error.path(), c.path);
      EXPECT_EQ(error.message(), "The edit has a number that is not finite");
    }
    EXPECT_EQ(project.revision(), 1u);
  }
  EXPECT_EQ(project.save(), before);

  // Text that is not UTF-8 is refused by the serialiser itself.
  EXPECT_THROW(project.apply(json{{"op", "track.add"}, {"id", "\xFF"}}), json::type_error);
  // The serialiser's exception also comes before any change to the project.
  EXPECT_EQ(project.revision(), 1u);

  project.apply(
      json{{"op", "batch"},
           {"ops",
            {{{"op", "output.set"}, {"colors", 64}}, {{"op", "track.set"}, {"id", "t0"}, {"name", "Top"}}}}});
  // The two operations of the batch count as one edit, so the revision rises by one, from 1 to 2.
  EXPECT_EQ(project.revision(), 2u);
  const json saved = json::parse(project.save().toStdString());
  EXPECT_EQ(saved["output"]["colors"], 64);
  EXPECT_EQ(saved["tracks"][0]["name"], "Top");
}

TEST(EngineProjectEditsTest, CallsFromManyThreadsSeeOnlyWholeEdits) {
  // Writers set width and height together; readers must never see them differ. Built with
  // -DZOETRA_TSAN=ON this also shows that every engine call is serialised.
  EngineProject project(testing::bytes(testing::layeredDocument(3)));
  // The document's canvas is not square; readers may look before the first writer has run.
  project.apply(json{{"op", "canvas.set"}, {"width", 99}, {"height", 99}});
  constexpr int kWriters = 2, kEditsPerWriter = 40, kReaders = 3;
  // Readers run until this reaches zero, so each writer lowers it only after its last edit.
  std::atomic<int> writersLeft{kWriters};
  std::atomic<int> tornReads{0}, badLayerCounts{0}, revisionsBackwards{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < kEditsPerWriter; ++i) {
        // Writer 0 uses the sides 100 to 139 and writer 1 uses 140 to 179, so no size is applied
        // twice.
        const int side = 100 + w * kEditsPerWriter + i;
        project.apply(json{{"op", "canvas.set"}, {"width", side}, {"height", side}});
      }
      --writersLeft;
    });
  }
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&] {
      // Kept per reader: each thread checks that the revisions it sees itself do not go down,
      // without comparing notes with the others.
      uint64_t lastRevision = 0;
      // The body runs before the test of the condition, so each reader checks at least once even
      // if the writers have already finished.
      do {
        const json canvas = json::parse(project.save().toStdString())["canvas"];
        if (canvas["width"] != canvas["height"]) ++tornReads;
        // The document starts with three layers and the writers change only the canvas, so any
        // other number means a state that was never applied.
        if (project.evaluate(0).size() != 3) ++badLayerCounts;
        const uint64_t revision = project.revision();
        if (revision < lastRevision) ++revisionsBackwards;
        lastRevision = revision;
      } while (writersLeft.load() > 0);
    });
  }
  // The threads use the project and counters by reference, so all must end before the totals are
  // read and those objects are destroyed.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(tornReads.load(), 0);
  EXPECT_EQ(badLayerCounts.load(), 0);
  EXPECT_EQ(revisionsBackwards.load(), 0);
  // The square canvas set at the start made revision 2, and 2 writers with 40 edits each bring it
  // to 82; a lost edit would leave it lower.
  EXPECT_EQ(project.revision(), 2u + kWriters * kEditsPerWriter);
}

}  // namespace
}  // namespace zoetra
