// Animation easing curves, loop timing and the poses that animations add to a clip.
#include "project/animate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "project/keyframes.h"

namespace zt::project::animate {

namespace {

// Turns a clip's list of animations into one Pose for a moment of clip-local time. clipPose
// derives each animation's progress from its phase, shapes enter and exit progress with ease for
// pose, and takes loop progress from loopPosition for loopPose. All contributions go into one
// accumulator: offsets and rotation add up while scale and opacity factors multiply. Results
// depend on the arguments alone, so moments can be evaluated in any order.
constexpr double kPi = std::numbers::pi;

struct Unit {
  float x;
  float y;
};

Unit unitVector(Direction direction) {
  switch (direction) {
    case Direction::Left:
      return {-1, 0};
    case Direction::Right:
      return {1, 0};
    case Direction::Up:
      return {0, -1};
    case Direction::Down:
      return {0, 1};
  }
  return {0, 0};
}

// Spins turn counter-clockwise (positive degrees) for left and up.
float spinSign(Direction direction) {
  return direction == Direction::Left || direction == Direction::Up ? 1.0f : -1.0f;
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Four parabolas of equal curvature, each shifted and lifted so that neighbours meet at 1. At p =
// 1 / 2.75 the first gives 7.5625 / 7.5625 = 1 and the second 0.25 + 0.75 = 1; changing one
// constant alone would open a jump.
float bounce(float p) {
  constexpr float n = 7.5625f;
  constexpr float d = 2.75f;
  if (p < 1.0f / d) return n * p * p;
  if (p < 2.0f / d) {
    p -= 1.5f / d;
    return n * p * p + 0.75f;
  }
  if (p < 2.5f / d) {
    p -= 2.25f / d;
    return n * p * p + 0.9375f;
  }
  p -= 2.625f / d;
  return n * p * p + 0.984375f;
}

// One double beat of the loop pop: sin(π·x) while 0 < x < 1, else 0.
double beat(double x) { return x > 0.0 && x < 1.0 ? std::sin(kPi * x) : 0.0; }

}  // namespace

float ease(Ease curve, float p) {
  // The ends are pinned before a curve is chosen, so a finished animation rests exactly: the
  // elastic formula alone would give about 1.0005 at p = 1.
  if (p <= 0.0f) return 0.0f;
  if (p >= 1.0f) return 1.0f;
  switch (curve) {
    case Ease::Linear:
      return p;
    case Ease::EaseIn:
      return keyframes::cubicBezier(keyframes::kEaseIn, p);
    case Ease::EaseOut:
      return keyframes::cubicBezier(keyframes::kEaseOut, p);
    case Ease::EaseInOut:
      return keyframes::cubicBezier(keyframes::kEaseInOut, p);
    case Ease::Back: {
      // q runs from -1 to 0. At p = 0.5 the result is 1 - 0.338 + 0.425, about 1.088: past the
      // target before settling at 1.
      float q = p - 1.0f;
      return 1.0f + 2.70158f * q * q * q + 1.70158f * q * q;
    }
    case Ease::Bounce:
      return bounce(p);
    case Ease::Elastic:
      return static_cast<float>(std::exp2(-10.0 * p) * std::sin((10.0 * p - 0.75) * 2.0 * kPi / 3.0) + 1.0);
  }
  return p;
}

void pose(Pose& acc, const Animation& animation, bool exiting, float e) {
  const float a = animation.amount;
  // g is the share of the motion still to go. It is 0 at rest, and negative while a curve
  // overshoots, which carries the clip past its place; opacity is clamped because e can then
  // exceed 1.
  const float g = 1.0f - e;
  const Unit u = unitVector(animation.direction);
  switch (animation.kind) {
    case AnimationKind::Fade:
      acc.f *= clamp01(e);
      break;
    case AnimationKind::Slide:
      acc.dx += g * a * u.x;
      acc.dy += g * a * u.y;
      break;
    case AnimationKind::Pop:
      // With a = 0.4 the scale goes from 0.6 at e = 0 to 1 at e = 1, while opacity is already full
      // at e = 0.25.
      acc.m *= 1.0f - a + e * a;
      acc.f *= clamp01(4.0f * e);
      break;
    case AnimationKind::Zoom:
      acc.m *= 1.0f + g * a;
      acc.f *= clamp01(e);
      break;
    case AnimationKind::Drop:
      // An entering clip comes down from above its place. On exit g grows from 0 to 1, so the clip
      // leaves downwards.
      acc.dy += exiting ? g * a : -g * a;
      break;
    case AnimationKind::Spin:
      acc.m *= 0.25f + 0.75f * clamp01(e);
      acc.dr += g * a * 360.0f * spinSign(animation.direction);
      acc.f *= clamp01(2.0f * e);
      break;
    case AnimationKind::Swing:
      acc.dr -= 60.0f * g * a;
      acc.f *= clamp01(3.0f * e);
      break;
    case AnimationKind::Shake:
      // Five full swings over the range of e, dying out as g falls to 0.
      acc.dx += 0.05f * a * g * static_cast<float>(std::sin(10.0 * kPi * e));
      acc.f *= clamp01(3.0f * e);
      break;
    case AnimationKind::Float:
      acc.dy += 0.12f * a * g;
      acc.f *= clamp01(e);
      break;
    default:
      break;  // ken_burns has its own progress; lights move nothing
  }
}

void loopPose(Pose& acc, const Animation& animation, double ph) {
  const double a = animation.amount;
  const double turn = 2.0 * kPi * ph;
  const double swell = 0.5 - 0.5 * std::cos(turn);  // 0 at the ends of a period, 1 in its middle
  const Unit u = unitVector(animation.direction);
  switch (animation.kind) {
    case AnimationKind::Fade:
      acc.f *= static_cast<float>(1.0 - 0.5 * a * swell);
      break;
    case AnimationKind::Slide: {
      double s = -0.05 * a * std::sin(turn);
      acc.dx += static_cast<float>(s * u.x);
      acc.dy += static_cast<float>(s * u.y);
      break;
    }
    case AnimationKind::Pop:
      // The first beat spans ph 0 to 0.14, the second 0.2 to 0.34 at 0.6 of its strength. With a =
      // 1 they peak at scales 1.12 and 1.072; the rest of the period is still.
      acc.m *= static_cast<float>(1.0 + 0.12 * a * (beat(ph / 0.14) + 0.6 * beat((ph - 0.2) / 0.14)));
      break;
    case AnimationKind::Zoom:
      acc.m *= static_cast<float>(1.0 + 0.08 * a * swell);
      break;
    case AnimationKind::Drop:
      acc.dy -= static_cast<float>(0.08 * a * std::sin(kPi * ph));
      break;
    case AnimationKind::Spin:
      // Subtracting makes the loop turn the same way as an entering spin, whose offset shrinks
      // towards 0.
      acc.dr -= static_cast<float>(360.0 * a * ph) * spinSign(animation.direction);
      break;
    case AnimationKind::Swing:
      acc.dr += static_cast<float>(12.0 * a * std::sin(turn));
      break;
    case AnimationKind::Shake:
      // The sines make 3, 7, 5 and 4 whole cycles per period, so the pose at ph = 1 matches ph = 0
      // and repeats without a jump.
      acc.dx += static_cast<float>(0.012 * a *
                                   (0.6 * std::sin(6.0 * kPi * ph) + 0.4 * std::sin(14.0 * kPi * ph + 1.3)));
      acc.dy += static_cast<float>(0.008 * a * std::sin(10.0 * kPi * ph + 0.4));
      acc.dr += static_cast<float>(2.5 * a * std::sin(8.0 * kPi * ph + 0.7));
      break;
    case AnimationKind::Float:
      acc.dy += static_cast<float>(0.03 * a * std::sin(turn));
      break;
    default:
      break;
  }
}

std::optional<double> loopPosition(const Animation& animation, Time dur, Time lt) {
  if (lt < animation.delay) return std::nullopt;
  double period = static_cast<double>(std::max<Time>(animation.duration + animation.gap, 1));
  if (animation.seamless) {
    Time span = std::max<Time>(dur - animation.delay, 1);
    // Rounding down stretches the period: a span of 900 with a nominal period of 400 holds 2
    // repeats of 450. A span shorter than one period gets a single repeat squeezed into it.
    Time whole = std::max<Time>(span / std::max<Time>(animation.duration + animation.gap, 1), 1);
    period = static_cast<double>(span) / static_cast<double>(whole);
  }
  return static_cast<double>(lt - animation.delay) / period;
}

Pose clipPose(const Clip& clip, Time dur, Time lt) {
  Pose acc;
  for (const Animation& animation : clip.animations) {
    if (!animation.enabled || isLight(animation.kind)) continue;
    // At least 1, so that an animation of zero duration does not divide by zero below.
    const double d = static_cast<double>(std::max<Time>(animation.duration, 1));
    if (animation.kind == AnimationKind::KenBurns) {
      // Runs over the whole clip and ignores phase, delay and duration. The drift goes from -0.05
      // to +0.05 times the amount, crossing the centre at e = 0.5.
      float p = static_cast<float>(std::clamp(static_cast<double>(lt) / std::max<Time>(dur, 1), 0.0, 1.0));
      float e = ease(animation.ease, p);
      float drift = 0.05f * animation.amount * (2.0f * e - 1.0f);
      Unit u = unitVector(animation.direction);
      acc.m *= 1.0f + 0.25f * animation.amount * e;
      acc.dx += drift * u.x;
      acc.dy += drift * u.y;
      continue;
    }
    switch (animation.phase) {
      case AnimationPhase::Enter: {
        // Before the delay has passed p is 0, so the clip holds its fully-out pose rather than its
        // resting one.
        double p = std::clamp(static_cast<double>(lt - animation.delay) / d, 0.0, 1.0);
        pose(acc, animation, false, ease(animation.ease, static_cast<float>(p)));
        break;
      }
      case AnimationPhase::Exit: {
        // The delay counts back from the clip's end: with dur 1000, duration 200 and delay 100 the
        // exit runs from 700 to 900, and the clip then stays fully out.
        Time windowStart = dur - animation.duration - animation.delay;
        double p = std::clamp(static_cast<double>(lt - windowStart) / d, 0.0, 1.0);
        pose(acc, animation, true, ease(animation.ease, static_cast<float>(1.0 - p)));
        break;
      }
      case AnimationPhase::Loop:
        if (std::optional<double> x = loopPosition(animation, dur, lt))
          loopPose(acc, animation, *x - std::floor(*x));
        break;
    }
  }
  return acc;
}

}  // namespace zt::project::animate
