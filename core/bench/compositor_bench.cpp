// The compositor over a full scene, read back: a picture with a contrast filter, a caption-sized
// texture with soft edges, a sticker turned 15°, a sticker at 0.6 (pre-scaled) and an adjustment
// layer with saturation; at 1920x1080 and on the preview's 480x270 canvas. Also a Lanczos reduction
// of a 3840x2160 frame to 480x270.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "BenchDevices.h"
#include "Render/CommandBuffer.h"
#include "Render/Compositor.h"
#include "Render/LanczosScale.h"
#include "Render/RenderDevice.h"

namespace {

using namespace zoetra;
using bench::deviceWith;
using bench::videoFrame;

// White with alpha falling off over `edge` pixels at every side, premultiplied.
Texture softTexture(int width, int height, int edge) {
  Texture texture = *Texture::make(width, height, PixelFormat::bgra8Srgb);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = texture.mutableRow(y);
    for (int x = 0; x < width; ++x) {
      const int d = std::min({x, y, width - 1 - x, height - 1 - y});
      const auto a = static_cast<uint8_t>(std::min(255, d * 255 / edge));
      row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = row[4 * x + 3] = a;
    }
  }
  return texture;
}

ZtLayer placed(float width, float height, float x, float y, float degrees = 0) {
  ZtLayer layer = quad(1, 1);
  const float r = degrees * 3.14159265f / 180.0f;
  layer.transform[0] = width * std::cos(r);
  layer.transform[1] = width * std::sin(r);
  layer.transform[2] = -height * std::sin(r);
  layer.transform[3] = height * std::cos(r);
  layer.transform[4] = x;
  layer.transform[5] = y;
  return layer;
}

ProjectSnapshot::Filter filterOf(ProjectSnapshot::FilterKind kind, double amount) {
  ProjectSnapshot::Filter filter;
  filter.kind = kind;
  filter.amount = amount;
  filter.params = {0, 0, 0, 0};
  filter.color = QStringLiteral("#00FF00FF");
  filter.color2 = QStringLiteral("#FFFFFFFF");
  filter.enabled = true;
  return filter;
}

// The scene on a canvas `scale` of 1920x1080, with the picture decoded at `pictureScale` of it.
void scene(benchmark::State& state, float scale, float pictureScale) {
  const auto device = deviceWith(2);
  const int width = static_cast<int>(1920 * scale), height = static_cast<int>(1080 * scale);
  Compositor compositor(device);
  const std::unique_ptr<FrameReadback> readback = FrameReadback::make(*device, width, height);
  const std::vector<ZtLayer> layers = {
      placed(width, height, 0, 0),
      placed(800 * scale, 160 * scale, 560 * scale, 820 * scale),
      placed(256 * scale, 256 * scale, 200 * scale, 150 * scale, 15),
      placed(256 * 0.6f * scale, 256 * 0.6f * scale, 1500 * scale, 200 * scale),
      placed(width, height, 0, 0),
  };
  const Texture sticker = softTexture(256, 256, 24);
  const std::unordered_map<uint32_t, LayerSource> sources = {
      {0, {videoFrame(static_cast<int>(1920 * pictureScale), static_cast<int>(1080 * pictureScale)), 0, {}}},
      {1, {softTexture(static_cast<int>(800 * scale), static_cast<int>(160 * scale), 12), 0, {}}},
      {2, {sticker, 0, {}}},
      {3, {sticker, 0, {}}},
      {4, {softTexture(1, 1, 1), 0, {}}},
  };
  std::map<size_t, LayerEffects> effects;
  effects[0].filters = {filterOf(ProjectSnapshot::FilterKind::contrast, 0.2)};
  effects[4].adjust = true;
  effects[4].filters = {filterOf(ProjectSnapshot::FilterKind::saturation, 0.3)};
  for (auto _ : state) {
    CommandBuffer commands;
    compositor.encode(layers, sources, true, effects, {0, 0, 0, 1}, readback->target(), commands);
    readback->encodeCopy(commands);
    commands.commit();
    benchmark::DoNotOptimize(readback->bytes());
  }
  // ZT_SCENE_PNG=<prefix> keeps the last frame of each scene as <prefix><width>.png.
  if (const QByteArray prefix = qgetenv("ZT_SCENE_PNG"); !prefix.isEmpty())
    readback->image().save(QString::fromLocal8Bit(prefix) + QString::number(width) + QStringLiteral(".png"));
}

void BM_Scene1080p(benchmark::State& state) { scene(state, 1.0f, 1.0f); }
void BM_ScenePreview(benchmark::State& state) { scene(state, 0.25f, 0.5f); }

void BM_Lanczos3840To480(benchmark::State& state) {
  const auto device = deviceWith(2);
  const Texture source = videoFrame(3840, 2160);
  const Texture target = *Texture::make(480, 270, PixelFormat::rgbaFloat);
  const double part[4] = {0, 0, 3840, 2160};
  for (auto _ : state) {
    lanczosScale(source, part, target, &device->pool());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_Scene1080p)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScenePreview)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lanczos3840To480)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
