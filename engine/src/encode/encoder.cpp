// C entry points of the encoder handle: new, push, set_sequence, cancel, stats and free.
#include "encode/encoder.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/err.h"
#include "encode/flatten.h"

using zt::base::Err;

namespace zt::encode {

// Manages the life of an encoder handle and the input a run later reads: frames with their delays,
// an optional output sequence and the cancel flag. Pushing must come before the store is mapped,
// and each stored frame drops the cached palette. A sequence replaces the pushed order and delays
// as a whole.
void dropPaletteCache(ZtEncoder& encoder) { encoder.cache = PaletteCache{}; }

}  // namespace zt::encode

// Members are destroyed in reverse order of declaration, so the store goes before temp_dir, whose
// bytes it views.
ZtEncoder::~ZtEncoder() { zt::encode::dropPaletteCache(*this); }

extern "C" int32_t zt_encoder_new(const ZtEncodeSettings* settings, ZtEncoder** out) {
  *out = nullptr;
  zt::encode::Settings stored;
  std::string_view temp_dir;
  if (int32_t code = zt::encode::readSettings(*settings, &stored, &temp_dir); code != ZT_OK) return code;

  zt::base::Malloced<char> path = zt::base::mallocArray<char>(temp_dir.size());
  void* memory = std::malloc(sizeof(ZtEncoder));
  if (memory == nullptr || path == nullptr) {
    // Either allocation may be the one that failed; free accepts null.
    std::free(memory);
    return ZT_NO_MEMORY;
  }
  std::memcpy(path.get(), temp_dir.data(), temp_dir.size());
  // Built in malloc memory, so zt_encoder_free must call the destructor itself and then free, not
  // delete.
  ZtEncoder* encoder = new (memory) ZtEncoder();
  encoder->settings = stored;
  encoder->temp_dir = std::move(path);
  encoder->temp_dir_len = temp_dir.size();
  // Must follow the move above: the store gets a view of the handle's own copy of the path, not of
  // the caller's string.
  encoder->store.init(stored.width, stored.height, stored.memory_budget,
                      std::string_view(encoder->temp_dir.get(), temp_dir.size()));
  *out = encoder;
  return ZT_OK;
}

extern "C" int32_t zt_encoder_push(ZtEncoder* encoder, const uint8_t* bgra, uint32_t bytes_per_row,
                                   uint16_t delay_cs) {
  const zt::encode::Settings& s = encoder->settings;
  // Compared in 64 bits so the product cannot wrap; a width of 1920 needs at least 7680 bytes per
  // row.
  if (uint64_t{bytes_per_row} < uint64_t{s.width} * 4) return ZT_INVALID;
  // Frames read through the mapping are final: a spilled frame pushed now would be invisible.
  if (encoder->store.mapped()) return ZT_INVALID;

  const uint8_t* rows = bgra;
  size_t stride = bytes_per_row;
  if (zt::encode::hasPartialAlpha(bgra, stride, s.width, s.height)) {
    if (encoder->flatten_buffer == nullptr) {
      encoder->flatten_buffer = zt::base::mallocArray<uint8_t>(size_t{s.width} * s.height * 4);
      if (encoder->flatten_buffer == nullptr) return ZT_NO_MEMORY;
    }
    zt::encode::flattenOverMatte(bgra, stride, s.width, s.height, s.matte, encoder->flatten_buffer.get());
    rows = encoder->flatten_buffer.get();
    // The flattened copy is packed, whatever the caller's row padding was.
    stride = size_t{s.width} * 4;
  }

  // The delay's room is had first: once the store holds the frame, its delay must be kept too.
  if (!encoder->pushed_delays.reserve(encoder->store.count() + 1)) return ZT_NO_MEMORY;
  if (auto err = encoder->store.push(rows, stride)) return zt::base::errCode(*err);
  // Cannot fail after the reserve above. Delays of 0 and 1 are raised to 2.
  [[maybe_unused]] const bool kept = encoder->pushed_delays.push(delay_cs < 2 ? 2 : delay_cs);
  zt::encode::dropPaletteCache(*encoder);
  return ZT_OK;
}

extern "C" int32_t zt_encoder_set_sequence(ZtEncoder* encoder, const uint32_t* indices,
                                           const uint16_t* delays, uint64_t count) {
  // A zero sequence_count means "no sequence" to the handle's output accessors.
  if (count == 0) return ZT_INVALID;
  if (count > SIZE_MAX) return ZT_NO_MEMORY;
  const size_t n = static_cast<size_t>(count);
  zt::base::Malloced<uint32_t> order = zt::base::mallocArray<uint32_t>(n);
  zt::base::Malloced<uint16_t> waits = zt::base::mallocArray<uint16_t>(n);
  // Both copies exist before either member changes, so a failure keeps the earlier sequence.
  if (order == nullptr || waits == nullptr) return ZT_NO_MEMORY;
  // Indices are stored unchecked; run() rejects those beyond the pushed frames.
  std::memcpy(order.get(), indices, n * sizeof(uint32_t));
  for (size_t i = 0; i < n; ++i) waits[i] = delays[i] < 2 ? 2 : delays[i];
  encoder->sequence = std::move(order);
  encoder->sequence_delays = std::move(waits);
  encoder->sequence_count = n;
  return ZT_OK;
}

extern "C" void zt_encoder_cancel(ZtEncoder* encoder) { encoder->cancel.store(1, std::memory_order_release); }

extern "C" void zt_encoder_stats(const ZtEncoder* encoder, ZtEncodeStats* out) { *out = encoder->stats; }

extern "C" void zt_encoder_free(ZtEncoder* encoder) {
  if (encoder == nullptr) return;
  encoder->~ZtEncoder();
  std::free(encoder);
}
