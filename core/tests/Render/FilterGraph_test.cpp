// Tests of LayerEffects.of, the filter graph's passes and slots, and the light passes.
#include "Render/FilterGraph.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <limits>

#include "../Engine/ProjectDocuments.h"
#include "EffectFixtures.h"
#include "Engine/EngineProject.h"
#include "Render/CommandBuffer.h"
#include "Render/FilterKernels.h"
#include "Render/LightKernels.h"
#include "Render/MaskTextures.h"

namespace zoetra {
namespace {

using testing::pixelOf;
using testing::Rgba8;
using testing::sheetOf;
using Kind = ProjectSnapshot::FilterKind;
using AnimationKind = ProjectSnapshot::AnimationKind;

// Side of the canvas, the test sheets and the layers placed on them. The fixed pixel positions
// below rely on it: 8 is the middle, and 3 and 12 lie clearly in the left and right halves.
constexpr int kCanvasSide = 16;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The default four zero params matter because the block built for a pass carries four. Tests pass
// an empty or longer vector only where the count itself is under test. Both colours are set for
// every kind, though only some kinds use them.
ProjectSnapshot::Filter filterOf(Kind kind, double amount, std::vector<double> params = {0, 0, 0, 0},
                                 bool enabled = true) {
  ProjectSnapshot::Filter filter;
  filter.id = QStringLiteral("f1");
  filter.kind = kind;
  filter.amount = amount;
  filter.params = std::move(params);
  filter.color = QStringLiteral("#00FF00FF");
  filter.color2 = QStringLiteral("#FFFFFFFF");
  filter.enabled = enabled;
  return filter;
}

// The layer starts zeroed, so whatever is not set here is 0. The transform scales the unit square
// by 16 both ways without an offset, which makes the layer cover the whole canvas; its first entry
// later turns up as placement[0].
ZtLayer layerOf(uint32_t kind, uint32_t track = 0, uint32_t clip = 0) {
  ZtLayer layer{};
  layer.kind = kind;
  layer.track_index = track;
  layer.clip_index = clip;
  const float transform[6] = {kCanvasSide, 0, 0, kCanvasSide, 0, 0};
  std::copy(transform, transform + 6, layer.transform);
  return layer;
}

// The clip is the only one on the only track, so just the indices 0, 0 point at something. A test
// can ask for track 1 or clip 1 to get a layer whose clip does not exist.
ProjectSnapshot snapshotWith(const ProjectSnapshot::Clip& clip) {
  ProjectSnapshot snapshot;
  snapshot.canvas.width = kCanvasSide;
  snapshot.canvas.height = kCanvasSide;
  ProjectSnapshot::Track track;
  track.clips = {clip};
  snapshot.tracks = {track};
  return snapshot;
}

class FilterGraphTest : public ::testing::Test {
 protected:
  // Must stay above the graph: members are initialised in the order they are declared, and the
  // graph is built from this device. Googletest makes a new fixture object for each test, so no
  // test sees slots filled by another.
  std::shared_ptr<RenderDevice> device = testing::effectsDevice();
  FilterGraph graph{device};
  CommandBuffer commands;
  Texture image = testing::fixtureSheet(kCanvasSide, kCanvasSide);
};

TEST_F(FilterGraphTest, LayerEffectsOfSolidsDisabledFiltersAndAdjustmentClips) {
  ProjectSnapshot::Clip clip;
  clip.filters = {filterOf(Kind::invert, 0, {}, false), filterOf(Kind::blur, 3, {}, false)};
  EXPECT_FALSE(LayerEffects::of(layerOf(ZT_LAYER_IMAGE), snapshotWith(clip), nullptr, 0, *device))
      << "only disabled filters: the plain path";
  // mayApply gets neither time, project nor device, so it can only answer from the snapshot. It is
  // checked beside LayerEffects::of throughout this test because a false where effects exist would
  // lose them, while a true that comes to nothing is acceptable.
  EXPECT_FALSE(LayerEffects::mayApply(layerOf(ZT_LAYER_IMAGE), snapshotWith(clip)));
  // The snapshot holds one track with one clip. A track index past the end, and then a clip index
  // past the end, must give no effects and not read beyond the lists.
  EXPECT_FALSE(LayerEffects::of(layerOf(ZT_LAYER_IMAGE, 1, 0), snapshotWith(clip), nullptr, 0, *device));
  EXPECT_FALSE(LayerEffects::of(layerOf(ZT_LAYER_IMAGE, 0, 1), snapshotWith(clip), nullptr, 0, *device));

  // Now one enabled filter follows the two disabled ones. The solid is still refused because of
  // its kind, while the image layer gets a list of exactly one, which shows that disabled filters
  // are dropped one by one.
  clip.filters.push_back(filterOf(Kind::invert, 0));
  EXPECT_FALSE(LayerEffects::of(layerOf(ZT_LAYER_SOLID), snapshotWith(clip), nullptr, 0, *device))
      << "a solid never has effects";
  EXPECT_FALSE(LayerEffects::mayApply(layerOf(ZT_LAYER_SOLID), snapshotWith(clip)));
  EXPECT_TRUE(LayerEffects::mayApply(layerOf(ZT_LAYER_IMAGE), snapshotWith(clip)));
  const auto withFilter = LayerEffects::of(layerOf(ZT_LAYER_IMAGE), snapshotWith(clip), nullptr, 0, *device);
  ASSERT_TRUE(withFilter);
  ASSERT_EQ(withFilter->filters.size(), 1u);
  EXPECT_EQ(withFilter->filters[0].kind, Kind::invert);
  EXPECT_EQ(withFilter->placement[0], kCanvasSide);

  ProjectSnapshot::Clip adjustment;
  adjustment.adjust = true;
  const auto adjusted =
      LayerEffects::of(layerOf(ZT_LAYER_ADJUSTMENT), snapshotWith(adjustment), nullptr, 0, *device);
  ASSERT_TRUE(adjusted) << "an adjustment clip without filters still takes the effect path";
  EXPECT_TRUE(LayerEffects::mayApply(layerOf(ZT_LAYER_ADJUSTMENT), snapshotWith(adjustment)));
  EXPECT_TRUE(adjusted->adjust);
  EXPECT_TRUE(adjusted->filters.empty());

  // A mask alone is reason enough for effects. Its texture is made at the size of the canvas, and
  // the invert flag travels beside it in maskInvert for the mask pass to apply.
  ProjectSnapshot::Clip masked;
  masked.mask = ProjectSnapshot::Mask{};
  masked.mask->invert = true;
  const auto withMask = LayerEffects::of(layerOf(ZT_LAYER_VIDEO), snapshotWith(masked), nullptr, 0, *device);
  ASSERT_TRUE(withMask && withMask->mask);
  EXPECT_TRUE(LayerEffects::mayApply(layerOf(ZT_LAYER_VIDEO), snapshotWith(masked)));
  EXPECT_EQ(withMask->mask->width(), kCanvasSide);
  EXPECT_TRUE(withMask->maskInvert);
}

TEST_F(FilterGraphTest, LayerEffectsAsksTheProjectForActiveLights) {
  const EngineProject project(testing::bytes(testing::layeredDocument(2, 2)));
  const ProjectSnapshot snapshot = project.snapshot();
  // The time is a quarter of a second in flicks. Both lights of the clip are active there, and
  // they must come back in order, each with its own index in its state.
  const auto effects = LayerEffects::of(layerOf(ZT_LAYER_ADJUSTMENT, 1, 0), snapshot, &project,
                                        Flicks::perSecond / 4, *device);
  ASSERT_TRUE(effects);
  ASSERT_EQ(effects->lights.size(), 2u);
  EXPECT_EQ(effects->lights[1].animation.id, QStringLiteral("light1"));
  EXPECT_EQ(effects->lights[1].state.index, 1u);
  // Whether a light is active depends on the time: a clip with one may have effects at any.
  ProjectSnapshot lit = snapshot;
  // With the adjust flag cleared, the clip can no longer qualify as an adjustment, so the answer
  // for this image layer has to come from what else the clip carries.
  lit.tracks[1].clips[0].adjust = false;
  EXPECT_TRUE(LayerEffects::mayApply(layerOf(ZT_LAYER_IMAGE, 1, 0), lit));
  // Active lights are resolved by the project. Without one the list stays empty, yet the
  // adjustment clip still yields effects.
  const auto withoutProject =
      LayerEffects::of(layerOf(ZT_LAYER_ADJUSTMENT, 1, 0), snapshot, nullptr, 0, *device);
  ASSERT_TRUE(withoutProject);
  EXPECT_TRUE(withoutProject->lights.empty());
}

TEST_F(FilterGraphTest, PassesAlternateSlotsAndSkipWhatCannotRun) {
  LayerEffects effects;
  EXPECT_TRUE(graph.apply(effects, image, commands).sharesPixelsWith(image)) << "nothing applied: the input";

  // Texture handles share pixels, so comparing with the graph's own sheet shows which slot a pass
  // wrote. That sheet is reused by later calls, so a result must be read or copied before the next
  // apply.
  effects.filters = {filterOf(Kind::invert, 0)};
  const Texture once = graph.apply(effects, image, commands);
  EXPECT_TRUE(once.sharesPixelsWith(*graph.texture(kCanvasSide, kCanvasSide, 0)))
      << "the first pass writes slot 0";

  // The first invert writes slot 0, the NaN amount is skipped, the second invert writes slot 1 and
  // the infinite param is skipped. If a skipped filter used up a slot, the result would end in
  // slot 0.
  effects.filters = {filterOf(Kind::invert, 0), filterOf(Kind::brightness, kNaN), filterOf(Kind::invert, 0),
                     filterOf(Kind::contrast, 0.5, {0, std::numeric_limits<double>::infinity()})};
  const Texture twice = graph.apply(effects, image, commands);
  EXPECT_TRUE(twice.sharesPixelsWith(*graph.texture(kCanvasSide, kCanvasSide, 1)))
      << "non-finite filters are skipped";
  // Inverting twice gives the input back, so equal pixels prove that both inverts ran and that
  // neither bad filter touched the colours. The slot alone would not tell, since four passes would
  // end in slot 1 too.
  for (int y = 0; y < kCanvasSide; ++y)
    for (int x = 0; x < kCanvasSide; ++x)
      ASSERT_EQ(pixelOf(twice, x, y), pixelOf(image, x, y)) << x << "," << y;

  // Only the first four params are passed: a fifth that is not finite does not matter.
  effects.filters = {filterOf(Kind::contrast, 0.5, {0, 0, 0, 0, kNaN})};
  EXPECT_FALSE(graph.apply(effects, image, commands).sharesPixelsWith(image));
  EXPECT_EQ(FilterGraph::block(effects.filters[0], 4, 4).params[3], 0.0f);
}

TEST_F(FilterGraphTest, MissingLookTableStillRunsThePassOnTheImage) {
  // The graph looks for its tables in this empty folder. A look without a table still counts as a
  // pass and takes slot 0, but it copies the image, so a missing file costs the look and not the
  // picture.
  QTemporaryDir empty;
  FilterGraph bare(device, empty.path());
  EXPECT_FALSE(bare.lut(Kind::sepia));
  EXPECT_FALSE(bare.lut(Kind::contrast)) << "only looks have tables";
  LayerEffects effects;
  effects.filters = {filterOf(Kind::sepia, 1)};
  const Texture out = bare.apply(effects, image, commands);
  EXPECT_TRUE(out.sharesPixelsWith(*bare.texture(kCanvasSide, kCanvasSide, 0)));
  EXPECT_EQ(pixelOf(out, 5, 5), pixelOf(image, 5, 5));

  // A file of the wrong size is no table either; a table that appears later is found then.
  QImage wrong(32, 32, QImage::Format_RGBA8888);
  wrong.fill(Qt::red);
  ASSERT_TRUE(wrong.save(empty.filePath(QStringLiteral("sepia.png"))));
  EXPECT_FALSE(bare.lut(Kind::sepia));
  // The same name is written again, now at the table's real size. The lookup succeeds on the same
  // graph, so the two earlier failures were not remembered; only a success is kept.
  QImage right(lookTableWidth, lookTableSide, QImage::Format_RGBA8888);
  right.fill(Qt::red);
  ASSERT_TRUE(right.save(empty.filePath(QStringLiteral("sepia.png"))));
  const std::optional<Texture> table = bare.lut(Kind::sepia);
  ASSERT_TRUE(table);
  // The raw format hands back the file's bytes as they are, in the order red, green, blue, alpha:
  // pure red reads as 255 and then 0.
  EXPECT_EQ(table->format(), PixelFormat::rgba8Raw);
  EXPECT_EQ(table->row(0)[0], 255);
  EXPECT_EQ(table->row(0)[1], 0);
  EXPECT_TRUE(bare.lut(Kind::sepia)->sharesPixelsWith(*table)) << "loaded once, then kept";
}

TEST_F(FilterGraphTest, BlurAndSharpenUseTheirSigmas) {
  // One white pixel on opaque black makes the blur's spread readable. A float row holds four
  // values per pixel, so index 4 * 8 is the red of the pixel at x = 8.
  const Texture dot = sheetOf(kCanvasSide, kCanvasSide, [](int x, int y) {
    return x == 8 && y == 8 ? Rgba8{255, 255, 255, 255} : Rgba8{0, 0, 0, 255};
  });
  LayerEffects effects;
  effects.filters = {filterOf(Kind::blur, 0)};
  const Texture faint = graph.apply(effects, dot, commands);
  // At so small a sigma the Gaussian weight of a direct neighbour is about exp(-50), far below the
  // tolerance, so the dot must keep its full value.
  EXPECT_NEAR(faint.floatRow(8)[4 * 8], 1.0f, 1e-4f) << "amount 0 blurs at sigma 0.1: all but nothing";

  effects.filters = {filterOf(Kind::blur, 2)};
  const float spread = graph.apply(effects, dot, commands).floatRow(8)[4 * 9];
  // A Gaussian of sigma 2 gives the pixel beside the dot about 0.035 of its light in two
  // dimensions; the bound of 0.02 leaves room for a shortened kernel.
  EXPECT_GT(spread, 0.02f);

  // Sharpen without params, or with a first one not above 0, blurs its copy at sigma 2.
  const Texture soft = sheetOf(kCanvasSide, kCanvasSide, [](int x, int y) {
    return x == 8 && y == 8 ? Rgba8{160, 160, 160, 255} : Rgba8{100, 100, 100, 255};
  });
  // Returns the red of the pixel just left of the dot. It is a plain float, read before the next
  // call reuses the sheet, so results of several calls can be compared.
  auto ringAfterSharpen = [&](std::vector<double> params) {
    effects.filters = {filterOf(Kind::sharpen, 1, std::move(params))};
    return graph.apply(effects, soft, commands).floatRow(8)[4 * 7];
  };
  const float atTwo = ringAfterSharpen({2});
  EXPECT_LT(atTwo, soft.floatRow(8)[4 * 7]) << "the ring around a bright dot darkens";
  EXPECT_EQ(ringAfterSharpen({}), atTwo);
  EXPECT_EQ(ringAfterSharpen({-3}), atTwo);
  // A valid first param must be used as given. Without this check, a graph that took sigma 2 every
  // time would pass the comparisons above.
  EXPECT_NE(ringAfterSharpen({0.7}), atTwo);
}

TEST_F(FilterGraphTest, InitNamesTheFirstMissingEntry) {
  QTemporaryDir dir;
  const std::shared_ptr<RenderDevice> withoutLights = testing::deviceWithoutLights(dir);
  ASSERT_TRUE(withoutLights);
  // The constructor looks up its entries at once, so a missing one shows up here and not in the
  // middle of a frame. FAIL is reached only when nothing was thrown; the detail must carry the
  // entry's name so that the log tells which one.
  try {
    FilterGraph partial(withoutLights);
    FAIL() << "made without the light entry";
  } catch (const RenderDevice::Failure& failure) {
    EXPECT_EQ(failure.kind(), RenderDevice::Failure::Kind::pipeline);
    EXPECT_EQ(failure.detail(), QStringLiteral("zoetraLightFragment"));
  }
}

TEST_F(FilterGraphTest, MaskPassFollowsTheInvertFlag) {
  ProjectSnapshot::Mask mask;
  mask.kind = ProjectSnapshot::MaskKind::rect;
  // The rectangle is in fractions of the canvas: it covers the left half, x from 0 to 8. With no
  // feather the edge is hard, so pixel 3 is fully inside and pixel 12 fully outside.
  mask.rect = {0, 0, 0.5, 1};
  mask.feather = 0;
  LayerEffects effects;
  effects.mask = MaskTextures::shared().texture(mask, kCanvasSide, kCanvasSide);
  const Texture kept = graph.apply(effects, image, commands);
  EXPECT_EQ(pixelOf(kept, 3, 8), pixelOf(image, 3, 8));
  EXPECT_EQ(pixelOf(kept, 12, 8)[3], 0);
  // The texture stays the same and only the flag changes, so inversion happens in the pass. The
  // earlier result is checked before this second apply, as the graph may write to the same sheet
  // again.
  effects.maskInvert = true;
  const Texture inverted = graph.apply(effects, image, commands);
  EXPECT_EQ(pixelOf(inverted, 3, 8)[3], 0);
  EXPECT_EQ(pixelOf(inverted, 12, 8), pixelOf(image, 12, 8));
}

// Strength goes into the state, which is where the light pass takes it from; the animation's own
// amount is left alone. The default progress is half way, where a band is on the centre and a glow
// at its peak.
LayerLight lightOf(AnimationKind kind, float strength, float progress = 0.5f) {
  LayerLight light;
  light.animation.kind = kind;
  light.animation.blend = ProjectSnapshot::Blend::screen;
  light.animation.width = 0.6;
  light.animation.softness = 0.5;
  light.state.progress = progress;
  light.state.strength = strength;
  return light;
}

TEST_F(FilterGraphTest, LightsChangeNothingAtStrengthZeroAndNothingWhereTheLayerIsClear) {
  // The right half of the sheet is transparent.
  const Texture half = sheetOf(kCanvasSide, kCanvasSide, [](int x, int) {
    return x < kCanvasSide / 2 ? Rgba8{60, 80, 100, 255} : Rgba8{0, 0, 0, 0};
  });
  LayerEffects effects;
  // Lights need the layer's size on the canvas, so the placement must have a scale other than
  // zero; otherwise they would be skipped and the loops below would test nothing.
  effects.placement = {kCanvasSide, 0, 0, kCanvasSide, 0, 0};
  // The light styles are the animation kinds with the values 10 to 19. The cast relies on these
  // numbers, so a style added outside the range would not be tested here.
  for (int style = 10; style <= 19; ++style) {
    const auto kind = static_cast<AnimationKind>(style);
    effects.lights = {lightOf(kind, 0)};
    // At strength 0 the pass still runs and writes its own sheet, which is why the result shares
    // no pixels with the input. The floats are compared exactly: even a rounding error from the
    // blend would fail.
    const Texture unlit = graph.apply(effects, half, commands);
    ASSERT_FALSE(unlit.sharesPixelsWith(half));
    for (int y = 0; y < kCanvasSide; ++y)
      for (int x = 0; x < kCanvasSide; ++x)
        for (int k = 0; k < 4; ++k)
          ASSERT_EQ(unlit.floatRow(y)[4 * x + k], half.floatRow(y)[4 * x + k])
              << style << " at " << x << "," << y;

    // Strength 2 is beyond full, to push the blend hard. Clear pixels must stay exactly 0 in all
    // four channels, because colour without alpha would show up when the layer is composited, and
    // opaque ones must keep alpha 1.
    effects.lights = {lightOf(kind, 2)};
    const Texture lit = graph.apply(effects, half, commands);
    for (int y = 0; y < kCanvasSide; ++y)
      for (int x = kCanvasSide / 2; x < kCanvasSide; ++x)
        for (int k = 0; k < 4; ++k)
          ASSERT_EQ(lit.floatRow(y)[4 * x + k], 0.0f) << style << " at " << x << "," << y;
    for (int y = 0; y < kCanvasSide; ++y)
      for (int x = 0; x < kCanvasSide / 2; ++x) ASSERT_EQ(lit.floatRow(y)[4 * x + 3], 1.0f) << style;
  }
}

TEST_F(FilterGraphTest, ALightOnAZeroScaleLayerIsSkippedAndTheOthersRun) {
  LayerEffects effects;
  // The horizontal scale is 0, so the layer has no width to measure a light across. With its only
  // light skipped, no pass runs and the input itself comes back.
  effects.placement = {0, 0, 0, kCanvasSide, 0, 0};
  effects.lights = {lightOf(AnimationKind::glow, 1)};
  EXPECT_TRUE(graph.apply(effects, image, commands).sharesPixelsWith(image));

  effects.placement = {kCanvasSide, 0, 0, kCanvasSide, 0, 0};
  effects.lights = {lightOf(AnimationKind::glow, 1), lightOf(AnimationKind::glow, 1)};
  // A progress that is not a number drops the first light without using a slot, so the second one
  // writes slot 0.
  effects.lights[0].state.progress = std::numeric_limits<float>::quiet_NaN();
  const Texture out = graph.apply(effects, image, commands);
  EXPECT_TRUE(out.sharesPixelsWith(*graph.texture(kCanvasSide, kCanvasSide, 0)))
      << "only the second light ran";
  EXPECT_GT(pixelOf(out, 8, 8)[0], pixelOf(image, 8, 8)[0]) << "a glow at its peak brightens through screen";
}

TEST(LightIntensityTest, BandsTravelWithProgressAndFollowTheLayer) {
  LightBlock block;
  block.style = 10;  // shimmer
  // Positions passed to lightIntensity are fractions of the layer, whatever its size. Angle 0 and
  // softness 0 give a band that moves along x with hard edges, so the expected values are exactly
  // 0 or 1.
  block.layerSize[0] = 100, block.layerSize[1] = 50;
  block.angle = 0;
  block.bandWidth = 0.2f;
  block.softness = 0;
  float tint[3];
  // The band's path is longer than the layer: it starts before the left edge and ends past the
  // right one, so a light neither pops in nor stops in view. Half way, x = 0.1 lies 0.4 from the
  // centre, twice the band's width.
  block.progress = 0.0f;
  EXPECT_EQ(lightIntensity(block, 0.5f, 0.5f, tint), 0.0f);
  block.progress = 0.5f;
  EXPECT_EQ(lightIntensity(block, 0.5f, 0.5f, tint), 1.0f) << "half way, the band is on the centre";
  EXPECT_EQ(lightIntensity(block, 0.1f, 0.5f, tint), 0.0f);
  EXPECT_EQ(lightIntensity(block, 1.5f, 0.5f, tint), 0.0f) << "outside the layer";
  block.progress = 1.0f;
  EXPECT_EQ(lightIntensity(block, 0.95f, 0.5f, tint), 0.0f) << "at the end the band has left";

  // Sparkle and flicker are seeded by the cycle: the same cycle draws the same stars.
  block.style = 17;
  block.progress = 0.3f;
  // Samples a grid of 20 by 20 points, as single points are often dark in a sparse pattern and
  // would match by chance. Only the cycle changes between calls; progress and band settings stay
  // as set above.
  auto pattern = [&](float cycle) {
    block.cycle = cycle;
    std::vector<float> values;
    for (int i = 0; i < 400; ++i)
      values.push_back(lightIntensity(block, (i % 20) / 20.0f, (i / 20) / 20.0f, tint));
    return values;
  };
  EXPECT_EQ(pattern(3), pattern(3));
  EXPECT_NE(pattern(3), pattern(4));

  // Huge cycles and layers keep every style within [0, 1].
  block.layerSize[0] = block.layerSize[1] = 3e37f;
  for (int style = 10; style <= 19; ++style) {
    block.style = style;
    for (float cycle : {-3e38f, 1e30f}) {
      block.cycle = cycle;
      const float v = lightIntensity(block, 0.99f, 0.7f, tint);
      // Written as two comparisons because a NaN fails both, so an undefined result is caught
      // along with one out of range.
      EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << style << " " << cycle << ": " << v;
    }
  }
}

}  // namespace
}  // namespace zoetra

namespace zoetra {
namespace {

// The catalogue's new filter of each kind: default amount and params.
ProjectSnapshot::Filter defaultFilter(Kind kind) {
  // Indexed by the kind's code, so the order must follow the codes, and a new kind needs an entry
  // of its own here or the index runs past the end.
  static const double amounts[] = {0.1, 0.2, 0.3, 0.5, 1.2, 30,  0.4, 0.3, 0.2, 1, 1, 1, 1,   1,  1,
                                   1,   1,   1,   4,   0.8, 0.6, 8,   6,   6,   6, 0, 0, 0.5, 0.3};
  ProjectSnapshot::Filter filter = filterOf(kind, amounts[snapshot::code(kind)]);
  // Kinds that need more than an amount get their params here: for sharpen the sigma of its blur,
  // for the chroma key softness and then spill suppression.
  if (kind == Kind::sharpen) filter.params = {2, 0, 0, 0};
  if (kind == Kind::vignette) filter.params = {0.75, 0, 0, 0};
  if (kind == Kind::chromaKey) filter.params = {0.3, 0.5, 0, 0};
  if (kind == Kind::falseColor) {
    filter.color = QStringLiteral("#1A1F71FF");
    filter.color2 = QStringLiteral("#FFD23FFF");
  }
  return filter;
}

// The catalogue's new light of each kind, at half way.
LayerLight defaultLight(AnimationKind kind) {
  LayerLight light;
  ProjectSnapshot::Animation& a = light.animation;
  a.kind = kind;
  // Starting amount for a light, which several cases replace. Fields that a case does not name
  // keep the defaults of the snapshot's Animation.
  a.amount = 0.7;
  switch (kind) {
    case AnimationKind::glint:
      a.amount = 0.9, a.width = 0.25, a.softness = 0.6, a.blend = ProjectSnapshot::Blend::linearDodge;
      break;
    case AnimationKind::sheen:
      a.amount = 0.5, a.width = 0.8;
      break;
    case AnimationKind::twin:
      a.width = 0.35;
      break;
    case AnimationKind::holo:
      a.amount = 0.5, a.angle = 35, a.width = 0.9;
      break;
    case AnimationKind::spotlight:
      a.color = QStringLiteral("#FFF2CCFF"), a.amount = 0.6, a.width = 0.5, a.softness = 1;
      break;
    case AnimationKind::glow:
      a.amount = 0.35;
      break;
    case AnimationKind::sparkle:
      a.amount = 1, a.width = 0.45, a.blend = ProjectSnapshot::Blend::linearDodge;
      break;
    case AnimationKind::flicker:
      a.color = QStringLiteral("#202020FF"), a.amount = 0.5, a.blend = ProjectSnapshot::Blend::multiply;
      break;
    case AnimationKind::stripes:
      a.amount = 0.35, a.angle = 45, a.width = 0.25, a.softness = 0.5;
      break;
    default:
      a.softness = 0.8;
      break;
  }
  // Flicker is the one style sampled at 0.3 and not half way. No project resolves the state here,
  // so strength is copied from the amount by hand; left at 0, the light would change nothing.
  light.state.progress = kind == AnimationKind::flicker ? 0.3f : 0.5f;
  light.state.strength = static_cast<float>(a.amount);
  light.state.cycle = 1;
  return light;
}

// Set ZT_RENDER_GALLERY to a file name to keep the sheet of every kind and light as a PNG.
TEST(EffectsGalleryTest, EveryKindAndLightChangesThePictureAtItsDefaults) {
  constexpr int w = 120, h = 80, columns = 8;
  const auto device = testing::effectsDevice();
  FilterGraph graph(device);
  CommandBuffer commands;
  const Texture picture = testing::fixtureSheet(w, h);
  std::vector<std::pair<QString, Texture>> tiles{{QStringLiteral("original"), picture}};
  for (Kind kind : snapshot::allCases<Kind>()) {
    LayerEffects effects;
    effects.filters = {defaultFilter(kind)};
    tiles.emplace_back(QString::fromLatin1(snapshot::rawValue(kind).data()),
                       graph.apply(effects, picture, commands));
    // The graph reuses its sheets: keep a copy.
    Texture copy = *Texture::make(w, h, PixelFormat::rgbaFloat);
    for (int y = 0; y < h; ++y) std::memcpy(copy.mutableFloatRow(y), tiles.back().second.floatRow(y), w * 16);
    tiles.back().second = copy;
  }
  for (int style = 10; style <= 19; ++style) {
    LayerEffects effects;
    // The placement matches this picture's 120 by 80 and not the square canvas of the other tests,
    // so bands and glows are laid out over all of it.
    effects.placement = {w, 0, 0, h, 0, 0};
    effects.lights = {defaultLight(static_cast<AnimationKind>(style))};
    Texture lit = graph.apply(effects, picture, commands);
    Texture copy = *Texture::make(w, h, PixelFormat::rgbaFloat);
    for (int y = 0; y < h; ++y) std::memcpy(copy.mutableFloatRow(y), lit.floatRow(y), w * 16);
    tiles.emplace_back(QString::fromLatin1(snapshot::rawValue(static_cast<AnimationKind>(style)).data()),
                       copy);
  }
  // Starts at 1 because tile 0 is the untouched picture. More than 192 of the 9600 pixels, one in
  // fifty, must differ after rounding to 8 bits, so a kind that does almost nothing at its
  // defaults fails.
  for (size_t i = 1; i < tiles.size(); ++i) {
    int changed = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) changed += pixelOf(tiles[i].second, x, y) != pixelOf(picture, x, y);
    EXPECT_GT(changed, w * h / 50) << tiles[i].first.toStdString();
  }
  if (const QByteArray path = qgetenv("ZT_RENDER_GALLERY"); !path.isEmpty()) {
    // Rounds up so that a last row that is not full still gets space: 40 tiles in 8 columns make 5
    // rows, 41 make 6. Each cell is 4 pixels larger than its tile, and the offset of 2 centres the
    // tile in it.
    const int rows = static_cast<int>((tiles.size() + columns - 1) / columns);
    QImage sheet((w + 4) * columns, (h + 4) * rows, QImage::Format_RGBA8888);
    sheet.fill(QColor(128, 128, 128));
    QPainter painter(&sheet);
    for (size_t i = 0; i < tiles.size(); ++i)
      painter.drawImage(static_cast<int>(i % columns) * (w + 4) + 2,
                        static_cast<int>(i / columns) * (h + 4) + 2, testing::imageOf(tiles[i].second));
    painter.end();
    EXPECT_TRUE(sheet.save(QString::fromLocal8Bit(path)));
  }
}

}  // namespace
}  // namespace zoetra
