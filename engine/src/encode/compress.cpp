// Parallel LZW compression of a window of encode jobs.
#include "encode/compress.h"

#include <time.h>

#include <new>
#include <thread>

#include "base/worker_pool.h"
#include "quant/palette_set.h"

namespace zt::encode {

// Turns the indices of encode jobs into LZW data, one pool task per job. Each task claims a slot,
// borrows its dictionary, fills the job's data and hands the slot back; the job's flags carry the
// outcome to the calling thread, which reads them once the tasks have run.
Job::Job() = default;
// Defaulted here because the header only forward-declares PaletteSet, and own_set needs the
// complete type to delete it.
Job::~Job() = default;
Job::Job(Job&&) noexcept = default;
Job& Job::operator=(Job&&) noexcept = default;

std::shared_ptr<const gif::LzwNeighbours> lzwNeighboursOf(const quant::PaletteSet& set) {
  if (!set.hasNeighbours()) return nullptr;
  auto lists = std::make_shared<gif::LzwNeighbours>();
  const size_t entries = set.table().size();
  for (size_t i = 0; i < entries; ++i) {
    auto near = set.neighbours(i);
    lists->set(static_cast<unsigned>(i), near.data(), near.size(), set.transparentIndex());
  }
  return lists;
}

EncoderSlots::EncoderSlots(unsigned count) : slots_(new Slot[count]), count_(count) {}

unsigned EncoderSlots::claim() {
  for (;;) {
    for (unsigned i = 0; i < count_; ++i) {
      // Reset for each slot, since a failed exchange overwrites expected with the value it found.
      uint8_t expected = 0;
      if (slots_[i].in_use.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                                   std::memory_order_relaxed))
        return i;
    }
    // Only reachable when more threads than slots compress at once (never with workers + 1).
    std::this_thread::yield();
  }
}

// Pairs with the acquire in claim(), so the next holder sees the dictionary as this one left it.
void EncoderSlots::release(unsigned slot) { slots_[slot].in_use.store(0, std::memory_order_release); }

bool monotonicNow(uint64_t* ns) {
  timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC_RAW, &ts) != 0) return false;
  *ns = static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(ts.tv_nsec);
  return true;
}

namespace {

struct CompressCtx {
  Job* jobs;
  EncoderSlots* slots;

  static void run(void* self, size_t task) {
    auto* ctx = static_cast<CompressCtx*>(self);
    Job& job = ctx->jobs[task];
    // The job a window flush held back comes round again already compressed.
    if (job.compressed) return;
    unsigned slot = ctx->slots->claim();
    try {
      job.data.clear();
      gif::LzwPalette palette{static_cast<unsigned>(job.palette.set->table().size()),
                              job.palette.neighbours.get()};
      gif::lzwEncode(job.indices.data(), job.indices.size(), palette, ctx->slots->dictionary(slot), job.data);
      job.compressed = true;
    } catch (const std::bad_alloc&) {
      // Caught here so the slot is still released below; compressJobs turns the flag into the
      // error.
      job.failed = true;
    }
    ctx->slots->release(slot);
  }
};

}  // namespace

std::optional<base::Err> compressJobs(Job* jobs, size_t count, EncoderSlots& slots, uint64_t* elapsed_ns) {
  uint64_t start = 0, stop = 0;
  bool timed = monotonicNow(&start);
  CompressCtx ctx{jobs, &slots};
  base::runTasks(count, &CompressCtx::run, &ctx);
  // Adds to the total, so one counter can span several windows; an unreadable clock adds nothing.
  if (timed && monotonicNow(&stop) && stop > start) *elapsed_ns += stop - start;
  for (size_t i = 0; i < count; ++i)
    if (jobs[i].failed) return base::Err::OutOfMemory;
  return std::nullopt;
}

}  // namespace zt::encode
