// Edits applied to a project of 500 clips: each copies, changes, prunes and validates the whole model.
#include <benchmark/benchmark.h>

#include <string>

#include "zoetra_engine.h"

namespace {

constexpr int kTracks = 5;
constexpr int kClipsPerTrack = 100;
constexpr int64_t kSecond = 705600000;

// Five tracks of 100 back-to-back one-second video clips, each with keyframes, a filter and an
// animation, and a transition at every cut of the first track (99 transitions).
std::string projectOf500Clips() {
  std::string doc = R"({"schema_version":10,"assets":[{"id":"v","kind":"video","width":1920,"height":1080,)"
                    R"("duration":1411200000000,"fps_num":30}],"tracks":[)";
  for (int t = 0; t < kTracks; ++t) {
    doc += std::string(t ? "," : "") + R"({"id":"t)" + std::to_string(t) + R"(","name":"Track","clips":[)";
    for (int c = 0; c < kClipsPerTrack; ++c) {
      int64_t at = int64_t{c} * kSecond;
      doc +=
          std::string(c ? "," : "") + R"({"id":"c)" + std::to_string(t) + "_" + std::to_string(c) +
          R"(","asset":"v","start":)" + std::to_string(at) + R"(,"source_in":)" + std::to_string(at) +
          R"(,"source_out":)" + std::to_string(at + kSecond) +
          R"(,"keyframes":[{"property":"scale","t":0,"value":1},{"property":"scale","t":300,"value":1.2}],)"
          R"("filters":[{"id":"f","kind":"contrast","amount":1.1}],"animations":[{"id":"a","kind":"fade"}]})";
    }
    doc += "]}";
  }
  doc += R"(],"transitions":[)";
  for (int c = 0; c + 1 < kClipsPerTrack; ++c)
    doc += std::string(c ? "," : "") + R"({"id":"x)" + std::to_string(c) + R"(","track":"t0","left":"c0_)" +
           std::to_string(c) + R"(","right":"c0_)" + std::to_string(c + 1) + R"(","duration":70560000})";
  return doc + "]}";
}

class Project {
 public:
  explicit Project(benchmark::State& state) : state_(state) {
    std::string doc = projectOf500Clips();
    if (zt_project_load(reinterpret_cast<const uint8_t*>(doc.data()), doc.size(), &handle_, nullptr) != ZT_OK)
      state.SkipWithError("load failed");
  }
  ~Project() { zt_project_free(handle_); }
  Project(const Project&) = delete;
  Project& operator=(const Project&) = delete;

  bool ok() const { return handle_ != nullptr; }
  void apply(const std::string& edit) {
    ZtError error;
    if (zt_project_apply(handle_, reinterpret_cast<const uint8_t*>(edit.data()), edit.size(), &error) !=
        ZT_OK)
      state_.SkipWithError(error.message);
  }

 private:
  benchmark::State& state_;
  ZtProject* handle_ = nullptr;
};

// Runs the edits in turn, one per iteration; each pair leaves the project as it found it.
void runEdits(benchmark::State& state, const std::string& first, const std::string& second) {
  Project p(state);
  if (!p.ok()) return;
  bool even = true;
  for (auto _ : state) {
    p.apply(even ? first : second);
    even = !even;
  }
}

void BM_ApplyClipSet(benchmark::State& state) {
  runEdits(state, R"({"op":"clip.set","id":"c2_50","opacity_pct":50})",
           R"({"op":"clip.set","id":"c2_50","opacity_pct":100})");
}
BENCHMARK(BM_ApplyClipSet);

// The last clip of the first track leaves its cut, whose transition is pruned, and comes back.
void BM_ApplyClipMove(benchmark::State& state) {
  runEdits(state, R"({"op":"clip.move","id":"c0_99","track":"t4","start":141120000000})",
           R"({"op":"clip.move","id":"c0_99","track":"t0","start":69854400000})");
}
BENCHMARK(BM_ApplyClipMove);

void BM_ApplySplitAndRejoin(benchmark::State& state) {
  runEdits(
      state, R"({"op":"clip.split","id":"c1_10","time":7408800000,"new_id":"half"})",
      R"({"op":"batch","ops":[{"op":"clip.delete","id":"half"},{"op":"clip.set","id":"c1_10","source_out":7761600000}]})");
}
BENCHMARK(BM_ApplySplitAndRejoin);

void BM_ApplyDuplicateAndRippleDelete(benchmark::State& state) {
  runEdits(state, R"({"op":"clip.duplicate","id":"c3_99","new_id":"copy"})",
           R"({"op":"clip.ripple_delete","id":"copy"})");
}
BENCHMARK(BM_ApplyDuplicateAndRippleDelete);

void BM_ApplyTransitionSet(benchmark::State& state) {
  runEdits(state, R"({"op":"transition.set","id":"x40","kind":"dip","duration":35280000})",
           R"({"op":"transition.set","id":"x40","kind":"crossfade","duration":70560000})");
}
BENCHMARK(BM_ApplyTransitionSet);

// 200 frame times set in one edit, then all cleared.
void BM_ApplyFramesSetAndClear(benchmark::State& state) {
  std::string times;
  for (int i = 0; i < 200; ++i) times += (i ? "," : "") + std::to_string(int64_t{i} * kSecond / 12);
  runEdits(state, R"({"op":"frames.set","hold_cs":10,"times":[)" + times + "]}", R"({"op":"frames.clear"})");
}
BENCHMARK(BM_ApplyFramesSetAndClear);

// One edit made of 100 clip.set members, each on another clip.
void BM_ApplyBatchOf100(benchmark::State& state) {
  std::string on = R"({"op":"batch","ops":[)";
  std::string off = on;
  for (int c = 0; c < 100; ++c) {
    std::string id = "c4_" + std::to_string(c);
    on += std::string(c ? "," : "") + R"({"op":"clip.set","id":")" + id + R"(","blend":"screen"})";
    off += std::string(c ? "," : "") + R"({"op":"clip.set","id":")" + id + R"(","blend":"normal"})";
  }
  runEdits(state, on + "]}", off + "]}");
}
BENCHMARK(BM_ApplyBatchOf100);

}  // namespace
