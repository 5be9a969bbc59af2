// Decorations: the themed shadow of a card with the mask kept and blurred anew, one spray frame
// and one drop-glow frame.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "DesignSystem/Effects/ZoetraEffects.h"
#include "DesignSystem/Effects/ZoetraShadow.h"

namespace {

using namespace zoetra;

// Times shadow lookups with the same arguments against a filled and an emptied MaskCache, then two
// decoration painters drawing into an in-memory image. The painters reuse one image per benchmark,
// so its allocation is not timed, but the clearing fill and the QPainter setup are.
constexpr ZoetraDesign::ShadowStyle cardShadow{24, 0.28, 12};

void BM_ShadowCacheHit(benchmark::State& state) {
  ZoetraShadow::MaskCache cache;
  // Fills the cache before timing, so that every lookup in the loop finds its mask.
  cache.shadow({440, 200}, 12, cardShadow.radius, 1, Qt::black);
  for (auto _ : state)
    benchmark::DoNotOptimize(cache.shadow({440, 200}, 12, cardShadow.radius, 1, Qt::black));
}

void BM_ShadowCacheMiss(benchmark::State& state) {
  ZoetraShadow::MaskCache cache;
  for (auto _ : state) {
    // Emptying the cache on each pass forces the mask to be made again; the clearing itself is
    // timed too.
    cache.clear();
    benchmark::DoNotOptimize(cache.shadow({440, 200}, 12, cardShadow.radius, 1, Qt::black));
  }
}

void BM_SprayFrame(benchmark::State& state) {
  QImage target(640, 640, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // Starts each pass from a blank image, so paint does not build up over passes. The painter
    // ends with the loop body, before the next fill.
    target.fill(Qt::transparent);
    QPainter painter(&target);
    ZoetraEffects::paintSpray(painter, QRectF(0, 0, 640, 640), 0.3, QColor(0x3f, 0x8c, 0xff),
                              QColor(0xe5, 0x48, 0x4d));
  }
}

void BM_DropGlowFrame(benchmark::State& state) {
  QImage target(1280, 800, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    target.fill(Qt::transparent);
    QPainter painter(&target);
    ZoetraEffects::paintDropGlow(painter, QRectF(0, 0, 1280, 800), 12.5, QColor(0x3f, 0x8c, 0xff));
  }
}

}  // namespace

BENCHMARK(BM_ShadowCacheHit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShadowCacheMiss)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SprayFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropGlowFrame)->Unit(benchmark::kMillisecond);
