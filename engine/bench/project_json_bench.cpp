// Project documents: loading, saving, and the compact write-and-read copy that every edit makes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "base/arena.h"
#include "base/growable.h"
#include "project/handle.h"
#include "project/model_read.h"
#include "project/model_write.h"
#include "zoetra_engine.h"

namespace {

// tracks x clips, each clip one second long with four keyframes, a filter and an animation.
std::string makeDocument(int tracks, int clips) {
  std::string doc =
      R"({"schema_version":10,"assets":[{"id":"a0","kind":"video","width":1920,"height":1080,)"
      R"("duration":705600000000,"fps_num":30,"path":"/home/user/Videos/footage.mov"}],"tracks":[)";
  for (int t = 0; t < tracks; ++t) {
    doc += (t ? ",{" : "{") + std::string(R"("id":"t)") + std::to_string(t) + R"(","name":"Track","clips":[)";
    for (int c = 0; c < clips; ++c) {
      std::string id = std::to_string(t) + "_" + std::to_string(c);
      doc +=
          (c ? ",{" : "{") + std::string(R"("id":"c)") + id +
          R"(","asset":"a0","source_out":705600000,"start":)" + std::to_string(int64_t{c} * 705600000) +
          R"(,"keyframes":[{"property":"x","t":0,"value":0.1},{"property":"x","t":100,"value":0.9,"interp":"bezier"},)"
          R"({"property":"opacity","t":0,"value":0},{"property":"opacity","t":200,"value":1}],)"
          R"("filters":[{"id":"f","kind":"blur","amount":2.5}],"animations":[{"id":"a","kind":"glow"}]})";
    }
    doc += "]}";
  }
  return doc + "]}";
}

// The benchmark's project of state.range(0) tracks of 50 clips; null (and the run skipped) if it
// does not load.
ZtProject* loadDocument(benchmark::State& state) {
  std::string doc = makeDocument(static_cast<int>(state.range(0)), 50);
  ZtProject* project = nullptr;
  if (zt_project_load(reinterpret_cast<const uint8_t*>(doc.data()), doc.size(), &project, nullptr) != ZT_OK)
    state.SkipWithError("load failed");
  return project;
}

void BM_Load(benchmark::State& state) {
  std::string doc = makeDocument(static_cast<int>(state.range(0)), 50);
  for (auto _ : state) {
    ZtProject* project = nullptr;
    if (zt_project_load(reinterpret_cast<const uint8_t*>(doc.data()), doc.size(), &project, nullptr) != ZT_OK)
      state.SkipWithError("load failed");
    zt_project_free(project);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_Load)->Arg(1)->Arg(10);

void BM_Save(benchmark::State& state) {
  ZtProject* project = loadDocument(state);
  if (project == nullptr) return;
  for (auto _ : state) {
    uint8_t* bytes = nullptr;
    uint64_t length = 0;
    (void)zt_project_save(project, &bytes, &length);
    benchmark::DoNotOptimize(bytes);
    zt_bytes_free(bytes, length);
  }
  zt_project_free(project);
}
BENCHMARK(BM_Save)->Arg(1)->Arg(10);

// The working copy of an edit: the model written compactly and read back into a fresh arena.
void BM_CompactCopy(benchmark::State& state) {
  ZtProject* project = loadDocument(state);
  if (project == nullptr) return;
  for (auto _ : state) {
    zt::base::ByteBuffer text;
    zt::base::Arena arena;
    zt::project::Model copy;
    if (!zt::project::writeModel(project->model, zt::base::json::Form::Compact, text).ok() ||
        !zt::project::fromJson(arena, text.view(), copy).ok())
      state.SkipWithError("copy failed");
    benchmark::DoNotOptimize(copy);
  }
  zt_project_free(project);
}
BENCHMARK(BM_CompactCopy)->Arg(1)->Arg(10);

}  // namespace
