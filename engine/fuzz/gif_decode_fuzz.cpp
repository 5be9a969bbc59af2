// libFuzzer target: opens arbitrary bytes as a GIF and composites its frames in and out of order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zoetra_engine.h"

namespace {

// Screens up to the decoder's cap of 2^28 pixels are legal but cost a gigabyte of canvas each;
// the fuzzer looks for faults, not for the cost of big honest screens, so it passes over those
// and keeps the ones above the cap, which must be refused.
constexpr uint64_t kMaxFuzzPixels = uint64_t{1} << 22;
constexpr uint64_t kDecoderCap = uint64_t{1} << 28;
constexpr uint32_t kMaxFrames = 16;

uint64_t declaredPixels(const uint8_t* data, size_t size) {
  if (size < 10) return 0;
  return uint64_t{static_cast<uint32_t>(data[6] | data[7] << 8)} *
         static_cast<uint32_t>(data[8] | data[9] << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint64_t pixels = declaredPixels(data, size);
  if (pixels > kMaxFuzzPixels && pixels <= kDecoderCap) return 0;
  ZtGifDecoder* decoder = nullptr;
  ZtError error;
  if (zt_gif_open(data, size, &decoder, &error) != 0) {
    if (decoder != nullptr || error.message[0] == '\0') std::abort();
    return 0;
  }
  ZtGifInfo info{};
  zt_gif_info(decoder, &info);
  if (info.width == 0 || info.height == 0 || info.frame_count == 0 || pixels > kDecoderCap) std::abort();
  std::vector<uint8_t> canvas(size_t{info.width} * info.height * 4);
  const uint32_t frames = info.frame_count < kMaxFrames ? info.frame_count : kMaxFrames;
  uint16_t delay = 0;
  for (uint32_t i = 0; i < frames; ++i) zt_gif_frame(decoder, i, canvas.data(), &delay);
  // A request below the last one restarts from the first frame; past the end is refused.
  zt_gif_frame(decoder, frames / 2, canvas.data(), nullptr);
  if (zt_gif_frame(decoder, info.frame_count, canvas.data(), nullptr) != 1) std::abort();
  zt_gif_free(decoder);
  return 0;
}
