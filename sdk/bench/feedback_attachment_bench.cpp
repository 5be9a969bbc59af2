// Screenshot re-encoding of the largest accepted image, and the digest of the largest attachment.
#include <benchmark/benchmark.h>

#include "../tests/Feedback/TestImages.h"
#include "Feedback/FeedbackAttachment.h"
#include "Support/Encoding.h"

namespace {

// A 5,000 x 4,000 smooth-gradient JPEG decoded and written anew as PNG (target: under 3 s on one core).
void BM_LargestJpegScreenshot(benchmark::State& state) {
  const auto jpeg = beaconry::test::writeJpeg(beaconry::test::gradient(5'000, 4'000), 90);
  for (auto _ : state) {
    auto attachment = beaconry::FeedbackAttachment::imageData(jpeg);
    benchmark::DoNotOptimize(attachment.bytes().data());
  }
}
BENCHMARK(BM_LargestJpegScreenshot)->Unit(benchmark::kMillisecond)->Iterations(2);

// SHA-256 of 5 MiB (target: under 15 ms).
void BM_Sha256FiveMebibytes(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes(5 << 20, 0x5A);
  for (auto _ : state) benchmark::DoNotOptimize(beaconry::sha256(bytes));
}
BENCHMARK(BM_Sha256FiveMebibytes)->Unit(benchmark::kMillisecond);

}  // namespace
