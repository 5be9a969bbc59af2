// Validation of a whole project with 2,000 clips, on one track and spread over several tracks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string_view>

#include "base/arena.h"
#include "project/timeline.h"
#include "project/validate.h"

namespace {

using namespace zt;
using project::Time;

constexpr size_t kClips = 2000;
constexpr size_t kAssets = 100;
constexpr Time kSecond = project::kFlicksPerSecond;

// The id is formatted on the stack and copied into the arena, so the returned view stays valid as
// long as the arena does. The view leaves out the terminating NUL. Even a 20-digit n gives
// "asset-" plus 20 characters, which fits the 32 bytes.
project::Str name(base::Arena& arena, const char* prefix, size_t n) {
  char text[32];
  int len = std::snprintf(text, sizeof text, "%s-%zu", prefix, n);
  return std::string_view(arena.copyString(std::string_view(text, static_cast<size_t>(len))),
                          static_cast<size_t>(len));
}

template <typename T>
project::List<T> makeList(base::Arena& arena, size_t n) {
  T* data = arena.allocArray<T>(n);
  // allocArray returns raw storage, so each element is constructed in place; fields that
  // makeProject leaves alone then hold their defaults.
  for (size_t i = 0; i < n; ++i) new (&data[i]) T();
  return {data, n};
}

// A valid project: clips follow each other without gaps on each track, each with a keyframe, a
// filter and an animation, on one of kAssets video assets.
project::Model makeProject(base::Arena& arena, size_t tracks) {
  project::Model m;
  m.assets = makeList<project::Asset>(arena, kAssets);
  for (size_t i = 0; i < kAssets; ++i) {
    project::Asset& a = m.assets[i];
    a.id = name(arena, "asset", i);
    a.width = 1280, a.height = 720, a.duration = 60 * kSecond;
  }
  m.tracks = makeList<project::Track>(arena, tracks);
  // Both registered track counts divide kClips exactly (2000 / 8 = 250), so the project really
  // holds the kClips clips that the item count reports.
  size_t per_track = kClips / tracks;
  for (size_t t = 0; t < tracks; ++t) {
    project::Track& track = m.tracks[t];
    track.id = name(arena, "track", t);
    track.clips = makeList<project::Clip>(arena, per_track);
    for (size_t c = 0; c < per_track; ++c) {
      project::Clip& clip = track.clips[c];
      // Numbers clips across all tracks to keep their ids unique: with 8 tracks, clip 0 of track 1
      // is number 250 and uses asset 50.
      size_t n = t * per_track + c;
      clip.id = name(arena, "clip", n);
      clip.asset = m.assets[n % kAssets].id;
      clip.source_in = kSecond;
      clip.source_out = 3 * kSecond;
      clip.speed_pct = 150;
      // The source range and speed are set before this, because the duration is computed from the
      // clip as it stands.
      clip.start = static_cast<Time>(c) * *project::timelineDuration(clip);
      clip.keyframes = makeList<project::Keyframe>(arena, 1);
      clip.filters = makeList<project::Filter>(arena, 1);
      clip.filters[0].id = std::string_view("f");
      clip.animations = makeList<project::Animation>(arena, 1);
      clip.animations[0].id = std::string_view("a");
    }
  }
  return m;
}

void validateProject(benchmark::State& state) {
  base::Arena arena;
  project::Model model = makeProject(arena, static_cast<size_t>(state.range(0)));
  base::ErrorDetail detail;
  // Checked once before timing, since a refused project would measure only the path to the first
  // error.
  if (!project::validate::check(model, detail).ok()) {
    state.SkipWithError("the benchmark project does not validate");
    return;
  }
  for (auto _ : state) {
    base::Status status = project::validate::check(model, detail);
    benchmark::DoNotOptimize(status);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kClips));
}

BENCHMARK(validateProject)->ArgName("tracks")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
