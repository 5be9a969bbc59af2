// Frame edit operations: frames.set and frames.clear.
#include <cstring>

#include "project/merge.h"
#include "project/ops.h"

namespace zt::project::ops {

namespace {

using base::Err;
using base::Status;
using base::json::Kind;
using base::json::Value;

// An override that drops nothing, keeps its computed delay and holds nothing changes no frame,
// so it is never stored.
bool changesFrame(const FrameOverride& frame) { return frame.drop || frame.delay_cs || frame.hold_cs != 0; }

// The override list while frames.set works on it: room for every old override and one new one per
// listed time, so the whole edit allocates once however many times it lists.
struct Overrides {
  FrameOverride* items = nullptr;
  size_t size = 0;

  std::optional<size_t> find(Time time) const {
    for (size_t i = 0; i < size; ++i)
      if (items[i].time == time) return i;
    return std::nullopt;
  }
  void erase(size_t position) {
    std::memmove(static_cast<void*>(items + position), items + position + 1,
                 (size - position - 1) * sizeof *items);
    --size;
  }
};

}  // namespace

Status framesSet(const OpContext& c) {
  const Value* times = c.edit.find("times");
  if (times == nullptr) return refuse(c.detail, "times", "frames.set needs \"times\"");
  if (times->kind != Kind::Array) return refuse(c.detail, "times", "\"times\" must be an array");
  if (times->elements.empty()) return {};

  const List<FrameOverride>& old = c.model.frame_overrides;
  Overrides list{c.arena.allocArray<FrameOverride>(old.size + times->elements.size), old.size};
  if (list.items == nullptr) return Err::OutOfMemory;
  for (size_t i = 0; i < old.size; ++i) new (&list.items[i]) FrameOverride(old[i]);

  // Every listed time takes the same given fields; fields the edit leaves out keep each
  // override's own value. A time listed twice is simply set twice.
  for (const Value& element : times->elements) {
    if (element.kind != Kind::Integer) return refuse(c.detail, "times", "frame times must be integers");
    std::optional<size_t> position = list.find(element.integer);
    FrameOverride frame;
    if (position)
      frame = list.items[*position];
    else
      frame.time = element.integer;
    ZT_TRY(mergeFrameOverride(c, frame));
    // A changed override keeps its place; a new one goes last.
    if (changesFrame(frame) && position) {
      list.items[*position] = frame;
    } else if (changesFrame(frame)) {
      new (&list.items[list.size++]) FrameOverride(frame);
    } else if (position) {
      list.erase(*position);
    }
  }
  c.model.frame_overrides = List<FrameOverride>{list.items, list.size};
  return {};
}

Status framesClear(const OpContext& c) {
  // Reads no member of the edit and cannot fail.
  c.model.frame_overrides = List<FrameOverride>{};
  return {};
}

}  // namespace zt::project::ops
