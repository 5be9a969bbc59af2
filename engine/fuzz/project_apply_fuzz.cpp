// Fuzz target of zt_project_apply over a sequence of edits.
// The input holds one edit per line, applied in turn to a small project. A refused edit must
// leave the project byte for byte as it was with its revision; after an accepted edit the project
// must still validate, and its saved bytes must load again and save to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/err.h"
#include "project/handle.h"
#include "project/validate.h"
#include "zoetra_engine.h"

namespace {

// Every kind of record the operations touch: assets of each kind, clips meeting at a cut with a
// transition, a caption, an adjustment clip, a locked track, frame overrides.
constexpr std::string_view kProject = R"({"schema_version":10,
 "assets":[{"id":"v","kind":"video","width":640,"height":360,"duration":7056000000},
           {"id":"i","kind":"image","width":32,"height":32},
           {"id":"g","kind":"gif","width":100,"height":80,"duration":705600000}],
 "tracks":[
  {"id":"t1","name":"Main","clips":[
   {"id":"c1","asset":"v","source_in":705600000,"source_out":1411200000},
   {"id":"c2","asset":"i","start":705600000,"source_out":705600000,"speed_pct":50}]},
  {"id":"t2","name":"","locked":true,"clips":[
   {"id":"cap","start":0,"source_out":705600000,"text":{"string":"Hi"}}]},
  {"id":"t3","name":"Adjust","clips":[
   {"id":"adj","adjust":true,"source_out":352800000,"filters":[{"id":"f","kind":"sepia"}]}]}],
 "frame_overrides":[{"time":0,"drop":true},{"time":58800000,"hold_cs":5}],
 "transitions":[{"id":"x1","track":"t1","left":"c1","right":"c2","duration":35280000}]})";

constexpr size_t kMaxEdits = 64;

void check(bool condition) {
  if (!condition) std::abort();
}

struct Saved {
  uint8_t* bytes = nullptr;
  uint64_t length = 0;
  explicit Saved(const ZtProject* project) { check(zt_project_save(project, &bytes, &length) == ZT_OK); }
  ~Saved() { zt_bytes_free(bytes, length); }
  Saved(const Saved&) = delete;
  Saved& operator=(const Saved&) = delete;
  void swap(Saved& other) {
    std::swap(bytes, other.bytes);
    std::swap(length, other.length);
  }
  bool operator==(const Saved& other) const {
    return length == other.length && std::memcmp(bytes, other.bytes, length) == 0;
  }
};

void checkRefused(const ZtProject* project, const Saved& before, uint64_t revision, int32_t rc,
                  const ZtError& error) {
  check(rc == ZT_INVALID || rc == ZT_NO_MEMORY);
  check(error.code == rc);
  check(error.path[sizeof error.path - 1] == 0 && error.message[sizeof error.message - 1] == 0);
  check(zt_project_revision(project) == revision);
  check(Saved(project) == before);
}

// Leaves the project's new saved bytes in current.
void checkAccepted(const ZtProject* project, uint64_t revision, Saved& current) {
  check(zt_project_revision(project) == revision + 1);
  zt::base::ErrorDetail detail;
  check(zt::project::validate::check(project->model, detail).ok());
  Saved first(project);
  ZtProject* again = nullptr;
  check(zt_project_load(first.bytes, first.length, &again, nullptr) == ZT_OK);
  Saved second(again);
  check(first == second);
  zt_project_free(again);
  current.swap(first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZtProject* project = nullptr;
  check(zt_project_load(reinterpret_cast<const uint8_t*>(kProject.data()), kProject.size(), &project,
                        nullptr) == ZT_OK);
  Saved current(project);
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (size_t n = 0; n < kMaxEdits && !input.empty(); ++n) {
    size_t end = input.find('\n');
    std::string_view edit = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);

    uint64_t revision = zt_project_revision(project);
    ZtError error;
    int32_t rc =
        zt_project_apply(project, reinterpret_cast<const uint8_t*>(edit.data()), edit.size(), &error);
    if (rc == ZT_OK)
      checkAccepted(project, revision, current);
    else
      checkRefused(project, current, revision, rc, error);
  }
  zt_project_free(project);
  return 0;
}
