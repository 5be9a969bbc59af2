// Benchmark of caption drawing: a two-line caption with stroke and shadow at scale 1 and 4.
#include <benchmark/benchmark.h>

#include "Render/TextRasterizer.h"

namespace {

void BM_CaptionRender(benchmark::State& state) {
  zoetra::snapshot::Text text;
  text.string = QStringLiteral("When the build is green\nand the coffee is hot");
  text.font = QStringLiteral("Impact");
  text.size = 48;
  text.stroke = {QStringLiteral("#000000FF"), 3};
  text.shadow = {QStringLiteral("#000000AA"), 4, 2, 4};
  const double scale = double(state.range(0));
  for (auto _ : state) {
    std::optional<QImage> image = zoetra::TextRasterizer::render(text, scale);
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_CaptionRender)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
