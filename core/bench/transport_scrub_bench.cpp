// Scrubbing a movie in the offscreen document window: a 480 × 270 fixture movie's project at 12 and
// 30 frames a second of output, with the transport's range scrubber and then the timeline's ruler
// dragged back and forth by 60 pointer moves a second for 10 s. Reports the pictures the canvas
// presented per second (the target is at least the output rate) and the preview's seek times.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "App/Document/Document.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "Engine/EngineError.h"
#include "Playback/PreviewController.h"
#include "Support/FixtureMovies.h"
#include "Views/Canvas/PreviewCanvasView.h"
#include "Views/DocumentWindowView.h"
#include "Views/Timeline/TimelineCanvas.h"
#include "Views/Timeline/TimelineGeometry.h"
#include "Views/Transport/RangeScrubber.h"

namespace {

using namespace zoetra;

QApplication& application() {
  static int argc = 1;
  static char name[] = "transport_scrub_bench";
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

// Processes events until `done` or `seconds` have passed; whether done.
template <typename F>
bool pumpUntil(F done, double seconds) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < seconds * 1000) QApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// Counts the paint events of one widget.
class PaintCount : public QObject {
 public:
  explicit PaintCount(QWidget& widget) { widget.installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

void send(QWidget& widget, QEvent::Type type, QPointF at) {
  QMouseEvent event(type, at, widget.mapToGlobal(at),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

void BM_ScrubMovie(benchmark::State& state) {
  application();
  const int fps = static_cast<int>(state.range(0));
  const bool ruler = state.range(1) == 1;
  const std::filesystem::path movie =
      testing::fixtureMovie({.width = 480, .height = 270, .fps = 30, .frames = 120});

  DocumentServices services;
  services.preview = std::make_unique<PreviewController>();
  DocumentWindowModel model(std::move(services));
  Document document;
  model.setDocument(&document);
  model.open(QUrl::fromLocalFile(QString::fromStdString(movie.string())));
  if (!pumpUntil([&] { return model.phase().kind == DocumentPhase::Kind::ready; }, 30)) {
    state.SkipWithError("the movie did not open");
    return;
  }
  model.setOutput({{"fps_num", fps}});
  DocumentWindowView view(model);
  view.resize(1280, 800);
  view.show();
  pumpUntil([&] { return view.findChild<RangeScrubber*>() && view.findChild<PreviewCanvasView*>(); }, 10);
  auto* scrubber = view.findChild<RangeScrubber*>();
  auto* canvas = view.findChild<PreviewCanvasView*>();
  auto* timeline = view.findChild<TimelineCanvas*>();
  if (!scrubber || !canvas || !timeline) {
    state.SkipWithError("the window has no scrubber, canvas or timeline");
    return;
  }
  pumpUntil([] { return false; }, 1);
  auto& preview = dynamic_cast<PreviewController&>(model.preview());

  // Back and forth between 1 s and 3 s of the 4-s movie once every 2 s of dragging, away from the
  // range marks at its ends, so each drag moves the playhead.
  QWidget& surface = ruler ? static_cast<QWidget&>(*timeline) : static_cast<QWidget&>(*scrubber);
  const double y = ruler ? timeline::rulerHeight / 2 : scrubber->height() / 2.0;
  const double from = ruler ? 1 * model.timelineZoom() : scrubber->xOf(Flicks::perSecond);
  const double to = ruler ? 3 * model.timelineZoom() : scrubber->xOf(3 * Flicks::perSecond);
  constexpr int moves = 600;
  constexpr double interval = 1.0 / 60;

  for (auto _ : state) {
    preview.resetStats();
    PaintCount presented(*canvas);
    QElapsedTimer clock;
    clock.start();
    send(surface, QEvent::MouseButtonPress, {from, y});
    for (int move = 1; move <= moves; ++move) {
      const double phase = 0.5 - 0.5 * std::cos(2 * M_PI * move / 120.0);
      send(surface, QEvent::MouseMove, {from + (to - from) * phase, y});
      pumpUntil([] { return false; }, std::max(0.0, move * interval - clock.elapsed() / 1000.0));
    }
    send(surface, QEvent::MouseButtonRelease, {from, y});
    const double seconds = clock.elapsed() / 1000.0;
    state.SetIterationTime(seconds);
    const std::vector<double>& seeks = preview.stats().scrubSeekMs;
    state.counters["presented_fps"] = presented.paints / seconds;
    state.counters["output_fps"] = fps;
    state.counters["seeks"] = static_cast<double>(seeks.size());
    if (!seeks.empty()) {
      std::vector<double> sorted = seeks;
      std::sort(sorted.begin(), sorted.end());
      state.counters["scrub_seek_ms_mean"] =
          std::accumulate(sorted.begin(), sorted.end(), 0.0) / sorted.size();
      state.counters["scrub_seek_ms_p95"] = sorted[std::min(sorted.size() - 1, sorted.size() * 95 / 100)];
    }
  }
}
BENCHMARK(BM_ScrubMovie)
    ->ArgNames({"fps", "ruler"})
    ->Args({12, 0})
    ->Args({30, 0})
    ->Args({12, 1})
    ->Args({30, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
