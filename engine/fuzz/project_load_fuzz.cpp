// Fuzz target of zt_project_load.
// Every text either fails with a filled error record, or loads a project whose saved bytes load
// again and save to the same bytes. A loaded project is also evaluated around every clip, since
// evaluation, lights and the frame list trust any model that passed validation.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "project/handle.h"
#include "project/timeline.h"
#include "zoetra_engine.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Layers at t: the count does not depend on the capacity, and every layer names a clip and an
// asset (or none) that exist.
void checkLayers(const ZtProject* project, int64_t t) {
  const zt::project::Model& model = project->model;
  const size_t count = zt_project_eval(project, t, nullptr, 0);
  std::vector<ZtLayer> layers(count);
  check(zt_project_eval(project, t, layers.data(), count) == count);
  for (const ZtLayer& layer : layers) {
    check(layer.kind <= ZT_LAYER_ADJUSTMENT);
    check(layer.track_index < model.tracks.size);
    check(layer.clip_index < model.tracks[layer.track_index].clips.size);
    check(layer.asset_index == ZT_NO_ASSET || layer.asset_index < model.assets.size);
  }
}

void evaluate(const ZtProject* project) {
  const zt::project::Model& model = project->model;
  ZtLight lights[4];
  for (uint32_t ti = 0; ti < model.tracks.size; ++ti) {
    for (uint32_t ci = 0; ci < model.tracks[ti].clips.size; ++ci) {
      const zt::project::Clip& clip = model.tracks[ti].clips[ci];
      const zt::project::Time length = zt::project::timelineDuration(clip).value_or(0);
      for (zt::project::Time t :
           {clip.start - 1, clip.start, clip.start + length / 2, clip.start + length - 1}) {
        checkLayers(project, t);
        check(zt_project_clip_lights(project, ti, ci, t, lights, 4) <= clip.animations.size);
        float value = 0;
        for (uint8_t property = 0; property <= 5; ++property)
          check(zt_project_clip_value(project, reinterpret_cast<const uint8_t*>(clip.id.data), clip.id.size,
                                      property, t, &value) == ZT_OK);
      }
    }
  }
  ZtOutputFrame* frames = nullptr;
  size_t count = 0;
  check(zt_project_output_frames(project, &frames, &count) == ZT_OK && count >= 1);
  zt_output_frames_free(frames, count);
  check(zt_project_stale_overrides(project) <= model.frame_overrides.size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZtProject* project = nullptr;
  ZtError error;
  int32_t rc = zt_project_load(data, size, &project, &error);
  if (rc != ZT_OK) {
    check(project == nullptr && error.code == rc);
    check(error.path[sizeof error.path - 1] == 0 && error.message[sizeof error.message - 1] == 0);
    return 0;
  }
  uint8_t* first = nullptr;
  uint64_t first_len = 0;
  check(zt_project_save(project, &first, &first_len) == ZT_OK);
  ZtProject* again = nullptr;
  check(zt_project_load(first, first_len, &again, nullptr) == ZT_OK);
  uint8_t* second = nullptr;
  uint64_t second_len = 0;
  check(zt_project_save(again, &second, &second_len) == ZT_OK);
  check(first_len == second_len && std::memcmp(first, second, first_len) == 0);
  evaluate(project);
  zt_bytes_free(first, first_len);
  zt_bytes_free(second, second_len);
  zt_project_free(again);
  zt_project_free(project);
  return 0;
}
