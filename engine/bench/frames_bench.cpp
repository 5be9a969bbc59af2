// Output frame list cost at the frame cap: bounce doubles it, 1,000 frame edits are matched.
#include <benchmark/benchmark.h>

#include <vector>

#include "project/handle.h"
#include "project/model.h"
#include "zoetra_engine.h"

namespace {

using namespace zt::project;

// 300 s at 50 fps: 10,000 sampled times, 19,998 frames with bounce; every tenth frame of the first
// 10,000 edited, and every fourth of those edits 1 flick off a frame (stale).
ZtProject* atTheCap(size_t overrides) {
  ZtProject* p = allocateHandle();
  Output& o = p->model.output;
  o.fps_num = 50;
  o.range_end = 300 * kFlicksPerSecond;
  o.loop_type = LoopType::Bounce;
  o.loop_delay_cs = 100;
  auto* list = p->arena.allocArray<FrameOverride>(overrides);
  for (size_t i = 0; i < overrides; ++i) {
    FrameOverride fo;
    fo.time = static_cast<Time>(i * 10) * (kFlicksPerSecond / 50) + (i % 4 == 3 ? 1 : 0);
    fo.drop = i % 7 == 0;
    if (i % 2) fo.delay_cs = 6;
    fo.hold_cs = 3;
    list[i] = fo;
  }
  p->model.frame_overrides.data = list;
  p->model.frame_overrides.size = overrides;
  return p;
}

void BM_OutputFramesAtTheCap(benchmark::State& state) {
  ZtProject* p = atTheCap(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    ZtOutputFrame* frames = nullptr;
    size_t count = 0;
    if (zt_project_output_frames(p, &frames, &count) != ZT_OK || count != 19'998)
      state.SkipWithError("bad list");
    zt_output_frames_free(frames, count);
  }
  state.SetItemsProcessed(state.iterations() * 19'998);
  releaseHandle(p);
}
BENCHMARK(BM_OutputFramesAtTheCap)->Arg(0)->Arg(1000)->Arg(10'000);

void BM_StaleOverridesAtTheCap(benchmark::State& state) {
  ZtProject* p = atTheCap(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(zt_project_stale_overrides(p));
  releaseHandle(p);
}
BENCHMARK(BM_StaleOverridesAtTheCap)->Arg(1000)->Arg(10'000);

}  // namespace
