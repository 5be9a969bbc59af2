// Benchmark of the pickers' preview runs: the ten light pictures and the 29 filter pictures of a
// clip over a 1080p H.264 movie on a 480 × 270 canvas, in seconds per whole run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include "Engine/EngineProject.h"
#include "ExportProjects.h"
#include "Views/Inspector/PickerPreviewRun.h"

namespace {

using nlohmann::json;
using zoetra::PickerPreviewRun;
using zoetra::ProjectSnapshot;
using zoetra::testing::flicksPerSecond;

// The runs resume on the event loop: one application for the whole program.
void ensureApplication() {
  // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so all three
  // are static. The application is left undeleted, and later calls find it through instance().
  static int argc = 1;
  static char name[] = "picker_preview_bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

struct Fixture {
  PickerPreviewRun::Inputs inputs;
  ProjectSnapshot::Clip clip;
};

// The clip starts at zero and lasts two seconds, and the default preview time of one second falls
// halfway through it.
Fixture fixture() {
  const QString movie = zoetra::testing::fixtureMovie(1920, 1080, 30, 60);
  const int64_t length = 2 * flicksPerSecond;
  const json assets = json::array({zoetra::testing::assetJSON("m", "video", movie, 1920, 1080, length, 30)});
  const json tracks = json::array(
      {zoetra::testing::trackJSON("t", json::array({zoetra::testing::clipJSON("c", "m", 0, 0, length)}))});
  Fixture made;
  made.inputs.saved = zoetra::testing::projectJSON(480, 270, assets, tracks, "#000000FF", 15, length);
  made.inputs.sources = {{0, zoetra::testing::movieSource(movie, 1920, 1080)}};
  made.inputs.time = flicksPerSecond;
  // The snapshot is decoded from the same saved text the run receives, so the height and the clip
  // describe the project being rendered. The clip is copied out because the snapshot ends with
  // this function.
  const ProjectSnapshot snapshot = zoetra::EngineProject(made.inputs.saved).snapshot();
  made.inputs.height = PickerPreviewRun::height(snapshot.canvas);
  made.clip = snapshot.tracks.at(0).clips.at(0);
  return made;
}

// One whole run per iteration, awaited on the event loop.
void runAll(benchmark::State& state, std::size_t count, const PickerPreviewRun::BatchFor& batchFor,
            const PickerPreviewRun::Inputs& inputs) {
  ensureApplication();
  std::size_t pictures = 0;
  for (auto _ : state) {
    QObject owner;
    bool ended = false;
    // Reset for each run, so the counter reports the pictures of the last run and not a sum over
    // iterations.
    pictures = 0;
    auto run = PickerPreviewRun::render(inputs, count, &owner, {}, batchFor,
                                        [&](std::size_t, const QImage&) { ++pictures; },
                                        {{}, [&] { ended = true; }});
    while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  state.counters["pictures"] = static_cast<double>(pictures);
}

void BM_LightPictures(benchmark::State& state) {
  const Fixture made = fixture();
  std::vector<ProjectSnapshot::AnimationKind> kinds;
  // The token table supplies the number of kinds. The cast relies on the enumerators being
  // numbered from zero without gaps.
  for (std::size_t i = 0; i < zoetra::snapshot::EnumTable<ProjectSnapshot::AnimationKind>::tokens.size();
       ++i) {
    const auto kind = static_cast<ProjectSnapshot::AnimationKind>(i);
    if (zoetra::snapshot::isLight(kind)) kinds.push_back(kind);
  }
  PickerPreviewRun::Inputs inputs = made.inputs;
  // Replaces the fixture's time with the clip's middle; the filter benchmark keeps the fixture's
  // time.
  inputs.time = PickerPreviewRun::middle(made.clip);
  const ProjectSnapshot::Clip clip = made.clip;
  runAll(
      state, kinds.size(),
      [kinds, clip](std::size_t index, int height) {
        // The light kinds are a subset of the enum, so a picture's index has to go through the
        // list to find its kind.
        return PickerPreviewRun::lightBatch(clip, kinds[index], height);
      },
      inputs);
}
// Wall time, since the CPU time of a thread blocked in the event loop would leave out the waiting.
BENCHMARK(BM_LightPictures)->Unit(benchmark::kSecond)->UseRealTime();

void BM_FilterPictures(benchmark::State& state) {
  const Fixture made = fixture();
  const std::size_t count = zoetra::snapshot::EnumTable<ProjectSnapshot::FilterKind>::tokens.size();
  const ProjectSnapshot::Clip clip = made.clip;
  runAll(
      state, count,
      [clip](std::size_t index, int height) {
        // Every filter kind gets a picture, so the index is itself the enum value and needs no
        // list.
        return PickerPreviewRun::filterBatch(clip, static_cast<ProjectSnapshot::FilterKind>(index), height);
      },
      made.inputs);
}
BENCHMARK(BM_FilterPictures)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
