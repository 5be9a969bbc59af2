// Keyframe interpolation, the Bezier timing curve and zt_project_clip_value.
#include "project/keyframes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "project_fixture.h"

namespace zt::project {
namespace {

using testing::kSecond;
using testing::makeClip;
using testing::makeKey;
using testing::makeTrack;
using testing::ProjectFixture;

// The curve solved independently: bisection in double precision on the clamped control points.
double referenceBezier(double x1, double y1, double x2, double y2, double u) {
  // At and beyond the ends the answer is fixed, so only values strictly between 0 and 1 are
  // solved.
  if (u <= 0) return 0;
  if (u >= 1) return 1;
  // With both x control points in 0..1 the curve's x never runs backwards, so each u has one
  // solution and bisection can find it. The y values stay unclamped and may carry the result
  // outside 0..1.
  x1 = std::clamp(x1, 0.0, 1.0);
  x2 = std::clamp(x2, 0.0, 1.0);
  // One coordinate of a cubic Bezier whose end points are 0 and 1. The term of the first end point
  // is zero and drops out.
  auto point = [](double s, double p1, double p2) {
    return 3 * (1 - s) * (1 - s) * s * p1 + 3 * (1 - s) * s * s * p2 + s * s * s;
  };
  double lo = 0, hi = 1;
  // Each pass halves the interval and keeps the solution inside it. 200 passes are more than a
  // double can resolve, so the result is as exact as the type allows.
  for (int i = 0; i < 200; ++i) {
    double mid = (lo + hi) / 2;
    (point(mid, x1, x2) < u ? lo : hi) = mid;
  }
  return point((lo + hi) / 2, y1, y2);
}

TEST(CubicBezier, MatchesAnIndependentSolutionAcrossCurves) {
  const Vec4 curves[] = {
      keyframes::kEaseIn,        keyframes::kEaseOut,
      keyframes::kEaseInOut,     {0.25f, 0.1f, 0.25f, 1.0f},  // the keyframe default
      {0.0f, 0.0f, 1.0f, 1.0f},                               // flat at both ends: Newton's slope vanishes
      {1.0f, 0.0f, 0.0f, 1.0f},                               // steep middle: Newton overshoots
      {0.0f, 2.0f, 1.0f, -1.0f},                              // y overshoots both ways
      {0.9f, 0.1f, 0.1f, 0.9f},
  };
  for (const Vec4& c : curves) {
    // Runs from 0.01 to 0.99; the ends have exact answers and are checked in the next test.
    for (int i = 1; i < 100; ++i) {
      float u = static_cast<float>(i) / 100.0f;
      EXPECT_NEAR(keyframes::cubicBezier(c, u), referenceBezier(c[0], c[1], c[2], c[3], u), 2e-4)
          << c[0] << "," << c[1] << "," << c[2] << "," << c[3] << " at " << u;
    }
  }
}

TEST(CubicBezier, EndsAndClampedControlPoints) {
  for (float u : {-1.0f, 0.0f}) EXPECT_EQ(keyframes::cubicBezier(0.3f, 5.0f, 0.6f, 5.0f, u), 0.0f);
  for (float u : {1.0f, 2.0f}) EXPECT_EQ(keyframes::cubicBezier(0.3f, 5.0f, 0.6f, 5.0f, u), 1.0f);
  // x1 = −1 is read as 0, x2 = 3 as 1.
  for (float u : {0.1f, 0.5f, 0.9f}) {
    EXPECT_FLOAT_EQ(keyframes::cubicBezier(-1.0f, 0.2f, 3.0f, 0.8f, u),
                    keyframes::cubicBezier(0.0f, 0.2f, 1.0f, 0.8f, u));
  }
  EXPECT_NEAR(keyframes::cubicBezier(keyframes::kEaseInOut, 0.5f), 0.5f, 1e-6);
  // Ease-in and ease-out mirror each other, so their values at the middle add up to 1: 0.315 +
  // 0.685.
  EXPECT_NEAR(keyframes::cubicBezier(keyframes::kEaseIn, 0.5f), 0.315f, 1e-3);
  EXPECT_NEAR(keyframes::cubicBezier(keyframes::kEaseOut, 0.5f), 0.685f, 1e-3);
}

TEST(KeyframeValue, LinearSegmentsAndEnds) {
  ProjectFixture f;
  List<Keyframe> keys = f.list({makeKey(KeyProperty::X, 100, 10.0f), makeKey(KeyProperty::Y, 50, 99.0f),
                                makeKey(KeyProperty::X, 0, 0.0f)});  // unsorted, another property between
  // Before the first keyframe its value holds, after the last one that one's does. Between them 25
  // of 100 gives 2.5 of 10. The Y keyframe with 99 would show in the results if properties were
  // mixed up.
  struct Case {
    Time lt;
    float expected;
  } cases[] = {{-5, 0}, {0, 0}, {25, 2.5f}, {50, 5}, {100, 10}, {200, 10}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(*keyframes::value(keys, KeyProperty::X, c.lt), c.expected) << c.lt;

  // A property without keyframes gives an empty result, not a zero, so the caller can tell the two
  // apart.
  EXPECT_FALSE(keyframes::value(keys, KeyProperty::Scale, 50));
  List<Keyframe> single = f.list({makeKey(KeyProperty::Opacity, 40, 70.0f)});
  for (Time lt : {Time{0}, Time{40}, Time{1000}})
    EXPECT_EQ(*keyframes::value(single, KeyProperty::Opacity, lt), 70.0f);
}

TEST(KeyframeValue, KeyframesSharingATime) {
  ProjectFixture f;
  List<Keyframe> keys = f.list({makeKey(KeyProperty::X, 100, 10.0f), makeKey(KeyProperty::X, 50, 1.0f),
                                makeKey(KeyProperty::X, 50, 2.0f), makeKey(KeyProperty::X, 0, 0.0f)});
  // The last of the pair ends the segment before it, the first starts the one after it.
  EXPECT_FLOAT_EQ(*keyframes::value(keys, KeyProperty::X, 50), 2.0f);
  // Halfway from 0.0 to the pair's 1.0 gives 0.5; below, halfway from its 2.0 to 10.0 gives 6. At
  // time 50 itself the value is already 2.0, so it jumps there.
  EXPECT_FLOAT_EQ(*keyframes::value(keys, KeyProperty::X, 25), 0.5f);
  EXPECT_FLOAT_EQ(*keyframes::value(keys, KeyProperty::X, 75), 6.0f);
}

TEST(KeyframeValue, SegmentShapes) {
  ProjectFixture f;
  // Evaluates a segment from 1 to 3, so a curve value c reads as 1 + 2c. The shape is set on the
  // first keyframe, because a segment takes its interpolation from the keyframe it starts at.
  auto at = [&](Interp interp, Time lt, Vec4 bezier = {0.25f, 0.1f, 0.25f, 1.0f}) {
    Keyframe first = makeKey(KeyProperty::Scale, 0, 1.0f, interp);
    first.bezier = bezier;
    return *keyframes::value(f.list({first, makeKey(KeyProperty::Scale, 100, 3.0f)}), KeyProperty::Scale, lt);
  };
  EXPECT_FLOAT_EQ(at(Interp::Hold, 0), 1.0f);
  EXPECT_FLOAT_EQ(at(Interp::Hold, 99), 1.0f);
  // Hold keeps the first value up to the last moment before the next keyframe and jumps on it.
  EXPECT_FLOAT_EQ(at(Interp::Hold, 100), 3.0f);
  EXPECT_NEAR(at(Interp::EaseInOut, 50), 2.0f, 1e-5);
  EXPECT_NEAR(at(Interp::EaseIn, 50), 1.0f + 2.0f * 0.315f, 2e-3);
  EXPECT_NEAR(at(Interp::EaseOut, 50), 1.0f + 2.0f * 0.685f, 2e-3);
  // The x of −1 is read as 0, which makes this the same curve as ease-out.
  EXPECT_FLOAT_EQ(at(Interp::Bezier, 50, {-1.0f, 0.0f, 0.58f, 1.0f}), at(Interp::EaseOut, 50));
  // A control point above 1 carries the value past the next keyframe's before it settles.
  EXPECT_GT(at(Interp::Bezier, 50, {0.2f, 2.0f, 0.8f, 1.0f}), 3.0f);
}

TEST(KeyframeValue, KeyframesAtTheEndsOfTimeDoNotOverflow) {
  ProjectFixture f;
  constexpr Time kMin = std::numeric_limits<Time>::min();
  constexpr Time kMax = std::numeric_limits<Time>::max();
  // The distance between these two times is larger than Time can hold, so a plain subtraction of
  // them would overflow.
  List<Keyframe> keys = f.list({makeKey(KeyProperty::X, kMin, 0.0f), makeKey(KeyProperty::X, kMax, 1.0f)});
  EXPECT_NEAR(*keyframes::value(keys, KeyProperty::X, 0), 0.5f, 1e-6);
  EXPECT_NEAR(*keyframes::value(keys, KeyProperty::X, kMax - 1), 1.0f, 1e-6);
}

class ClipValue : public ::testing::Test {
 protected:
  // The keyed clip sits on the second track and starts at 10 s, so finding it takes a search past
  // the first track, and its keyframes take a conversion from project time to clip time.
  void SetUp() override {
    Clip keyed = makeClip("keyed", "a", 10 * kSecond, 0, 4 * kSecond);
    keyed.keyframes =
        f.list({makeKey(KeyProperty::Rotation, 0, 0.0f), makeKey(KeyProperty::Rotation, kSecond, 90.0f),
                makeKey(KeyProperty::Scale, 0, 0.0f)});
    Clip plain = makeClip("plain", "a", 0, 0, 4 * kSecond);
    plain.transform = Transform{0.25f, 0.75f, 2.0f, 30.0f};
    plain.opacity_pct = 100;
    f.model().tracks = f.list({makeTrack("t1", f.list({plain})), makeTrack("t2", f.list({keyed}))});
  }
  // Passes the id as pointer and length, with no terminator promised, just as a caller of the C
  // function would.
  int32_t value(std::string_view id, uint8_t property, Time t, float& out) {
    return zt_project_clip_value(f.handle(), reinterpret_cast<const uint8_t*>(id.data()), id.size(), property,
                                 t, &out);
  }
  ProjectFixture f;
};

TEST_F(ClipValue, StaticValuesOfAClipWithoutKeyframes) {
  // Indexed by property number; x is 0, scale 2, rotation 3 and opacity 4. Reordering these values
  // would test the wrong properties.
  const float expected[] = {0.25f, 0.75f, 2.0f, 30.0f, 100.0f, 1.0f};  // opacity stays a percentage
  for (uint8_t p = 0; p <= 5; ++p) {
    // Starts at a value none of the properties has, so an output left unwritten fails the
    // comparison.
    float out = -1;
    EXPECT_EQ(value("plain", p, kSecond, out), ZT_OK);
    EXPECT_EQ(out, expected[p]) << int(p);
  }
}

TEST_F(ClipValue, KeyedValuesAtClipLocalTime) {
  float out = 0;
  // 10.5 s in the project is 0.5 s in the clip, halfway from 0 to 90 degrees.
  ASSERT_EQ(value("keyed", 3, 10 * kSecond + kSecond / 2, out), ZT_OK);
  EXPECT_FLOAT_EQ(out, 45.0f);
  ASSERT_EQ(value("keyed", 3, 0, out), ZT_OK);  // before the clip: its first moment
  EXPECT_FLOAT_EQ(out, 0.0f);
  ASSERT_EQ(value("keyed", 2, 12 * kSecond, out), ZT_OK);
  EXPECT_EQ(out, 0.0f);  // a keyed scale is reported as keyed, not raised
  // The clip has keyframes, but none for x, so its static value is returned. The fallback is
  // decided for each property, not for the whole clip.
  ASSERT_EQ(value("keyed", 0, 12 * kSecond, out), ZT_OK);
  EXPECT_EQ(out, 0.5f);  // x is not keyed
}

TEST_F(ClipValue, RefusesUnknownClipsAndProperties) {
  // Set once and checked after all the refusals: a refused call must leave the output as it was.
  float out = 7;
  EXPECT_EQ(value("nope", 0, 0, out), ZT_INVALID);
  // A prefix of an existing id must not match it.
  EXPECT_EQ(value("plai", 0, 0, out), ZT_INVALID);
  EXPECT_EQ(value("plain", 6, 0, out), ZT_INVALID);
  EXPECT_EQ(value("", 0, 0, out), ZT_INVALID);
  EXPECT_EQ(zt_project_clip_value(f.handle(), nullptr, 0, 0, 0, &out), ZT_INVALID);
  EXPECT_EQ(out, 7.0f);
}

}  // namespace
}  // namespace zt::project
