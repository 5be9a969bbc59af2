// The output frame list: sampled times, their order, delays and the frame edits that hit them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/err.h"
#include "project/handle.h"
#include "project/model.h"
#include "zoetra_engine.h"

namespace zt::project::frames {

// Most times sampled from the range; bounce plays them twice, all but the ends.
inline constexpr size_t kMaxSampled = 10'000;

// One array from allocator.allocate, owned by whoever holds it; release with allocator.release.
struct FrameList {
  ZtOutputFrame* data = nullptr;
  size_t size = 0;
};

// How many times the range yields, before ordering (1 … kMaxSampled).
size_t sampledCount(const Output& output);

// Builds the list from the model's output settings and frame overrides into one new array
// (at least one frame). Fails only with Err::OutOfMemory, leaving out empty.
base::Status build(const CAllocator& allocator, const Model& model, FrameList& out);

// Frame overrides whose time equals no frame's time (dropped frames count as hits), counted
// against a list built from model.
uint32_t staleCount(const Model& model, const FrameList& list);

}  // namespace zt::project::frames
