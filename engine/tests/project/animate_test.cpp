// Animation eases, enter/exit and loop poses of every kind, loop timing and a clip's summed pose.
#include "project/animate.h"

#include <gtest/gtest.h>

#include <cmath>

#include "project/keyframes.h"
#include "project_fixture.h"

namespace zt::project {
namespace {

using animate::Pose;
using testing::kSecond;
using testing::makeAnimation;
using testing::makeClip;
using testing::ProjectFixture;

// Uses EXPECT rather than ASSERT, so one bad pose reports all of its wrong components, each
// labelled with the case name. Rotation gets a tolerance ten times wider because dr is in degrees
// and reaches values such as -270, where a float carries a larger rounding error than it does near
// 1.
void expectPose(const Pose& got, const Pose& want, const char* name) {
  EXPECT_NEAR(got.dx, want.dx, 1e-5) << name << " dx";
  EXPECT_NEAR(got.dy, want.dy, 1e-5) << name << " dy";
  EXPECT_NEAR(got.m, want.m, 1e-5) << name << " m";
  EXPECT_NEAR(got.dr, want.dr, 1e-4) << name << " dr";
  EXPECT_NEAR(got.f, want.f, 1e-5) << name << " f";
}

// The Bounce rows put at least one point on each of the curve's four parabolas, which meet at
// 1/2.75, 2/2.75 and 2.5/2.75. At 0.2 the first gives 7.5625 * 0.2^2 = 0.3025; at 0.5 the second
// gives 7.5625 * (0.5 - 1.5/2.75)^2 + 0.75 = 0.765625. The points 0.8 and 0.88 lie on either side
// of the third one's lowest point.
TEST(Ease, WorkedValues) {
  struct Case {
    Ease curve;
    // Each row has its own tolerance because the expected values are rounded to different lengths.
    // EaseIn and EaseOut are given to three decimals, so they need 1e-3; they mirror each other,
    // 0.315 + 0.685 = 1.
    float p, expected, tolerance;
  } cases[] = {
      {Ease::Linear, 0.3f, 0.3f, 1e-7f},      {Ease::EaseInOut, 0.5f, 0.5f, 1e-6f},
      {Ease::EaseIn, 0.5f, 0.315f, 1e-3f},    {Ease::EaseOut, 0.5f, 0.685f, 1e-3f},
      {Ease::Back, 0.6f, 1.09933f, 1e-4f},  // overshoots before settling
      {Ease::Bounce, 0.2f, 0.3025f, 1e-6f},   {Ease::Bounce, 0.5f, 0.765625f, 1e-6f},
      {Ease::Bounce, 0.8f, 0.94f, 1e-5f},     {Ease::Bounce, 0.88f, 0.9664f, 1e-5f},
      {Ease::Bounce, 0.95f, 0.98453f, 1e-5f}, {Ease::Elastic, 0.5f, 1.015625f, 1e-6f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(animate::ease(c.curve, c.p), c.expected, c.tolerance) << int(c.curve) << " at " << c.p;
}

TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOne) {
  // Walks the enum by number, values 0 to 6, so a curve added with a higher value is not covered
  // until this bound is raised.
  for (int e = 0; e < 7; ++e) {
    auto curve = static_cast<Ease>(e);
    // Progress outside 0 to 1 is clamped, and the comparison is exact: even curves that overshoot
    // in between must land on 0 and 1 without rounding error.
    for (float p : {-0.5f, 0.0f}) EXPECT_EQ(animate::ease(curve, p), 0.0f) << e;
    for (float p : {1.0f, 1.5f}) EXPECT_EQ(animate::ease(curve, p), 1.0f) << e;
  }
}

TEST(Pose, EnterAndExitOfEveryKind) {
  struct Case {
    const char* name;
    AnimationKind kind;
    Direction direction;
    bool exiting;
    // Progress after easing, where 1 is the rest pose. A slide is off by the part still to go, so
    // at 0.25 it is 1 - 0.25 = 0.75 away; a spin at 0.25 still has 0.75 of a turn left, which is
    // 270 degrees.
    float e;
    // An empty {} is a fresh Pose, so those rows check that the call leaves the pose as it found
    // it.
    Pose expected;  // dx, dy, m, dr, f
  } cases[] = {
      {"fade", AnimationKind::Fade, Direction::Left, false, 0.5f, {0, 0, 1, 0, 0.5f}},
      {"slide left", AnimationKind::Slide, Direction::Left, false, 0.5f, {-0.5f, 0, 1, 0, 1}},
      {"slide down", AnimationKind::Slide, Direction::Down, false, 0.25f, {0, 0.75f, 1, 0, 1}},
      {"pop", AnimationKind::Pop, Direction::Left, false, 0.5f, {0, 0, 0.5f, 0, 1}},
      {"pop early", AnimationKind::Pop, Direction::Left, false, 0.1f, {0, 0, 0.1f, 0, 0.4f}},
      {"zoom", AnimationKind::Zoom, Direction::Left, false, 0.5f, {0, 0, 1.5f, 0, 0.5f}},
      {"drop in", AnimationKind::Drop, Direction::Left, false, 0.5f, {0, -0.5f, 1, 0, 1}},
      {"drop out", AnimationKind::Drop, Direction::Left, true, 0.5f, {0, 0.5f, 1, 0, 1}},
      {"spin left", AnimationKind::Spin, Direction::Left, false, 0.5f, {0, 0, 0.625f, 180, 1}},
      {"spin down", AnimationKind::Spin, Direction::Down, false, 0.25f, {0, 0, 0.4375f, -270, 0.5f}},
      {"swing", AnimationKind::Swing, Direction::Left, false, 0.25f, {0, 0, 1, -45, 0.75f}},
      {"shake", AnimationKind::Shake, Direction::Left, false, 0.05f, {0.0475f, 0, 1, 0, 0.15f}},
      {"float", AnimationKind::Float, Direction::Left, false, 0.5f, {0, 0.06f, 1, 0, 0.5f}},
      {"ken burns", AnimationKind::KenBurns, Direction::Left, false, 0.5f, {}},
      {"light", AnimationKind::Glow, Direction::Left, false, 0.5f, {}},
      {"at rest", AnimationKind::Spin, Direction::Left, false, 1.0f, {}},
  };
  for (const Case& c : cases) {
    Animation a = makeAnimation(c.kind, c.exiting ? AnimationPhase::Exit : AnimationPhase::Enter, kSecond);
    a.direction = c.direction;
    // A new Pose for every row, since the function writes into the one it is given and an earlier
    // row's motion must not leak into the next.
    Pose pose;
    animate::pose(pose, a, c.exiting, c.e);
    expectPose(pose, c.expected, c.name);
  }
}

TEST(Pose, AmountScalesTheMotion) {
  Animation a = makeAnimation(AnimationKind::Pop, AnimationPhase::Enter, kSecond);
  // Pop at amount 1 has scale 1 + (e - 1). The amount multiplies only the distance from rest, so
  // here it is 1 + 3 * (0 - 1) = -2, and no clamping happens at this level.
  a.amount = 3;
  Pose pose;
  animate::pose(pose, a, false, 0.0f);
  EXPECT_FLOAT_EQ(pose.m, -2.0f);  // clip evaluation raises the product to its floor
  EXPECT_FLOAT_EQ(pose.f, 0.0f);
}

TEST(LoopPose, EveryKindAtItsTellingPhase) {
  struct Case {
    const char* name;
    AnimationKind kind;
    Direction direction;
    // Position in periods, so 0.25 is a quarter of the way through. Sine motions such as slide and
    // swing peak there, while zoom and drop peak at 0.5. Shake is checked at 0 because it is
    // already displaced there.
    double ph;
    Pose expected;
  } cases[] = {
      {"fade", AnimationKind::Fade, Direction::Left, 0.25, {0, 0, 1, 0, 0.75f}},
      {"fade trough", AnimationKind::Fade, Direction::Left, 0.5, {0, 0, 1, 0, 0.5f}},
      {"slide left", AnimationKind::Slide, Direction::Left, 0.25, {0.05f, 0, 1, 0, 1}},
      {"slide up", AnimationKind::Slide, Direction::Up, 0.25, {0, 0.05f, 1, 0, 1}},
      {"pop first beat", AnimationKind::Pop, Direction::Left, 0.07, {0, 0, 1.12f, 0, 1}},
      {"pop second beat", AnimationKind::Pop, Direction::Left, 0.27, {0, 0, 1.072f, 0, 1}},
      {"pop between beats", AnimationKind::Pop, Direction::Left, 0.17, {0, 0, 1, 0, 1}},
      {"pop rest", AnimationKind::Pop, Direction::Left, 0.5, {0, 0, 1, 0, 1}},
      {"zoom", AnimationKind::Zoom, Direction::Left, 0.5, {0, 0, 1.08f, 0, 1}},
      {"drop", AnimationKind::Drop, Direction::Left, 0.5, {0, -0.08f, 1, 0, 1}},
      {"spin right", AnimationKind::Spin, Direction::Right, 0.25, {0, 0, 1, 90, 1}},
      {"spin up", AnimationKind::Spin, Direction::Up, 0.25, {0, 0, 1, -90, 1}},
      {"swing", AnimationKind::Swing, Direction::Left, 0.25, {0, 0, 1, 12, 1}},
      {"shake", AnimationKind::Shake, Direction::Left, 0.0, {0.00462567f, 0.00311534f, 1, 1.61054f, 1}},
      {"float", AnimationKind::Float, Direction::Left, 0.75, {0, -0.03f, 1, 0, 1}},
      {"ken burns", AnimationKind::KenBurns, Direction::Left, 0.25, {}},
  };
  for (const Case& c : cases) {
    Animation a = makeAnimation(c.kind, AnimationPhase::Loop, kSecond);
    a.direction = c.direction;
    Pose pose;
    animate::loopPose(pose, a, c.ph);
    expectPose(pose, c.expected, c.name);
  }
}

// The result counts periods since the delay ended, and is empty before that.
TEST(LoopPosition, PeriodsGapsDelaysAndSeamlessStretch) {
  Animation a = makeAnimation(AnimationKind::Swing, AnimationPhase::Loop, kSecond * 2 / 5);  // 0.4 s
  a.seamless = false;
  // Without stretching, the period stays 0.4 s: 0.25 / 0.4 = 0.625.
  EXPECT_DOUBLE_EQ(*animate::loopPosition(a, kSecond, kSecond / 4), 0.625);
  a.seamless = true;  // two whole periods of 0.5 s fill the 1-s clip
  EXPECT_DOUBLE_EQ(*animate::loopPosition(a, kSecond, kSecond / 4), 0.5);

  a.delay = kSecond / 2;
  // One tick before the delay ends there is no position yet; at the delay itself the loop starts
  // from 0.
  EXPECT_FALSE(animate::loopPosition(a, kSecond, kSecond / 2 - 1));
  EXPECT_DOUBLE_EQ(*animate::loopPosition(a, kSecond, kSecond / 2), 0.0);  // one 0.5-s period after the delay
  EXPECT_DOUBLE_EQ(*animate::loopPosition(a, kSecond, kSecond * 3 / 4), 0.5);

  a.delay = 0;
  a.seamless = false;
  a.gap = kSecond * 3 / 5;  // the gap lengthens the period to 1 s
  // The result is not wrapped into 0 to 1: 2.5 s over a 1-s period gives 2.5, so the whole part
  // tells how many periods have passed.
  EXPECT_DOUBLE_EQ(*animate::loopPosition(a, 10 * kSecond, kSecond * 5 / 2), 2.5);
  a.seamless = true;  // longer than what is left of the clip: one period fills it
  EXPECT_DOUBLE_EQ(*animate::loopPosition(a, kSecond / 2, kSecond / 4), 0.5);
}

TEST(ClipPose, EnterHoldsItsStartPoseBeforeTheDelayAndEndsAtRest) {
  ProjectFixture f;
  Clip clip = makeClip("c", "a", 0, 0, 10 * kSecond);
  Animation fade = makeAnimation(AnimationKind::Fade, AnimationPhase::Enter, kSecond);
  fade.delay = kSecond;
  // Linear makes opacity equal to raw progress: at 1.5 s it is (1.5 - 1) / 1 = 0.5. During the
  // delay the clip must stay at 0, or it would show at full opacity and then vanish as the fade
  // begins.
  fade.ease = Ease::Linear;
  clip.animations = f.list({fade});
  const Time dur = 10 * kSecond;
  EXPECT_FLOAT_EQ(animate::clipPose(clip, dur, 0).f, 0.0f);
  EXPECT_FLOAT_EQ(animate::clipPose(clip, dur, kSecond).f, 0.0f);
  EXPECT_FLOAT_EQ(animate::clipPose(clip, dur, kSecond * 3 / 2).f, 0.5f);
  EXPECT_FLOAT_EQ(animate::clipPose(clip, dur, 2 * kSecond).f, 1.0f);
  EXPECT_FLOAT_EQ(animate::clipPose(clip, dur, 5 * kSecond).f, 1.0f);
}

// An exit is placed backwards from the clip's end: 10 s less 1 s of delay less 1 s of motion, so
// it moves from 8 s to 9 s.
TEST(ClipPose, ExitEndsItsDelayBeforeTheClipEnds) {
  ProjectFixture f;
  Clip clip = makeClip("c", "a", 0, 0, 10 * kSecond);
  Animation slide = makeAnimation(AnimationKind::Slide, AnimationPhase::Exit, kSecond);
  slide.delay = kSecond;
  slide.ease = Ease::Linear;
  slide.direction = Direction::Right;
  clip.animations = f.list({slide});
  const Time dur = 10 * kSecond;
  EXPECT_FLOAT_EQ(animate::clipPose(clip, dur, 8 * kSecond).dx, 0.0f);
  EXPECT_FLOAT_EQ(animate::clipPose(clip, dur, 8 * kSecond + kSecond / 2).dx, 0.5f);
  EXPECT_FLOAT_EQ(animate::clipPose(clip, dur, 9 * kSecond).dx, 1.0f);  // fully out, held for the delay
  EXPECT_FLOAT_EQ(animate::clipPose(clip, dur, 10 * kSecond - 1).dx, 1.0f);
}

// The enter lasts the whole 10 s, so 6 s is progress 0.6, where Back returns about 1.09933. Both
// animations share that ease: the slide may pass its rest position by 0.09933, but opacity must
// stop at 1.
TEST(ClipPose, BackEaseOvershootsPositionButNotOpacity) {
  ProjectFixture f;
  Clip clip = makeClip("c", "a", 0, 0, 10 * kSecond);
  Animation slide = makeAnimation(AnimationKind::Slide, AnimationPhase::Enter, 10 * kSecond);
  slide.ease = Ease::Back;
  slide.direction = Direction::Right;
  Animation fade = slide;
  fade.kind = AnimationKind::Fade;
  clip.animations = f.list({slide, fade});
  Pose pose = animate::clipPose(clip, 10 * kSecond, 6 * kSecond);
  EXPECT_NEAR(pose.dx, 1.0f - 1.09933f, 1e-4);  // beyond its rest position
  EXPECT_FLOAT_EQ(pose.f, 1.0f);
}

TEST(ClipPose, KenBurnsRunsAcrossTheWholeClipWhateverItsPhase) {
  ProjectFixture f;
  Clip clip = makeClip("c", "a", 0, 0, 4 * kSecond);
  // The exit phase, short duration and delay would confine the motion to 0.9 s to 1 s if they were
  // honoured. The poses at 0, 2 and 4 s show progress taken as time over clip length instead, with
  // scale going evenly from 1 to 1.5.
  Animation kb = makeAnimation(AnimationKind::KenBurns, AnimationPhase::Exit, kSecond / 10);
  kb.ease = Ease::Linear;
  kb.amount = 2;
  kb.delay = 3 * kSecond;  // ignored
  clip.animations = f.list({kb});
  const Time dur = 4 * kSecond;
  expectPose(animate::clipPose(clip, dur, 0), {0.1f, 0, 1, 0, 1}, "start");
  expectPose(animate::clipPose(clip, dur, 2 * kSecond), {0, 0, 1.25f, 0, 1}, "middle");
  expectPose(animate::clipPose(clip, dur, dur), {-0.1f, 0, 1.5f, 0, 1}, "end");
}

TEST(ClipPose, DisabledAnimationsAndLightsAddNothingAndTheRestMultiply) {
  ProjectFixture f;
  Clip clip = makeClip("c", "a", 0, 0, 4 * kSecond);
  Animation zoomA = makeAnimation(AnimationKind::Zoom, AnimationPhase::Loop, kSecond);
  Animation zoomB = zoomA;
  Animation off = makeAnimation(AnimationKind::Fade, AnimationPhase::Enter, kSecond);
  off.enabled = false;
  Animation light = makeAnimation(AnimationKind::Shimmer, AnimationPhase::Enter, kSecond);
  // The two skipped animations sit between the zooms, so the test also fails if evaluation stops
  // at the first one it skips. The fade would be halfway at this time and lower the opacity if it
  // were not disabled.
  clip.animations = f.list({zoomA, off, light, zoomB});
  Pose pose = animate::clipPose(clip, 4 * kSecond, kSecond / 2);  // middle of a period: 1.08 each
  // Multiplying gives 1.1664 where adding the two increases would give 1.16, a gap far wider than
  // the tolerance.
  EXPECT_NEAR(pose.m, 1.08f * 1.08f, 1e-5);
  EXPECT_FLOAT_EQ(pose.f, 1.0f);
}

}  // namespace
}  // namespace zt::project
