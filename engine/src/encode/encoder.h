// The encoder handle behind ZtEncoder: settings, frame store, delays, sequence, statistics,
// palette cache, scratch buffers and the cancel flag.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/frame_store.h"
#include "base/growable.h"
#include "base/malloced.h"
#include "dither/preview.h"
#include "encode/settings.h"
#include "quant/palette_set.h"
#include "zoetra_engine.h"

namespace zt::encode {

// The global palette set of the pushed frames, valid until the next push.
struct PaletteCache {
  std::unique_ptr<quant::PaletteSet> set;
  bool has_transparency = false;
};

}  // namespace zt::encode

// Allocated from the C allocator by zt_encoder_new. Used by one thread at a time; only the
// cancel flag may be touched from another thread.
struct ZtEncoder {
  zt::encode::Settings settings;
  zt::base::Malloced<char> temp_dir;  // own copy, no NUL; the frame store views it
  size_t temp_dir_len = 0;
  zt::base::FrameStore store;

  zt::base::Growable<uint16_t> pushed_delays;  // one per stored frame, centiseconds, at least 2

  zt::base::Malloced<uint32_t> sequence;  // output order; empty until zt_encoder_set_sequence
  zt::base::Malloced<uint16_t> sequence_delays;
  size_t sequence_count = 0;

  ZtEncodeStats stats{};
  zt::encode::PaletteCache cache;

  zt::base::Malloced<uint8_t> flatten_buffer;  // width x height x 4, on first partly transparent frame
  std::unique_ptr<zt::dither::PreviewScratch> preview;  // quantize_preview scratch, on first use

  std::atomic<uint8_t> cancel{0};

  ZtEncoder() = default;
  ~ZtEncoder();
  ZtEncoder(const ZtEncoder&) = delete;
  ZtEncoder& operator=(const ZtEncoder&) = delete;

  bool cancelRequested() const { return cancel.load(std::memory_order_acquire) != 0; }
  // The number of output frames of a run: the sequence length, else the pushed count.
  size_t outputCount() const { return sequence_count != 0 ? sequence_count : store.count(); }
  // Frame index and delay of output frame i (i < outputCount()); the index is not checked.
  uint32_t outputFrame(size_t i) const {
    return sequence_count != 0 ? sequence[i] : static_cast<uint32_t>(i);
  }
  uint16_t outputDelay(size_t i) const { return sequence_count != 0 ? sequence_delays[i] : pushed_delays[i]; }
};

namespace zt::encode {

// Frees the cached global palette set, if any.
void dropPaletteCache(ZtEncoder& encoder);

}  // namespace zt::encode
