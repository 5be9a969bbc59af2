// zt_encoder_push and zt_encoder_set_sequence: flattening over the matte, delays, refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "encode/encoder.h"

namespace {

// Pushes tiny frames of B, G, R, A pixels and then looks inside the handle: at the stored pixels,
// the delay list and the output order. PushEncoder creates a handle with 256 colours and frees it
// at the end of the test, and its arrow operator reaches the handle's fields. A push flattens the
// pixels, raises short delays and stores both; a sequence set later takes over the output order
// and delays. A refused push must leave the frame and delay lists in step.
struct PushEncoder {
  ZtEncoder* handle = nullptr;
  explicit PushEncoder(uint32_t width, uint32_t height, uint32_t matte = 0, uint64_t budget = 0,
                       const char* temp_dir = nullptr) {
    ZtEncodeSettings s{};
    s.width = width;
    s.height = height;
    s.colors = 256;
    s.matte = matte;
    s.memory_budget = budget;
    s.temp_dir = temp_dir;
    EXPECT_EQ(zt_encoder_new(&s, &handle), 0);
  }
  ~PushEncoder() { zt_encoder_free(handle); }
  ZtEncoder* operator->() const { return handle; }
};

}  // namespace

TEST(EncoderPush, FlattensPartlyTransparentPixelsOverTheMatte) {
  // One row of pixels B, G, R, A and what the store must hold. The matte is R 0xFF G 0x80 B 0x00.
  struct Case {
    // The colours are premultiplied: they are kept whole and only the matte is scaled by 255 -
    // alpha. For alpha 128 and matte green 128 the share is (127 * 128 + 127) / 255 = 64, so green
    // 20 becomes 84.
    uint8_t in[4];
    uint8_t out[4];
  } cases[] = {
      {{10, 20, 30, 255}, {10, 20, 30, 255}},        // opaque: unchanged
      {{10, 20, 30, 128}, {10, 84, 157, 255}},       // +(127 x m + 127) / 255: B +0, G +64, R +127
      {{200, 250, 200, 128}, {200, 255, 255, 255}},  // capped at 255
      {{1, 2, 3, 254}, {1, 3, 4, 255}},              // +(1 x m + 127) / 255: G +1, R +1
      {{10, 20, 30, 127}, {0, 0, 0, 0}},             // below half: transparent black
      {{10, 20, 30, 0}, {0, 0, 0, 0}},
  };
  const uint32_t n = sizeof cases / sizeof cases[0];
  std::vector<uint8_t> row;
  for (const Case& c : cases) row.insert(row.end(), c.in, c.in + 4);
  PushEncoder enc(n, 1, 0xFF8000);
  ASSERT_EQ(zt_encoder_push(enc.handle, row.data(), n * 4, 10), 0);
  const uint8_t* stored = enc->store.frame(0);
  for (uint32_t i = 0; i < n; ++i)
    EXPECT_EQ(std::memcmp(stored + i * 4, cases[i].out, 4), 0)
        << i << ": " << int(stored[i * 4]) << " " << int(stored[i * 4 + 1]) << " " << int(stored[i * 4 + 2])
        << " " << int(stored[i * 4 + 3]);
}

TEST(EncoderPush, WhiteMatteAtHalfAlphaAddsHalfTheRange) {
  uint8_t pixel[4] = {0, 100, 200, 128};
  PushEncoder enc(1, 1, 0xFFFFFF);
  ASSERT_EQ(zt_encoder_push(enc.handle, pixel, 4, 2), 0);
  // Each channel gains (127 * 255 + 127) / 255 = 127: 0 becomes 127, 100 becomes 227, and 200
  // would be 327 but is capped at 255.
  const uint8_t expected[4] = {127, 227, 255, 255};
  EXPECT_EQ(std::memcmp(enc->store.frame(0), expected, 4), 0);
}

TEST(EncoderPush, OnlyOpaqueAndClearAlphasAreStoredByteForByte) {
  // Colour bytes under alpha 0 survive: nothing is flattened when no alpha is in between.
  const uint32_t w = 3, h = 2, stride = 16;
  // The 4 bytes after each row of 12 keep the value 0x77, so padding copied by mistake would show.
  std::vector<uint8_t> frame(stride * h, 0x77);
  const uint8_t px[6][4] = {{1, 2, 3, 0},      {4, 5, 6, 255},    {7, 8, 9, 0},
                            {10, 11, 12, 255}, {13, 14, 15, 255}, {16, 17, 18, 0}};
  // Pixel 4 is row 1, column 1, and goes to offset 16 + 4 = 20.
  for (uint32_t i = 0; i < 6; ++i) std::memcpy(&frame[(i / w) * stride + (i % w) * 4], px[i], 4);
  PushEncoder enc(w, h, 0xFFFFFF);
  ASSERT_EQ(zt_encoder_push(enc.handle, frame.data(), stride, 5), 0);
  // px has no gaps, so this also checks that the store drops the row padding.
  EXPECT_EQ(std::memcmp(enc->store.frame(0), px, sizeof px), 0);
}

TEST(EncoderPush, DelaysBelowTwoAreStoredAsTwo) {
  PushEncoder enc(1, 1);
  uint8_t pixel[4] = {0, 0, 0, 255};
  const uint16_t delays[] = {0, 1, 2, 3, 65535};
  for (uint16_t d : delays) ASSERT_EQ(zt_encoder_push(enc.handle, pixel, 4, d), 0);
  const uint16_t stored[] = {2, 2, 2, 3, 65535};
  ASSERT_EQ(enc->store.count(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(enc->pushed_delays[i], stored[i]) << i;
  // Without a sequence, each pushed frame is one output frame.
  EXPECT_EQ(enc->outputCount(), 5u);
}

TEST(EncoderPush, RefusesShortRowsAndAddsNothing) {
  PushEncoder enc(4, 2);
  std::vector<uint8_t> frame(64, 255);
  // A row takes 4 * 4 = 16 bytes, so 15 is one too few and 16 is just enough.
  EXPECT_EQ(zt_encoder_push(enc.handle, frame.data(), 15, 4), 1);
  EXPECT_EQ(enc->store.count(), 0u);
  EXPECT_EQ(zt_encoder_push(enc.handle, frame.data(), 16, 4), 0);
  EXPECT_EQ(enc->store.count(), 1u);
}

TEST(EncoderPush, RefusedAfterSpilledFramesWereMappedButNotWithoutSpilling) {
  uint8_t pixel[4] = {1, 2, 3, 255};
  PushEncoder spilling(1, 1, 0, 1);  // a budget of one byte: every frame spills
  ASSERT_EQ(zt_encoder_push(spilling.handle, pixel, 4, 2), 0);
  // A false result means success.
  ASSERT_FALSE(spilling->store.map());  // what the first analysis of a run does
  EXPECT_EQ(zt_encoder_push(spilling.handle, pixel, 4, 2), 1);
  EXPECT_EQ(spilling->store.count(), 1u);

  PushEncoder in_memory(1, 1);
  ASSERT_EQ(zt_encoder_push(in_memory.handle, pixel, 4, 2), 0);
  ASSERT_FALSE(in_memory->store.map());
  // With nothing spilled, mapping does not close the frame list.
  EXPECT_EQ(zt_encoder_push(in_memory.handle, pixel, 4, 2), 0);
}

TEST(EncoderPush, SpillFailureAddsNeitherFrameNorDelay) {
  uint8_t pixel[4] = {1, 2, 3, 255};
  PushEncoder enc(1, 1, 0, 4, "/tmp/zt-missing-folder-for-push/x");
  ASSERT_EQ(zt_encoder_push(enc.handle, pixel, 4, 7), 0);  // fits the 4-byte budget
  // The first frame used up the budget, so this one has to spill, and the folder for the spill
  // file does not exist.
  EXPECT_EQ(zt_encoder_push(enc.handle, pixel, 4, 9), 3);
  EXPECT_EQ(enc->store.count(), 1u);
  EXPECT_EQ(enc->outputCount(), 1u);
  // The delay 9 must not be kept, or the delay list would be longer than the frame list.
  EXPECT_EQ(enc->pushed_delays[0], 7);
}

TEST(EncoderSequence, ReplacesTheOrderAndKeepsItOnCountZero) {
  PushEncoder enc(1, 1);
  const uint32_t order[] = {2, 0, 0, 9};  // indices are checked by a run, not here
  const uint16_t delays[] = {1, 40, 0, 3};
  EXPECT_EQ(zt_encoder_set_sequence(enc.handle, order, delays, 4), 0);
  // A count of 0 is refused and the four entries set before stay in force.
  EXPECT_EQ(zt_encoder_set_sequence(enc.handle, order, delays, 0), 1);
  ASSERT_EQ(enc->outputCount(), 4u);
  const uint16_t stored[] = {2, 40, 2, 3};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(enc->outputFrame(i), order[i]);
    EXPECT_EQ(enc->outputDelay(i), stored[i]);
  }
}
