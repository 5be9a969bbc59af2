// LZW compression: exact bytes, sub-block framing, round trips and lossy matching.
#include "gif/lzw_encode.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using zt::gif::BitWriter;
using zt::gif::LzwDictionary;
using zt::gif::LzwNeighbours;
using zt::gif::LzwPalette;

namespace {

// A plain GIF LZW decoder written from the format's description: joins the sub-blocks, then
// reads codes with the growing width. Returns false on a malformed stream.
bool decode(const std::vector<uint8_t>& data, std::vector<uint8_t>* out) {
  if (data.empty()) return false;
  const unsigned m = data[0];
  std::vector<uint8_t> bytes;
  size_t p = 1;
  for (;;) {
    if (p >= data.size()) return false;
    unsigned len = data[p++];
    if (len == 0) break;
    if (p + len > data.size()) return false;
    bytes.insert(bytes.end(), data.begin() + p, data.begin() + p + len);
    p += len;
  }
  if (p != data.size()) return false;  // nothing may follow the terminator

  const unsigned clear = 1u << m, end = clear + 1;
  std::vector<std::vector<uint8_t>> table;
  auto reset = [&] {
    table.assign(clear + 2, {});
    for (unsigned i = 0; i < clear; ++i) table[i] = {static_cast<uint8_t>(i)};
  };
  reset();
  unsigned size = m + 1;
  size_t bitpos = 0;
  int prev = -1;
  out->clear();
  for (;;) {
    if (bitpos + size > bytes.size() * 8) return false;
    unsigned code = 0;
    for (unsigned b = 0; b < size; ++b, ++bitpos) code |= ((bytes[bitpos / 8] >> (bitpos % 8)) & 1u) << b;
    if (code == clear) {
      reset();
      size = m + 1;
      prev = -1;
      continue;
    }
    if (code == end) return true;
    std::vector<uint8_t> entry;
    if (code < table.size()) {
      entry = table[code];
      if (entry.empty()) return false;
    } else if (code == table.size() && prev >= 0) {
      entry = table[prev];
      entry.push_back(table[prev][0]);
    } else {
      return false;
    }
    out->insert(out->end(), entry.begin(), entry.end());
    if (prev >= 0 && table.size() < 4096) {
      std::vector<uint8_t> added = table[prev];
      added.push_back(entry[0]);
      table.push_back(added);
    }
    if (table.size() == (1u << size) && size < 12) ++size;
    prev = static_cast<int>(code);
  }
}

std::vector<uint8_t> encode(const std::vector<uint8_t>& indices, unsigned table_size,
                            const LzwNeighbours* neighbours = nullptr) {
  static LzwDictionary dictionary;  // shared on purpose: images must not see each other's codes
  std::vector<uint8_t> out;
  zt::gif::lzwEncode(indices.data(), indices.size(), LzwPalette{table_size, neighbours}, dictionary, out);
  return out;
}

}  // namespace

TEST(LzwEncode, MinimumCodeSize) {
  const unsigned sizes[][2] = {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 3}, {16, 4}, {17, 5}, {129, 8}, {256, 8}};
  for (auto [table, m] : sizes) EXPECT_EQ(zt::gif::lzwMinimumCodeSize(table), m) << table;
}

TEST(LzwEncode, ExactBytesOfTinyImages) {
  struct Case {
    const char* what;
    std::vector<uint8_t> indices;
    unsigned table;
    std::vector<uint8_t> bytes;
  } cases[] = {
      // clear 4 (3 bits), end 5: 100 101 -> 0b101100 = 0x2C
      {"empty image", {}, 2, {0x02, 0x01, 0x2C, 0x00}},
      // clear 4, index 0, end 5: 100 000 101 -> 0x144
      {"one pixel", {0}, 2, {0x02, 0x02, 0x44, 0x01, 0x00}},
      // clear, 1, then code 6 is (1,1) and is used once: 100 001 110 101 (size grows to 4 at code 8 only)
      {"three equal pixels", {1, 1, 1}, 2, {0x02, 0x02, 0x8C, 0x0B, 0x00}},
  };
  for (const Case& c : cases) EXPECT_EQ(encode(c.indices, c.table), c.bytes) << c.what;
}

TEST(BitWriter, FramesDataInSubBlocksWithoutEmptyOnes) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{254}, size_t{255}, size_t{256}, size_t{510}, size_t{511}}) {
    std::vector<uint8_t> out;
    BitWriter w(out);
    for (size_t i = 0; i < n; ++i) w.put(static_cast<uint32_t>(i & 0xFF), 8);
    w.finish();
    std::vector<uint8_t> expected;
    for (size_t done = 0; done < n;) {
      size_t len = std::min<size_t>(255, n - done);
      expected.push_back(static_cast<uint8_t>(len));
      for (size_t i = 0; i < len; ++i) expected.push_back(static_cast<uint8_t>((done + i) & 0xFF));
      done += len;
    }
    expected.push_back(0x00);
    EXPECT_EQ(out, expected) << n << " bytes";
  }
}

TEST(BitWriter, LeftoverBitsBecomeOneLastByte) {
  std::vector<uint8_t> out{0xAA};  // appends after what is there
  BitWriter w(out);
  w.put(0x1FF, 9);
  w.put(0x1, 3);
  w.finish();
  EXPECT_EQ(out, (std::vector<uint8_t>{0xAA, 0x02, 0xFF, 0x03, 0x00}));
}

TEST(LzwEncode, RoundTripsThroughAnIndependentDecoder) {
  std::mt19937 rng(7);
  struct Case {
    unsigned table;
    size_t count;
    unsigned distinct;  // how many indices are used (noise keeps the dictionary filling)
  } cases[] = {
      {2, 1, 2},         {2, 5000, 2},       {3, 4000, 3},     {4, 70000, 4}, {16, 100000, 16},
      {129, 50000, 129}, {256, 300000, 256}, {256, 200000, 3}, {256, 1, 256}, {5, 9999, 5},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> indices(c.count);
    for (auto& v : indices) v = static_cast<uint8_t>(rng() % c.distinct);
    std::vector<uint8_t> decoded;
    auto data = encode(indices, c.table);
    ASSERT_TRUE(decode(data, &decoded)) << c.table << " x " << c.count;
    EXPECT_EQ(decoded, indices) << c.table << " x " << c.count;
  }
  // Long runs of one index walk the code sizes up to 12 bits and through several resets.
  std::vector<uint8_t> runs;
  for (int r = 0; r < 3000; ++r) runs.insert(runs.end(), 1 + r % 700, static_cast<uint8_t>(r % 7));
  std::vector<uint8_t> decoded;
  ASSERT_TRUE(decode(encode(runs, 8), &decoded));
  EXPECT_EQ(decoded, runs);
}

TEST(LzwEncode, LossyMatchingTakesOnlyListedNeighboursAndNeverTheTransparentSlot) {
  // Four greys and a transparent slot at 4. The lists name the transparent slot on purpose:
  // it must be dropped, or near-black pixels would turn into holes.
  const uint8_t transparent = 4;
  LzwNeighbours lists;
  const uint8_t near[5][3] = {{1, 4, 2}, {0, 2, 4}, {1, 3, 4}, {2, 4, 1}, {0, 1, 2}};
  for (unsigned i = 0; i < 5; ++i) lists.set(i, near[i], 3, transparent);
  EXPECT_EQ(lists.count(0), 2u);
  EXPECT_EQ(lists.list(0)[0], 1);
  EXPECT_EQ(lists.list(0)[1], 2);
  EXPECT_EQ(lists.count(transparent), 0u);

  std::mt19937 rng(3);
  std::vector<uint8_t> indices(60000);
  for (auto& v : indices) v = static_cast<uint8_t>(rng() % 8 == 0 ? transparent : rng() % 4);
  auto lossless = encode(indices, 5);
  auto lossy = encode(indices, 5, &lists);
  EXPECT_LT(lossy.size(), lossless.size());

  std::vector<uint8_t> decoded;
  ASSERT_TRUE(decode(lossy, &decoded));
  ASSERT_EQ(decoded.size(), indices.size());
  size_t changed = 0;
  for (size_t i = 0; i < indices.size(); ++i) {
    if (decoded[i] == indices[i]) continue;
    ++changed;
    ASSERT_NE(indices[i], transparent) << "a hole must stay a hole at " << i;
    ASSERT_NE(decoded[i], transparent) << "a colour became a hole at " << i;
    const uint8_t* list = lists.list(indices[i]);
    bool listed = false;
    for (unsigned k = 0; k < lists.count(indices[i]); ++k) listed = listed || list[k] == decoded[i];
    ASSERT_TRUE(listed) << i;
  }
  EXPECT_GT(changed, 0u);
}
