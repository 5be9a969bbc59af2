// PreviewFrameCache: keeping, finding and evicting converted frames.
#include "Playback/PreviewFrameCache.h"

#include <cstdlib>

#include "Media/PixelBuffer.h"

namespace zoetra {

size_t PreviewFrameCache::bytesOf(const PixelBuffer* buffer) {
  return buffer ? size_t(buffer->bytesPerRow()) * size_t(buffer->height()) : 0;
}

void PreviewFrameCache::add(int64_t time, std::shared_ptr<const PixelBuffer> buffer, int64_t around) {
  Entry& entry = entries_[time];
  // A time not kept yet gets an empty entry, whose null buffer counts 0 bytes, so adding and
  // replacing share this arithmetic. A replaced entry keeps its `next`.
  bytes_ -= bytesOf(entry.buffer.get());
  bytes_ += bytesOf(buffer.get());
  entry.time = time;
  entry.buffer = std::move(buffer);
  const auto distance = [around](int64_t t) {
    return t > around ? uint64_t(t - around) : uint64_t(around - t);
  };
  while (bytes_ > budget_ && entries_.size() > 1) {
    // The farthest frame sits at one end of the ordered map, the new one left aside.
    auto first = entries_.begin();
    auto last = std::prev(entries_.end());
    // Two or more entries remain here, so stepping past the new one still leaves a valid victim;
    // with exactly two, both ends meet on the other.
    if (first->first == time) ++first;
    if (last->first == time) --last;
    // A tie drops the earlier frame. Around 100, with ends at 40 and 130, the distances are 60 and
    // 30, so 40 goes.
    const auto victim = distance(first->first) >= distance(last->first) ? first : last;
    bytes_ -= bytesOf(victim->second.buffer.get());
    entries_.erase(victim);
  }
}

void PreviewFrameCache::setNext(int64_t time, int64_t next) {
  if (const auto found = entries_.find(time); found != entries_.end()) found->second.next = next;
}

const PreviewFrameCache::Entry* PreviewFrameCache::latestAtOrBefore(int64_t time) const {
  auto after = entries_.upper_bound(time);
  if (after == entries_.begin()) return nullptr;
  return &std::prev(after)->second;
}

const PreviewFrameCache::Entry* PreviewFrameCache::exact(int64_t time) const {
  const Entry* entry = latestAtOrBefore(time);
  // Evicted frames leave gaps: if the frame at 0 has `next` 10, time 15 still finds it but gets
  // null.
  return entry && entry->next && time < *entry->next ? entry : nullptr;
}

}  // namespace zoetra
