// The timeline canvas's costs on a busy project (200 video clips with filmstrips on 10 tracks, 20
// transitions, keyframes) at 1600 × 464: a whole drawing, which targets 8 ms, and what a playhead
// tick costs (two strips copied from the cached drawing and the playhead over them), which
// targets 0.5 ms.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "TimelineScene.h"

namespace {

using namespace zoetra;

QGuiApplication& application() {
  static int argc = 1;
  static char name[] = "timeline_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(argc, argv);
  return app;
}

constexpr QSize kCanvas(1600, 464);

struct Busy {
  testkit::TimelineScene scene;
  TimelineGeometry geometry;
  TimelineDrawState state;
  ZoetraPalette colors;

  Busy() {
    testkit::fillBusy(scene);
    geometry.zoom = 60;
    geometry.tracks.assign(scene.snapshot.tracks.rbegin(), scene.snapshot.tracks.rend());
    state = scene.state();
    // The focused clip shows its diamonds; a few clips are selected.
    state.selectedClipID = QStringLiteral("c9-3");
    state.selectedClipIDs = {QStringLiteral("c9-3"), QStringLiteral("c8-4")};
  }

  void draw(QImage& image) {
    image.fill(colors.panel());
    QPainter painter(&image);
    TimelineDrawing::draw(painter, kCanvas, geometry, colors, state);
  }
};

void BM_TimelineFullDraw(benchmark::State& state) {
  application();
  Busy busy;
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  busy.draw(image);  // the tiles are scaled once, at the first drawing
  for (auto _ : state) {
    busy.draw(image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_TimelineFullDraw)->Unit(benchmark::kMillisecond);

void BM_TimelinePlayheadTick(benchmark::State& state) {
  application();
  Busy busy;
  QImage cache(kCanvas, QImage::Format_ARGB32_Premultiplied);
  busy.draw(cache);
  QImage screen = cache.copy();
  double x = 100;
  for (auto _ : state) {
    const double next = x + 4;
    QPainter painter(&screen);
    for (const double at : {x, next}) {
      const QRectF strip = TimelineDrawing::playheadStrip(at, kCanvas.height());
      painter.drawImage(strip, cache, strip);
    }
    TimelineDrawing::drawPlayhead(painter, kCanvas, next, busy.colors);
    painter.end();
    x = next > 1500 ? 100 : next;
    benchmark::DoNotOptimize(screen.constBits());
  }
}
BENCHMARK(BM_TimelinePlayheadTick)->Unit(benchmark::kMicrosecond);

}  // namespace
