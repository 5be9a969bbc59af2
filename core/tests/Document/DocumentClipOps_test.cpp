// Tests of the structural clip edits: the order and names of deletes and moves, what a copy
// carries, trim arithmetic by table, and which clip a split picks.
#include <gtest/gtest.h>

#include <limits>

#include "App/Edits/ClipTrim.h"
#include "App/Model/Panels/DocumentPanels.h"
#include "EditTestKit.h"
#include "TimelineSecond.h"

namespace zoetra {
namespace {

using testing::ClipRow;
using testing::EditDocument;
using testing::TrackRow;
using json = nlohmann::json;

using testing::kSecond;

// Flattens an edit into clip ids in the order the ops would run, so tests can compare order alone.
// It reads "id" at the top level of an op, so it suits delete, move and split, but not clip.add,
// which keeps its id inside "clip". A batch nested in a batch is not unfolded.
std::vector<std::string> idsOf(const json& op) {
  std::vector<std::string> ids;
  if (op["op"] == "batch") {
    for (const json& each : op["ops"]) ids.push_back(each["id"]);
  } else {
    ids.push_back(op["id"]);
  }
  return ids;
}

// c1 at 1 s on t1, c2 at 3 s on t2, c3 at 2 s on t3; each 0.5 s long.
const std::vector<TrackRow> kStaggered = {
    {"t1", {{"c1", 1, 0.5}}}, {"t2", {{"c2", 3, 0.5}}}, {"t3", {{"c3", 2, 0.5}}}};

// The expected order c2, c3, c1 follows the starts 3 s, 2 s, 1 s. It differs from both the track
// order and the selection order, so sorting by either of those would fail here.
TEST(ClipOperations, DeleteGoesLatestFirstAndClearsTheSelection) {
  for (const bool ripple : {false, true}) {
    EditDocument f(kStaggered);
    f.model->selectClips({"c1", "c2", "c3"}, false);
    f.model->deleteSelectedClip(ripple);
    // Three deletes must arrive as a single applied edit. ASSERT rather than EXPECT, because the
    // lines below index applied[0].
    ASSERT_EQ(f.kit.applied.size(), 1u);
    EXPECT_EQ(idsOf(f.kit.applied[0].op), (std::vector<std::string>{"c2", "c3", "c1"}));
    EXPECT_EQ(f.kit.applied[0].op["ops"][0]["op"], ripple ? "clip.ripple_delete" : "clip.delete");
    EXPECT_EQ(f.kit.applied[0].actionName,
              ripple ? QStringLiteral("Ripple Delete") : QStringLiteral("Delete Clips"));
    // The selection is held in two forms, a single id and a set of ids. Both must be emptied, or a
    // later command could act on a clip that is gone.
    EXPECT_EQ(f.model->selectedClipID(), std::nullopt);
    EXPECT_TRUE(f.model->selectedClipIDs().isEmpty());
    EXPECT_TRUE(f.model->allClips().empty());
  }

  EditDocument f(kStaggered);
  f.model->setSelectedClipID(QStringLiteral("c3"));
  // Emptying the set leaves selectedClipID as the sole sign of what is selected. The delete must
  // still find c3, and sends a bare clip.delete with the singular action name rather than a batch
  // of one.
  f.model->setSelectedClipIDs({});
  f.model->deleteSelectedClip(false);
  EXPECT_EQ(f.kit.applied.back().op, json({{"op", "clip.delete"}, {"id", "c3"}}));
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Delete Clip"));

  // Dropping the recorded edits makes the emptiness check below speak for the next call alone. The
  // delete of c3 has already cleared the selection.
  f.kit.applied.clear();
  f.model->deleteSelectedClip(true);  // nothing selected
  EXPECT_TRUE(f.kit.applied.empty());
}

TEST(ClipOperations, ASelectionMovesTogetherAndStopsAtZero) {
  const std::vector<TrackRow> tracks = {{"t1", {{"c1", 1, 0.5}}}, {"t2", {{"c4", 4, 0.5}}}, {"t3", {}}};
  {
    EditDocument f(tracks);
    f.model->selectClips({"c1", "c4"}, false);
    // The last argument is the start wanted for the grabbed clip, not a distance. c4 goes from 4 s
    // to 0.5 s, a shift of -3.5 s, but c1 at 1 s can go back just 1 s. The whole selection
    // therefore shifts by -1 s: c1 to 0 and c4 to 3 s. The grabbed clip alone changes track; c1
    // stays on t1.
    f.model->moveSelection("c4", "t3", kSecond / 2);
    ASSERT_EQ(f.kit.applied.size(), 1u);
    EXPECT_EQ(f.kit.applied[0].actionName, QStringLiteral("Move Clips"));
    EXPECT_EQ(f.kit.applied[0].op["ops"],
              json::array({
                  {{"op", "clip.move"}, {"id", "c1"}, {"track", "t1"}, {"start", 0}},
                  {{"op", "clip.move"}, {"id", "c4"}, {"track", "t3"}, {"start", 3 * kSecond}},
              }));
  }
  {
    EditDocument f(tracks);
    f.model->selectClips({"c1", "c4"}, false);
    // Moving c1 from 1 s to 2 s shifts c4 from 4 s to 5 s as well. Going right, the later clip is
    // moved first; in the leftward move above the earlier one went first.
    f.model->moveSelection("c1", "t1", 2 * kSecond);
    EXPECT_EQ(idsOf(f.kit.applied[0].op), (std::vector<std::string>{"c4", "c1"}));
    // Reads the start back from the saved document, so the batch must have taken effect and not
    // merely been sent. Index 1 is t2, where c4 stays because it was not the grabbed clip.
    EXPECT_EQ(f.saved()["tracks"][1]["clips"][0]["start"], 5 * kSecond);
  }
  {
    EditDocument f(tracks);
    f.model->setSelectedClipID(QStringLiteral("c1"));
    f.model->moveSelection("c1", "t3", -kSecond);  // alone: a plain move, clamped
    EXPECT_EQ(f.kit.applied[0].op, json({{"op", "clip.move"}, {"id", "c1"}, {"track", "t3"}, {"start", 0}}));
    EXPECT_EQ(f.kit.applied[0].actionName, QStringLiteral("Move Clip"));
    // An id that matches no clip sends nothing, so the count of applied edits stays at one.
    f.model->moveSelection("nope", "t1", 0);
    EXPECT_EQ(f.kit.applied.size(), 1u);
  }
}

TEST(ClipOperations, ACopyCarriesTheSourceButNotTheLookOrAnimation) {
  EditDocument f(std::vector<TrackRow>{{"t1", {}}, {"t2", {}}});
  testing::addStill(*f.model);
  // The still is added first because the clip refers to it as a1. With 2 s of source at 200
  // percent, c1 lasts 1 s on the timeline.
  f.model->apply(
      {{"op", "clip.add"},
       {"track", "t1"},
       {"clip", {{"id", "c1"}, {"asset", "a1"}, {"source_out", 2 * kSecond}, {"speed_pct", 200}}}});
  // Gives the fields checked below values a new clip would not have, so that a field copied by
  // mistake, or one left behind, shows up in the comparison.
  f.model->setClip(
      "c1",
      {{"opacity_pct", 40},
       {"reverse", true},
       {"fit", "fill"},
       {"crop", {{"x", 0.25}, {"y", 0}, {"w", 0.5}, {"h", 1}}},
       {"blend", "multiply"},
       {"transform", {{"x", 0.1}, {"y", 0.2}, {"scale", 2}, {"rotation", 30}}},
       {"keyframes", json::array({json{{"property", "x"}, {"t", 0}, {"value", 0.5}, {"interp", "linear"}}})},
       {"filters", json::array({json{{"id", "f1"},
                                     {"kind", "brightness"},
                                     {"amount", 0.5},
                                     {"params", {0, 0, 0, 0}},
                                     {"color", "#FFFFFFFF"},
                                     {"color2", "#FFFFFFFF"},
                                     {"enabled", true}}})}},
      "Look");
  // If this edit were refused, the copy would have default fields for the wrong reason and the
  // later checks would mislead. The banner is dereferenced just when the assertion fails, since
  // gtest evaluates the streamed text in the failure branch alone; an empty banner is never read.
  ASSERT_EQ(f.model->panelState().banner(), std::nullopt) << f.model->panelState().banner()->toStdString();

  // A refusal leaves its banner; the copy after it is still selected.
  f.model->setClip("nope", {{"opacity_pct", 1}}, "Opacity");
  ASSERT_TRUE(f.model->panelState().banner().has_value());
  // The requested start of -1 s is clamped to 0, as a move's is.
  f.model->copyClip("c1", "t2", -kSecond);
  // Taken by value, so it stays valid through the later copy attempts and still gives the id that
  // should be selected. t2 was empty, so the copy is its first clip.
  const json copy = f.saved()["tracks"][1]["clips"][0];
  EXPECT_EQ(f.model->selectedClipID(), QString::fromStdString(copy["id"]));
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Duplicate Clip"));
  EXPECT_EQ(copy["start"], 0);
  EXPECT_EQ(copy["speed_pct"], 200);
  EXPECT_EQ(copy["reverse"], true);
  EXPECT_EQ(copy["fit"], "fill");
  // Opacity travels with the copy, together with speed, direction, fit and crop. Blend, transform,
  // keyframes and filters fall back to their defaults, so opacity must not be grouped with those
  // when the copied fields change.
  EXPECT_EQ(copy["opacity_pct"], 40);
  EXPECT_EQ(copy["crop"]["x"], 0.25);
  EXPECT_EQ(copy["blend"], "normal");
  EXPECT_EQ(copy["transform"]["scale"], 1.0);
  EXPECT_TRUE(copy["keyframes"].empty());
  EXPECT_TRUE(copy["filters"].empty());

  // A refused copy selects nothing new.
  f.model->copyClip("c1", "gone", 0);
  // The target track does not exist, so the selection has to stay on the earlier copy instead of
  // moving to an id that was never created.
  EXPECT_EQ(f.model->selectedClipID(), QString::fromStdString(copy["id"]));
  f.model->copyClip("nope", "t2", 0);
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Duplicate Clip"));
  // copyClip sends a clip.add with the fields it has chosen, whereas duplicateSelectedClip sends
  // clip.duplicate. The action name is the same for both, so the op is what tells them apart.
  EXPECT_EQ(f.kit.applied.back().op["op"], "clip.add");
}

TEST(ClipOperations, TrimArithmetic) {
  // The shortest piece a trim leaves, in the same time unit as kSecond. Pulling the leading edge
  // of a 1 s clip at 0 to 2 s therefore stops at kSecond - kFrame.
  constexpr std::int64_t kFrame = 23'520'000;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // "to" is the timeline time the dragged edge is pulled to, and "leading" says which edge that
  // is. "video" is the length of the media and caps the source range; it is empty for an image,
  // which has no such limit.
  struct Case {
    const char* name;
    std::int64_t start, in, out;
    int speed;
    bool reverse, leading;
    std::int64_t to;
    std::optional<std::int64_t> video;
    json fields;
  };
  // Timeline distances are scaled by speed to get source distances. At 200 percent with source_in
  // at 1 s, there is 0.5 s of timeline to regain, so a start of 2 s can go back to 1.5 s and no
  // further. A trailing edge pulled to 0.5 s at that speed gives source_out 1 s. For an image the
  // leading edge changes source_out instead of source_in: cutting 0.5 s from a 1 s image leaves
  // source_out at 0.5 s. Products too large for 64 bits stop at kMax instead of wrapping.
  const std::vector<Case> cases = {
      {"leading past the end keeps a frame",
       0,
       0,
       kSecond,
       100,
       false,
       true,
       2 * kSecond,
       10 * kSecond,
       {{"start", kSecond - kFrame}, {"source_in", kSecond - kFrame}}},
      {"leading before zero",
       0,
       0,
       kSecond,
       100,
       false,
       true,
       -kSecond,
       10 * kSecond,
       {{"start", 0}, {"source_in", 0}}},
      {"leading stops where the media begins",
       2 * kSecond,
       kSecond / 2,
       3 * kSecond / 2,
       100,
       false,
       true,
       0,
       10 * kSecond,
       {{"start", 3 * kSecond / 2}, {"source_in", 0}}},
      {"leading at double speed",
       2 * kSecond,
       kSecond,
       3 * kSecond,
       200,
       false,
       true,
       0,
       10 * kSecond,
       {{"start", 3 * kSecond / 2}, {"source_in", 0}}},
      {"leading reversed is capped by the media",
       kSecond,
       kSecond / 2,
       3 * kSecond / 2,
       100,
       true,
       true,
       0,
       2 * kSecond,
       {{"start", 0}, {"source_out", 2 * kSecond}}},
      {"leading of an image moves the source end",
       kSecond,
       0,
       kSecond,
       100,
       false,
       true,
       3 * kSecond / 2,
       std::nullopt,
       {{"start", 3 * kSecond / 2}, {"source_out", kSecond / 2}}},
      {"leading of an image keeps a frame of source",
       kSecond,
       0,
       kSecond,
       100,
       false,
       true,
       10 * kSecond,
       std::nullopt,
       {{"start", 2 * kSecond - kFrame}, {"source_out", kFrame}}},
      {"trailing at double speed",
       0,
       0,
       2 * kSecond,
       200,
       false,
       false,
       kSecond / 2,
       3 * kSecond / 2,
       {{"source_out", kSecond}}},
      {"trailing at double speed capped",
       0,
       0,
       2 * kSecond,
       200,
       false,
       false,
       5 * kSecond,
       3 * kSecond / 2,
       {{"source_out", 3 * kSecond / 2}}},
      {"trailing reversed stops at zero",
       kSecond,
       kSecond / 2,
       3 * kSecond / 2,
       100,
       true,
       false,
       3 * kSecond,
       10 * kSecond,
       {{"source_in", 0}}},
      {"trailing of an image is unbounded",
       0,
       0,
       kSecond,
       100,
       false,
       false,
       100 * kSecond,
       std::nullopt,
       {{"source_out", 100 * kSecond}}},
      {"trailing before the start keeps a frame",
       kSecond,
       0,
       kSecond,
       100,
       false,
       false,
       0,
       std::nullopt,
       {{"source_out", kFrame}}},
      {"speed 0 counts as 1",
       0,
       0,
       kSecond,
       0,
       false,
       false,
       100 * kSecond,
       std::nullopt,
       {{"source_out", kSecond}}},
      {"huge times saturate", 0, 0, kSecond, 1000, false, false, kMax, std::nullopt, {{"source_out", kMax}}},
      {"huge leading saturates",
       kMax / 2,
       0,
       kSecond,
       1000,
       false,
       true,
       0,
       std::nullopt,
       {{"start", 0}, {"source_out", kMax}}},
  };
  for (const Case& c : cases) {
    // The clip is filled in by hand with no document behind it, which lets the table use values
    // such as speed 0. That row counts as 1 percent, so 100 s of timeline uses 1 s of source.
    ProjectSnapshot::Clip clip;
    clip.start = c.start;
    clip.sourceIn = c.in;
    clip.sourceOut = c.out;
    clip.speedPct = c.speed;
    clip.reverse = c.reverse;
    // Compares the whole object, so a surplus key fails too. A trailing trim, for instance, must
    // not return "start".
    EXPECT_EQ(trimFields(clip, c.leading, c.to, c.video), c.fields) << c.name;
  }
}

TEST(ClipOperations, TrimSendsTheFieldsAsOneStep) {
  EditDocument f({{"t1", {{"c1", 1, 1}}}});
  // The same arithmetic as the image row of the table: c1 runs from 1 s to 2 s, and cutting its
  // first half leaves 0.5 s of source. Start and source end go out in one clip.set, so no state
  // between the two edits can be seen or undone to.
  f.model->trimClip("c1", true, 3 * kSecond / 2);
  ASSERT_EQ(f.kit.applied.size(), 1u);
  EXPECT_EQ(
      f.kit.applied[0].op,
      json({{"op", "clip.set"}, {"id", "c1"}, {"start", 3 * kSecond / 2}, {"source_out", kSecond / 2}}));
  EXPECT_EQ(f.kit.applied[0].actionName, QStringLiteral("Trim Clip"));
  EXPECT_EQ(f.kit.applied[0].coalesce, std::nullopt);
  // An unknown clip is dropped before anything is sent.
  f.model->trimClip("nope", true, 0);
  EXPECT_EQ(f.kit.applied.size(), 1u);
}

TEST(ClipOperations, SplitPicksTheSelectedOrTheTopmostClipStrictlyInside) {
  // c1 0-2 s on t1 and c2 1-3 s on t2 overlap between 1 s and 2 s; the edges are not inside.
  const std::vector<TrackRow> stacked = {{"t1", {{"c1", 0, 2}}}, {"t2", {{"c2", 1, 2}}}};
  struct Case {
    const char* name;
    std::int64_t playhead;
    std::optional<QString> selected;
    std::optional<std::string> split;
  };
  // A clip counts as under the playhead when start < playhead < end. At 3 s, c1 is over and c2 is
  // just ending, so there is nothing to split; at 1 s, c2 is just starting and c1 is taken. Where
  // both qualify, the selected clip wins, otherwise the one on the later track. A selection that
  // misses the playhead does not block the split: at 0.5 s with c2 selected, c1 is cut.
  for (const Case& c : std::vector<Case>{{"on every edge", 3 * kSecond, std::nullopt, std::nullopt},
                                         {"on the higher clip's edge", kSecond, std::nullopt, "c1"},
                                         {"stacked, none selected", 3 * kSecond / 2, std::nullopt, "c2"},
                                         {"stacked, lower selected", 3 * kSecond / 2, "c1", "c1"},
                                         {"selection not under the playhead", kSecond / 2, "c2", "c1"}}) {
    EditDocument f(stacked);
    f.model->setPlayhead(c.playhead);
    f.model->setSelectedClipID(c.selected);
    f.model->splitAtPlayhead();
    // With no clip to split there is no edit to inspect, so the row ends here before applied[0] is
    // read.
    if (!c.split) {
      EXPECT_TRUE(f.kit.applied.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(f.kit.applied.size(), 1u) << c.name;
    const json& op = f.kit.applied[0].op;
    EXPECT_EQ(op["id"], *c.split) << c.name;
    EXPECT_EQ(op["time"], c.playhead) << c.name;
    EXPECT_EQ(f.kit.applied[0].actionName, QStringLiteral("Split Clip"));
    // The op already names the new piece through new_id, and the selection moves to that piece
    // instead of staying on the clip that was cut.
    EXPECT_EQ(f.model->selectedClipID(), QString::fromStdString(op["new_id"])) << c.name;
    // The two original clips plus the piece split off; the clip that was not picked remains whole.
    EXPECT_EQ(f.model->allClips().size(), 3u) << c.name;
  }
}

TEST(ClipOperations, DuplicateLeavesTheCopyToTheEngine) {
  EditDocument f({{"t1", {{"c1", 0, 1}}}});
  // Without a selection this does nothing, so no edit may be recorded.
  f.model->duplicateSelectedClip();
  EXPECT_TRUE(f.kit.applied.empty());
  f.model->setSelectedClipID(QStringLiteral("c1"));
  f.model->duplicateSelectedClip();
  ASSERT_EQ(f.kit.applied.size(), 1u);
  const json& op = f.kit.applied[0].op;
  // The op names the source clip and the id for the copy. The count of two clips below shows that
  // applying it really adds the clip.
  EXPECT_EQ(op["op"], "clip.duplicate");
  EXPECT_EQ(op["id"], "c1");
  EXPECT_EQ(f.kit.applied[0].actionName, QStringLiteral("Duplicate Clip"));
  EXPECT_EQ(f.model->selectedClipID(), QString::fromStdString(op["new_id"]));
  EXPECT_EQ(f.model->allClips().size(), 2u);
}

}  // namespace
}  // namespace zoetra
