// C entry points of the encoder handle: new, push, set_sequence, cancel, stats and free.
#include "encode/encoder.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/err.h"
#include "encode/flatten.h"

using zt::base::Err;

ZtEncoder::~ZtEncoder() {
  zt::encode::dropPaletteCache(*this);
  store.release();
  std::free(flatten_buffer);
  std::free(pushed_delays);
  std::free(sequence);
  std::free(sequence_delays);
  std::free(temp_dir);
}

extern "C" int32_t zt_encoder_new(const ZtEncodeSettings* settings, ZtEncoder** out) {
  *out = nullptr;
  zt::encode::Settings stored;
  std::string_view temp_dir;
  if (int32_t code = zt::encode::readSettings(*settings, &stored, &temp_dir); code != ZT_OK) return code;

  void* memory = std::malloc(sizeof(ZtEncoder));
  char* path = static_cast<char*>(std::malloc(temp_dir.empty() ? 1 : temp_dir.size()));
  if (memory == nullptr || path == nullptr) {
    std::free(memory);
    std::free(path);
    return ZT_NO_MEMORY;
  }
  std::memcpy(path, temp_dir.data(), temp_dir.size());
  ZtEncoder* encoder = new (memory) ZtEncoder();
  encoder->settings = stored;
  encoder->temp_dir = path;
  encoder->temp_dir_len = temp_dir.size();
  encoder->store.init(stored.width, stored.height, stored.memory_budget, std::string_view(path, temp_dir.size()));
  *out = encoder;
  return ZT_OK;
}

extern "C" int32_t zt_encoder_push(ZtEncoder* encoder, const uint8_t* bgra, uint32_t bytes_per_row,
                                   uint16_t delay_cs) {
  const zt::encode::Settings& s = encoder->settings;
  if (uint64_t{bytes_per_row} < uint64_t{s.width} * 4) return ZT_INVALID;
  // Frames read through the mapping are final: a spilled frame pushed now would be invisible.
  if (encoder->store.mapped()) return ZT_INVALID;

  const uint8_t* rows = bgra;
  size_t stride = bytes_per_row;
  if (zt::encode::hasPartialAlpha(bgra, stride, s.width, s.height)) {
    if (encoder->flatten_buffer == nullptr) {
      encoder->flatten_buffer = static_cast<uint8_t*>(std::malloc(size_t{s.width} * s.height * 4));
      if (encoder->flatten_buffer == nullptr) return ZT_NO_MEMORY;
    }
    zt::encode::flattenOverMatte(bgra, stride, s.width, s.height, s.matte, encoder->flatten_buffer);
    rows = encoder->flatten_buffer;
    stride = size_t{s.width} * 4;
  }

  const size_t count = encoder->store.count();
  if (count == encoder->pushed_capacity) {
    size_t capacity = count == 0 ? 16 : count * 2;
    void* grown = std::realloc(encoder->pushed_delays, capacity * sizeof(uint16_t));
    if (grown == nullptr) return ZT_NO_MEMORY;
    encoder->pushed_delays = static_cast<uint16_t*>(grown);
    encoder->pushed_capacity = capacity;
  }
  if (auto err = encoder->store.push(rows, stride)) return zt::base::errCode(*err);
  encoder->pushed_delays[count] = delay_cs < 2 ? 2 : delay_cs;
  zt::encode::dropPaletteCache(*encoder);
  return ZT_OK;
}

extern "C" int32_t zt_encoder_set_sequence(ZtEncoder* encoder, const uint32_t* indices, const uint16_t* delays,
                                           uint64_t count) {
  if (count == 0) return ZT_INVALID;
  if (count > SIZE_MAX / sizeof(uint32_t)) return ZT_NO_MEMORY;
  const size_t n = static_cast<size_t>(count);
  uint32_t* order = static_cast<uint32_t*>(std::malloc(n * sizeof(uint32_t)));
  uint16_t* waits = static_cast<uint16_t*>(std::malloc(n * sizeof(uint16_t)));
  if (order == nullptr || waits == nullptr) {
    std::free(order);
    std::free(waits);
    return ZT_NO_MEMORY;
  }
  std::memcpy(order, indices, n * sizeof(uint32_t));
  for (size_t i = 0; i < n; ++i) waits[i] = delays[i] < 2 ? 2 : delays[i];
  std::free(encoder->sequence);
  std::free(encoder->sequence_delays);
  encoder->sequence = order;
  encoder->sequence_delays = waits;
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
