// Tests of keyframe lists, the keyframe commands with auto-key, and layer transforms on a real
// project: what the commands send, what the engine keeps, and the layer outline it evaluates.
#include <gtest/gtest.h>

#include <QTransform>
#include <algorithm>

#include "App/Edits/KeyframeLists.h"
#include "EditTestKit.h"
#include "TimelineSecond.h"

namespace zoetra {
namespace {

using testing::ClipRow;
using testing::EditDocument;
using testing::nextTurn;
using json = nlohmann::json;
using KP = ProjectSnapshot::KeyProperty;
using Keyframe = ProjectSnapshot::Keyframe;
using Interp = ProjectSnapshot::Interp;

using testing::kSecond;
// One thirtieth of kSecond, which is 705'600'000 ticks, so half a step is 11'760'000. That half is
// the reach within which a time counts as being on a keyframe in the tests below.
constexpr std::int64_t kStep = 23'520'000;  // the frame step of a project without video

// The interpolation is set after make(), so a key built here is linear unless the caller says
// otherwise, whatever make() chooses.
Keyframe key(KP property, std::int64_t t, double value, Interp interp = Interp::linear) {
  Keyframe k = keyframes::make(property, t, value);
  k.interp = interp;
  return k;
}

// Keeps the order of the list and does not sort it. A list expected from the engine or in a sent
// op therefore has to be written in sorted order by the test.
json keysJSON(const std::vector<Keyframe>& keys) {
  json list = json::array();
  for (const Keyframe& k : keys) list.push_back(k.json());
  return list;
}

// Numbers as the engine keeps them (single precision), so sent and stored lists compare.
json stored(json value) {
  // The detour through float rounds as single precision does: 0.1 becomes about 0.1000000015.
  // Integers fail this check and pass through unchanged, which matters for times, because a float
  // cannot hold 705'600'005 exactly.
  if (value.is_number_float()) return static_cast<double>(static_cast<float>(value.get<double>()));
  if (value.is_structured()) {
    // Iterating a JSON object yields its values, so the same loop reaches into arrays and objects
    // at any depth. The argument is a copy, so the caller's JSON stays as it was.
    for (json& each : value) each = stored(each);
  }
  return value;
}

// Puts a keyframe list through the same rounding as the engine's, so that both sides of a
// comparison are equal when they differ only by precision.
json stored(const std::vector<Keyframe>& keys) { return stored(keysJSON(keys)); }

// Renders a list as "x@10=2 " per key, in list order and with a trailing space. Values are cut to
// whole numbers, so 0.2 and 0.4 both print as 0; tests that use fractions learn only property,
// time and order from this text.
std::string describeKeys(const std::vector<Keyframe>& keys) {
  std::string text;
  for (const Keyframe& k : keys) {
    text += std::string(snapshot::rawValue(k.property)) + "@" + std::to_string(k.t) + "=" +
            std::to_string(static_cast<int>(k.value)) + " ";
  }
  return text;
}

// The names order as opacity, reveal, rotation, scale, x, y. The two x keys at time 3 have values
// 3 and 7 and must come out in that input order, which needs a stable sort.
TEST(KeyframeLists, SortsByPropertyNameThenTimeKeepingEqualsInOrder) {
  const std::vector<Keyframe> keys = {key(KP::y, 5, 1),        key(KP::opacity, 9, 2), key(KP::x, 3, 3),
                                      key(KP::rotation, 1, 4), key(KP::scale, 0, 5),   key(KP::reveal, 2, 6),
                                      key(KP::x, 3, 7),        key(KP::opacity, 1, 8)};
  EXPECT_EQ(describeKeys(keyframes::sorted(keys)),
            "opacity@1=8 opacity@9=2 reveal@2=6 rotation@1=4 scale@0=5 x@3=3 x@3=7 y@5=1 ");
}

// The result is an index into the whole list, not a count among the keys of one property: the y
// key at index 0 shares its time with the x key at index 1 and has to be skipped.
TEST(KeyframeLists, TheKeyframeUnderATimeIsWithinHalfAFrameStepInclusive) {
  const std::vector<Keyframe> keys = {key(KP::y, 1'000'000'000, 0), key(KP::x, 1'000'000'000, 1),
                                      key(KP::x, 1'000'000'005, 2)};
  struct Row {
    std::int64_t t0;
    std::optional<std::size_t> found;
  };
  // The last row asks for 1'000'000'003, which is 3 ticks from index 1 and 2 ticks from index 2.
  // The expected answer is 1, so the first key in reach wins, not the closest.
  for (const Row& row : std::vector<Row>{{1'000'000'000 - 11'760'000, 1},
                                         {1'000'000'000 - 11'760'001, std::nullopt},
                                         {1'000'000'005 + 11'760'000, 2},
                                         {1'000'000'005 + 11'760'001, std::nullopt},
                                         {1'000'000'003, 1}}) {
    EXPECT_EQ(keyframes::near(keys, KP::x, row.t0, kStep), row.found) << row.t0;
  }
  // A key of another property at exactly this time does not count.
  EXPECT_EQ(keyframes::near(keys, KP::scale, 1'000'000'000, kStep), std::nullopt);
  // Times at the ends of the range do not overflow the distance.
  EXPECT_EQ(keyframes::near({key(KP::x, INT64_MIN, 0)}, KP::x, INT64_MAX, kStep), std::nullopt);
}

// A time selects the keys of all properties standing there, so moving 10 takes both x and y along.
// Collisions are settled for each property separately: y has no other key at 20 or 0 and just
// lands there.
TEST(KeyframeLists, MovesCopiesAndDeletesByTime) {
  // Sorted: x@0=1 x@10=2 x@20=3 y@10=4.
  const std::vector<Keyframe> keys = {key(KP::x, 0, 1), key(KP::x, 10, 2), key(KP::x, 20, 3),
                                      key(KP::y, 10, 4)};
  struct Row {
    const char* name;
    // Every result is computed from the same unchanged list while the table is built, so the rows
    // do not depend on each other.
    std::vector<Keyframe> result;
    const char* expected;
  };
  // In both collisions of a move the survivor is the key that came later in the input: x=3 when 10
  // goes to 20, x=2 when 10 goes to 0. Copies are different, as they replace what is at the target
  // and are appended at the end. The expected text for a copy is therefore not in sorted order,
  // and a caller that needs a sorted list has to sort it afterwards.
  for (const Row& row : std::vector<Row>{
           {"forward onto another keeps the one there", keyframes::moved(keys, 10, 20),
            "x@0=1 x@20=3 y@20=4 "},
           {"backward onto another keeps the moved one", keyframes::moved(keys, 10, 0),
            "x@0=2 x@20=3 y@0=4 "},
           {"before the start lands on 0", keyframes::moved(keys, 0, -5), "x@0=1 x@10=2 x@20=3 y@10=4 "},
           {"copy replaces the same properties there", keyframes::copied(keys, 10, 20),
            "x@0=1 x@10=2 y@10=4 x@20=2 y@20=4 "},
           {"copy from an empty time changes nothing", keyframes::copied(keys, 5, 20),
            "x@0=1 x@10=2 x@20=3 y@10=4 "},
           {"copy before the start replaces what is at 0", keyframes::copied(keys, 10, -5),
            "x@10=2 x@20=3 y@10=4 x@0=2 y@0=4 "},
           {"delete removes every property at the time", keyframes::removedAt(keys, 10), "x@0=1 x@20=3 "},
       }) {
    EXPECT_EQ(describeKeys(row.result), row.expected) << row.name;
  }
}

// The list has two keys at time 10 and one at 30, so each call shows both which keys it reaches
// and which it leaves alone.
TEST(KeyframeLists, InterpolationKeepsHandlesUnlessGivenAndSplitAtTheEnd) {
  Keyframe curved = key(KP::x, 10, 1, Interp::bezier);
  curved.bezier = {0.1, 0.2, 0.3, 0.4};
  const std::vector<Keyframe> keys = {curved, key(KP::y, 10, 2), key(KP::x, 30, 3)};

  // Without handles given, only the interpolation changes. The curved key keeps its four numbers
  // although easeIn is now set, so they are still there if the key goes back to bezier.
  const std::vector<Keyframe> eased = keyframes::interpolated(keys, 10, Interp::easeIn, std::nullopt);
  EXPECT_EQ(eased[0].interp, Interp::easeIn);
  EXPECT_EQ(eased[0].bezier, curved.bezier);
  EXPECT_EQ(eased[1].interp, Interp::easeIn);
  EXPECT_EQ(eased[2].interp, Interp::linear);
  // Given handles go to every key at the time, including the y key, which was linear before.
  const std::vector<Keyframe> bent =
      keyframes::interpolated(keys, 10, Interp::bezier, std::vector{0.0, 0.0, 1.0, 1.0});
  EXPECT_EQ(bent[1].bezier, (std::vector{0.0, 0.0, 1.0, 1.0}));

  // The end itself is outside: with a split at 30 the key at 30 is offscreen, and only keys at
  // earlier times are inside.
  const keyframes::Split split = keyframes::splitAt(keys, 30);
  EXPECT_EQ(describeKeys(split.inside), "x@10=1 y@10=2 ");
  EXPECT_EQ(describeKeys(split.offscreen), "x@30=3 ");
}

// c1 is a one-second clip from 1 s on a 10 s project; cap a title caption from 0 to 10 s.
struct KeyframeDocument : EditDocument {
  // The two JSON arguments are extra clip fields, such as keyframes or text, for c1 and cap. c0
  // gets none, so tests use it as the layer with default values whose local time equals the
  // project time.
  explicit KeyframeDocument(json c1Fields = json::object(), json capFields = json::object())
      : EditDocument({{"t1", {{"c0", 0, 10}}},
                      {"t2", {ClipRow{"c1", 1, 1, 100, std::move(c1Fields)}}},
                      {"t3", {ClipRow{"cap", 0, 10, 100, std::move(capFields)}}}}) {}

  // Returns a copy, so a clip held by a test keeps its values when a later edit changes the
  // document. The id has to exist, because the result of the lookup is dereferenced unchecked.
  ProjectSnapshot::Clip clip(const char* id) const { return *model->clip(id); }
  // Needs at least one sent edit, since back() on an empty list is undefined. The reference points
  // into the kit's list, so it should be read before another edit is sent.
  const json& lastOp() const { return kit.applied.back().op; }
};

// Gives the text in the form of clip fields, ready to pass to KeyframeDocument. The fixed string
// and the 100 by 40 size make captions built from it equal in extent, which the outline test
// relies on.
json titleText(ProjectSnapshot::TextPreset preset) {
  ProjectSnapshot::Text text;
  text.string = QStringLiteral("HELLO");
  text.preset = preset;
  text.width = 100;
  text.height = 40;
  return {{"text", text.json()}};
}

// Local time is the playhead minus the clip's start, held between 0 and the last tick of the clip.
// For c1, which is 705'600'000 ticks long, the largest result is 705'599'999.
TEST(KeyframeCommands, LocalTimeStaysInsideTheClip) {
  KeyframeDocument f;
  ProjectSnapshot::Clip one = f.clip("c1");
  // These variants exist only in the test and are never sent to the document, so localTime() has
  // to work from the clip it is handed and not from the stored one with the same id.
  ProjectSnapshot::Clip empty = one;
  empty.sourceOut = empty.sourceIn;
  ProjectSnapshot::Clip fast = one;
  fast.speedPct = 200;
  ProjectSnapshot::Clip stopped = one;
  stopped.speedPct = 0;
  struct Row {
    const char* name;
    // A reference, so the clips must outlive the table; they are locals declared before it.
    const ProjectSnapshot::Clip& clip;
    std::int64_t playhead, local;
  };
  // An empty clip gives 0 and not -1, so the lower bound wins over the last tick. At 200 percent
  // the length is 352'800'000 ticks and the last one 352'799'999. Speed 0 taken as 1 percent
  // stretches one second to 100 seconds, so 8 seconds into the clip is still inside and is not cut
  // off.
  for (const Row& row : std::vector<Row>{{"before", one, 0, 0},
                                         {"inside", one, kSecond + 5, 5},
                                         {"at the end", one, 2 * kSecond, 705'599'999},
                                         {"after", one, 3 * kSecond, 705'599'999},
                                         {"zero length", empty, 3 * kSecond, 0},
                                         {"double speed halves the length", fast, 3 * kSecond, 352'799'999},
                                         {"speed 0 counts as 1", stopped, 9 * kSecond, 8 * kSecond}}) {
    f.model->setPlayhead(row.playhead);
    EXPECT_EQ(f.model->localTime(row.clip), row.local) << row.name;
  }
}

TEST(KeyframeCommands, ValuesComeFromTheEngineAndFallBackToStaticOnes) {
  KeyframeDocument f(json{{"opacity_pct", 40},
                          {"transform", {{"x", 0.25}, {"y", 0.5}, {"scale", 1}, {"rotation", 0}}},
                          {"keyframes", keysJSON({key(KP::x, 0, 0), key(KP::x, kSecond, 1)})}});
  // This is half a second into c1, midway between the x keys with values 0 and 1. The evaluated
  // 0.5 differs from the static 0.25, so the two sources cannot be confused.
  f.model->setPlayhead(kSecond + kSecond / 2);
  const ProjectSnapshot::Clip c1 = f.clip("c1");
  EXPECT_NEAR(f.model->value(c1, KP::x), 0.5, 1e-6);
  EXPECT_EQ(f.model->value(c1, KP::opacity), 40);
  EXPECT_EQ(DocumentWindowModel::staticValue(c1, KP::x), 0.25);
  // Reveal has no static field on a clip, so its static value is the constant 1.
  EXPECT_EQ(DocumentWindowModel::staticValue(c1, KP::reveal), 1.0);
  EXPECT_TRUE(DocumentWindowModel::isAnimated(c1, KP::x));
  EXPECT_FALSE(DocumentWindowModel::isAnimated(c1, KP::y));

  // The engine knows no clip with this id, so value() gives the static 0.25 although the copied
  // keyframes would evaluate to 0.5. The model of the new kit below has no project at all and
  // falls back the same way.
  ProjectSnapshot::Clip ghost = c1;
  ghost.id = QStringLiteral("ghost");
  EXPECT_EQ(f.model->value(ghost, KP::x), 0.25);
  testing::DocumentKit kit;
  EXPECT_EQ(kit.model()->value(c1, KP::opacity), 40);
}

TEST(KeyframeCommands, ToggleAddsThenRemovesTheKeyUnderThePlayhead) {
  KeyframeDocument f(json{{"opacity_pct", 70}});
  // c1 starts at 1 second, so the new key is expected at local time 100 with the value the
  // property has there, 70.
  f.model->setPlayhead(kSecond + 100);
  f.model->toggleKeyframe("c1", KP::opacity);
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Add Keyframe"));
  EXPECT_EQ(f.kit.applied.back().coalesce, QStringLiteral("clip:c1:keyframes"));
  ASSERT_EQ(f.clip("c1").keyframes.size(), 1u);
  EXPECT_EQ(stored(f.clip("c1").keyframes), stored({key(KP::opacity, 100, 70)}));

  // The playhead is now exactly half a step past the key, the farthest point that still counts as
  // being on it. One tick more and the toggle would add a second key.
  f.model->setPlayhead(kSecond + 100 + kStep / 2);
  ASSERT_TRUE(f.model->keyAtPlayhead(f.clip("c1"), KP::opacity).has_value());
  f.model->toggleKeyframe("c1", KP::opacity);
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Remove Keyframe"));
  EXPECT_TRUE(f.clip("c1").keyframes.empty());

  // The milestone comes first, also for an id no clip has.
  const std::size_t sent = f.kit.applied.size();
  f.model->toggleKeyframe("nope", KP::x);
  EXPECT_EQ(f.kit.applied.size(), sent);
  const std::vector<std::string> events = f.kit.events();
  // Three toggles ran in this test, yet the milestone is noted a single time.
  EXPECT_EQ(std::count(events.begin(), events.end(), "milestone.reached milestone=first_keyframe"), 1);
}

// Without the extra key at 0, a lone key at 1 second would change the scale of the whole clip.
// With it, the layer still begins at its old 1.0 and reaches 2.0 at the playhead.
TEST(AutoKey, KeyingAPropertyHoldsItsOldValueAtTheStart) {
  KeyframeDocument f;
  f.model->transport().setAutoKey(true);
  f.model->setPlayhead(kSecond);
  f.model->setAnimated("c0", {{KP::scale, 2.0}}, "Scale Layer");
  ASSERT_EQ(f.kit.applied.size(), 1u);
  EXPECT_EQ(f.kit.applied[0].op,
            json({{"op", "clip.set"},
                  {"id", "c0"},
                  {"keyframes", keysJSON({key(KP::scale, 0, 1.0), key(KP::scale, 705'600'000, 2.0)})}}));
  EXPECT_EQ(f.kit.applied[0].actionName, QStringLiteral("Scale Layer"));
  EXPECT_EQ(stored(f.clip("c0").keyframes),
            stored({key(KP::scale, 0, 1.0), key(KP::scale, 705'600'000, 2.0)}));
  // The keyed value is not written to the static transform as well, and both new keys belong to a
  // single undo step.
  EXPECT_EQ(f.clip("c0").transform, ProjectSnapshot::Transform{});
  EXPECT_EQ(f.undo().count(), 1);

  // Within half a step of the start there is one keyframe, at 0, with the new value.
  f.model->setPlayhead(kStep / 2);
  f.model->setAnimated("c0", {{KP::rotation, 45.0}}, "Rotate Layer");
  // The rotation key sorts in front of the scale keys made before, and those are sent along
  // unchanged: an op carries the whole list, so leaving keys out would delete them.
  EXPECT_EQ(stored(f.lastOp()["keyframes"]),
            stored({key(KP::rotation, 0, 45.0), key(KP::scale, 0, 1.0), key(KP::scale, 705'600'000, 2.0)}));
  // Reveal is never keyed by auto-key alone, and written statically it has no field.
  const std::size_t sent = f.kit.applied.size();
  f.model->setAnimated("c0", {{KP::reveal, 0.5}}, "Reveal");
  f.model->setAnimated("nope", {{KP::x, 0.1}}, "Move Layer");
  EXPECT_EQ(f.kit.applied.size(), sent);
}

TEST(AutoKey, WithoutItUnkeyedPropertiesAreWrittenStatically) {
  // x already has a key, so it takes the keyed path even with auto-key off, while opacity and y
  // have none.
  KeyframeDocument f(json{{"keyframes", keysJSON({key(KP::x, 0, 0.2)})}});
  f.model->setPlayhead(kSecond + kSecond / 2);
  f.model->setAnimated("c1", {{KP::opacity, 49.5}, {KP::x, 0.7}, {KP::y, 0.25}}, "Nudge Layer");
  ASSERT_EQ(f.kit.applied.size(), 1u);
  const json& op = f.lastOp();
  // The field holds whole percents, so 49.5 becomes 50.
  EXPECT_EQ(op["opacity_pct"], 50);
  // The transform is sent whole. Its x is the static 0.5, not the 0.7 asked for, because that
  // value went into the new key half a second into the clip.
  EXPECT_EQ(op["transform"], json({{"x", 0.5}, {"y", 0.25}, {"scale", 1.0}, {"rotation", 0.0}}));
  EXPECT_EQ(stored(op["keyframes"]), stored({key(KP::x, 0, 0.2), key(KP::x, kSecond / 2, 0.7)}));
  // The coalescing key names the changed fields in alphabetical order, so only edits of the same
  // clip and the same set of fields share it.
  EXPECT_EQ(f.kit.applied[0].coalesce, QStringLiteral("clip:c1:keyframes,opacity_pct,transform"));
  EXPECT_EQ(f.clip("c1").opacityPct, 50);

  // Halves round away from zero below 0 too; the engine refuses the -1.
  f.model->setAnimated("c1", {{KP::opacity, -0.5}}, "Opacity");
  // lastOp() shows what was sent, which is not always what the engine kept.
  EXPECT_EQ(f.lastOp()["opacity_pct"], -1);
}

TEST(AutoKey, AKeyNearThePlayheadKeepsItsTimeInterpolationAndHandles) {
  Keyframe curved = key(KP::scale, kSecond / 2, 1.5, Interp::bezier);
  curved.bezier = {0.1, 0.2, 0.3, 0.4};
  KeyframeDocument f(json{{"keyframes", keysJSON({key(KP::scale, 0, 1.0), curved})}});
  // Half a step before the second key, so the edit lands on that key. It is expected to change the
  // value alone, with no new key at the playhead's own time.
  f.model->setPlayhead(kSecond + kSecond / 2 - kStep / 2);
  f.model->setAnimated("c1", {{KP::scale, 3.0}}, "Scale Layer");
  Keyframe expected = curved;
  expected.value = 3.0;
  EXPECT_EQ(stored(f.clip("c1").keyframes), stored({key(KP::scale, 0, 1.0), expected}));
}

TEST(KeyframeCommands, TimelineEditsWriteSortedListsWithTheirNames) {
  // The starting list is deliberately out of order, with y first, so the first edit also shows
  // that the written list gets sorted. The last two keys stand at the clip's end and 5 ticks past
  // it.
  KeyframeDocument f(
      json{{"keyframes", keysJSON({key(KP::y, 0, 0.1), key(KP::x, 0, 0.2), key(KP::x, 10, 0.3),
                                   key(KP::opacity, kSecond, 50), key(KP::x, kSecond + 5, 0.4)})}});
  struct Row {
    const char* name;
    // Edits are stored as functions and run one by one inside the loop, because each depends on
    // the document the previous one left behind.
    std::function<void()> edit;
    const char* actionName;
    const char* after;
  };
  // Each row starts from the list the row before it left.
  for (const Row& row : std::vector<Row>{
           {"move", [&] { f.model->moveKeyframes("c1", 10, 0); }, "Move Keyframes",
            "opacity@705600000=50 x@0=0 x@705600005=0 y@0=0 "},
           {"copy", [&] { f.model->copyKeyframes("c1", 0, 20); }, "Copy Keyframes",
            "opacity@705600000=50 x@0=0 x@20=0 x@705600005=0 y@0=0 y@20=0 "},
           {"interpolation", [&] { f.model->setInterpolation("c1", 20, Interp::hold); },
            "Keyframe Interpolation", "opacity@705600000=50 x@0=0 x@20=0 x@705600005=0 y@0=0 y@20=0 "},
           {"delete", [&] { f.model->deleteKeyframes("c1", 0); }, "Delete Keyframes",
            "opacity@705600000=50 x@20=0 x@705600005=0 y@20=0 "},
           {"offscreen", [&] { f.model->removeOffscreenKeyframes("c1"); }, "Remove Offscreen Keyframes",
            "x@20=0 y@20=0 "},
       }) {
    // All five edits write the keyframes of the same clip. With 2 seconds put between them they
    // are counted as five separate undo steps below.
    f.kit.advance(2);
    row.edit();
    nextTurn();
    EXPECT_EQ(f.kit.applied.back().actionName, QString::fromLatin1(row.actionName)) << row.name;
    // The three members are the op name, the clip id and the keyframes, so a timeline edit touches
    // no other field.
    EXPECT_EQ(f.lastOp().size(), 3u) << row.name;
    EXPECT_EQ(describeKeys(f.clip("c1").keyframes), row.after) << row.name;
  }
  // Index 0 is now x@20. The interpolation row left the text unchanged, so its effect has to be
  // checked here.
  EXPECT_EQ(f.clip("c1").keyframes[0].interp, Interp::hold);
  EXPECT_EQ(f.undo().count(), 5);

  const std::size_t sent = f.kit.applied.size();
  // A move or copy onto its own time and an edit of an unknown clip send no op at all.
  f.model->moveKeyframes("c1", 20, 20);
  f.model->copyKeyframes("c1", 20, 20);
  f.model->deleteKeyframes("nope", 20);
  EXPECT_EQ(f.kit.applied.size(), sent);
}

// Freeing the caption takes an op of its own before the move: the first op sets the preset to none
// and keeps the string, the second carries the new position.
TEST(LayerTransforms, MovingAPresetCaptionFreesItFirst) {
  KeyframeDocument f({}, titleText(ProjectSnapshot::TextPreset::title));
  f.model->setPlayhead(kSecond);
  ProjectSnapshot::Transform moved = f.model->currentTransform(f.clip("cap"));
  EXPECT_EQ(moved, ProjectSnapshot::Transform{});
  moved.x = 0.25;
  f.model->setTransform("cap", moved, "Move Layer");
  ASSERT_EQ(f.kit.applied.size(), 2u);
  EXPECT_EQ(f.kit.applied[0].op["text"]["preset"], "none");
  EXPECT_EQ(f.kit.applied[0].op["text"]["string"], "HELLO");
  EXPECT_EQ(f.kit.applied[1].op["transform"]["x"], 0.25);
  EXPECT_EQ(f.kit.applied[1].actionName, QStringLiteral("Move Layer"));
  EXPECT_EQ(f.clip("cap").text->preset, ProjectSnapshot::TextPreset::none);

  KeyframeDocument bottom({}, titleText(ProjectSnapshot::TextPreset::bottom));
  // Here x and y keep their 0.5, and only scale and rotation change. That leaves the preset in
  // place, so a single op is sent.
  bottom.model->setTransform("cap", {0.5, 0.5, 2.0, 10.0}, "Reset Scale & Rotation");
  ASSERT_EQ(bottom.kit.applied.size(), 1u);
  EXPECT_EQ(bottom.clip("cap").text->preset, ProjectSnapshot::TextPreset::bottom);
  EXPECT_EQ(bottom.clip("cap").transform.scale, 2.0);
}

TEST(LayerTransforms, OnlyValuesThatDifferExactlyAreWritten) {
  KeyframeDocument f(json{{"transform", {{"x", 0.1}, {"y", 0.5}, {"scale", 1}, {"rotation", 0}}}});
  // c0 has the default transform, and 0.5, 1 and 0 are exact in single precision, so nothing
  // differs and no op goes out.
  f.model->setTransform("c0", {0.5, 0.5, 1.0, 0.0}, "Move Layer");
  f.model->setTransform("nope", {0.1, 0.5, 1.0, 0.0}, "Move Layer");
  EXPECT_TRUE(f.kit.applied.empty());

  // The engine holds 0.1 in single precision, so asking for 0.1 again is a change.
  f.model->setPlayhead(kSecond);
  f.model->setTransform("c1", {0.1, 0.5, 1.0, 0.0}, "Move Layer");
  ASSERT_EQ(f.kit.applied.size(), 1u);
  // The op carries the number as asked for; the rounding happens only when the engine stores it.
  EXPECT_EQ(f.lastOp()["transform"]["x"], 0.1);
}

// The choice is made for each property: x has a key and gets another at the playhead, y has none
// and goes into the transform. Both travel in one op, where the transform's x stays at the static
// 0.5.
TEST(LayerTransforms, KeyedPropertiesGetKeysAndTheRestStaysStatic) {
  KeyframeDocument f(json{{"keyframes", keysJSON({key(KP::x, 0, 0.5)})}});
  f.model->setPlayhead(kSecond + kSecond / 2);
  f.model->setTransform("c1", {0.75, 0.25, 1.0, 0.0}, "Move Layer");
  ASSERT_EQ(f.kit.applied.size(), 1u);
  EXPECT_EQ(stored(f.lastOp()["keyframes"]), stored({key(KP::x, 0, 0.5), key(KP::x, kSecond / 2, 0.75)}));
  EXPECT_EQ(f.lastOp()["transform"], json({{"x", 0.5}, {"y", 0.25}, {"scale", 1.0}, {"rotation", 0.0}}));
}

TEST(LayerTransforms, TheOutlineIsTheRotatedUnitSquareOfTheSelectedLayer) {
  json upright = titleText(ProjectSnapshot::TextPreset::none);
  json rotated = upright;
  rotated["transform"] = {{"x", 0.5}, {"y", 0.5}, {"scale", 1}, {"rotation", 30}};
  // Both layers hold the same text and differ only in rotation, and both are visible at 1 second,
  // so the outline of c1 can serve as the reference for the one of cap.
  KeyframeDocument f(upright, rotated);
  f.model->setPlayhead(kSecond);
  EXPECT_FALSE(f.model->selectedLayerQuad().has_value());

  f.model->setSelectedClipID(QStringLiteral("c1"));
  const std::optional<std::array<QPointF, 4>> square = f.model->selectedLayerQuad();
  ASSERT_TRUE(square.has_value());
  // Unrotated: (0, 0) is the top-left corner and the corners go clockwise on screen.
  EXPECT_LT((*square)[0].x(), (*square)[1].x());
  EXPECT_EQ((*square)[0].y(), (*square)[1].y());
  EXPECT_LT((*square)[1].y(), (*square)[2].y());
  EXPECT_EQ((*square)[2].y(), (*square)[3].y());

  f.model->setSelectedClipID(QStringLiteral("cap"));
  const std::optional<std::array<QPointF, 4>> turned = f.model->selectedLayerQuad();
  ASSERT_TRUE(turned.has_value());
  // Same size and centre as the upright caption, turned by 30 degrees about the centre.
  const QPointF centre = ((*square)[0] + (*square)[2]) / 2;
  EXPECT_NEAR(((*turned)[0] + (*turned)[2]).x() / 2, centre.x(), 1e-3);
  EXPECT_NEAR(((*turned)[0] + (*turned)[2]).y() / 2, centre.y(), 1e-3);
  const QPointF edge = (*turned)[1] - (*turned)[0];
  // A top edge that is no longer level shows that the rotation reached the outline at all.
  EXPECT_NE(edge.y(), 0);
  bool matched = false;
  // Either direction of turning is accepted, so the test fixes the angle and the starting corner
  // but not the sign convention.
  for (const double degrees : {30.0, -30.0}) {
    // QTransform applies the call written last first: the corner is moved so that the centre lies
    // at the origin, turned there, and moved back.
    const QPointF image = QTransform()
                              .translate(centre.x(), centre.y())
                              .rotate(degrees)
                              .translate(-centre.x(), -centre.y())
                              .map((*square)[0]);
    matched = matched || QLineF(image, (*turned)[0]).length() < 1e-2;
  }
  EXPECT_TRUE(matched) << "the outline starts at the image of (0, 0)";

  // c1 ends at 2 s: at 3 s it is not drawn.
  f.model->setSelectedClipID(QStringLiteral("c1"));
  f.model->setPlayhead(3 * kSecond);
  EXPECT_FALSE(f.model->selectedLayerQuad().has_value());
}

}  // namespace
}  // namespace zoetra
