// Transitions as layers: windows around the cut, what each kind draws, dips, and the active table.
#include "project/transition_layers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "project_fixture.h"

namespace zt::project {
namespace {

using testing::kSecond;
using testing::makeAsset;
using testing::makeClip;
using testing::makeTrack;
using testing::ProjectFixture;

// Evaluates a small project at chosen times and compares the layers that come back, so window,
// limits and drawing are tested together through zt_project_eval; dipColor and activeTransitions
// are also called directly. The fixture keeps left and right as working copies: setTrack puts them
// into the model and setTransition replaces the transition list, so a change to a clip has no
// effect until setTrack runs again. Layers are listed from bottom to top. Test times are mostly
// built from the cut, and at(p) fits the default half-second duration alone.
constexpr Time kCut = 10 * kSecond;
constexpr Time kHalfSecond = kSecond / 2;

// Two 10-s clips of a 480 × 270 video meeting at 10 s, with 15 s of media after the left clip's
// out point and 5 s before the right clip's in point.
class Transitions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 30 s length matters: with both clips using 5 s to 15 s, it fixes the spare media that
    // the limit tests count on.
    f.model().assets = f.list({makeAsset("v", AssetKind::Video, 480, 270, 30 * kSecond)});
    left = makeClip("A", "v", 0, 5 * kSecond, 15 * kSecond);
    right = makeClip("B", "v", kCut, 5 * kSecond, 15 * kSecond);
    setTrack();
  }
  void setTrack() { f.model().tracks = f.list({makeTrack("t", f.list({left, right}))}); }
  Transition makeTransition(TransitionKind kind, Time duration) {
    Transition tr;
    tr.id = Str("x");
    tr.track = Str("t");
    tr.left = Str("A");
    tr.right = Str("B");
    tr.kind = kind;
    tr.duration = duration;
    return tr;
  }
  void setTransition(TransitionKind kind, Time duration = kHalfSecond, std::string_view color = "#000000FF") {
    Transition tr = makeTransition(kind, duration);
    tr.color = color;
    f.model().transitions = f.list({tr});
  }
  std::vector<ZtLayer> eval(Time t) {
    std::vector<ZtLayer> out(8);
    // The returned count is capped at the buffer size, so a count above eight would not pad the
    // vector with blank layers.
    out.resize(std::min<size_t>(zt_project_eval(f.handle(), t, out.data(), out.size()), out.size()));
    return out;
  }
  // The time at raw progress p of a half-second transition at the cut.
  static Time at(double p) { return kCut - kHalfSecond / 2 + static_cast<Time>(p * kHalfSecond); }

  ProjectFixture f;
  Clip left, right;
};

TEST_F(Transitions, WindowIsCentredOnTheCutAndReplacesBothClips) {
  setTransition(TransitionKind::Crossfade);
  struct Case {
    Time t;
    std::vector<uint32_t> clips;
  } cases[] = {
      {kCut - kSecond / 4 - 1, {0}},    {kCut - kSecond / 4, {0, 1}}, {kCut, {0, 1}},
      {kCut + kSecond / 4 - 1, {0, 1}}, {kCut + kSecond / 4, {1}},
  };
  // The window includes its start and excludes its end: half a second runs from 9.75 s up to, but
  // not including, 10.25 s. Before it A is drawn alone, after it B.
  for (const Case& c : cases) {
    std::vector<uint32_t> got;
    for (const ZtLayer& l : eval(c.t)) got.push_back(l.clip_index);
    EXPECT_EQ(got, c.clips) << c.t;
  }
}

TEST_F(Transitions, BothClipsShowMediaBeyondTheirRangesAtTheSameProjectTime) {
  setTransition(TransitionKind::Crossfade);
  std::vector<ZtLayer> layers = eval(at(0.25));  // 1/8 s before the cut
  ASSERT_EQ(layers.size(), 2u);
  // Source time runs on linearly from the clip's start: at 9.875 s, A shows 5 + 9.875 = 14.875 s
  // and B shows 5 - 0.125 = 4.875 s.
  EXPECT_EQ(layers[0].source_time, 15 * kSecond - kSecond / 8);
  EXPECT_EQ(layers[1].source_time, 5 * kSecond - kSecond / 8);  // before the right clip's in point
}

TEST_F(Transitions, DurationIsLimitedBySpareMedia) {
  setTransition(TransitionKind::Crossfade, 100 * kSecond);  // limited to twice the 5 s before B
  // Twice 5 s is 10 s, half of it on each side of the cut, so the window runs from 5 s to 15 s.
  EXPECT_EQ(eval(5 * kSecond - 1).size(), 1u);
  EXPECT_EQ(eval(5 * kSecond).size(), 2u);
  EXPECT_EQ(eval(15 * kSecond - 1).size(), 2u);
  EXPECT_EQ(eval(15 * kSecond).size(), 1u);

  // Moving both ends keeps A 10 s long, so it still meets B, but its out point now equals the end
  // of the asset and the limit drops to 0.
  left.source_out = 30 * kSecond;  // no media after A: the transition cannot run
  left.source_in = 20 * kSecond;
  setTrack();
  EXPECT_EQ(eval(kCut - 1).size(), 1u);
}

TEST_F(Transitions, OddDurationsPutTheLongerHalfAfterTheCut) {
  // Integer halving puts 3 / 2 = 1 flick before the cut and leaves 2 after it, so the window
  // covers cut - 1, cut and cut + 1.
  setTransition(TransitionKind::Crossfade, 3);
  EXPECT_EQ(eval(kCut - 2).size(), 1u);
  EXPECT_EQ(eval(kCut - 1).size(), 2u);
  EXPECT_EQ(eval(kCut + 1).size(), 2u);
  EXPECT_EQ(eval(kCut + 2).size(), 1u);
}

TEST_F(Transitions, IgnoredUnlessOnThisTrackAtACut) {
  Transition otherTrack = makeTransition(TransitionKind::Crossfade, kHalfSecond);
  otherTrack.track = Str("T");  // ids compare byte for byte
  Transition swapped = makeTransition(TransitionKind::Crossfade, kHalfSecond);
  std::swap(swapped.left, swapped.right);
  f.model().transitions = f.list({otherTrack, swapped});
  // With neither transition in effect the clips play as a plain cut, one layer on either side.
  EXPECT_EQ(eval(kCut - 1).size(), 1u);
  EXPECT_EQ(eval(kCut).size(), 1u);

  setTransition(TransitionKind::Crossfade);
  // A hidden track draws nothing, even with a valid transition running at that time.
  f.model().tracks[0].hidden = true;
  EXPECT_EQ(eval(kCut).size(), 0u);
}

TEST_F(Transitions, EveryKindAtSeveralProgressValues) {
  struct Expect {
    uint32_t clip;
    float opacity;
    std::array<float, 4> mask;
    float tx;
  };
  constexpr float kOpen = 1e9f;
  const std::array<float, 4> open{-kOpen, -kOpen, kOpen, kOpen};
  // Opacity follows raw progress, while wipes, slides, pushes and the zoom's size follow this
  // eased value. Both are 0.5 at the middle, so the rows at 0.25 are the ones that tell them
  // apart.
  const float e25 = 0.12916193f;  // the ease-in-out curve at 0.25
  // Layers are given in drawing order, and masks as left, top, right and bottom edges on the
  // canvas: a left wipe at 0.5 shows B from 240 of 480 rightwards. Zoom draws A last, fading out
  // on top of B.
  struct Case {
    TransitionKind kind;
    double p;
    std::vector<Expect> layers;
  } cases[] = {
      {TransitionKind::Crossfade, 0.25, {{0, 1, open, 0}, {1, 0.25f, open, 0}}},
      {TransitionKind::Crossfade, 0.75, {{0, 1, open, 0}, {1, 0.75f, open, 0}}},
      {TransitionKind::WipeLeft, 0.5, {{0, 1, open, 0}, {1, 1, {240, -kOpen, kOpen, kOpen}, 0}}},
      {TransitionKind::WipeLeft, 0.25, {{0, 1, open, 0}, {1, 1, {(1 - e25) * 480, -kOpen, kOpen, kOpen}, 0}}},
      {TransitionKind::WipeRight, 0.25, {{0, 1, open, 0}, {1, 1, {-kOpen, -kOpen, e25 * 480, kOpen}, 0}}},
      {TransitionKind::WipeUp, 0.5, {{0, 1, open, 0}, {1, 1, {-kOpen, 135, kOpen, kOpen}, 0}}},
      {TransitionKind::WipeDown, 0.25, {{0, 1, open, 0}, {1, 1, {-kOpen, -kOpen, kOpen, e25 * 270}, 0}}},
      {TransitionKind::SlideLeft, 0.25, {{0, 1, open, 0}, {1, 1, open, (1 - e25) * 480}}},
      {TransitionKind::SlideRight, 0.5, {{0, 1, open, 0}, {1, 1, open, -240}}},
      {TransitionKind::PushLeft, 0.25, {{0, 1, open, -e25 * 480}, {1, 1, open, (1 - e25) * 480}}},
      {TransitionKind::PushRight, 0.5, {{0, 1, open, 240}, {1, 1, open, -240}}},
      {TransitionKind::Zoom, 0.5, {{1, 1, open, 0}, {0, 0.5f, open, -0.25f * 240}}},
      {TransitionKind::Zoom, 0.25, {{1, 1, open, 0}, {0, 0.75f, open, -0.5f * e25 * 240}}},
  };
  for (const Case& c : cases) {
    setTransition(c.kind);
    std::vector<ZtLayer> layers = eval(at(c.p));
    SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << " at " << c.p);
    ASSERT_EQ(layers.size(), c.layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
      const Expect& x = c.layers[i];
      EXPECT_EQ(layers[i].clip_index, x.clip);
      EXPECT_NEAR(layers[i].opacity, x.opacity, 1e-6);
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(layers[i].mask[k], x.mask[k], 1e-3) << "mask " << k;
      // Element 4 is the horizontal shift: a left slide at 0.25 has B still (1 - 0.12916193) *
      // 480, about 418, to the right.
      EXPECT_NEAR(layers[i].transform[4], x.tx, 1e-3);
    }
  }
}

TEST_F(Transitions, ZoomGrowsTheLeftClipAboutTheCanvasCentre) {
  setTransition(TransitionKind::Zoom);
  std::vector<ZtLayer> layers = eval(at(0.5));
  ASSERT_EQ(layers.size(), 2u);
  const ZtLayer& a = layers[1];
  // The scale is 1 plus half the eased progress, 1.25 at the middle. Shifting by (1 - k) times
  // half the canvas keeps the centre in place, vertically -0.25 * 135 = -33.75.
  const float k = 1.25f;
  EXPECT_NEAR(a.transform[0], 480 * k, 1e-3);
  EXPECT_NEAR(a.transform[3], 270 * k, 1e-3);
  EXPECT_NEAR(a.transform[5], (1 - k) * 135, 1e-3);
}

TEST_F(Transitions, DipShowsOneClipUnderASolid) {
  setTransition(TransitionKind::Dip, kHalfSecond, "#FF000080");
  // The last two digits of the colour, 80, are 128 of 255. This alpha is the solid's peak opacity,
  // reached at the cut where A gives way to B; at 0.25 and 0.75 it is half that.
  const float alpha = 128.0f / 255.0f;
  struct Case {
    double p;
    uint32_t clip;
    float solidOpacity;
  } cases[] = {{0.25, 0, 0.5f * alpha}, {0.5, 1, alpha}, {0.75, 1, 0.5f * alpha}};
  for (const Case& c : cases) {
    std::vector<ZtLayer> layers = eval(at(c.p));
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].clip_index, c.clip) << c.p;
    EXPECT_EQ(layers[0].kind, ZT_LAYER_VIDEO);
    const ZtLayer& solid = layers[1];
    EXPECT_NEAR(solid.opacity, c.solidOpacity, 1e-6) << c.p;
    EXPECT_EQ(solid.kind, ZT_LAYER_SOLID);
    EXPECT_EQ(solid.asset_index, ZT_NO_ASSET);
    // The solid keeps index 0 even when the clip beneath it is B, so the index does not tell which
    // clip is showing.
    EXPECT_EQ(solid.clip_index, 0u);
    EXPECT_EQ(solid.source_time, 0);
    EXPECT_EQ(solid.blend, 0u);
    const float canvas[6] = {480, 0, 0, 270, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(solid.transform[i], canvas[i]);
    EXPECT_EQ(solid.color[0], 1.0f);
    EXPECT_EQ(solid.color[1], 0.0f);
    EXPECT_FLOAT_EQ(solid.color[3], alpha);
    EXPECT_EQ(solid.reveal, 1.0f);
    EXPECT_EQ(solid.motion_scale, 1.0f);
    EXPECT_EQ(solid.mask[0], -1e9f);
  }
}

// Six or eight hex digits are read, in either case, and six mean full opacity. A missing #, a bad
// digit or another length gives opaque black rather than an error.
TEST(DipColor, ReadsBothColourFormsAndFallsBackToBlack) {
  struct Case {
    const char* text;
    std::array<float, 4> rgba;
  } cases[] = {
      {"#FF000080", {1, 0, 0, 128 / 255.0f}},
      {"#00ff00", {0, 1, 0, 1}},
      {"#336699FF", {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1}},
      {"black", {0, 0, 0, 1}},
      {"#GG0000", {0, 0, 0, 1}},
      {"#FF00", {0, 0, 0, 1}},
      {"", {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    std::array<float, 4> got = eval::dipColor(Str(c.text));
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], c.rgba[i]) << c.text << " channel " << i;
  }
}

TEST_F(Transitions, AMissingSideIsNotDrawn) {
  right.asset = Str("");
  right.text = Text{};  // a caption not measured yet: no layer of its own
  setTrack();
  setTransition(TransitionKind::Crossfade);
  // A's own range has ended at the cut, so a layer from clip 0 shows that the transition still
  // runs and holds A although B yields nothing.
  std::vector<ZtLayer> layers = eval(kCut);
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0].clip_index, 0u);
}

TEST_F(Transitions, AtMostEightRunOnOneTrack) {
  std::vector<Transition> many;
  std::vector<std::string> ids;
  // The id strings are complete before the first Str is made from one, so no push_back can move a
  // string already in use.
  for (int i = 0; i < 9; ++i) ids.push_back("x" + std::to_string(i));
  for (int i = 0; i < 9; ++i) {
    Transition tr = makeTransition(TransitionKind::Crossfade, kHalfSecond);
    tr.id = Str(ids[i]);
    many.push_back(tr);
  }
  f.model().transitions = f.list(many);
  // Nine transitions cover the cut at once; the table fills in model order, so x0 to x7 are kept
  // and x8 is left out.
  eval::ActiveTransitions active = eval::activeTransitions(f.model(), 0, kCut);
  ASSERT_EQ(active.size, eval::kMaxActiveTransitions);
  for (size_t i = 0; i < active.size; ++i) EXPECT_EQ(active.items[i].transition->id.view(), ids[i]);
  // Eight active entries still give one pair of layers, not a pair for each transition.
  EXPECT_EQ(eval(kCut).size(), 2u);
}

}  // namespace
}  // namespace zt::project
