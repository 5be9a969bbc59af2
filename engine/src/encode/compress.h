// Encode jobs of a run and their parallel LZW compression on the worker pool.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/err.h"
#include "gif/lzw_encode.h"

namespace zt::quant {
class PaletteSet;
}

namespace zt::encode {

// What the compressor and the writer need of a palette set: its table and lossy lists.
struct JobPalette {
  const quant::PaletteSet* set = nullptr;
  std::shared_ptr<const gif::LzwNeighbours> neighbours;  // null: lossless
};

// The neighbour lists of a set in the compressor's form (transparent slot left out); null when
// the set has none. Throws std::bad_alloc.
std::shared_ptr<const gif::LzwNeighbours> lzwNeighboursOf(const quant::PaletteSet& set);

// One image of the file: indices of its rectangle, its palette and its place in the file.
struct Job {
  std::vector<uint8_t> indices;  // width x height, row by row
  JobPalette palette;
  std::unique_ptr<quant::PaletteSet> own_set;  // the frame's own palette, freed with the job
  uint16_t x = 0, y = 0, width = 0, height = 0;
  uint16_t delay = 2;  // centiseconds
  bool own_palette = false;
  uint8_t disposal = 1;
  bool compressed = false;
  bool failed = false;
  std::vector<uint8_t> data;  // LZW image data, once compressed

  Job();
  ~Job();
  Job(Job&&) noexcept;
  Job& operator=(Job&&) noexcept;
};

// Worker slots of a run: one more than the pool's workers, so every worker and the waiting
// caller can each hold one. A slot owns an LZW dictionary that grows on demand.
class EncoderSlots {
 public:
  explicit EncoderSlots(unsigned count);
  unsigned count() const { return count_; }
  // Spins until a slot is free, then holds it (acquire); release() hands it back.
  unsigned claim();
  void release(unsigned slot);
  gif::LzwDictionary& dictionary(unsigned slot) { return slots_[slot].dictionary; }

 private:
  struct Slot {
    gif::LzwDictionary dictionary;
    std::atomic<uint8_t> in_use{0};
  };
  std::unique_ptr<Slot[]> slots_;
  unsigned count_;
};

// Compresses every job of jobs[0 .. count) not yet compressed: one pool task per job, or the
// calling thread alone for a single job or without a pool. Returns "OutOfMemory" when any job
// could not be compressed. Adds the nanoseconds spent to *elapsed_ns.
std::optional<base::Err> compressJobs(Job* jobs, size_t count, EncoderSlots& slots, uint64_t* elapsed_ns);

// Monotonic nanoseconds; false when the clock cannot be read.
bool monotonicNow(uint64_t* ns);

}  // namespace zt::encode
