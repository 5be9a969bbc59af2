// Evaluation cost per frame: 20 animated layers with keyframes, a transition, lights and clip values.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "project/handle.h"
#include "project/model.h"
#include "zoetra_engine.h"

namespace {

using namespace zt::project;

// Builds one synthetic project and times three queries on it: evaluating all layers at a moment,
// listing a clip's lights, and looking up one clip value by id. Each benchmark makes its own
// project through the same builder and releases it at the end. The model's lists and generated ids
// live in the project's arena, so they stay valid until the handle is released.
constexpr Time kSecond = kFlicksPerSecond;

// Copies the items into the arena so that the list outlives the vector, which is often a temporary
// here. The copy is shallow: lists nested in an item still point at the same elements.
template <typename T>
List<T> inArena(ZtProject* p, const std::vector<T>& items) {
  List<T> out;
  out.data = p->arena.allocArray<T>(items.size());
  out.size = items.size();
  for (size_t i = 0; i < items.size(); ++i) out.data[i] = items[i];
  return out;
}

// The id strings are temporaries, so the text is copied into the arena before a view of it is
// kept.
Str keep(ZtProject* p, const std::string& text) {
  return Str(std::string_view(p->arena.copyString(text), text.size()));
}

// 18 tracks of one keyframed, animated video clip each, and one track whose two clips are in a
// crossfade at t = 10 s: 20 layers in all.
ZtProject* twentyLayers() {
  ZtProject* p = allocateHandle();
  Asset video;
  video.id = Str("v");
  video.width = 1920;
  video.height = 1080;
  video.duration = 60 * kSecond;
  p->model.assets = inArena(p, std::vector<Asset>{video});

  std::vector<Keyframe> keys;
  // Gives 8 x 4 = 32 keyframes at 0, 3, ... 21 s, in time order for each property. The
  // interpolation runs through values 0 to 5, then 0 and 1 again.
  for (int i = 0; i < 8; ++i) {
    for (KeyProperty property :
         {KeyProperty::X, KeyProperty::Scale, KeyProperty::Rotation, KeyProperty::Opacity}) {
      Keyframe k;
      k.property = property;
      k.t = i * 3 * kSecond;
      k.value = property == KeyProperty::Opacity ? 80.0f : 0.5f + 0.1f * i;
      k.interp = static_cast<Interp>(i % 6);
      keys.push_back(k);
    }
  }
  std::vector<Animation> animations(3);
  animations[0].kind = AnimationKind::Fade;
  animations[1].kind = AnimationKind::Swing;
  animations[1].phase = AnimationPhase::Loop;
  animations[2].kind = AnimationKind::Shimmer;
  animations[2].phase = AnimationPhase::Loop;
  // Stored once: the 18 clips below share these two lists.
  List<Keyframe> keyList = inArena(p, keys);
  List<Animation> animationList = inArena(p, animations);

  std::vector<Track> tracks;
  for (int t = 0; t < 18; ++t) {
    Clip c;
    c.id = keep(p, "c" + std::to_string(t));
    c.asset = Str("v");
    c.source_in = kSecond;
    c.source_out = 25 * kSecond;
    c.keyframes = keyList;
    c.animations = animationList;
    c.fade_in = kSecond;
    Track track;
    track.id = keep(p, "t" + std::to_string(t));
    track.clips = inArena(p, std::vector<Clip>{c});
    tracks.push_back(track);
  }
  Clip left;
  left.id = Str("left");
  left.asset = Str("v");
  left.source_in = 5 * kSecond;
  left.source_out = 15 * kSecond;
  // The copy keeps the asset and the 5 to 15 s source range, so both clips have unused video on
  // either side of the cut.
  Clip right = left;
  right.id = Str("right");
  right.start = 10 * kSecond;
  Track cut;
  cut.id = Str("cut");
  cut.clips = inArena(p, std::vector<Clip>{left, right});
  tracks.push_back(cut);
  p->model.tracks = inArena(p, tracks);

  Transition tr;
  tr.id = Str("x");
  tr.track = Str("cut");
  tr.left = Str("left");
  tr.right = Str("right");
  tr.duration = kSecond;
  p->model.transitions = inArena(p, std::vector<Transition>{tr});
  return p;
}

void BM_EvalTwentyLayers(benchmark::State& state) {
  ZtProject* p = twentyLayers();
  ZtLayer layers[32];
  Time t = 10 * kSecond - kSecond / 5;
  // A wrong layer count would make the timing meaningless. After the error the loop runs no
  // iterations, and the handle is still released.
  if (zt_project_eval(p, t, layers, 32) != 20) state.SkipWithError("expected 20 layers");
  for (auto _ : state) {
    benchmark::DoNotOptimize(zt_project_eval(p, t, layers, 32));
    t += kSecond / 50;
    // Time sweeps from 9.8 to 10.2 s in steps of 0.02 s and starts over, which keeps it around the
    // cut where both clips show.
    if (t > 10 * kSecond + kSecond / 5) t = 10 * kSecond - kSecond / 5;
  }
  state.SetItemsProcessed(state.iterations() * 20);
  releaseHandle(p);
}
BENCHMARK(BM_EvalTwentyLayers);

void BM_LightsOfEveryLayer(benchmark::State& state) {
  ZtProject* p = twentyLayers();
  ZtLight lights[8];
  for (auto _ : state) {
    // Covers the keyed tracks 0 to 17 and leaves out the crossfade track at index 18. The 7 s mark
    // lies between the keys at 6 and 9 s.
    for (uint32_t track = 0; track < 18; ++track)
      benchmark::DoNotOptimize(zt_project_clip_lights(p, track, 0, 7 * kSecond, lights, 8));
  }
  releaseHandle(p);
}
BENCHMARK(BM_LightsOfEveryLayer);

void BM_ClipValue(benchmark::State& state) {
  ZtProject* p = twentyLayers();
  // The array has no terminating zero, so its size is the id's exact length, 3.
  const uint8_t id[] = {'c', '1', '7'};  // the last keyed clip: the longest id search
  float out = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(zt_project_clip_value(p, id, sizeof id, 2, 7 * kSecond, &out));
  releaseHandle(p);
}
BENCHMARK(BM_ClipValue);

}  // namespace
