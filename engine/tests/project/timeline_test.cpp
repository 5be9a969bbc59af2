// Clip timing: source offsets, clip-local time, cuts and spare media.
#include "project/timeline.h"

#include <gtest/gtest.h>

#include <limits>

#include "project_fixture.h"

namespace zt::project {
namespace {

using testing::kSecond;
using testing::makeAsset;
using testing::makeClip;
using testing::ProjectFixture;

// Pins down the time arithmetic of clips, from scaling a duration by speed, through placing a
// project time inside a clip, to deciding whether two clips meet and how long a transition between
// them may be. Times are whole flicks, so expectations are exact and several cases sit one flick
// from a limit. Speed 0 is read differently by step: zero duration in clipTime, no pair in
// adjacentPair and no spare media in maxDuration.
constexpr Time kMax = std::numeric_limits<Time>::max();
constexpr Time kMin = std::numeric_limits<Time>::min();

TEST(SourceOffset, RoundsHalvesAwayFromZeroAndSaturates) {
  // The offset is the duration times the percentage over 100: 25 % of one flick is 0.25 and rounds
  // to 0, while 400 % of the largest time would overflow and stays at the limit.
  EXPECT_EQ(sourceOffset(200, kSecond), 2 * kSecond);
  EXPECT_EQ(sourceOffset(150, 1), 2);    // 1.5
  EXPECT_EQ(sourceOffset(150, -1), -2);  // -1.5
  EXPECT_EQ(sourceOffset(25, 1), 0);
  EXPECT_EQ(sourceOffset(400, kMax), kMax);
  EXPECT_EQ(sourceOffset(400, kMin), kMin);
}

TEST(ClipTime, LocalTimeIsClampedInsideTheClipOnly) {
  // The clip covers 10 s to 12 s. local is the plain distance from its start and may fall outside,
  // whereas lt is held between 0 and dur - 1.
  Clip clip = makeClip("c", "a", 10 * kSecond, 0, 2 * kSecond);
  struct Case {
    Time t, local, lt;
  } cases[] = {
      {10 * kSecond, 0, 0},
      {11 * kSecond, kSecond, kSecond},
      {9 * kSecond, -kSecond, 0},
      {12 * kSecond, 2 * kSecond, 2 * kSecond - 1},
      {kMin, kMin, 0},  // saturates instead of overflowing
  };
  for (const Case& c : cases) {
    ClipTime ct = clipTime(clip, c.t);
    EXPECT_EQ(ct.dur, 2 * kSecond);
    EXPECT_EQ(ct.local, c.local) << c.t;
    EXPECT_EQ(ct.lt, c.lt) << c.t;
  }
  // One flick of media at 400 % is a quarter flick, which rounds to 0; dur - 1 would then be -1,
  // so the lower bound of 0 has to win.
  Clip empty = makeClip("e", "a", 5, 0, 1);
  empty.speed_pct = 400;  // lasts 0 flicks; local time still reads 0
  EXPECT_EQ(clipTime(empty, 100).lt, 0);
  Clip stopped = makeClip("s", "a", 5, 0, kSecond);
  stopped.speed_pct = 0;  // no duration inside an edit batch: read as lasting 0
  EXPECT_EQ(clipTime(stopped, 100).dur, 0);
  EXPECT_EQ(clipTime(stopped, 100).lt, 0);
}

TEST(AdjacentPair, OnlyClipsThatMeetExactlyInOrder) {
  ProjectFixture f;
  Transition tr;
  tr.left = Str("L");
  tr.right = Str("R");
  struct Case {
    const char* name;
    Time rightStart;
    bool swapped;
    bool expected;
  } cases[] = {
      {"meet", kSecond, false, true},
      {"one flick gap", kSecond + 1, false, false},
      {"one flick overlap", kSecond - 1, false, false},
      {"left comes after right", kSecond, true, false},
  };
  for (const Case& c : cases) {
    Clip l = makeClip("L", "a", 0, 0, kSecond);
    Clip r = makeClip("R", "a", c.rightStart, 0, kSecond);
    // With the ids exchanged, L runs from 1 s to 2 s and R from 0 to 1 s: they touch, but in the
    // wrong order.
    if (c.swapped) std::swap(l.id, r.id);
    // The list is not in time order; the pair is found by id and holds list positions, left first,
    // hence {2, 0}.
    List<Clip> clips = f.list({r, makeClip("x", "a", 5 * kSecond, 0, 1), l});
    std::optional<eval::ClipPair> pair = eval::adjacentPair(clips, tr);
    EXPECT_EQ(pair.has_value(), c.expected) << c.name;
    if (pair && c.expected) {
      EXPECT_EQ(*pair, (eval::ClipPair{2, 0})) << c.name;
    }
  }
  // R starts at 0, just where L would end if speed 0 were read as a length of 0.
  Clip stopped = makeClip("L", "a", 0, 0, kSecond);
  stopped.speed_pct = 0;  // an end that cannot be known meets nothing
  EXPECT_FALSE(eval::adjacentPair(f.list({stopped, makeClip("R", "a", 0, 0, 1)}), tr));
  tr.right = Str("missing");
  EXPECT_FALSE(eval::adjacentPair(f.list({makeClip("L", "a", 0, 0, 1)}), tr));
}

TEST(AdjacentPair, TheLastClipOfAnIdCounts) {
  ProjectFixture f;
  Transition tr;
  tr.left = Str("L");
  tr.right = Str("R");
  // The first L ends at 1 s, where R begins, and would pair; the later L ends at 6 s and is the
  // one used.
  List<Clip> clips = f.list({makeClip("L", "a", 0, 0, kSecond), makeClip("R", "a", kSecond, 0, kSecond),
                             makeClip("L", "a", 5 * kSecond, 0, kSecond)});
  EXPECT_FALSE(eval::adjacentPair(clips, tr));
}

// The limit is twice the smaller spare media, capped by the shorter clip: 0.25 s on both sides
// gives 0.5 s, and two images give the 2 s of the shorter one. The clips here start at 0, so
// maxDuration does not itself check that they meet.
TEST(MaxDuration, SpareMediaOnEachSideOfTheCut) {
  ProjectFixture f;
  Model& m = f.model();
  m.assets = f.list({makeAsset("v", AssetKind::Video, 320, 240, 10 * kSecond),
                     makeAsset("i", AssetKind::Image, 320, 240, 0)});
  const Time quarter = kSecond / 4;
  struct Case {
    const char* name;
    Clip left, right;
    Time expected;
  };
  Clip videoBefore = makeClip("L", "v", 0, kSecond, 10 * kSecond - quarter);  // 0.25 s left after out
  Clip videoAfter = makeClip("R", "v", 0, quarter, 5 * kSecond);              // 0.25 s before in
  Clip toTheEnd = makeClip("L", "v", 0, kSecond, 10 * kSecond);
  Clip toTheEndReversed = toTheEnd;
  toTheEndReversed.reverse = true;
  Clip image2 = makeClip("L", "i", 0, 0, 2 * kSecond);
  Clip image3 = makeClip("R", "i", 0, 0, 3 * kSecond);
  // Text with an empty asset id makes a caption, which has no media to run out, unlike a clip
  // naming an unknown asset, which offers none.
  Clip caption = makeClip("L", "", 0, 0, 3 * kSecond);
  caption.text = Text{};
  Clip missing = makeClip("L", "nothing", 0, 0, 3 * kSecond);
  Clip stoppedAfter = videoAfter;
  stoppedAfter.speed_pct = 0;
  Clip fastAfter = videoAfter;
  fastAfter.speed_pct = 200;  // 0.25 s of source is 0.125 s of timeline
  Case cases[] = {
      {"video both sides", videoBefore, videoAfter, kSecond / 2},
      {"media ends at the out point", toTheEnd, videoAfter, 0},
      {"reversed offers its source_in", toTheEndReversed, videoAfter, kSecond / 2},
      {"two images", image2, image3, 2 * kSecond},
      {"caption and video", caption, videoAfter, kSecond / 2},
      {"missing asset", missing, image3, 0},
      {"speed scales spare media", videoBefore, fastAfter, quarter},
      {"speed 0 offers nothing", videoBefore, stoppedAfter, 0},
      {"image beside speed 0", image2, stoppedAfter, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(eval::maxDuration(m, c.left, c.right), c.expected) << c.name;
}

}  // namespace
}  // namespace zt::project
