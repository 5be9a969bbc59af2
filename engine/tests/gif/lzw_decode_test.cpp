// LZW decoding: round trips through table growth and a full table, early ends, refused codes.
#include "gif/lzw_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "gif_builder.h"

namespace {

using zt::gif::LzwDecoder;

struct Decoded {
  bool valid;
  size_t written;
};

// Reads the whole stream in one piece of `capacity`.
Decoded decodeLzw(const uint8_t* codes, size_t length, unsigned min_size, uint8_t* out, size_t capacity) {
  LzwDecoder decoder(codes, length, min_size);
  size_t written = decoder.read(out, capacity);
  return {decoder.valid(), written};
}
using zt::gif::testing::encodeLzw;
using zt::gif::testing::LzwOptions;

std::vector<uint8_t> noise(size_t n, unsigned symbols, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  // Runs of repeated symbols mixed with noise make long strings and many short ones.
  for (size_t i = 0; i < n; ++i)
    v[i] = (rng() % 4 == 0 && i > 0) ? v[i - 1] : static_cast<uint8_t>(rng() % symbols);
  return v;
}

// Packs codes of the given widths least significant bit first, as a hand-made stream.
std::vector<uint8_t> pack(std::initializer_list<std::pair<uint32_t, unsigned>> codes) {
  std::vector<uint8_t> out;
  uint64_t bits = 0;
  unsigned count = 0;
  for (auto [code, width] : codes) {
    bits |= uint64_t{code} << count;
    for (count += width; count >= 8; count -= 8, bits >>= 8) out.push_back(static_cast<uint8_t>(bits));
  }
  if (count) out.push_back(static_cast<uint8_t>(bits));
  return out;
}

TEST(LzwDecode, RoundTripsEveryCodeSizeThroughFullTables) {
  // 60,000 symbols fill the 4,096-entry table many times over for every code size; with a
  // deferred clear the decoder must stop adding entries and keep reading 12-bit codes.
  for (unsigned min_size = 2; min_size <= 8; ++min_size) {
    for (bool clear_when_full : {true, false}) {
      const auto input = noise(60000, 1u << min_size, min_size * 7 + clear_when_full);
      const auto codes = encodeLzw(input, min_size, LzwOptions{clear_when_full});
      std::vector<uint8_t> out(input.size(), 0xEE);
      auto result = decodeLzw(codes.data(), codes.size(), min_size, out.data(), out.size());
      ASSERT_TRUE(result.valid) << min_size << " " << clear_when_full;
      EXPECT_EQ(result.written, input.size());
      EXPECT_EQ(out, input) << "min code size " << min_size << ", clear when full " << clear_when_full;
    }
  }
}

TEST(LzwDecode, PiecesOfAnySizeGiveTheSameIndices) {
  // Long runs make strings of hundreds of bytes that straddle many small reads.
  std::vector<uint8_t> input;
  for (int run = 0; run < 200; ++run)
    input.insert(input.end(), 50 + run * 7 % 300, static_cast<uint8_t>(run % 5));
  const auto extra = noise(20000, 8, 3);
  input.insert(input.end(), extra.begin(), extra.end());
  const auto codes = encodeLzw(input, 3);
  for (size_t piece : {size_t{1}, size_t{3}, size_t{64}, size_t{4095}, size_t{4097}}) {
    LzwDecoder decoder(codes.data(), codes.size(), 3);
    std::vector<uint8_t> out(input.size() + 10, 0xEE);
    size_t written = 0;
    for (size_t got; (got = decoder.read(out.data() + written, std::min(piece, out.size() - written))) > 0;)
      written += got;
    EXPECT_TRUE(decoder.valid());
    ASSERT_EQ(written, input.size()) << "pieces of " << piece;
    EXPECT_TRUE(std::equal(input.begin(), input.end(), out.begin())) << "pieces of " << piece;
    EXPECT_EQ(decoder.read(out.data(), 5), 0u) << "nothing after the end code";
  }
}

TEST(LzwDecode, CodeThatNamesTheEntryBeingMade) {
  // "aaaa": literal a, then code 6 (clear 4, end 5) before entry 6 exists: the string "aa".
  const auto codes = pack({{4, 3}, {1, 3}, {6, 3}, {6, 3}, {5, 3}});
  std::vector<uint8_t> out(5, 9);
  auto result = decodeLzw(codes.data(), codes.size(), 2, out.data(), out.size());
  EXPECT_TRUE(result.valid);
  EXPECT_EQ(result.written, 5u);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 1, 1, 1, 1}));
}

TEST(LzwDecode, StopsAtCapacityEndCodeOrEndOfData) {
  const std::vector<uint8_t> input{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 3, 3, 3, 3};
  const auto codes = encodeLzw(input, 2);
  struct Case {
    const char* name;
    size_t capacity;
    size_t bytes;
    size_t written;
  } cases[] = {
      {"capacity smaller than the data drops the surplus", 7, codes.size(), 7},
      {"capacity larger than the data stops at the end code", 40, codes.size(), input.size()},
      {"data cut short stops where the codes run out", 40, 3, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(c.capacity, 0xEE);
    auto result = decodeLzw(codes.data(), c.bytes, 2, out.data(), out.size());
    EXPECT_TRUE(result.valid) << c.name;
    if (c.bytes < codes.size()) {
      EXPECT_LT(result.written, input.size()) << c.name;
    } else {
      EXPECT_EQ(result.written, c.written) << c.name;
    }
    for (size_t i = 0; i < result.written; ++i) EXPECT_EQ(out[i], input[i]) << c.name << " at " << i;
    for (size_t i = result.written; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << c.name << " at " << i;
  }
  // Codes after the end code are never read.
  auto tail = pack({{4, 3}, {2, 3}, {5, 3}, {1, 3}, {1, 3}});
  std::vector<uint8_t> out(4, 0xEE);
  auto result = decodeLzw(tail.data(), tail.size(), 2, out.data(), out.size());
  EXPECT_TRUE(result.valid);
  EXPECT_EQ(result.written, 1u);
}

TEST(LzwDecode, RefusesCodesNoEncoderWrites) {
  struct Case {
    const char* name;
    std::vector<uint8_t> codes;
    unsigned min_size;
  } cases[] = {
      {"first code is a table entry", pack({{6, 3}}), 2},
      {"first code after a clear is a table entry", pack({{4, 3}, {1, 3}, {4, 3}, {7, 3}}), 2},
      {"code above the next free code", pack({{4, 3}, {1, 3}, {7, 3}}), 2},
      {"minimum code size 1", pack({{2, 2}, {1, 2}}), 1},
      {"minimum code size 9", pack({{512, 10}, {1, 10}}), 9},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(16);
    EXPECT_FALSE(decodeLzw(c.codes.data(), c.codes.size(), c.min_size, out.data(), out.size()).valid)
        << c.name;
  }
  // Clear codes in a row and an end code straight after a clear are fine.
  auto ok = pack({{4, 3}, {4, 3}, {3, 3}, {4, 3}, {5, 3}});
  std::vector<uint8_t> out(4);
  auto result = decodeLzw(ok.data(), ok.size(), 2, out.data(), out.size());
  EXPECT_TRUE(result.valid);
  EXPECT_EQ(result.written, 1u);
  EXPECT_EQ(out[0], 3);
}

}  // namespace
