// The frames panel at the engine's largest output: building the panel over 10,000 frames and
// painting one viewport of its grid (the target is 4 ms for each).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "App/Model/Frames/DocumentOutputFrames.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Export/FrameThumbnailStore.h"
#include "Views/Inspector/FrameGrid.h"
#include "Views/Inspector/FramesInspector.h"

namespace {

using namespace zoetra;

// Times the frames panel on a synthetic list of 10,000 frames that is put into the model before
// the loop. One benchmark constructs and destroys a whole FramesInspector on each pass; the other
// keeps a single panel and repeatedly renders a slice of its FrameGrid into an image.
QApplication& application() {
  static int argc = 1;
  static char name[] = "frames_grid_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

std::vector<OutputFrameSummary> manyFrames() {
  std::vector<OutputFrameSummary> frames(10'000);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Times rise by a fixed step, so each is unique, and the paint benchmark can rebuild the same
    // values to select frames.
    frames[i].time = static_cast<std::int64_t>(i) * 7'056'000;
    frames[i].delayCs = 10;
    // The two marks overlap where the index is a multiple of 77, such as 0 and 77, so some frames
    // carry both.
    frames[i].edited = i % 7 == 0;
    frames[i].dropped = i % 11 == 0;
  }
  return frames;
}

void BM_BuildPanelOf10000Frames(benchmark::State& state) {
  application();
  DocumentWindowModel model;
  model.outputFrameState().setFrames(manyFrames());
  for (auto _ : state) {
    // Built inside the loop, so the panel's destruction is timed as well.
    FramesInspector panel(model, model, model.transport(), model.frameThumbnails());
    panel.resize(288, 900);
    benchmark::DoNotOptimize(panel.heightForWidth(288));
  }
}
BENCHMARK(BM_BuildPanelOf10000Frames)->Unit(benchmark::kMillisecond);

void BM_PaintOneViewportOf10000Frames(benchmark::State& state) {
  application();
  DocumentWindowModel model;
  model.outputFrameState().setFrames(manyFrames());
  std::set<std::int64_t> selection;
  // Selects 50 frames, 4,000 to 4,049, by time rather than index; the factor must match the one in
  // manyFrames.
  for (int i = 4'000; i < 4'050; ++i) selection.insert(static_cast<std::int64_t>(i) * 7'056'000);
  model.setFrameSelection(selection);
  FramesInspector panel(model, model, model.transport(), model.frameThumbnails());
  auto* grid = panel.findChild<FrameGrid*>();
  // Gives the grid its full height for this width, so that half of it is a real position in the
  // middle.
  grid->resize(288, grid->heightForWidth(288));
  // A viewport in the middle of the grid, as the scroll view exposes it.
  const QRect viewport(0, grid->height() / 2, 288, 900);
  QImage image(viewport.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    // The region's top left corner lands at the image's origin, so the image needs only the
    // viewport's size.
    grid->render(&image, QPoint(), QRegion(viewport));
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_PaintOneViewportOf10000Frames)->Unit(benchmark::kMillisecond);

}  // namespace
