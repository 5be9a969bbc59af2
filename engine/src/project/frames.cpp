// The output frame list: sampled times, their order, delays and the frame edits that hit them.
#include "project/frames.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace zt::project::frames {

namespace {

using U128 = unsigned __int128;

constexpr uint16_t kMaxDelay = 65'535;
constexpr uint16_t kMinDelay = 2;

U128 span(const Output& output) {
  __int128 s = static_cast<__int128>(output.range_end) - output.range_start;
  return s < 1 ? 0 : static_cast<U128>(s);
}

// Sample i of a calculated list lies at floor((i·A + B) / D) flicks after range_start: i frame
// periods of fps_den / fps_num seconds stretched by speed_pct / 100, rounded half up.
struct Stepping {
  U128 a;  // fps_den × speed_pct × flicks per second
  U128 b;  // fps_num × 50
  U128 d;  // fps_num × 100
};

Stepping stepping(const Output& output) {
  return {U128{output.fps_den} * output.speed_pct * static_cast<uint64_t>(kFlicksPerSecond),
          U128{output.fps_num} * 50, U128{output.fps_num} * 100};
}

uint32_t evenCount(const Output& output) { return output.frame_count < 2 ? 1 : output.frame_count; }

Time sampleTime(const Output& output, size_t i) {
  U128 s = span(output);
  if (s == 0) return output.range_start;
  U128 offset;
  if (output.calculate) {
    Stepping st = stepping(output);
    offset = (st.a * i + st.b) / st.d;
  } else {
    U128 c = evenCount(output);
    offset = (s * i + c / 2) / c;
  }
  return static_cast<Time>(output.range_start + static_cast<__int128>(offset));  // below range_end
}

// Cumulative centiseconds after k frames of the calculated rate, rounded half up. 64 bits hold
// it: k stays below 2 × kMaxSampled, so the product stays below 100 × 2^32 × 2^15.
uint64_t elapsedCs(const Output& output, size_t k) {
  return (uint64_t{100} * output.fps_den * k + output.fps_num / 2) / output.fps_num;
}

void setDelays(const Output& output, FrameList& list) {
  for (size_t k = 0; k < list.size; ++k) {
    ZtOutputFrame& frame = list.data[k];
    if (!output.calculate) {
      frame.delay_cs = std::max(output.frame_delay_cs, kMinDelay);
      continue;
    }
    // By position, not by time: the first m delays always add up to elapsedCs(m).
    uint64_t d = elapsedCs(output, k + 1) - elapsedCs(output, k);
    if (d < kMinDelay) frame.flags |= ZT_FRAME_CLAMPED;
    frame.delay_cs = static_cast<uint16_t>(std::clamp<uint64_t>(d, kMinDelay, kMaxDelay));
  }
}

uint16_t addCs(uint32_t a, uint32_t b) { return static_cast<uint16_t>(std::min<uint32_t>(a + b, kMaxDelay)); }

// A run of the list whose times are sorted, one way or the other.
struct Run {
  ZtOutputFrame* begin;
  ZtOutputFrame* end;
  bool ascending;
};

// The entries of a sorted run whose time equals time exactly.
std::pair<ZtOutputFrame*, ZtOutputFrame*> equalRange(const Run& run, Time time) {
  auto before = [&](const ZtOutputFrame& f) { return run.ascending ? f.time < time : f.time > time; };
  auto notAfter = [&](const ZtOutputFrame& f) { return run.ascending ? f.time <= time : f.time >= time; };
  return {std::partition_point(run.begin, run.end, before),
          std::partition_point(run.begin, run.end, notAfter)};
}

// The list in at most two sorted runs: the sampled times never decrease, so normal order is one
// ascending run, reverse one descending run, and bounce an ascending run followed by the way back.
struct Runs {
  Run items[2];
  size_t size = 0;
};

Runs sortedRuns(const Output& output, const FrameList& list) {
  size_t n = sampledCount(output);
  Runs runs;
  bool reverse = output.loop_type == LoopType::Reverse;
  runs.items[runs.size++] = Run{list.data, list.data + n, !reverse};
  if (list.size > n) runs.items[runs.size++] = Run{list.data + n, list.data + list.size, false};
  return runs;
}

void applyOverride(const FrameOverride& override, ZtOutputFrame& frame) {
  frame.flags |= ZT_FRAME_EDITED;
  frame.delay_cs = override.delay_cs ? addCs(std::max(*override.delay_cs, kMinDelay), override.hold_cs)
                                     : addCs(frame.delay_cs, override.hold_cs);
  if (override.drop) frame.flags |= ZT_FRAME_DROPPED;
}

// Overrides are taken in stored order and a frame keeps the first that matches it, so a later
// override of the same time (which validation never lets through) changes nothing. Searching the
// sorted runs keeps this at overrides × log(frames) instead of frames × overrides.
void applyOverrides(const Model& model, FrameList& list) {
  Runs runs = sortedRuns(model.output, list);
  for (const FrameOverride& override : model.frame_overrides) {
    for (size_t r = 0; r < runs.size; ++r) {
      auto [first, last] = equalRange(runs.items[r], override.time);
      for (ZtOutputFrame* frame = first; frame != last; ++frame)
        if (!(frame->flags & ZT_FRAME_EDITED)) applyOverride(override, *frame);
    }
  }
}

void addLoopDelay(const Output& output, FrameList& list) {
  for (size_t k = list.size; k-- > 0;) {
    ZtOutputFrame& frame = list.data[k];
    if (frame.flags & ZT_FRAME_DROPPED) continue;
    frame.delay_cs = addCs(frame.delay_cs, output.loop_delay_cs);
    return;
  }
}

}  // namespace

size_t sampledCount(const Output& output) {
  U128 s = span(output);
  if (s == 0) return 1;
  if (!output.calculate) return evenCount(output);
  Stepping st = stepping(output);
  if (st.d == 0) return 1;  // no rate: validation never lets one through
  if (st.a == 0) return kMaxSampled;
  // Samples are taken while floor((i·A + B) / D) < span, that is while i·A < span·D − B.
  U128 limit = s * st.d - st.b;
  U128 n = (limit + st.a - 1) / st.a;
  return static_cast<size_t>(std::clamp<U128>(n, 1, kMaxSampled));
}

base::Status build(const CAllocator& allocator, const Model& model, FrameList& out) {
  out = FrameList{};
  const Output& output = model.output;
  const size_t n = sampledCount(output);
  const size_t total = output.loop_type == LoopType::Bounce && n > 2 ? 2 * n - 2 : n;
  if (total > SIZE_MAX / sizeof(ZtOutputFrame)) return base::Err::OutOfMemory;
  auto* data = static_cast<ZtOutputFrame*>(allocator.allocate(total * sizeof(ZtOutputFrame)));
  if (data == nullptr) return base::Err::OutOfMemory;

  for (size_t i = 0; i < n; ++i) data[i] = ZtOutputFrame{sampleTime(output, i), 0, 0, 0};
  if (output.loop_type == LoopType::Reverse) std::reverse(data, data + n);
  for (size_t j = n; j < total; ++j) data[j] = data[2 * n - 2 - j];  // the way back: T[n−2] … T[1]

  FrameList list{data, total};
  setDelays(output, list);
  applyOverrides(model, list);
  addLoopDelay(output, list);
  out = list;
  return {};
}

uint32_t staleCount(const Model& model, const FrameList& list) {
  Runs runs = sortedRuns(model.output, list);
  uint32_t stale = 0;
  for (const FrameOverride& override : model.frame_overrides) {
    auto [first, last] = equalRange(runs.items[0], override.time);  // the first run holds every time
    if (first == last) ++stale;
  }
  return stale;
}

}  // namespace zt::project::frames

extern "C" int32_t zt_project_output_frames(const ZtProject* project, ZtOutputFrame** out, size_t* count) {
  using namespace zt;
  *out = nullptr;
  *count = 0;
  project::frames::FrameList list;
  if (base::Status status = project::frames::build(project::CAllocator{}, project->model, list); !status.ok())
    return base::errCode(status.err());
  *out = list.data;
  *count = list.size;
  return ZT_OK;
}

extern "C" void zt_output_frames_free(ZtOutputFrame* frames, size_t count) {
  if (frames == nullptr || count == 0) return;
  zt::project::CAllocator{}.release(frames);
}

extern "C" uint32_t zt_project_stale_overrides(const ZtProject* project) {
  using namespace zt::project;
  if (project->model.frame_overrides.empty()) return 0;
  CAllocator allocator;
  frames::FrameList list;
  if (!frames::build(allocator, project->model, list).ok()) return 0;
  uint32_t stale = frames::staleCount(project->model, list);
  allocator.release(list.data);
  return stale;
}
