// Light states: which light animations of a clip are sweeping at a time, how far and how strongly.
#include "project/lights.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "project/animate.h"
#include "project/handle.h"
#include "project/timeline.h"

namespace zt::project::lights {

namespace {

// Works out which enabled light animations of a clip are in mid-sweep at one moment. clipLights
// turns project time into clip-local time, sweepAt picks a one-pass window or a repeating loop by
// phase, and strength makes an intensity from the resulting progress and cycle. An empty optional
// means the light is at rest and gets no entry.
struct Sweep {
  double progress = 0;
  uint32_t cycle = 0;
};

// A sweep of a one-pass light over the window [start, start + d).
std::optional<Sweep> windowSweep(Time lt, Time start, Time d) {
  // The end is exclusive: with start 100 and d 50, lt 125 gives 0.5 and lt 150 gives nothing. A d
  // of zero or less always returns here, so the division never sees it.
  if (lt < start || lt - start >= d) return std::nullopt;
  return Sweep{static_cast<double>(lt - start) / static_cast<double>(d), 0};
}

// A loop light sweeps during the first d / (d + gap) of every period and rests in the gap. The
// fraction comes from the stored values even when a seamless loop stretches the period.
std::optional<Sweep> loopSweep(const Animation& animation, Time dur, Time lt) {
  std::optional<double> x = animate::loopPosition(animation, dur, lt);
  Time whole = animation.duration + animation.gap;
  if (!x || animation.duration <= 0 || whole <= 0) return std::nullopt;
  double cycle = std::trunc(*x);
  double ph = *x - cycle;
  // With duration 300 and gap 100 the sweep fills 0.75 of a period, so x = 2.25 gives cycle 2 and
  // progress 0.25 / 0.75, a third.
  double sweep = static_cast<double>(animation.duration) / static_cast<double>(whole);
  if (ph >= sweep) return std::nullopt;
  // Capped while still a double, since converting a value beyond uint32_t is undefined.
  return Sweep{ph / sweep, static_cast<uint32_t>(std::min(cycle, static_cast<double>(kMaxCycle)))};
}

std::optional<Sweep> sweepAt(const Animation& animation, Time dur, Time lt) {
  switch (animation.phase) {
    case AnimationPhase::Enter:
      return windowSweep(lt, animation.delay, animation.duration);
    case AnimationPhase::Exit:
      // The delay counts back from the clip's end: dur 1000, duration 200 and delay 100 sweep from
      // 700 to 900.
      return windowSweep(lt, dur - animation.duration - animation.delay, animation.duration);
    case AnimationPhase::Loop:
      return loopSweep(animation, dur, lt);
  }
  return std::nullopt;
}

float strength(const Animation& animation, float progress, uint32_t cycle) {
  const float a = animation.amount;
  switch (animation.kind) {
    case AnimationKind::Glow:
      // Rises from 0 to the full amount at half progress and falls back to 0.
      return a * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * progress));
    case AnimationKind::Flicker: {
      float v = flickerValue(progress, cycle);
      // Ranges from the full amount at v = 0 down to a quarter of it at v = 1.
      return a * ((1.0f - v * v) * 0.75f + 0.25f);
    }
    default:
      return a;
  }
}

}  // namespace

float flickerValue(float progress, uint32_t cycle) {
  // Progress 1 would give step 8, which belongs to the next cycle, hence the clamp to 7.
  uint32_t step = static_cast<uint32_t>(std::clamp(std::floor(progress * 8.0f), 0.0f, 7.0f));
  uint32_t h = step + cycle * 8u;
  h *= 0x9E3779B1u;
  h ^= h >> 15;
  h *= 0x85EBCA77u;
  h ^= h >> 13;
  return static_cast<float>(h & 0xFFFFu) / 65535.0f;
}

size_t clipLights(const Clip& clip, Time t, ZtLight* out, size_t capacity) {
  ClipTime ct = clipTime(clip, t);
  size_t count = 0;
  for (size_t i = 0; i < clip.animations.size; ++i) {
    const Animation& animation = clip.animations[i];
    if (!animation.enabled || !isLight(animation.kind)) continue;
    std::optional<Sweep> sweep = sweepAt(animation, ct.dur, ct.lt);
    if (!sweep) continue;
    if (count < capacity) {
      float progress = static_cast<float>(sweep->progress);
      // The index is the position in clip.animations, with skipped entries counted.
      out[count] = ZtLight{static_cast<uint32_t>(i), progress, strength(animation, progress, sweep->cycle),
                           static_cast<float>(sweep->cycle)};
    }
    ++count;
  }
  return count;
}

}  // namespace zt::project::lights

extern "C" size_t zt_project_clip_lights(const ZtProject* project, uint32_t track_index, uint32_t clip_index,
                                         int64_t time, ZtLight* out, size_t capacity) {
  const zt::project::Model& model = project->model;
  if (track_index >= model.tracks.size) return 0;
  const zt::project::Track& track = model.tracks[track_index];
  if (clip_index >= track.clips.size) return 0;
  return zt::project::lights::clipLights(track.clips[clip_index], time, out, capacity);
}
