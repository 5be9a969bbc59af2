// Layer evaluation of single clips: spans, source times, sizes, matrices, opacity and layer kinds.
#include "project/eval.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "project_fixture.h"

namespace zt::project {
namespace {

using testing::kSecond;
using testing::makeAnimation;
using testing::makeAsset;
using testing::makeClip;
using testing::makeKey;
using testing::makeTrack;
using testing::ProjectFixture;

// Canvas 480 × 270 with a 20-s video of 1920 × 800 (wider than the canvas), an image and a 1-s GIF.
class Eval : public ::testing::Test {
 protected:
  // The order matters: layers report assets by position, so video is 0, image 1 and gif 2 in the
  // checks below.
  void SetUp() override {
    f.model().assets = f.list({makeAsset("video", AssetKind::Video, 1920, 800, 20 * kSecond),
                               makeAsset("image", AssetKind::Image, 640, 360, 0),
                               makeAsset("gif", AssetKind::Gif, 100, 100, kSecond)});
  }
  // Replaces the whole track list with one track. The clips are copied in, so a test that changes
  // its local Clip afterwards must call this again for the change to count.
  void setClips(std::vector<Clip> clips) { f.model().tracks = f.list({makeTrack("t", f.list(clips))}); }
  std::vector<ZtLayer> eval(Time t, size_t capacity = 16) {
    std::vector<ZtLayer> out(capacity);
    size_t n = zt_project_eval(f.handle(), t, out.data(), capacity);
    // The returned count may exceed the capacity, so it is cut to the number of layers really
    // written.
    out.resize(std::min(n, capacity));
    return out;
  }
  // The one layer of the first clip at t, which must exist.
  ZtLayer only(Time t) {
    std::vector<ZtLayer> layers = eval(t);
    EXPECT_EQ(layers.size(), 1u);
    // An empty result has already failed the check above; a default layer lets the test go on
    // without indexing an empty vector.
    return layers.empty() ? ZtLayer{} : layers[0];
  }
  ProjectFixture f;
};

void expectMatrix(const ZtLayer& layer, std::array<float, 6> expected, float tolerance = 1e-3f) {
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(layer.transform[i], expected[i], tolerance) << "matrix element " << i;
}

// Where the matrix puts a point of the unit square.
std::array<float, 2> mapPoint(const ZtLayer& l, float u, float v) {
  // The matrix is stored by columns: elements 0 and 1 are where the unit square's u edge goes, 2
  // and 3 the v edge, and 4 and 5 the position of its corner (0, 0).
  return {u * l.transform[0] + v * l.transform[2] + l.transform[4],
          u * l.transform[1] + v * l.transform[3] + l.transform[5]};
}

TEST_F(Eval, NothingToShow) {
  ZtLayer sentinel{};
  // A value the evaluation would overwrite, showing that the buffer stays untouched when no layer
  // is found.
  sentinel.kind = 99;
  EXPECT_EQ(zt_project_eval(f.handle(), 0, &sentinel, 1), 0u);  // no tracks
  setClips({makeClip("c", "video", 0, 0, kSecond)});
  f.model().tracks[0].hidden = true;
  EXPECT_EQ(zt_project_eval(f.handle(), 0, &sentinel, 1), 0u);
  EXPECT_EQ(sentinel.kind, 99u);
}

TEST_F(Eval, CountsEveryLayerButWritesOnlyCapacity) {
  f.model().tracks = f.list({makeTrack("a", f.list({makeClip("c1", "video", 0, 0, kSecond)})),
                             makeTrack("b", f.list({makeClip("c2", "image", 0, 0, kSecond)})),
                             makeTrack("c", f.list({makeClip("c3", "gif", 0, 0, kSecond)}))});
  // With no buffer and capacity 0 the call just counts, so a caller can size its buffer first.
  EXPECT_EQ(zt_project_eval(f.handle(), 0, nullptr, 0), 3u);
  std::vector<ZtLayer> two(2);
  two.push_back(ZtLayer{});
  // The third element lies beyond the capacity of 2 passed below and must keep its 99, although
  // three layers are counted.
  two[2].kind = 99;
  EXPECT_EQ(zt_project_eval(f.handle(), 0, two.data(), 2), 3u);
  EXPECT_EQ(two[0].track_index, 0u);  // drawing order follows the track list
  EXPECT_EQ(two[1].track_index, 1u);
  EXPECT_EQ(two[2].kind, 99u);
}

TEST_F(Eval, AClipIsShownFromItsStartUpToItsEnd) {
  setClips({makeClip("c", "video", 10 * kSecond, 0, 2 * kSecond)});
  EXPECT_EQ(eval(10 * kSecond - 1).size(), 0u);
  EXPECT_EQ(eval(10 * kSecond).size(), 1u);
  EXPECT_EQ(eval(12 * kSecond - 1).size(), 1u);
  EXPECT_EQ(eval(12 * kSecond).size(), 0u);
  // One flick of media at 400 % lasts a quarter of a flick on the timeline, which rounds to 0.
  Clip empty = makeClip("e", "video", 0, 0, 1);
  empty.speed_pct = 400;  // a timeline duration of 0 is never shown
  setClips({empty});
  EXPECT_EQ(eval(0).size(), 0u);
}

TEST_F(Eval, ClipsThatCannotBeDrawnAreLeftOutAndNotCounted) {
  Clip missing = makeClip("m", "no such asset", 0, 0, kSecond);
  Clip caption = makeClip("cap", "", 0, 0, kSecond);
  caption.text = Text{};
  caption.text->height = 40;  // width 0: not measured yet
  setClips({missing, caption, makeClip("ok", "image", 0, 0, kSecond)});
  std::vector<ZtLayer> layers = eval(0);
  ASSERT_EQ(layers.size(), 1u);
  // The index is the clip's position in its track, not among the drawn layers, so the two skipped
  // clips still count.
  EXPECT_EQ(layers[0].clip_index, 2u);
}

TEST_F(Eval, SourceTimes) {
  const Time in = 2 * kSecond, out = 6 * kSecond;
  // The time is given relative to the clip's start, which differs between the clips below.
  auto at = [&](Clip clip, Time local) {
    setClips({clip});
    return only(clip.start + local).source_time;
  };
  Clip fast = makeClip("c", "video", kSecond, in, out);
  fast.speed_pct = 200;
  Clip reversed = fast;
  reversed.reverse = true;
  Clip frozen = makeClip("c", "video", 0, in, out);
  frozen.freeze = 99 * kSecond;
  Clip frozenEarly = frozen;
  frozenEarly.freeze = -5;
  Clip image = makeClip("c", "image", 0, in, out);
  // Its source range is far longer than the 1-s GIF, which is allowed because GIF times wrap
  // around instead of clamping.
  Clip gif = makeClip("c", "gif", 0, kSecond / 2, 10 * kSecond);
  Clip still = gif;
  still.animate = false;
  Clip odd = makeClip("c", "video", 0, in, out);
  odd.speed_pct = 150;

  // A quarter second at 200 % consumes half a second of media.
  EXPECT_EQ(at(fast, kSecond / 4), in + kSecond / 2);
  // Reverse playback starts at the last flick before source_out, since source_out itself is
  // already outside the clip; hence the extra 1.
  EXPECT_EQ(at(reversed, kSecond / 4), out - 1 - kSecond / 2);
  EXPECT_EQ(at(frozen, 0), 20 * kSecond - 1);  // beyond the media: its last flick
  EXPECT_EQ(at(frozenEarly, kSecond), 0);
  EXPECT_EQ(at(image, kSecond), 0);
  EXPECT_EQ(at(gif, kSecond / 4), kSecond * 3 / 4);
  EXPECT_EQ(at(gif, kSecond * 3 / 4), kSecond / 4);  // wrapped at the GIF's length
  EXPECT_EQ(at(still, kSecond * 3 / 4), 0);
  EXPECT_EQ(at(odd, 1), in + 2);  // 1.5 flicks round away from zero
}

TEST_F(Eval, MediaBeyondTheClipClampsToTheAsset) {
  Clip clip = makeClip("c", "video", 10 * kSecond, 19 * kSecond, 20 * kSecond);
  f.model().tracks = f.list({makeTrack("t", f.list({clip}))});
  // Calling clipLayer directly skips the check that the clip is on screen at t, which makes times
  // outside its span reachable. The result is dereferenced, so a layer must come back.
  auto source = [&](Time t) { return eval::clipLayer(f.model(), 0, 0, t)->source_time; };
  EXPECT_EQ(source(9 * kSecond), 18 * kSecond);       // before the clip, media before source_in
  EXPECT_EQ(source(15 * kSecond), 20 * kSecond - 1);  // past the media's end
  // At the extremes of Time, plain arithmetic with start and source_in could overflow; the result
  // must still be clamped to the media's first or last flick.
  EXPECT_EQ(source(std::numeric_limits<Time>::max()), 20 * kSecond - 1);
  EXPECT_EQ(source(std::numeric_limits<Time>::min()), 0);
  Clip gif = makeClip("g", "gif", 0, 0, kSecond);
  f.model().tracks = f.list({makeTrack("t", f.list({gif}))});
  ZtLayer layer = *eval::clipLayer(f.model(), 0, 0, -kSecond / 4);
  EXPECT_EQ(layer.source_time, kSecond * 3 / 4);  // negative times wrap into the animation too
}

TEST_F(Eval, SizesByFitFillStretchAndCrop) {
  struct Case {
    const char* name;
    Fit fit;
    Crop crop;
    // Fit takes the smaller of 480/1920 = 0.25 and 270/800 = 0.3375, fill the larger: 1920 ×
    // 0.3375 = 648 wide, so x starts at (480 − 648) / 2 = −84. Cropping comes first: half the
    // width is 960 × 800, which is limited by height, giving 324 × 270 at x = 78.
    std::array<float, 6> matrix;
  } cases[] = {
      // 1920 × 800 fitted into 480 × 270: 480 × 200, letterboxed.
      {"fit", Fit::Fit, {0, 0, 1, 1}, {480, 0, 0, 200, 0, 35}},
      {"fill", Fit::Fill, {0, 0, 1, 1}, {648, 0, 0, 270, -84, 0}},
      {"stretch", Fit::Stretch, {0, 0, 1, 1}, {480, 0, 0, 270, 0, 0}},
      {"cropped half", Fit::Fit, {0.5f, 0, 0.5f, 1}, {324, 0, 0, 270, 78, 0}},
  };
  for (const Case& c : cases) {
    Clip clip = makeClip("c", "video", 0, 0, kSecond);
    clip.fit = c.fit;
    clip.crop = c.crop;
    setClips({clip});
    ZtLayer layer = only(0);
    SCOPED_TRACE(c.name);
    expectMatrix(layer, c.matrix);
    EXPECT_EQ(layer.src_rect[0], c.crop.x);
    EXPECT_EQ(layer.src_rect[2], c.crop.w);
    EXPECT_EQ(layer.kind, ZT_LAYER_VIDEO);
    EXPECT_EQ(layer.asset_index, 0u);
  }
}

TEST_F(Eval, RestingPlacementIsExact) {
  setClips({makeClip("c", "video", 0, 0, kSecond)});
  ZtLayer layer = only(0);
  const float expected[6] = {480, 0, 0, 200, 0, 35};
  // Compared without tolerance: a clip with default placement must land on exact numbers, so
  // rounding noise from the matrix calculation fails here.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(layer.transform[i], expected[i]) << i;
}

TEST_F(Eval, RotationScaleAndPositionKeepTheCentre) {
  Clip clip = makeClip("c", "video", 0, 0, kSecond);
  clip.transform = Transform{0.25f, 0.75f, 2.0f, 90.0f};
  setClips({clip});
  ZtLayer layer = only(0);
  // The fitted 480 × 200 doubles to 960 × 400. Turned by 90°, the u edge points down and the v
  // edge left. The corner is the centre (120, 202.5) minus half of both edges: (120 + 200, 202.5 −
  // 480).
  expectMatrix(layer, {0, 2 * 480, -2 * 200, 0, 0.25f * 480 + 200, 0.75f * 270 - 480});
  std::array<float, 2> centre = mapPoint(layer, 0.5f, 0.5f);
  EXPECT_NEAR(centre[0], 120.0f, 1e-3);
  EXPECT_NEAR(centre[1], 202.5f, 1e-3);
}

TEST_F(Eval, KeyframesReplaceStaticPlacement) {
  Clip clip = makeClip("c", "video", kSecond, 0, 2 * kSecond);
  clip.keyframes = f.list({makeKey(KeyProperty::X, 0, 0.0f), makeKey(KeyProperty::X, kSecond, 1.0f),
                           makeKey(KeyProperty::Scale, 0, 0.0f)});
  setClips({clip});
  // Key times count from the clip's start at 1 s, so this is 0.5 s into the clip and x is halfway
  // between its keys: 0.5 × 480 = 240.
  ZtLayer layer = only(kSecond + kSecond / 2);
  // A keyed scale of 0 is raised to 0.001, so the layer keeps a size and a centre.
  EXPECT_NEAR(layer.transform[0], 0.48f, 1e-5);
  EXPECT_NEAR(layer.transform[3], 0.2f, 1e-5);
  EXPECT_NEAR(mapPoint(layer, 0.5f, 0.5f)[0], 240.0f, 1e-3);
  ZtLayer later = *eval::clipLayer(f.model(), 0, 0, 10 * kSecond);  // held at the clip's last moment
  EXPECT_NEAR(mapPoint(later, 0.5f, 0.5f)[0], 480.0f, 1e-3);
}

TEST_F(Eval, OpacityFromPercentKeyframesFadesAndAnimations) {
  Clip clip = makeClip("c", "video", 0, 0, 4 * kSecond);
  clip.opacity_pct = 50;
  clip.fade_in = kSecond;
  clip.fade_out = kSecond;
  setClips({clip});
  EXPECT_FLOAT_EQ(only(0).opacity, 0.0f);
  // The factors multiply: 50 % opacity times a fade that is half done gives 0.25.
  EXPECT_FLOAT_EQ(only(kSecond / 2).opacity, 0.25f);
  EXPECT_FLOAT_EQ(only(2 * kSecond).opacity, 0.5f);
  EXPECT_FLOAT_EQ(only(3 * kSecond + kSecond / 2).opacity, 0.25f);
  float last = only(4 * kSecond - 1).opacity;  // one flick of the fade remains
  EXPECT_GT(last, 0.0f);
  EXPECT_LT(last, 1e-8f);

  // The fades are switched off so that the values below come from keyframes and animation alone.
  clip.fade_in = clip.fade_out = 0;
  clip.keyframes =
      f.list({makeKey(KeyProperty::Opacity, 0, 150.0f), makeKey(KeyProperty::Opacity, 2 * kSecond, -10.0f)});
  Animation fade =
      makeAnimation(AnimationKind::Fade, AnimationPhase::Loop, 4 * kSecond);  // 0.75 at a quarter
  clip.animations = f.list({fade});
  setClips({clip});
  EXPECT_FLOAT_EQ(only(0).opacity, 1.0f);  // keyed percent is clamped to 100
  // After the last key its value holds: −10 percent, clamped to 0.
  EXPECT_FLOAT_EQ(only(3 * kSecond).opacity, 0.0f);
  clip.keyframes = {};
  setClips({clip});
  // Without keyframes the static 50 percent applies again, multiplied by the animation's 0.75.
  EXPECT_NEAR(only(kSecond).opacity, 0.5f * 0.75f, 1e-6);
}

TEST_F(Eval, AnimationsMoveScaleAndTurnTheLayer) {
  Clip clip = makeClip("c", "image", 0, 0, 4 * kSecond);
  Animation zoom = makeAnimation(AnimationKind::Zoom, AnimationPhase::Enter, kSecond);  // m = 2 at the start
  Animation slide = makeAnimation(AnimationKind::Slide, AnimationPhase::Enter, kSecond);
  slide.direction = Direction::Right;
  slide.amount = 0.5f;
  Animation swing = makeAnimation(AnimationKind::Swing, AnimationPhase::Enter, kSecond);
  swing.amount = 1.5f;  // -90 degrees
  clip.animations = f.list({zoom, slide, swing});
  setClips({clip});
  // A layer with opacity 0 is still returned and counted; being invisible does not drop it.
  ZtLayer layer = only(0);
  EXPECT_FLOAT_EQ(layer.motion_scale, 2.0f);
  EXPECT_FLOAT_EQ(layer.opacity, 0.0f);  // zoom and swing start invisible
  // 640 × 360 fits 480 × 270 exactly; doubled and turned by −90°.
  expectMatrix(layer, {0, -960, 540, 0, 480 - 270, 135 + 480});
  EXPECT_NEAR(mapPoint(layer, 0.5f, 0.5f)[0], 480.0f, 1e-3);  // x 0.5 + 0.5
}

TEST_F(Eval, AdjustmentLayersCoverTheCanvasAndIgnoreMotion) {
  Clip adjust = makeClip("adj", "", kSecond, 0, 4 * kSecond);
  adjust.adjust = true;
  adjust.blend = Blend::Overlay;
  Animation slide = makeAnimation(AnimationKind::Slide, AnimationPhase::Enter, 2 * kSecond);
  // Linear easing makes the halfway point exact: 1 s into a 2-s animation gives the 0.5 opacity
  // checked at the end.
  slide.ease = Ease::Linear;
  Animation zoom = makeAnimation(AnimationKind::Zoom, AnimationPhase::Enter, 2 * kSecond);
  zoom.ease = Ease::Linear;
  adjust.animations = f.list({slide, zoom});
  setClips({adjust});
  ZtLayer layer = only(2 * kSecond);
  EXPECT_EQ(layer.kind, ZT_LAYER_ADJUSTMENT);
  EXPECT_EQ(layer.asset_index, ZT_NO_ASSET);
  EXPECT_EQ(layer.source_time, kSecond);
  EXPECT_EQ(layer.blend, static_cast<uint32_t>(Blend::Overlay));
  // Zero tolerance: neither the slide nor the zoom may shift the canvas-sized rectangle, even
  // slightly.
  expectMatrix(layer, {480, 0, 0, 270, 0, 0}, 0);
  EXPECT_EQ(layer.motion_scale, 1.0f);
  EXPECT_FLOAT_EQ(layer.opacity, 0.5f);  // the zoom's opacity still applies
}

TEST_F(Eval, CaptionsUseTheirMeasuredSizeAndReveal) {
  Clip caption = makeClip("cap", "", 0, 0, 2 * kSecond);
  caption.text = Text{};
  caption.text->width = 200;
  caption.text->height = 50;
  caption.keyframes =
      f.list({makeKey(KeyProperty::Reveal, 0, -1.0f), makeKey(KeyProperty::Reveal, kSecond, 3.0f)});
  setClips({caption});
  struct Case {
    Time t;
    float reveal;
  } cases[] = {{0, 0.0f}, {kSecond / 2, 1.0f}, {kSecond / 8, 0.0f}, {kSecond * 3 / 8, 0.5f}};
  for (const Case& c : cases) {
    ZtLayer layer = only(c.t);
    EXPECT_EQ(layer.kind, ZT_LAYER_CAPTION);
    EXPECT_EQ(layer.asset_index, ZT_NO_ASSET);
    EXPECT_EQ(layer.source_time, c.t);
    EXPECT_FLOAT_EQ(layer.reveal, c.reveal) << c.t;
    // A caption keeps its measured size and is not fitted to the canvas. It is centred at (480 −
    // 200) / 2 = 140 and (270 − 50) / 2 = 110.
    expectMatrix(layer, {200, 0, 0, 50, 140, 110}, 0);
    EXPECT_EQ(layer.src_rect[2], 1.0f);
  }
  caption.keyframes = {};
  setClips({caption});
  // Without reveal keys the caption is shown in full.
  EXPECT_EQ(only(0).reveal, 1.0f);
}

TEST_F(Eval, NeutralFieldsOfOrdinaryLayers) {
  Clip clip = makeClip("c", "image", 0, 0, kSecond);
  clip.blend = Blend::Divide;
  // The first clip starts at 5 s and is not drawn at 0, yet it still takes up index 0, so the
  // drawn clip reports index 1.
  setClips({makeClip("x", "image", 5 * kSecond, 0, kSecond), clip});
  ZtLayer layer = only(0);
  EXPECT_EQ(layer.asset_index, 1u);
  EXPECT_EQ(layer.kind, ZT_LAYER_IMAGE);
  EXPECT_EQ(layer.clip_index, 1u);
  // The literal number pins the value that callers of the C interface receive; reordering the
  // Blend enumeration would break it.
  EXPECT_EQ(layer.blend, 26u);
  EXPECT_EQ(layer.mask[0], -1e9f);
  EXPECT_EQ(layer.mask[3], 1e9f);
  EXPECT_EQ(layer.color[3], 0.0f);
  EXPECT_EQ(layer.reveal, 1.0f);
  EXPECT_EQ(layer.motion_scale, 1.0f);
  EXPECT_EQ(layer.opacity, 1.0f);
}

}  // namespace
}  // namespace zt::project
