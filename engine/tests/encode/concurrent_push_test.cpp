// Different encoders used on different threads at once share nothing but the worker pool
// (the ThreadSanitizer build runs this to prove it).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/worker_pool.h"
#include "encode/encoder.h"
#include "encode/flatten.h"

namespace {

// Runs several encoders at once and checks that each still gives its own correct result. One test
// pushes frames and compares byte sums read back from the store with sums the thread computed
// itself, another finishes complete GIF files, and the last cancels an encoder from a second
// thread. Worker threads only record results in their own vector elements; the main thread checks
// them after joining.
constexpr uint32_t kW = 32, kH = 16, kFrames = 12;
constexpr size_t kBytes = size_t{kW} * kH * 4;

// Every other frame has partly transparent pixels, so pushes use each handle's flattening buffer.
std::vector<uint8_t> makeFrame(int thread, uint32_t f) {
  std::vector<uint8_t> frame(kBytes);
  for (size_t i = 0; i < kBytes; ++i) frame[i] = static_cast<uint8_t>(i * (thread + 1) + f);
  for (size_t i = 3; i < kBytes; i += 4) frame[i] = (f % 2 == 0) ? 255 : 200;
  return frame;
}

uint64_t byteSum(const uint8_t* bytes) {
  uint64_t sum = 0;
  for (size_t i = 0; i < kBytes; ++i) sum += bytes[i];
  return sum;
}

// State shared by the read-back tasks, reached through the plain pointer the pool hands to run.
// The sums vector gets its full size beforehand, so each task writes its own element without a
// lock or a reallocation.
struct ReadBack {
  ZtEncoder* encoder;
  std::vector<uint64_t> sums;
  static void run(void* self, size_t task) {
    auto* r = static_cast<ReadBack*>(self);
    r->sums[task] = byteSum(r->encoder->store.frame(task));
  }
};

// Pushes, maps and reads back every frame on the pool; returns the number of mismatches.
int exercise(int thread) {
  ZtEncodeSettings s{};
  s.width = kW;
  s.height = kH;
  s.colors = 64;
  s.matte = 0x102030;
  // Three frames' worth is 6144 bytes, while the twelve frames need 24576.
  s.memory_budget = (thread % 2 == 0) ? 3 * kBytes : 0;  // half of the encoders spill
  ZtEncoder* encoder = nullptr;
  if (zt_encoder_new(&s, &encoder) != 0) return 1;
  int failures = 0;
  std::vector<uint64_t> expected;
  std::vector<uint8_t> flat(kBytes);
  for (uint32_t f = 0; f < kFrames; ++f) {
    std::vector<uint8_t> frame = makeFrame(thread, f);
    if (zt_encoder_push(encoder, frame.data(), kW * 4, 4) != 0) ++failures;
    // The expected pixels come from the same flattening function, so a mismatch points to the
    // push, the store or the read-back rather than to the blending.
    zt::encode::flattenOverMatte(frame.data(), kW * 4, kW, kH, encoder->settings.matte, flat.data());
    expected.push_back(byteSum(flat.data()));
  }
  if (encoder->store.map()) ++failures;
  ReadBack r{encoder, std::vector<uint64_t>(kFrames)};
  // The sums are read right after this call, so it must not return before the last task is done.
  zt::base::runTasks(kFrames, &ReadBack::run, &r);
  if (r.sums != expected) ++failures;
  zt_encoder_cancel(encoder);
  zt_encoder_free(encoder);
  return failures;
}

}  // namespace

TEST(EncoderConcurrency, PushesToDifferentEncodersOnDifferentThreads) {
  constexpr int kThreads = 4;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  // t is captured by value because the loop goes on changing it while the threads run.
  for (int t = 0; t < kThreads; ++t) threads.emplace_back([t, &failures] { failures[t] = exercise(t); });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
}

TEST(EncoderConcurrency, EncodersFinishingAtOnceShareThePool) {
  constexpr int kThreads = 3;
  // mkdtemp writes the final name into its argument, so this must be a writable array.
  char tmpl[] = "/tmp/zt-concurrent-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::vector<uint64_t> sizes(kThreads, 0);
  // Starting at -1 makes a thread that returns early, without an encoder, fail the check below.
  std::vector<int32_t> codes(kThreads, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &dir, &sizes, &codes] {
      ZtEncodeSettings s{};
      s.width = kW;
      s.height = kH;
      s.colors = 32;
      s.dither = 3;
      // Only thread 1 is lossy, so lossy and lossless encodes compete for the pool.
      s.lossy = t == 1 ? 80 : 0;
      ZtEncoder* encoder = nullptr;
      if (zt_encoder_new(&s, &encoder) != 0) return;
      for (uint32_t f = 0; f < 30; ++f) {
        std::vector<uint8_t> frame = makeFrame(t, f);
        zt_encoder_push(encoder, frame.data(), kW * 4, 4);
      }
      std::string path = dir + "/" + std::to_string(t) + ".gif";
      codes[t] = zt_encoder_finish(encoder, path.c_str(), nullptr, nullptr);
      ZtEncodeStats stats;
      // The byte count is read after finishing and before the handle is freed.
      zt_encoder_stats(encoder, &stats);
      sizes[t] = stats.bytes;
      zt_encoder_free(encoder);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(codes[t], 0) << t;
    EXPECT_GT(sizes[t], 0u) << t;
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(EncoderConcurrency, CancelFromAnotherThreadIsSeenByTheOwner) {
  ZtEncodeSettings s{};
  s.width = s.height = 1;
  s.colors = 2;
  ZtEncoder* encoder = nullptr;
  ASSERT_EQ(zt_encoder_new(&s, &encoder), 0);
  EXPECT_FALSE(encoder->cancelRequested());
  std::thread other([encoder] { zt_encoder_cancel(encoder); });
  // Joining orders the cancel before the check, so no waiting or polling is needed.
  other.join();
  EXPECT_TRUE(encoder->cancelRequested());
  zt_encoder_free(encoder);
}
