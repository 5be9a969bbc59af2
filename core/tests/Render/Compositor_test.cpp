// Tests of the compositor: background, opacity, pre-scaling and its caches, upright copies, the effect
// path with adjustment layers and a missing filter graph, and the frame readback.
#include "Render/Compositor.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "EffectFixtures.h"
#include "Export/ExportColor.h"
#include "Render/CommandBuffer.h"
#include "Render/LanczosScale.h"
#include "Render/RowBandPool.h"

namespace zoetra {
namespace {

using testing::Rgba8;

// Draws small scenes into a 16 × 16 canvas and compares single pixels, cache sizes and reported
// notes with values worked out by hand. The fixture keeps one compositor and canvas for a whole
// test, so reductions and upright copies made by one draw are still held at the next; tests that
// count from nothing, or need another device, build their own compositor. Pixels are read in
// stored order, blue first and premultiplied. The last tests leave the fixture aside and call the
// Lanczos reduction and the frame readback directly.
constexpr int kSide = 16;

// An 8-bit texture of width × height filled by colour(x, y) (unpremultiplied; stored premultiplied).
Texture pictureOf(int width, int height, const std::function<Rgba8(int, int)>& colour) {
  Texture texture = *Texture::make(width, height, PixelFormat::bgra8Srgb);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgba8 c = colour(x, y);
      uint8_t* p = texture.mutableRow(y) + 4 * x;
      // The colour comes as R, G, B and is stored as B, G, R, hence 2 − k. Adding 127 rounds to
      // the nearest step: 255 at alpha 128 gives (32640 + 127) / 255 = 128, and at alpha 255 a
      // colour stays as it was.
      for (int k = 0; k < 3; ++k)
        p[2 - k] = static_cast<uint8_t>((c[static_cast<size_t>(k)] * c[3] + 127) / 255);
      p[3] = static_cast<uint8_t>(c[3]);
    }
  return texture;
}

// B, G, R, A of a readback pixel.
std::array<int, 4> bgraAt(const Texture& canvas, int x, int y) {
  const uint8_t* p = canvas.row(y) + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

// Scales the unit quad to a × d canvas pixels and moves it to (tx, ty). Entries 1 and 2, the turn
// or skew, stay as quad() left them; a test that wants a turned layer sets them itself.
ZtLayer layerAt(float a, float d, float tx = 0, float ty = 0) {
  ZtLayer layer = quad(1, 1);
  layer.transform[0] = a;
  layer.transform[3] = d;
  layer.transform[4] = tx;
  layer.transform[5] = ty;
  return layer;
}

class CompositorTest : public ::testing::Test {
 protected:
  // Sources and effects are both keyed by a layer's position in the list here. Each call has its
  // own command buffer but shares the fixture's compositor, so a second draw in a test meets the
  // caches the first one filled.
  void draw(const std::vector<ZtLayer>& layers, const std::unordered_map<uint32_t, LayerSource>& sources,
            const std::map<size_t, LayerEffects>& effects = {},
            std::array<float, 4> background = {0, 0, 0, 0}) {
    CommandBuffer commands;
    compositor.encode(layers, sources, true, effects, background, canvas, commands);
    commands.commit();
  }

  // Order matters: members are built from top to bottom, and the compositor takes the device and a
  // callback that writes to the notes, so both must stand above it.
  std::shared_ptr<RenderDevice> device = testing::effectsDevice();
  std::vector<std::tuple<QString, QString, int64_t>> notes;
  Compositor compositor{device, [this](const QString& area, const QString& domain, int64_t code) {
                          notes.emplace_back(area, domain, code);
                        }};
  Texture canvas = *Texture::make(kSide, kSide, PixelFormat::bgra8Srgb);
};

TEST_F(CompositorTest, BackgroundAloneAndAHalfOpaqueWhiteLayer) {
  // The colour goes to linear light and back to 8 bits and must return exactly: #336699 reads as
  // 99, 66, 33 in B, G, R order.
  draw({}, {}, {}, ExportColor::linear(u"#336699FF"));
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      ASSERT_EQ(bgraAt(canvas, x, y), (std::array<int, 4>{0x99, 0x66, 0x33, 0xFF}));

  // Half of 255 rounds to 128 in all four channels. Colour is encoded before it is multiplied by
  // alpha; encoding the linear value 0.5 itself would give about 188 instead.
  ZtLayer white = quad(kSide, kSide);
  white.opacity = 0.5f;
  // A layer without a source, and layers whose transforms cannot be drawn, are left out.
  ZtLayer flat = quad(kSide, 0), broken = quad(kSide, kSide);
  broken.transform[4] = std::numeric_limits<float>::infinity();
  const LayerSource source{pictureOf(1, 1, [](int, int) { return Rgba8{255, 255, 255, 255}; }), 0, {}};
  // Position 1 has no entry in the map, while the flat and the infinite layer do have sources.
  // Were the opaque layer at position 1 drawn, the pixel would read 255 instead of 128.
  draw({white, quad(kSide, kSide), flat, broken}, {{0, source}, {2, source}, {3, source}});
  EXPECT_EQ(bgraAt(canvas, 5, 9), (std::array<int, 4>{128, 128, 128, 128}));

  // Keyed by asset index instead of position.
  ZtLayer byAsset = quad(kSide, kSide);
  // With the flag false the source is looked up under 7. A lookup by position would ask for 0,
  // find nothing and leave the pixel clear.
  byAsset.asset_index = 7;
  CommandBuffer commands;
  compositor.encode({byAsset}, {{7, source}}, false, {}, {0, 0, 0, 0}, canvas, commands);
  EXPECT_EQ(bgraAt(canvas, 0, 0), (std::array<int, 4>{255, 255, 255, 255}));

  // A null target draws nothing and returns.
  compositor.encode({byAsset}, {{7, source}}, false, {}, {0, 0, 0, 0}, Texture(), commands);
}

// A reduction is made only where both directions fall below 0.75 of the source pixels shown and
// the layer is not turned. On the 100 × 100 picture, 75 wide is 0.75 and not below it, 74.9 both
// ways is, and 10 × 80 fails on its height alone.
TEST_F(CompositorTest, PrescalesBelowThreeQuartersAxisAlignedOnly) {
  const LayerSource source{pictureOf(100, 100, [](int x, int) { return Rgba8{x * 2, 90, 200, 255}; }), 0, {}};
  struct Case {
    ZtLayer layer;
    size_t scaled;
    const char* what;
  };
  ZtLayer rotated = layerAt(10, 10);
  // One entry off the diagonal is enough to stop the layer being axis-aligned, though its scale of
  // 0.1 would otherwise call for a reduction.
  rotated.transform[1] = 0.5f;
  ZtLayer cropped = layerAt(37.4f, 10);
  // Half of the 100 pixels remain, so the ratio is 37.4 / 50.
  cropped.src_rect[2] = 0.5f;  // 0.748 of the cropped width
  ZtLayer wild = layerAt(10, 10);
  wild.src_rect[2] = 1e30f;  // a damaged crop is drawn directly, never pre-scaled
  const Case cases[] = {{layerAt(75, 10), 0, "exactly three quarters wide"},
                        {wild, 0, "a crop far outside the picture"},
                        {layerAt(74.9f, 74.9f), 1, "just under in both directions"},
                        {layerAt(10, 80), 0, "tall enough"},
                        {rotated, 0, "rotated"},
                        {cropped, 1, "under three quarters of the crop"}};
  for (const Case& c : cases) {
    // A new compositor for each case, since reductions kept from an earlier case would add to the
    // count.
    Compositor fresh(device);
    CommandBuffer commands;
    fresh.encode({c.layer}, {{0, source}}, true, {}, {0, 0, 0, 0}, canvas, commands);
    EXPECT_EQ(fresh.scaledCount(), c.scaled) << c.what;
  }
}

// Turned clockwise, the stored left edge becomes the top, so the red 20 × 10 quarter becomes the
// top-left 10 × 20 of the upright 20 × 40 picture. Drawn at 8 × 12 it covers x below 4 and y below
// 6, which puts (1, 1) in red and (6, 10) in blue. The ratios, 0.4 and 0.3, are both low enough
// for a reduction.
TEST_F(CompositorTest, APrescaledTurnedSourceShowsItsStoredBottomLeftAtTheTopLeft) {
  // Stored 40 × 20, turned 90° clockwise to stand upright (20 × 40): red in the stored bottom-left.
  const LayerSource source{
      pictureOf(40, 20,
                [](int x, int y) {
                  return x < 20 && y >= 10 ? Rgba8{255, 0, 0, 255} : Rgba8{0, 0, 255, 255};
                }),
      90,
      {}};
  // Lanczos lets a trace of the other colour through near the seam; the corners are clearly one.
  auto redAt = [&](int x, int y) {
    const std::array<int, 4> p = bgraAt(canvas, x, y);
    return p[2] > 240 && p[0] < 20;
  };
  auto blueAt = [&](int x, int y) {
    const std::array<int, 4> p = bgraAt(canvas, x, y);
    return p[0] > 240 && p[2] < 20;
  };
  draw({layerAt(8, 12)}, {{0, source}});
  EXPECT_EQ(compositor.scaledCount(), 1u);
  EXPECT_EQ(compositor.uprightCount(), 1u);
  EXPECT_TRUE(redAt(1, 1));
  EXPECT_TRUE(blueAt(6, 10));
  // −90 is 270: the stored bottom-left lands at the bottom-right instead.
  const LayerSource back{source.texture, -90, {}};
  // The same compositor still holds the copies made for 90°, so this also shows that they are not
  // taken for another turn.
  draw({layerAt(8, 12)}, {{0, back}});
  EXPECT_TRUE(blueAt(1, 1));
  EXPECT_TRUE(redAt(6, 10));
}

TEST_F(CompositorTest, AReductionIsDrawnAgainWhenItsSourceCropOrTurnChanges) {
  // One compositor, frame after frame: a reduction kept from the frame before must never show
  // where the layer's source pixels, crop or turn changed.
  constexpr Rgba8 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};
  const Texture red = pictureOf(64, 64, [&](int, int) { return kRed; });
  const Texture blue = pictureOf(64, 64, [&](int, int) { return kBlue; });
  const Texture halves = pictureOf(64, 64, [&](int x, int) { return x < 32 ? kRed : kBlue; });
  ZtLayer whole = layerAt(8, 8), rightHalf = layerAt(8, 8);
  // The crop starts halfway across and is half as wide: 32 source pixels onto 8, a ratio of 0.25,
  // so this frame is pre-scaled too.
  rightHalf.src_rect[0] = 0.5f;
  rightHalf.src_rect[2] = 0.5f;
  const struct {
    ZtLayer layer;
    LayerSource source;
    bool redAtLeft;
    const char* what;
  } frames[] = {
      {whole, {red, 0, {}}, true, "first frame"},
      {whole, {red, 0, {}}, true, "the same source again"},
      {whole, {blue, 0, {}}, false, "other pixels of the same size"},
      {whole, {halves, 0, {}}, true, "a picture of two halves"},
      {rightHalf, {halves, 0, {}}, false, "cropped to its right half"},
      {whole, {halves, 180, {}}, false, "turned over"},
      {whole, {halves, 0, {}}, true, "upright again"},
  };
  // The order is part of the test: after the repeated first frame, each one changes the pixels,
  // the crop or the turn against the one before it, so a stale reduction would show the wrong
  // colour.
  for (const auto& frame : frames) {
    draw({frame.layer}, {{0, frame.source}});
    const std::array<int, 4> left = bgraAt(canvas, 1, 4);
    // Pixel (1, 4) lies well left of the seam, which falls at x = 4. Testing for red and for blue
    // separately makes a mixture of the two fail as well.
    EXPECT_EQ(left[2] > 240 && left[0] < 20, frame.redAtLeft) << frame.what;
    EXPECT_EQ(left[0] > 240 && left[2] < 20, !frame.redAtLeft) << frame.what;
  }
}

// Equal layers at different positions each get an entry of their own, so the number of layers sets
// the number of keys. A map holding 33 reductions, or 17 upright copies, is emptied when one more
// key arrives, and only that newcomer remains.
TEST_F(CompositorTest, CachesEmptyWhenTheyOverflow) {
  const LayerSource plain{pictureOf(64, 64, [](int, int) { return Rgba8{10, 20, 30, 255}; }), 0, {}};
  const LayerSource turned{plain.texture, 90, {}};
  auto frame = [&](int layers, const LayerSource& source) {
    std::vector<ZtLayer> list(static_cast<size_t>(layers), layerAt(8, 8));
    std::unordered_map<uint32_t, LayerSource> sources;
    for (int i = 0; i < layers; ++i) sources.emplace(static_cast<uint32_t>(i), source);
    draw(list, sources);
  };
  frame(33, plain);
  EXPECT_EQ(compositor.scaledCount(), 33u);
  // The first 33 layers find their reductions from the frame before; only the last brings a new
  // key.
  frame(34, plain);
  EXPECT_EQ(compositor.scaledCount(), 1u) << "the 34th key empties the map before it is added";
  Compositor fresh(device);
  CommandBuffer commands;
  std::vector<ZtLayer> list(18, layerAt(8, 8));
  std::unordered_map<uint32_t, LayerSource> sources;
  for (uint32_t i = 0; i < 18; ++i) sources.emplace(i, turned);
  // Sources exist for all 18 positions, but the first frame draws 17 layers, so the last key first
  // appears in the second frame.
  list.resize(17);
  fresh.encode(list, sources, true, {}, {0, 0, 0, 0}, canvas, commands);
  EXPECT_EQ(fresh.uprightCount(), 17u);
  list.resize(18, layerAt(8, 8));
  fresh.encode(list, sources, true, {}, {0, 0, 0, 0}, canvas, commands);
  EXPECT_EQ(fresh.uprightCount(), 1u) << "the 18th upright key empties the map first";
}

TEST(LanczosScaleTest, AHardEdgeStaysWithinAlpha) {
  // Opaque black and white halves with a translucent stripe: ringing would overshoot both ways.
  Texture source = *Texture::make(64, 8, PixelFormat::bgra8Srgb);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = source.mutableRow(y) + 4 * x;
      // The stripe lies in the white half, at x 40 to 43. Its premultiplied colour is 255 × 64 /
      // 255 = 64, equal to its alpha, so the slightest overshoot there would break the bound
      // checked below.
      const uint8_t v = x < 32 ? 0 : 255, a = x >= 40 && x < 44 ? 64 : 255;
      p[0] = p[1] = p[2] = static_cast<uint8_t>(v * a / 255);
      p[3] = a;
    }
  Texture target = *Texture::make(13, 3, PixelFormat::rgbaFloat);
  const double part[4] = {0, 0, 64, 8};
  RowBandPool pool(2);
  lanczosScale(source, part, target, &pool);
  bool grey = false;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 13; ++x) {
      const float* p = target.floatRow(y) + 4 * x;
      ASSERT_GE(p[3], 0.0f);
      ASSERT_LE(p[3], 1.0f);
      for (int k = 0; k < 3; ++k) {
        ASSERT_GE(p[k], 0.0f) << x;
        ASSERT_LE(p[k], p[3]) << x;
      }
      // The seam at source x = 32 falls at 32 × 13 / 64 = 6.5, in the middle of target pixel 6,
      // which must therefore mix black and white.
      grey = grey || (p[0] > 0.05f && p[0] < 0.95f * p[3]);
    }
  EXPECT_TRUE(grey) << "the edge is filtered, not point-sampled";
  EXPECT_NEAR(target.floatRow(1)[0], 0.0f, 1e-6f);
  EXPECT_NEAR(target.floatRow(1)[4 * 12], 1.0f, 1e-3f);
}

ProjectSnapshot::Filter invertFilter() {
  ProjectSnapshot::Filter filter;
  filter.kind = ProjectSnapshot::FilterKind::invert;
  filter.enabled = true;
  return filter;
}

// The filter inverts the encoded values, and opacity then mixes the result with the original in
// linear light: 200 becomes 55, and half of each gives about 151, where averaging the encoded
// values would give 127.5. The adjustment layer's own green source must not show.
TEST_F(CompositorTest, AdjustmentLayerInvertsWhatIsBelowAtItsOpacity) {
  const LayerSource twoColours{pictureOf(2, 1,
                                         [](int x, int) {
                                           return x == 0 ? Rgba8{200, 100, 50, 255} : Rgba8{20, 40, 60, 255};
                                         }),
                               0,
                               {}};
  const LayerSource green{pictureOf(1, 1, [](int, int) { return Rgba8{0, 255, 0, 255}; }), 0, {}};
  ZtLayer adjustment = quad(kSide, kSide);
  adjustment.kind = ZT_LAYER_ADJUSTMENT;
  adjustment.opacity = 0.5f;
  LayerEffects effects;
  effects.adjust = true;
  effects.filters = {invertFilter()};
  draw({quad(kSide, kSide), adjustment}, {{0, twoColours}, {1, green}}, {{1, effects}});
  const srgb::Codec& codec = srgb::Codec::get();
  auto expected = [&](int c) {
    return codec.encode8(0.5f * codec.decode8(static_cast<uint8_t>(255 - c)) +
                         0.5f * codec.decode8(static_cast<uint8_t>(c)));
  };
  // One sample near each outer edge, away from x = 8, where the two stretched colours meet.
  const std::array<int, 4> left = bgraAt(canvas, 2, 8), right = bgraAt(canvas, 13, 8);
  EXPECT_NEAR(left[2], expected(200), 1);
  EXPECT_NEAR(left[1], expected(100), 1);
  EXPECT_NEAR(left[0], expected(50), 1);
  EXPECT_NEAR(right[2], expected(20), 1);
  EXPECT_NEAR(right[1], expected(40), 1);
  EXPECT_NEAR(right[0], expected(60), 1);
  EXPECT_TRUE(notes.empty());
}

TEST_F(CompositorTest, WithoutAFilterGraphEffectsAreIgnoredAndNotedOnce) {
  // Declared before the device and so destroyed after it, which keeps the manifest on disk as long
  // as the device lives.
  QTemporaryDir dir;
  const std::shared_ptr<RenderDevice> withoutLights = testing::deviceWithoutLights(dir);
  ASSERT_TRUE(withoutLights);
  Compositor partial(withoutLights, [this](const QString& area, const QString& domain, int64_t code) {
    notes.emplace_back(area, domain, code);
  });
  const LayerSource red{pictureOf(1, 1, [](int, int) { return Rgba8{255, 0, 0, 255}; }), 0, {}};
  LayerEffects effects;
  effects.filters = {invertFilter()};
  // Both frames go through the same compositor, since the second must draw as the first did
  // without adding a note. An inverted red would read as cyan: 255, 255, 0, 255.
  for (int frame = 0; frame < 2; ++frame) {
    CommandBuffer commands;
    partial.encode({quad(kSide, kSide)}, {{0, red}}, true, {{0, effects}}, {0, 0, 0, 1}, canvas, commands);
    EXPECT_EQ(bgraAt(canvas, 3, 3), (std::array<int, 4>{0, 0, 255, 255})) << "drawn plainly, frame " << frame;
  }
  // Asserted rather than expected, because the lines below index the first note.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(std::get<0>(notes[0]), QStringLiteral("render.filters"));
  EXPECT_EQ(std::get<1>(notes[0]), QStringLiteral("zoetra.render"));
  EXPECT_EQ(std::get<2>(notes[0]), 0) << "the pipeline case";
}

TEST(FrameReadbackTest, ImagesOutliveLaterFramesAndBadSizesMakeNothing) {
  const auto device = testing::effectsDevice();
  EXPECT_FALSE(FrameReadback::make(*device, 0, 4));
  EXPECT_FALSE(FrameReadback::make(*device, 4, Texture::maxSide + 1));
  const std::unique_ptr<FrameReadback> readback = FrameReadback::make(*device, 4, 2);
  ASSERT_TRUE(readback);
  EXPECT_EQ(readback->bytesPerRow(), 16);
  Compositor compositor(device);
  // Draws the background alone into the readback's target, then copies it out: the copy must be
  // encoded after the drawing it is to hold.
  auto frame = [&](const char* colour) {
    CommandBuffer commands;
    compositor.encode({}, {}, true, {}, ExportColor::linear(QString::fromLatin1(colour)), readback->target(),
                      commands);
    readback->encodeCopy(commands);
    commands.commit();
  };
  frame("#FF000080");
  // Kept across the next frame on purpose. An image that merely pointed at the readback's memory
  // would turn green below. Its pixel reads 128 and not 255 because the format stores
  // premultiplied colour and pixel() returns it as stored.
  const QImage first = readback->image();
  EXPECT_EQ(first.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(readback->bytes()[2], 128) << "red premultiplied by 128/255";
  EXPECT_EQ(readback->bytes()[3], 128);
  frame("#00FF00FF");
  EXPECT_EQ(first.pixel(3, 1), qRgba(128, 0, 0, 128)) << "the first image kept its pixels";
  EXPECT_EQ(readback->image().pixel(3, 1), qRgba(0, 255, 0, 255));
}

}  // namespace
}  // namespace zoetra
