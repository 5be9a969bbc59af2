// The transform gizmo's work per playhead tick: on a 20-layer project with the top caption
// selected, each tick moves the playhead one output frame, which reads the layer's outline from
// the engine, and then paints what the tick marked for repainting. The target is 1 ms a tick.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <nlohmann/json.hpp>

#include "App/Document/Document.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "Engine/EngineProject.h"
#include "Views/Canvas/CanvasArea.h"
#include "Views/Canvas/CanvasToolLayer.h"
#include "Views/Canvas/TransformGizmo.h"

namespace {

using namespace zoetra;

QApplication& application() {
  static int argc = 1;
  static char name[] = "gizmo_tick_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  static const bool prepared = [] {
    ZoetraMotion::setOverrideReduceMotion(true);
    G::installWidgetLayer();
    return true;
  }();
  (void)prepared;
  return app;
}

// Twenty tracks of 10-s captions, each turning and moving through keyframes.
std::shared_ptr<EngineProject> twentyLayers() {
  constexpr std::int64_t second = 705'600'000;
  nlohmann::json document = {{"schema_version", 10}, {"tracks", nlohmann::json::array()}};
  for (int layer = 0; layer < 20; ++layer) {
    ProjectSnapshot::Text text;
    text.string = QStringLiteral("Layer %1").arg(layer);
    text.width = 160;
    text.height = 48;
    nlohmann::json keys = nlohmann::json::array(
        {{{"property", "rotation"}, {"t", 0}, {"value", 0}, {"interp", "linear"}},
         {{"property", "rotation"}, {"t", 10 * second}, {"value", 90 + layer}, {"interp", "linear"}},
         {{"property", "x"}, {"t", 0}, {"value", 0.2}, {"interp", "linear"}},
         {{"property", "x"}, {"t", 10 * second}, {"value", 0.8}, {"interp", "linear"}}});
    nlohmann::json clip = {{"id", "c" + std::to_string(layer)},
                           {"start", 0},
                           {"source_out", 10 * second},
                           {"text", text.json()},
                           {"keyframes", keys}};
    document["tracks"].push_back({{"id", "t" + std::to_string(layer)}, {"clips", {clip}}});
  }
  auto project = std::make_shared<EngineProject>(QByteArray::fromStdString(document.dump()));
  project->apply(nlohmann::json{{"op", "canvas.set"}, {"width", 480}, {"height", 270}});
  return project;
}

void BM_GizmoTick(benchmark::State& state) {
  application();
  DocumentWindowModel model;
  Document document;
  model.setDocument(&document);
  model.setProject(twentyLayers());
  model.refresh();
  model.setPhase(DocumentPhase::ready());
  model.setSelectedClipID(QStringLiteral("c19"));
  CanvasArea area(model, model, model, model);
  area.resize(1000, 600);
  area.show();
  QApplication::processEvents();
  if (!area.gizmo() || !area.gizmo()->active()) {
    state.SkipWithError("the gizmo does not show");
    return;
  }
  const std::int64_t frame = 705'600'000 / 30;
  std::int64_t time = 0;
  for (auto _ : state) {
    time = (time + frame) % (10 * 705'600'000LL);
    model.setPlayhead(time);
    // The repaint the tick asked for, at once, as the next turn of the event loop would.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  }
}
BENCHMARK(BM_GizmoTick)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
