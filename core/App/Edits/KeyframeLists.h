// Keyframe list arithmetic of the document's keyframe commands, over plain lists so tables can
// test it without a project.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Engine/ProjectSnapshot.h"

namespace zoetra::keyframes {

using Keyframe = ProjectSnapshot::Keyframe;
using KeyProperty = ProjectSnapshot::KeyProperty;
using Interp = ProjectSnapshot::Interp;

// A keyframe the application adds: linear, with the engine's default curve. The engine takes a
// curve of exactly four numbers, so an empty one would refuse the whole list.
Keyframe make(KeyProperty property, std::int64_t t, double value);

// The transform's field of x, y, scale or rotation; null for opacity and reveal.
double* transformField(ProjectSnapshot::Transform& transform, KeyProperty property);
std::optional<double> transformValue(ProjectSnapshot::Transform transform, KeyProperty property);

// Stable sort by the property's JSON name in byte order ("opacity" < "reveal" < "rotation" <
// "scale" < "x" < "y"), then by time: the order of every list the application writes.
std::vector<Keyframe> sorted(std::vector<Keyframe> keys);

// The index of the first keyframe of `property` within half a frame step of `t0` (the step halved
// by integer division, the bound included); nothing when there is none.
std::optional<std::size_t> near(const std::vector<Keyframe>& keys, KeyProperty property, std::int64_t t0,
                                std::int64_t frameStep);

// Every keyframe at `from` moved to max(to, 0). Where two keyframes of one property meet at one
// time, the one later in the list survives.
std::vector<Keyframe> moved(const std::vector<Keyframe>& keys, std::int64_t from, std::int64_t to);
// The keyframes at `from` copied to max(to, 0), replacing those of the same properties there.
std::vector<Keyframe> copied(const std::vector<Keyframe>& keys, std::int64_t from, std::int64_t to);
// Every keyframe at `t` gets `interp`; its curve too when one is given.
std::vector<Keyframe> interpolated(std::vector<Keyframe> keys, std::int64_t t, Interp interp,
                                   const std::optional<std::vector<double>>& bezier);
std::vector<Keyframe> removedAt(const std::vector<Keyframe>& keys, std::int64_t t);

// The keyframes at or past a clip length `length`, and those before it; both in stored order.
struct Split {
  std::vector<Keyframe> inside;
  std::vector<Keyframe> offscreen;
};
Split splitAt(const std::vector<Keyframe>& keys, std::int64_t length);

}  // namespace zoetra::keyframes
