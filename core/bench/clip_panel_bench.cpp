// The clip panel's run on a playhead move (the target is 2 ms): a selected video clip with twelve
// keyframes, whose position and look rows each read the engine at the new time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <nlohmann/json.hpp>

#include "App/Model/Transport/PlayheadClock.h"
#include "App/Model/Transport/TransportSlice.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Engine/EngineProject.h"
#include "Views/Inspector/ClipInspector.h"

namespace {

using namespace zoetra;
using json = nlohmann::json;

// Times how long ClipInspector takes to rebuild after the playhead clock changes. A QApplication
// on the offscreen platform comes first, since widgets need one; then a project built as JSON is
// loaded into a DocumentWindowModel, which also fills all four of the panel's constructor
// arguments. Setup stays outside the loop, so each timed pass is one clock change and one direct
// rebuild.
QApplication& application() {
  // QApplication keeps references to argc and argv, so they are static and live as long as the
  // app.
  static int argc = 1;
  static char name[] = "clip_panel_bench";
  static char* argv[] = {name, nullptr};
  // Must run before the app is constructed, because Qt picks its platform plugin there.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

MediaAsset video() {
  MediaAsset asset;
  asset.kind = MediaAsset::Kind::video;
  asset.name = "clip.mov";
  asset.url = QUrl::fromLocalFile("/nowhere/clip.mov");
  asset.width = 1920;
  asset.height = 1080;
  asset.duration = 10 * Flicks::perSecond;
  asset.nominalFrameRate = 30;
  return asset;
}

// A 10-second video clip with three keyframes each of x, y, scale and opacity.
std::shared_ptr<EngineProject> project(const MediaAsset& media) {
  json keys = json::array();
  for (const char* property : {"x", "y", "scale", "opacity"}) {
    for (int i = 0; i < 3; ++i) {
      // The string_view compares text, not pointers. Opacity gets 40, 70 and 100; the others get
      // 0.3, 0.5 and 0.7, at 0, 4 and 8 seconds.
      const double value = std::string_view(property) == "opacity" ? 40.0 + 30 * i : 0.3 + 0.2 * i;
      keys.push_back(
          {{"property", property}, {"t", i * 4 * Flicks::perSecond}, {"value", value}, {"interp", "linear"}});
    }
  }
  const json clip = {{"id", "c1"},
                     {"asset", "a1"},
                     {"start", 0},
                     {"source_out", 10 * Flicks::perSecond},
                     {"keyframes", keys}};
  const json document = {
      {"schema_version", 10},
      {"assets", json::array({media.engineAsset("a1")})},
      {"tracks", json::array({{{"id", "t1"}, {"name", "Video"}, {"clips", json::array({clip})}}})}};
  return std::make_shared<EngineProject>(QByteArray::fromStdString(document.dump()));
}

void BM_ClipPanelRunOnPlayheadMove(benchmark::State& state) {
  application();
  const MediaAsset media = video();
  DocumentWindowModel model;
  model.setProject(project(media));
  model.refresh();
  model.setMedia({{"a1", media}});
  model.setSelectedClipID(QStringLiteral("c1"));
  ClipInspector panel(model, model, model, model);
  panel.resize(320, 900);
  // Without both rows the loop would time a panel that lacks the work being measured.
  if (!panel.widget(QStringLiteral("position.x")) || !panel.widget(QStringLiteral("look.opacity"))) {
    state.SkipWithError("the clip's sections are not shown");
    return;
  }
  std::int64_t time = 0;
  for (auto _ : state) {
    // A step is 1/100 second in flicks, so the time wraps to 0 after 1,000 passes and stays inside
    // the clip.
    time = (time + 7'056'000) % (10 * Flicks::perSecond);
    model.transport().clock().setTime(time);
    panel.rebuildNow();
  }
}
BENCHMARK(BM_ClipPanelRunOnPlayheadMove)->Unit(benchmark::kMillisecond);

}  // namespace
