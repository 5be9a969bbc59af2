// The output frame list: sampling, order, delays, frame edits, the loop delay and stale edits.
#include "project/frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "project_fixture.h"

namespace zt::project {
namespace {

using testing::kSecond;
using testing::ProjectFixture;

// Comparable copy of the fields the tests judge. The defaulted equality lets whole lists be
// compared in one EXPECT_EQ.
struct Frame {
  Time time;
  uint16_t delay;
  uint16_t flags;
  friend bool operator==(const Frame&, const Frame&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it for mismatches; without it a
// failed list comparison would print raw bytes.
std::ostream& operator<<(std::ostream& os, const Frame& f) {
  return os << "{" << f.time << ", " << f.delay << ", " << f.flags << "}";
}

// An empty delay keeps the frame's own delay, while the hold is added in either case: delay 5 with
// hold 10 shows for 15 cs.
FrameOverride makeOverride(Time time, bool drop, std::optional<uint16_t> delay, uint16_t hold) {
  FrameOverride o;
  o.time = time;
  o.drop = drop;
  o.delay_cs = delay;
  o.hold_cs = hold;
  return o;
}

// Tests change the model's output settings through the setters and read the result back through
// the C call. Each setter touches only the fields it names, so a loop type, loop delay, range or
// override list set earlier in a test stays in force for its later cases.
class Frames : public ::testing::Test {
 protected:
  Output& output() { return f.model().output; }
  // A call without a speed puts it back to 100, so a speed from an earlier call does not carry
  // over.
  void setRate(uint32_t num, uint32_t den, uint32_t speed = 100) {
    output().calculate = true;
    output().fps_num = num;
    output().fps_den = den;
    output().speed_pct = speed;
  }
  // Leaves the rate fields as they were; clearing calculate is what makes the list ignore them.
  void setEven(uint32_t count, uint16_t delay) {
    output().calculate = false;
    output().frame_count = count;
    output().frame_delay_cs = delay;
  }
  void setRange(Time start, Time end) {
    output().range_start = start;
    output().range_end = end;
  }
  // Copies the C buffer into a vector and releases it, so no test owns engine memory. Both outputs
  // start with junk values so that a result left unwritten can't pass for an empty list. The check
  // is EXPECT because ASSERT can't be used in a function that returns a value.
  std::vector<Frame> frames() {
    ZtOutputFrame* out = reinterpret_cast<ZtOutputFrame*>(1);
    size_t count = 99;
    EXPECT_EQ(zt_project_output_frames(f.handle(), &out, &count), ZT_OK);
    std::vector<Frame> list;
    for (size_t i = 0; i < count; ++i) {
      // Frame has no padding field, so this is the one place where the padding is held to zero.
      EXPECT_EQ(out[i]._pad, 0u);
      list.push_back({out[i].time, out[i].delay_cs, out[i].flags});
    }
    zt_output_frames_free(out, count);
    return list;
  }
  // Builds a fresh list on each call, as delays() does, so the result reflects the model as it is
  // at that moment.
  std::vector<Time> times() {
    std::vector<Time> t;
    for (const Frame& fr : frames()) t.push_back(fr.time);
    return t;
  }
  std::vector<uint16_t> delays() {
    std::vector<uint16_t> d;
    for (const Frame& fr : frames()) d.push_back(fr.delay);
    return d;
  }
  ProjectFixture f;
};

TEST_F(Frames, WorkedValuesOverOneSecond) {
  setRange(0, kSecond);
  setRate(12, 1);
  // Each delay is the difference of two rounded running totals, r(i) = round(100·i / 12): 0, 8,
  // 17, 25, 33, 42 and so on up to 100. The twelve delays therefore add up to exactly one second,
  // which twelve delays of 8 would miss by 4 cs.
  EXPECT_EQ(delays(), (std::vector<uint16_t>{8, 9, 8, 8, 9, 8, 8, 9, 8, 8, 9, 8}));
  std::vector<Time> t = times();
  ASSERT_EQ(t.size(), 12u);
  EXPECT_EQ(t[1], 58'800'000);
  EXPECT_EQ(t[3], 176'400'000);
  EXPECT_EQ(t[11], 646'800'000);

  // Double speed doubles the step between samples to 141'120'000, so five frames cover the second.
  // The delay comes from the rate alone and stays at 10 cs.
  setRate(10, 1, 200);
  EXPECT_EQ(times(), (std::vector<Time>{0, 141'120'000, 282'240'000, 423'360'000, 564'480'000}));
  EXPECT_EQ(delays(), (std::vector<uint16_t>(5, 10)));

  setRate(30000, 1001);
  std::vector<uint16_t> d = delays();
  // Frame 29 lies at 29 · 1001 / 30000 = 0.968 s and is kept; frame 30 would lie at 1.001 s, past
  // the end.
  ASSERT_EQ(d.size(), 30u);  // 29.97 per second
  EXPECT_EQ(std::vector<uint16_t>(d.begin(), d.begin() + 6), (std::vector<uint16_t>{3, 4, 3, 3, 4, 3}));

  // An even list divides the span by the count: a third of 705'600'000 is 235'200'000.
  setEven(3, 8);
  EXPECT_EQ(frames(), (std::vector<Frame>{{0, 8, 0}, {235'200'000, 8, 0}, {470'400'000, 8, 0}}));
}

TEST_F(Frames, SamplingStopsBeforeTheRangeEnds) {
  // A frame is kept while its offset is less than the span, and the first is always kept. With a
  // span of exactly one period the second frame would fall on the end and is left out; one flick
  // more lets it in. In the last case 4'000'000'000 · 25 · 705'600'000 is about 7·10^19, above the
  // 64-bit limit of about 1.8·10^19.
  struct Case {
    Time start, end;
    uint32_t num, den, speed;
    size_t count;
  } cases[] = {
      {0, 0, 12, 1, 100, 1},  // never set: one frame
      {kSecond, kSecond, 12, 1, 100, 1},
      {0, kSecond / 12, 12, 1, 100, 1},  // exactly one period
      {0, kSecond / 12 + 1, 12, 1, 100, 2},
      {5 * kSecond, 5 * kSecond + kSecond / 12 + 1, 12, 1, 100, 2},
      {0, 300 * kSecond, 50, 1, 100, 10'000},  // the cap, reached exactly
      {0, 300 * kSecond + 1, 50, 1, 100, 10'000},
      {0, 3600 * kSecond, 50, 1, 400, 10'000},
      {0, 10 * kSecond, 1, 2, 100, 5},         // half a frame per second
      {0, kSecond, 1, 4'000'000'000u, 25, 1},  // products beyond 64 bits
  };
  for (const Case& c : cases) {
    setRange(c.start, c.end);
    setRate(c.num, c.den, c.speed);
    std::vector<Time> t = times();
    ASSERT_EQ(t.size(), c.count) << c.start << ".." << c.end << " at " << c.num << "/" << c.den;
    EXPECT_EQ(t.front(), c.start);
    // An empty range still yields its start, which is not less than its end; the bound of start +
    // 1 allows for that.
    EXPECT_LT(t.back(), std::max(c.end, c.start + 1));
  }
}

TEST_F(Frames, DelaysAtTheCapAndTheClampedMark) {
  setRange(0, 300 * kSecond);
  setRate(50, 1);
  // The time is compared with itself, so only the delay and the flags are judged. ASSERT stops at
  // the first bad frame instead of reporting thousands.
  for (const Frame& fr : frames()) ASSERT_EQ(fr, (Frame{fr.time, 2, 0}));

  setRange(0, kSecond);
  setRate(60, 1);  // faster than validation allows: 1-cs steps are raised to 2 and marked
  std::vector<Frame> list = frames();
  // r(1) = round(1.67) = 2 and r(2) = round(3.33) = 3, so the first step is a true 2 and carries
  // no mark, while the second is 1 and gets raised.
  EXPECT_EQ(list[0], (Frame{0, 2, 0}));
  EXPECT_EQ(list[1], (Frame{11'760'000, 2, ZT_FRAME_CLAMPED}));

  // One frame would last 100'000 cs, more than the 16-bit delay field can hold.
  setRate(1, 1000);  // 1000 s per frame: capped
  EXPECT_EQ(delays(), (std::vector<uint16_t>{65'535}));

  setEven(2, 1);  // an even list raises its delay silently
  EXPECT_EQ(frames(), (std::vector<Frame>{{0, 2, 0}, {kSecond / 2, 2, 0}}));
}

TEST_F(Frames, EvenListsSpreadOverTheSpan) {
  setRange(kSecond, kSecond);
  setEven(5, 10);  // an empty range samples its start once
  EXPECT_EQ(frames(), (std::vector<Frame>{{kSecond, 10, 0}}));
  setRange(0, 10 * kSecond);
  setEven(1, 10);
  EXPECT_EQ(times(), (std::vector<Time>{0}));
  // With rounding to the nearest flick the times are (i + 1) / 3 in whole numbers: 0, 0 and 1.
  // Repeated times are kept, so the list still has the count asked for.
  setRange(0, 1);  // more frames than flicks: times repeat
  setEven(3, 10);
  EXPECT_EQ(times(), (std::vector<Time>{0, 0, 1}));
}

// Reverse turns the sampled list around. Bounce plays it forward, then back without its last and
// first frames, so neither end shows twice in a row when the loop repeats. Lists of one or two
// frames have nothing in between and gain no frames.
TEST_F(Frames, LoopOrders) {
  setRange(0, 3);
  struct Case {
    LoopType loop;
    uint32_t count;
    std::vector<Time> times;
  } cases[] = {
      {LoopType::Bounce, 3, {0, 1, 2, 1}}, {LoopType::Bounce, 2, {0, 2}},  // 1.5 rounds to 2
      {LoopType::Bounce, 1, {0}},          {LoopType::Bounce, 6, {0, 1, 1, 2, 2, 3, 2, 2, 1, 1}},
      {LoopType::Reverse, 3, {2, 1, 0}},   {LoopType::Normal, 3, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    output().loop_type = c.loop;
    setEven(c.count, 4);
    EXPECT_EQ(times(), c.times) << int(c.loop) << " × " << c.count;
  }
  // The samples are 0, 1 and 1, and the way back adds the middle one again. Bounce works on
  // positions in the list, so equal times are neither merged nor skipped.
  setRange(0, 2);
  setEven(3, 4);
  output().loop_type = LoopType::Bounce;
  EXPECT_EQ(times(), (std::vector<Time>{0, 1, 1, 1}));
}

TEST_F(Frames, DelaysFollowPositionsNotTimes) {
  setRange(0, kSecond);
  setRate(12, 1);
  output().loop_type = LoopType::Reverse;
  std::vector<Frame> list = frames();
  EXPECT_EQ(list.front(), (Frame{646'800'000, 8, 0}));
  EXPECT_EQ(list[1].delay, 9);
  output().loop_type = LoopType::Bounce;
  std::vector<uint16_t> d = delays();
  // Twelve frames forward plus the ten between the two ends on the way back.
  ASSERT_EQ(d.size(), 22u);
  // This frame has the same time as the one at position 10, which is shown for 9 cs on the way
  // out. Here it gets 8, because the delay is taken from the place in the played sequence.
  EXPECT_EQ(d[12], 8);  // r(13) − r(12) = 108 − 100
  EXPECT_EQ(d[13], 9);
}

TEST_F(Frames, OverridesEditDelaysAndDrops) {
  setRange(0, kSecond);
  setRate(12, 1);
  // Sample times at 12 frames per second, multiples of 58'800'000. An override is matched by exact
  // time, so these must equal the computed times to the flick.
  const Time t1 = 58'800'000, t2 = 117'600'000, t3 = 176'400'000, t4 = 235'200'000;
  f.model().frame_overrides =
      f.list({makeOverride(t1, false, 5, 10), makeOverride(t2, false, std::nullopt, 10),
              makeOverride(t3, false, 65'000, 1'000), makeOverride(t4, true, 1, 0)});
  std::vector<Frame> list = frames();
  EXPECT_EQ(list[0], (Frame{0, 8, 0}));
  EXPECT_EQ(list[1], (Frame{t1, 15, ZT_FRAME_EDITED}));
  EXPECT_EQ(list[2], (Frame{t2, 18, ZT_FRAME_EDITED}));  // the hold extends the computed 8
  // 65'000 + 1'000 exceeds the 16-bit field and must stop at its maximum; a wrapped sum would give
  // 464.
  EXPECT_EQ(list[3], (Frame{t3, 65'535, ZT_FRAME_EDITED}));
  // A dropped frame stays in the list with a flag and a delay. Its override delay of 1 is raised
  // to 2 without the clamped mark, which only the computed delay sets.
  EXPECT_EQ(list[4], (Frame{t4, 2, ZT_FRAME_EDITED | ZT_FRAME_DROPPED}));
}

// The bounce shows time 1 at positions 1 and 3, and one override edits both.
TEST_F(Frames, AnOverrideHitsEveryFrameOfItsTime) {
  setRange(0, 3);
  setEven(3, 4);
  output().loop_type = LoopType::Bounce;
  f.model().frame_overrides = f.list({makeOverride(1, false, 7, 0)});
  EXPECT_EQ(frames(),
            (std::vector<Frame>{{0, 4, 0}, {1, 7, ZT_FRAME_EDITED}, {2, 4, 0}, {1, 7, ZT_FRAME_EDITED}}));
  // The first override of a time wins, should two ever share it.
  f.model().frame_overrides = f.list({makeOverride(2, false, 9, 0), makeOverride(2, true, 3, 0)});
  EXPECT_EQ(frames()[2], (Frame{2, 9, ZT_FRAME_EDITED}));
}

TEST_F(Frames, TheClampedMarkSurvivesAnOverride) {
  setRange(0, kSecond);
  setRate(60, 1);
  f.model().frame_overrides = f.list({makeOverride(11'760'000, false, std::nullopt, 3)});
  // The hold is added after the raise to 2, giving 2 + 3 = 5; added to the unraised step of 1 it
  // would give 4.
  EXPECT_EQ(frames()[1], (Frame{11'760'000, 5, ZT_FRAME_CLAMPED | ZT_FRAME_EDITED}));
}

TEST_F(Frames, LoopDelayGoesToTheLastFrameThatIsShown) {
  setRange(0, 3);
  setEven(3, 4);
  output().loop_delay_cs = 100;
  EXPECT_EQ(delays(), (std::vector<uint16_t>{4, 4, 104}));
  f.model().frame_overrides = f.list({makeOverride(2, true, std::nullopt, 0)});
  // With the last frame dropped, the loop delay moves to the frame before it: 4 + 100 = 104. The
  // dropped frame keeps its own 4.
  EXPECT_EQ(delays(), (std::vector<uint16_t>{4, 104, 4}));
  output().loop_delay_cs = 65'535;
  // 4 + 65'535 is held at the field's maximum.
  EXPECT_EQ(delays(), (std::vector<uint16_t>{4, 65'535, 4}));

  setRange(0, 0);
  setRate(12, 1);
  output().loop_delay_cs = 50;
  f.model().frame_overrides = {};
  EXPECT_EQ(frames(), (std::vector<Frame>{{0, 58, 0}}));  // r(1) = 8, plus the loop delay
  f.model().frame_overrides = f.list({makeOverride(0, true, std::nullopt, 0)});
  // With no shown frame left, the loop delay is added nowhere and the delay stays at 8.
  EXPECT_EQ(frames(), (std::vector<Frame>{{0, 8, ZT_FRAME_EDITED | ZT_FRAME_DROPPED}}));
}

// An override is stale when no frame of the current list has exactly its time. The count depends
// on the present settings, so changing the rate can make an override stale and changing it back
// revives it.
TEST_F(Frames, StaleOverrides) {
  setRange(0, kSecond);
  setRate(12, 1);
  EXPECT_EQ(zt_project_stale_overrides(f.handle()), 0u);
  // Of the four, the one a single flick off a sample and the one at the range end, which is never
  // sampled, are stale. The times are not in ascending order, so the count may not rely on sorted
  // overrides.
  f.model().frame_overrides =
      f.list({makeOverride(58'800'000, true, std::nullopt, 0),  // dropped: still a hit
              makeOverride(58'800'001, false, 5, 0), makeOverride(kSecond, false, 5, 0),
              makeOverride(117'600'000, false, 5, 0)});
  EXPECT_EQ(zt_project_stale_overrides(f.handle()), 2u);
  EXPECT_EQ(frames()[1].flags, ZT_FRAME_EDITED | ZT_FRAME_DROPPED);
  setRate(10, 1);  // 58.8M and 117.6M are no longer sampled
  EXPECT_EQ(zt_project_stale_overrides(f.handle()), 4u);
  // Reversing changes the order of the frames but not their times, so the count returns to 2.
  output().loop_type = LoopType::Reverse;
  setRate(12, 1);
  EXPECT_EQ(zt_project_stale_overrides(f.handle()), 2u);
}

TEST_F(Frames, FreeAcceptsNothing) {
  zt_output_frames_free(nullptr, 0);
  // A null list is accepted whatever count comes with it; the test passes by not crashing.
  zt_output_frames_free(nullptr, 5);
}

TEST_F(Frames, ExhaustedMemoryLeavesNothing) {
  // Goes to frames::build directly, since the C call takes no allocator. The list starts with a
  // leftover pointer and size, so the checks below show that a failed build clears both and leaves
  // the caller nothing to free.
  CAllocator failing{[](size_t) -> void* { return nullptr; }, std::free};
  frames::FrameList list{reinterpret_cast<ZtOutputFrame*>(8), 3};
  base::Status status = frames::build(failing, f.model(), list);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.err(), base::Err::OutOfMemory);
  EXPECT_EQ(list.data, nullptr);
  EXPECT_EQ(list.size, 0u);
}

// The list as the rules state it, by loops and linear searches: sampling until the next offset
// reaches the span, and the first override in stored order for each frame.
std::vector<Frame> referenceList(const Model& m) {
  // Works from the model alone and calls none of the engine's list code, so a mistake there is not
  // repeated here. Speed gives way to plainness, and 128-bit integers keep the products exact.
  const Output& o = m.output;
  using U = unsigned __int128;
  const Time span = o.range_end - o.range_start;
  std::vector<Time> t;
  // Covers a range whose end lies before its start as well as an empty one; either gives one frame
  // at the start.
  if (span < 1) {
    t.push_back(o.range_start);
  } else if (o.calculate) {
    // Offset of sample i in flicks. Adding half the divisor, fps_num · 50, before the division
    // rounds to the nearest flick. At 12/1 and 100 % speed, s(1) is 58'800'000.
    auto s = [&](U i) {
      return static_cast<Time>((i * o.fps_den * o.speed_pct * 705'600'000u + U{o.fps_num} * 50) /
                               (U{o.fps_num} * 100));
    };
    // Pushes before it tests, so the first frame is there however short the span. The index test
    // ends the list at 10'000 frames.
    for (size_t i = 0;; ++i) {
      t.push_back(o.range_start + s(i));
      if (s(i + 1) >= span || i == 9'999) break;
    }
  } else {
    // A count of 0 is read as 1, which also keeps the division below from dividing by zero.
    U c = o.frame_count < 2 ? 1 : o.frame_count;
    for (U i = 0; i < c; ++i) t.push_back(o.range_start + static_cast<Time>((i * U(span) + c / 2) / c));
  }
  std::vector<Time> seq = t;
  if (o.loop_type == LoopType::Reverse) seq.assign(t.rbegin(), t.rend());
  // The loop starts at the last frame but one and ends at index 1: from 0, 1, 2 it adds only the
  // middle frame. The list is never empty here, so size() − 1 can't wrap, and with one or two
  // frames the loop adds nothing.
  if (o.loop_type == LoopType::Bounce)
    for (size_t k = t.size() - 1; k-- > 1;) seq.push_back(t[k]);
  std::vector<Frame> out;
  for (size_t k = 0; k < seq.size(); ++k) {
    Frame fr{seq[k], 0, 0};
    if (o.calculate) {
      // Total centiseconds before played position i, rounded half up. Taking differences of totals
      // keeps rounding errors from piling up, and since r never falls the unsigned subtraction
      // can't wrap.
      auto r = [&](U i) { return (100 * U{o.fps_den} * i + o.fps_num / 2) / o.fps_num; };
      U d = r(k + 1) - r(k);
      if (d < 2) fr.flags |= ZT_FRAME_CLAMPED;
      fr.delay = static_cast<uint16_t>(d > 65'535 ? 65'535 : d < 2 ? 2 : d);
    } else {
      fr.delay = std::max<uint16_t>(o.frame_delay_cs, 2);
    }
    for (const FrameOverride& ov : m.frame_overrides) {
      if (ov.time != fr.time) continue;
      fr.flags |= ZT_FRAME_EDITED;
      // Held in 32 bits because a delay and a hold can add up to 131'070, which would wrap in 16
      // bits before the cap is applied.
      uint32_t base = ov.delay_cs ? std::max<uint16_t>(*ov.delay_cs, 2) : fr.delay;
      fr.delay = static_cast<uint16_t>(std::min<uint32_t>(base + ov.hold_cs, 65'535));
      if (ov.drop) fr.flags |= ZT_FRAME_DROPPED;
      break;
    }
    out.push_back(fr);
  }
  // Walks back from the end to the last frame that isn't dropped and stops there. This must come
  // after the overrides, because they decide which frames are dropped and the loop delay is added
  // to the edited delay.
  for (size_t k = out.size(); k-- > 0;) {
    if (out[k].flags & ZT_FRAME_DROPPED) continue;
    out[k].delay = static_cast<uint16_t>(std::min<uint32_t>(out[k].delay + o.loop_delay_cs, 65'535));
    break;
  }
  return out;
}

TEST_F(Frames, AgreesWithTheRulesStatedAsLoops) {
  // The fixed seed makes a failing round repeatable with the same standard library; another
  // library may turn the same random numbers into other picks.
  std::mt19937_64 rng(7);
  auto pick = [&](uint64_t lo, uint64_t hi) { return std::uniform_int_distribution<uint64_t>(lo, hi)(rng); };
  for (int round = 0; round < 300; ++round) {
    Output& o = output();
    o.calculate = pick(0, 3) != 0;
    o.fps_den = static_cast<uint32_t>(pick(1, 1001));
    // Keeps the rate at or below 50 frames per second, where each step is at least 2 cs, so the
    // clamped mark doesn't arise in these rounds.
    o.fps_num = static_cast<uint32_t>(pick(1, 50 * o.fps_den < 60'000 ? 50 * o.fps_den : 60'000));
    o.speed_pct = static_cast<uint32_t>(pick(25, 400));
    o.frame_count = static_cast<uint32_t>(pick(1, 40));
    o.frame_delay_cs = static_cast<uint16_t>(pick(2, 20));
    o.loop_type = static_cast<LoopType>(pick(0, 2));
    o.loop_delay_cs = static_cast<uint16_t>(pick(0, 3) == 0 ? 65'000 : pick(0, 50));
    o.range_start = static_cast<Time>(pick(0, 3 * kSecond));
    // One round in four has a span of at most 100 flicks, where rounding and repeated times matter
    // most.
    o.range_end = o.range_start + static_cast<Time>(pick(0, 3) == 0 ? pick(0, 100) : pick(0, 20 * kSecond));
    // This first list only supplies real frame times to aim overrides at. The previous round's
    // overrides are still in the model, which does no harm because overrides don't change times.
    std::vector<Frame> expected = referenceList(f.model());
    std::vector<FrameOverride> overrides;
    for (size_t i = 0, n = pick(0, 12); i < n; ++i) {
      // About half the overrides are aimed at a frame, and half of those land one flick late, so
      // near misses are tried as well as hits. The rest fall anywhere in 25 seconds.
      Time time = pick(0, 1) ? expected[pick(0, expected.size() - 1)].time + static_cast<Time>(pick(0, 1))
                             : static_cast<Time>(pick(0, 25 * kSecond));
      bool unique = std::none_of(overrides.begin(), overrides.end(), [&](auto& x) { return x.time == time; });
      // Keeps times unique, so a round may have fewer than n overrides.
      if (!unique) continue;
      overrides.push_back(
          makeOverride(time, pick(0, 3) == 0,
                       pick(0, 1) ? std::optional<uint16_t>(pick(0, 70'000) % 65'536) : std::nullopt,
                       static_cast<uint16_t>(pick(0, 1) ? pick(0, 30) : pick(0, 65'535))));
    }
    f.model().frame_overrides = f.list(overrides);
    expected = referenceList(f.model());
    ASSERT_EQ(frames(), expected) << "round " << round;
    // Counted by plain search in the expected list. Dropped frames are still in it, so an override
    // that drops its frame counts as a hit.
    uint32_t stale = 0;
    for (const FrameOverride& ov : overrides)
      stale +=
          std::none_of(expected.begin(), expected.end(), [&](const Frame& fr) { return fr.time == ov.time; });
    ASSERT_EQ(zt_project_stale_overrides(f.handle()), stale) << "round " << round;
  }
}

}  // namespace
}  // namespace zt::project
