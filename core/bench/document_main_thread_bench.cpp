// Benchmark of the main thread's share of three everyday actions on a 60-clip project: one caption
// edit through the model, one step of a timeline-height drag, and one in-place save (the write
// itself runs on the writer thread and is waited for outside the timing).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "AdjustmentClipsProject.h"
#include "App/Document/WindowRegistry.h"
#include "App/Document/ZoetraProjectDocument.h"
#include "App/Model/Panels/DocumentPanels.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Integration/ZoetraEventSink.h"

namespace {

using namespace zoetra;

// A project document over the 60 clips, with a sink, defaults and registry of its own.
struct Setup {
  QTemporaryDir folder;
  ZoetraEventSink sink{Environment{}, std::make_shared<DefaultsStore>(folder.filePath("sink.json"))};
  WindowRegistry registry;
  std::unique_ptr<ZoetraProjectDocument> document;

  Setup() {
    DocumentServices services;
    services.sink = &sink;
    services.defaults = std::make_shared<DefaultsStore>(folder.filePath("defaults.json"));
    services.registry = &registry;
    // A fixed measure: the benchmark is of the model, not of the font engine.
    services.textMeasure = [](const ProjectSnapshot::Text& text) {
      return TextSize{static_cast<int>(text.string.size() * 10), 40};
    };
    document = std::make_unique<ZoetraProjectDocument>(std::move(services));
    model().setProject(bench::adjustmentClips(3));
    model().refresh();
  }
  DocumentWindowModel& model() { return document->model(); }
};

void BM_CaptionEdit(benchmark::State& state) {
  Setup setup;
  DocumentWindowModel& model = setup.model();
  model.addText(ProjectSnapshot::TextPreset::title, QStringLiteral("Hello"));
  const std::optional<QString> clip = model.selectedClipID();
  if (!clip || !model.clip(*clip) || !model.clip(*clip)->text) {
    state.SkipWithError("no caption");
    return;
  }
  ProjectSnapshot::Text text = *model.clip(*clip)->text;
  int n = 0;
  for (auto _ : state) {
    text.string = QStringLiteral("Caption %1").arg(++n);
    model.setText(*clip, text, QStringLiteral("Edit Text"));
    setup.sink.clearDelivered();
  }
}
BENCHMARK(BM_CaptionEdit)->Unit(benchmark::kMillisecond);

void BM_TimelineHeightDragStep(benchmark::State& state) {
  Setup setup;
  double height = 200;
  for (auto _ : state) {
    height = height >= 400 ? 200 : height + 1;
    setup.model().panelState().setTimelineHeight(height);
  }
  setup.sink.clearDelivered();
}
BENCHMARK(BM_TimelineHeightDragStep)->Unit(benchmark::kMicrosecond);

void BM_SaveInPlaceMainThread(benchmark::State& state) {
  Setup setup;
  ZoetraProjectDocument& document = *setup.document;
  const QUrl url = QUrl::fromLocalFile(setup.folder.filePath("sixty.zoetra"));
  int colors = 64;
  for (auto _ : state) {
    state.PauseTiming();
    colors = colors == 64 ? 65 : 64;
    setup.model().apply({{"op", "output.set"}, {"colors", colors}}, QStringLiteral("Colors"));
    bool ended = false;
    state.ResumeTiming();
    document.save(url, Document::SaveOperation::save, [&](std::exception_ptr error) {
      if (error) state.SkipWithError("save failed");
      ended = true;
    });
    state.PauseTiming();
    while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 50);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SaveInPlaceMainThread)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
