// PreviewFrameCache: the converted frames a preview source handed out lately, around the playhead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace zoetra {

class PixelBuffer;

// Kept by one player's thread (not thread-safe). A frame is known exactly once the time of the
// frame after it is known too: only then does a time between the two name it for certain, so a
// step back to it decodes and converts nothing. Times are flicks of the movie.
class PreviewFrameCache {
 public:
  struct Entry {
    int64_t time = 0;
    // When the next frame of the stream starts; INT64_MAX for the last frame, none while unknown.
    std::optional<int64_t> next;
    std::shared_ptr<const PixelBuffer> buffer;
  };

  explicit PreviewFrameCache(size_t budgetBytes) : budget_(budgetBytes) {}

  // Keeps a frame (replacing one of the same time), then, while over the budget, drops the frames
  // farthest from `around`; the frame just added always stays.
  void add(int64_t time, std::shared_ptr<const PixelBuffer> buffer, int64_t around);
  // The frame after the one at `time` starts at `next`. Nothing when that frame is not kept.
  void setNext(int64_t time, int64_t next);
  // The frame on screen at `time` when that is known for certain, else null.
  const Entry* exact(int64_t time) const;
  // The latest kept frame starting at or before `time`, else null.
  const Entry* latestAtOrBefore(int64_t time) const;

  void clear() {
    entries_.clear();
    bytes_ = 0;
  }
  size_t size() const { return entries_.size(); }
  size_t bytes() const { return bytes_; }

 private:
  static size_t bytesOf(const PixelBuffer* buffer);

  const size_t budget_;
  size_t bytes_ = 0;
  std::map<int64_t, Entry> entries_;
};

}  // namespace zoetra
