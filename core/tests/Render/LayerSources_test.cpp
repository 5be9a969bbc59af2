// Tests of layer kinds and of resolving evaluated layers to what the compositor draws.
#include "Render/LayerSources.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "EffectFixtures.h"
#include "ImageFixtures.h"
#include "Render/CommandBuffer.h"
#include "Render/TextTextures.h"

namespace zoetra {
namespace {

// Checks how an evaluated layer becomes something the compositor can draw. Raw kind numbers are
// turned into engine kinds, media layers are looked up in a map keyed by asset index, and solids,
// adjustments and captions resolve with an empty map. The result names its case, and the tests
// assert that it is ready before they read its source. One solid is also composed onto a canvas,
// so that its colour is checked as pixels.
TEST(LayerSourcesTest, RawKindsBelowSixAreTheEngineKinds) {
  const ZtLayerKind kinds[] = {ZtLayerKind::video,   ZtLayerKind::image, ZtLayerKind::gif,
                               ZtLayerKind::caption, ZtLayerKind::solid, ZtLayerKind::adjustment};
  // Both directions are checked, so reordering the enum's values would fail here even if the
  // conversion were changed to match.
  for (uint32_t raw = 0; raw < 6; ++raw) {
    EXPECT_EQ(ztLayerKind(raw), kinds[raw]);
    EXPECT_EQ(uint32_t(kinds[raw]), raw);
  }
  // Six is the first number past the last kind. A layer stores its kind as a plain integer, so the
  // overload taking a layer has to reject the same numbers.
  for (uint32_t raw : {6u, 7u, UINT32_MAX}) {
    EXPECT_FALSE(ztLayerKind(raw));
    ZtLayer layer = quad(1, 1);
    layer.kind = raw;
    EXPECT_FALSE(layerKind(layer));
  }
}

TEST(LayerSourcesTest, MediaLayersResolveThroughTheirAssetsMedia) {
  // The folder is removed when the test ends. The GIF named inside it below is never written,
  // which makes that asset one with a media entry but no file.
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("picture.png")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(testing::pngBytes(testing::testPicture(6, 3, 2)));
  // Closing flushes QFile's buffer, so the whole picture is on disk before resolve reads it.
  file.close();
  const QUrl png = QUrl::fromLocalFile(file.fileName());
  const auto device = testing::effectsDevice();
  const ProjectSnapshot snapshot;

  // The media description's rotation belongs to movies: an image stands as decoded.
  const std::map<uint32_t, ExportSourceInfo> media{
      {0,
       {QUrl::fromLocalFile(QStringLiteral("/movies/clip.mov")),
        90,
        ExportSourceInfo::Kind::video,
        {10, 10},
        1920,
        1080}},
      {1, {png, 90, ExportSourceInfo::Kind::image, {}, 6, 3}},
      {2,
       {QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.gif"))),
        0,
        ExportSourceInfo::Kind::gif,
        {5, 5},
        2,
        2}},
  };
  auto layerOf = [](uint32_t kind, uint32_t asset) {
    ZtLayer layer = quad(6, 3);
    layer.kind = kind;
    layer.asset_index = asset;
    return layer;
  };

  // The test never creates this clip, and the layer still resolves: a video result carries the
  // media entry on, not a decoded texture.
  const auto video = LayerSources::resolve(layerOf(ZT_LAYER_VIDEO, 0), snapshot, media, *device);
  EXPECT_EQ(video.kind, LayerSources::Resolved::Case::video);
  EXPECT_EQ(video.video, media.at(0));
  // A video asset is video whatever kind the layer claims and whatever delays it carries.
  EXPECT_EQ(LayerSources::resolve(layerOf(ZT_LAYER_GIF, 0), snapshot, media, *device).kind,
            LayerSources::Resolved::Case::video);

  const auto image = LayerSources::resolve(layerOf(ZT_LAYER_IMAGE, 1), snapshot, media, *device);
  ASSERT_EQ(image.kind, LayerSources::Resolved::Case::ready);
  // The width is the picture's own. Applying the entry's quarter turn to the pixels would have
  // given 3.
  EXPECT_EQ(image.source.texture.width(), 6);
  EXPECT_EQ(image.source.rotation, 0);
  EXPECT_TRUE(image.source.retain.empty());

  // No media entry, or media that cannot be decoded: nothing to draw.
  EXPECT_EQ(LayerSources::resolve(layerOf(ZT_LAYER_IMAGE, 7), snapshot, media, *device).kind,
            LayerSources::Resolved::Case::missing);
  // Unlike asset 7, asset 2 has an entry. It is the absent file that leaves nothing to draw.
  EXPECT_EQ(LayerSources::resolve(layerOf(ZT_LAYER_GIF, 2), snapshot, media, *device).kind,
            LayerSources::Resolved::Case::missing);
  EXPECT_EQ(LayerSources::resolve(layerOf(ZT_LAYER_IMAGE, ZT_NO_ASSET), snapshot, media, *device).kind,
            LayerSources::Resolved::Case::missing);
}

TEST(LayerSourcesTest, SolidsAdjustmentsAndCaptionsComeFromTheTextAndSolidCaches) {
  const auto device = testing::effectsDevice();
  ProjectSnapshot snapshot;
  // A caption's text is read from its clip in the snapshot, so one track with one clip has to
  // exist before the caption resolves.
  snapshot.tracks.resize(1);
  snapshot.tracks[0].clips.resize(1);
  snapshot::Text text;
  text.string = QStringLiteral("Hi");
  text.font = QStringLiteral("DejaVu Sans");
  text.size = 40;
  text.width = 80;
  snapshot.tracks[0].clips[0].text = text;

  // The colour's alpha is not the solid's: opacity is. A full-canvas solid of (1, 0.5, 0, 0.3)
  // composes to opaque orange.
  ZtLayer solid = quad(8, 8);
  solid.kind = ZT_LAYER_SOLID;
  solid.asset_index = ZT_NO_ASSET;
  // If the 0.3 were used as alpha, the last byte checked below would be near 77 instead of 255.
  const float colour[4] = {1.0f, 0.5f, 0.0f, 0.3f};
  std::copy(colour, colour + 4, solid.color);
  const auto resolved = LayerSources::resolve(solid, snapshot, {}, *device);
  ASSERT_EQ(resolved.kind, LayerSources::Resolved::Case::ready);
  Compositor compositor(device, [](const QString&, const QString&, int64_t) {});
  const Texture canvas = *Texture::make(8, 8, PixelFormat::bgra8Srgb);
  CommandBuffer commands;
  compositor.encode({solid}, {{0u, resolved.source}}, true, {}, {0, 0, 0, 0}, canvas, commands);
  // The canvas is read straight after this, with no wait, because a buffer is already completed
  // when commit returns.
  commands.commit();
  for (const auto& [x, y] : {std::pair{0, 0}, {7, 7}, {3, 5}}) {
    const uint8_t* p = canvas.row(y) + 4 * x;
    // Bytes are in blue, green, red, alpha order. Green 0.5 gives 127.5, rounded to 128, so the
    // layer's colour is taken as sRGB values; a linear 0.5 would have been stored as 188.
    EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{0, 128, 255, 255}));
  }

  // An adjustment layer takes the same solid texture.
  ZtLayer adjustment = solid;
  adjustment.kind = ZT_LAYER_ADJUSTMENT;
  const auto adjusted = LayerSources::resolve(adjustment, snapshot, {}, *device);
  ASSERT_EQ(adjusted.kind, LayerSources::Resolved::Case::ready);
  // The adjustment is a copy of the solid with the same colour, so shared pixels show that one
  // cached texture serves both kinds.
  EXPECT_TRUE(adjusted.source.texture.sharesPixelsWith(resolved.source.texture));

  // A caption: the text cache's texture at the layer's on-canvas scale; none without its clip.
  ZtLayer caption = quad(80, 40);
  caption.kind = ZT_LAYER_CAPTION;
  caption.asset_index = ZT_NO_ASSET;
  caption.reveal = 1;
  const auto captioned = LayerSources::resolve(caption, snapshot, {}, *device);
  ASSERT_EQ(captioned.kind, LayerSources::Resolved::Case::ready);
  // Asking the shared cache for the same layer must give the same pixels, which shows that resolve
  // goes through that cache and does not draw a copy of its own.
  EXPECT_TRUE(
      captioned.source.texture.sharesPixelsWith(*TextTextures::shared().texture(caption, snapshot, *device)));
  // The track holds a single clip, so index 3 is past its end and must give a missing result, not
  // a read out of range.
  caption.clip_index = 3;
  EXPECT_EQ(LayerSources::resolve(caption, snapshot, {}, *device).kind,
            LayerSources::Resolved::Case::missing);
}

}  // namespace
}  // namespace zoetra
