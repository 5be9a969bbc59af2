// Light states: sweep windows of enter, exit and loop lights, cycles, strengths and the C call.
#include "project/lights.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "project_fixture.h"

namespace zt::project {
namespace {

using testing::kSecond;
using testing::makeAnimation;
using testing::makeClip;
using testing::makeTrack;
using testing::ProjectFixture;

// Each test puts one clip with its animations into the model and asks the C call which lights are
// active at a time. Since the clip starts at 0, project time and clip time are the same
// throughout.
class Lights : public ::testing::Test {
 protected:
  // One clip of the given length at start 0 on one track, with these animations.
  void setClip(std::vector<Animation> animations, Time length = 10 * kSecond) {
    // Replaces the whole track list, so animations from an earlier call in the same test are gone.
    Clip clip = makeClip("c", "a", 0, 0, length);
    clip.animations = f.list(animations);
    f.model().tracks = f.list({makeTrack("t", f.list({clip}))});
  }
  std::vector<ZtLight> lights(Time t, size_t capacity = 8) {
    std::vector<ZtLight> out(capacity);
    // The call returns how many lights are active, which can be more than it was allowed to write.
    // Taking the smaller number keeps the vector from growing by entries that were never filled.
    size_t n = zt_project_clip_lights(f.handle(), 0, 0, t, out.data(), capacity);
    out.resize(std::min(n, capacity));
    return out;
  }
  // The single light at t, if one is active.
  std::optional<ZtLight> one(Time t) {
    std::vector<ZtLight> got = lights(t);
    // EXPECT records a surplus light but lets the function go on to return the first one.
    EXPECT_LE(got.size(), 1u);
    return got.empty() ? std::nullopt : std::optional<ZtLight>(got[0]);
  }
  // The light sweeps for the duration and then rests for the gap, so one period is their sum
  // unless seamless stretches it.
  static Animation loopLight(Time duration, Time gap, bool seamless) {
    Animation a = makeAnimation(AnimationKind::Shimmer, AnimationPhase::Loop, duration);
    a.gap = gap;
    a.seamless = seamless;
    return a;
  }
  ProjectFixture f;
};

TEST_F(Lights, OnlyEnabledLightsAreReported) {
  Animation off = makeAnimation(AnimationKind::Sheen, AnimationPhase::Enter, kSecond);
  off.enabled = false;
  // Two reasons to be left out: the fade is enabled but is not a light, and the sheen is a light
  // but is disabled.
  setClip({makeAnimation(AnimationKind::Fade, AnimationPhase::Enter, kSecond), off});
  EXPECT_EQ(lights(0).size(), 0u);
  setClip({});
  EXPECT_EQ(lights(0).size(), 0u);
}

TEST_F(Lights, LoopSweepsThenRestsInTheGap) {
  setClip({loopLight(kSecond, kSecond, false)});
  // The period is 2 s, sweep and gap of 1 s each. At 4.25 s two periods have passed, so the cycle
  // is 2 and the sweep is a quarter done; at 5.25 s the same cycle is in its gap.
  struct Case {
    Time t;
    bool active;
    float progress, cycle;
  } cases[] = {
      {0, true, 0, 0},
      {kSecond / 2, true, 0.5f, 0},
      {kSecond * 3 / 2, false, 0, 0},
      {2 * kSecond, true, 0, 1},
      {4 * kSecond + kSecond / 4, true, 0.25f, 2},
      {5 * kSecond + kSecond / 4, false, 0, 0},
  };
  for (const Case& c : cases) {
    std::optional<ZtLight> light = one(c.t);
    ASSERT_EQ(light.has_value(), c.active) << c.t;
    // Progress and cycle in the inactive cases are placeholders and are not compared.
    if (!light) continue;
    EXPECT_FLOAT_EQ(light->progress, c.progress) << c.t;
    EXPECT_EQ(light->cycle, c.cycle) << c.t;
    EXPECT_EQ(light->strength, 1.0f);
  }
}

TEST_F(Lights, SeamlessLoopStretchesThePeriodButKeepsTheSweepShare) {
  setClip({loopLight(kSecond, kSecond, true)}, 5 * kSecond);  // period 2.5 s, sweep 1.25 s
  // The natural period of 2 s doesn't divide the 5-s clip, so two periods stretch to 2.5 s. The
  // sweep keeps its half share, 1.25 s, which puts 1 s at 1 / 1.25 = 0.8, while 1.3 s already lies
  // in the rest.
  EXPECT_FLOAT_EQ(one(kSecond)->progress, 0.8f);
  EXPECT_FALSE(one(kSecond * 13 / 10));
  std::optional<ZtLight> second = one(kSecond * 5 / 2);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->cycle, 1.0f);
  EXPECT_FLOAT_EQ(second->progress, 0.0f);
}

TEST_F(Lights, LoopWaitsForItsDelay) {
  Animation a = loopLight(kSecond, 0, false);
  a.delay = 2 * kSecond;
  setClip({a});
  EXPECT_FALSE(one(2 * kSecond - 1));
  // Progress counts from the end of the delay: 2.25 s is a quarter into the first sweep.
  EXPECT_FLOAT_EQ(one(2 * kSecond + kSecond / 4)->progress, 0.25f);
}

TEST_F(Lights, CycleStopsCountingAtOneBillion) {
  // With a period of one flick the cycle number equals the time, so 3'000'000'000 would be the
  // cycle without the limit.
  setClip({loopLight(1, 0, false)}, 4'000'000'000);
  std::optional<ZtLight> light = one(3'000'000'000);
  ASSERT_TRUE(light);
  EXPECT_EQ(light->cycle, 1e9f);
  EXPECT_EQ(light->progress, 0.0f);
}

TEST_F(Lights, EnterAndExitWindows) {
  // The window runs from 1 s to 2 s. Its start belongs to it and its end does not.
  Animation enter = makeAnimation(AnimationKind::Glint, AnimationPhase::Enter, kSecond);
  enter.delay = kSecond;
  setClip({enter});
  EXPECT_FALSE(one(kSecond - 1));
  EXPECT_FLOAT_EQ(one(kSecond + kSecond / 4)->progress, 0.25f);
  EXPECT_FALSE(one(2 * kSecond));

  Animation exit = makeAnimation(AnimationKind::Glint, AnimationPhase::Exit, kSecond);
  exit.delay = kSecond;
  setClip({exit});  // 10-s clip: the sweep runs from 8 s to 9 s
  EXPECT_FALSE(one(8 * kSecond - 1));
  EXPECT_FLOAT_EQ(one(8 * kSecond + kSecond / 2)->progress, 0.5f);
  EXPECT_FALSE(one(9 * kSecond));
  EXPECT_FALSE(one(20 * kSecond));  // after the clip its last moment counts
  // Enter and exit lights sweep once, so their cycle stays 0.
  EXPECT_EQ(one(8 * kSecond)->cycle, 0.0f);
}

TEST_F(Lights, GlowSwellsAcrossItsSweep) {
  Animation glow = makeAnimation(AnimationKind::Glow, AnimationPhase::Enter, kSecond);
  glow.amount = 3;
  setClip({glow});
  // The strength starts at zero, reaches the full amount of 3 in the middle of the sweep and is
  // half of it at a quarter.
  EXPECT_FLOAT_EQ(one(0)->strength, 0.0f);
  EXPECT_FLOAT_EQ(one(kSecond / 2)->strength, 3.0f);
  EXPECT_NEAR(one(kSecond / 4)->strength, 1.5f, 1e-6);
}

TEST(FlickerValue, KnownStepsOfTheHash) {
  // Progress is cut into eight equal steps, and the value depends only on the step and the cycle.
  // 0.13 is just inside step 1, which begins at 0.125; 0.99 and 1.0 share step 7.
  struct Case {
    float progress;
    uint32_t cycle;
    float v;
  } cases[] = {
      {0.0f, 0, 0.0f},      {0.13f, 0, 0.594278f}, {0.99f, 0, 0.205066f},
      {0.0f, 1, 0.137591f}, {0.3f, 2, 0.356863f},  {1.0f, 0, 0.205066f},  // progress 1 stays in step 7
  };
  for (const Case& c : cases)
    EXPECT_NEAR(lights::flickerValue(c.progress, c.cycle), c.v, 1e-6) << c.progress << "/" << c.cycle;
}

TEST_F(Lights, FlickerRepeatsAMomentButChangesBetweenCycles) {
  Animation flicker = loopLight(kSecond, 0, false);
  flicker.kind = AnimationKind::Flicker;
  flicker.amount = 2;
  setClip({flicker});
  // 0.1875 s is the middle of step 1, which spans 0.125 to 0.25 s, well away from either edge.
  const Time t = kSecond / 16 + kSecond / 8;  // step 1 of cycle 0
  EXPECT_EQ(one(t)->strength, one(t)->strength);
  // The strength is amount · (0.25 + 0.75 · (1 − v²)). With v = 0.594278 that is about 2 · 0.735 =
  // 1.47; it never falls below a quarter of the amount while v stays within 0..1.
  EXPECT_NEAR(one(t)->strength, 2 * ((1 - 0.594278f * 0.594278f) * 0.75f + 0.25f), 1e-5);
  EXPECT_NE(one(t)->strength, one(t + kSecond)->strength);
  EXPECT_FLOAT_EQ(one(0)->strength, 2.0f);  // v = 0 at the first step of the first cycle
}

TEST_F(Lights, IndexCountsEveryAnimationAndCapacityLimitsWrites) {
  Animation fade = makeAnimation(AnimationKind::Fade, AnimationPhase::Enter, kSecond);
  Animation off = makeAnimation(AnimationKind::Holo, AnimationPhase::Loop, kSecond);
  off.enabled = false;
  setClip({fade, off, loopLight(kSecond, 0, true),
           makeAnimation(AnimationKind::Stripes, AnimationPhase::Enter, kSecond)});
  std::vector<ZtLight> all = lights(kSecond / 2);
  ASSERT_EQ(all.size(), 2u);
  // The index is the position in the clip's animation list. The fade at 0 and the disabled light
  // at 1 keep their places though neither is reported.
  EXPECT_EQ(all[0].index, 2u);
  EXPECT_EQ(all[1].index, 3u);

  ZtLight slot[2] = {};
  slot[1].index = 77;
  // Two lights are active but there is room for one. The return value still says 2, so a caller
  // can notice the shortage, and the 77 in the second slot shows that nothing was written past the
  // capacity.
  EXPECT_EQ(zt_project_clip_lights(f.handle(), 0, 0, kSecond / 2, slot, 1), 2u);
  EXPECT_EQ(slot[0].index, 2u);
  EXPECT_EQ(slot[1].index, 77u);
}

TEST_F(Lights, PositionsOutOfRangeGiveNothing) {
  setClip({loopLight(kSecond, 0, true)});
  ZtLight out[1];
  // The track position is one too high here and the clip position in the next call; both give zero
  // lights instead of reading past a list.
  EXPECT_EQ(zt_project_clip_lights(f.handle(), 1, 0, 0, out, 1), 0u);
  EXPECT_EQ(zt_project_clip_lights(f.handle(), 0, 1, 0, out, 1), 0u);
  f.model().tracks[0].hidden = true;  // hidden tracks still report their lights
  EXPECT_EQ(zt_project_clip_lights(f.handle(), 0, 0, 0, out, 1), 1u);
}

}  // namespace
}  // namespace zt::project
