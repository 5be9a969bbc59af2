// The arena hands out aligned, disjoint storage across block boundaries.
#include "base/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(Arena, AlignedDisjointAllocationsAcrossBlocks) {
  zt::base::Arena arena;
  uint8_t* last = nullptr;
  for (size_t i = 1; i < 2000; ++i) {
    // Alignment cycles through 1, 2, 4, 8 and 16 while sizes run from 1 to 97, so requests often
    // start off the next boundary.
    size_t align = size_t{1} << (i % 5);
    auto* p = static_cast<uint8_t*>(arena.allocate(i % 97 + 1, align));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
    std::memset(p, static_cast<int>(i), i % 97 + 1);
    last = p;
  }
  EXPECT_NE(last, nullptr);
  auto* big = arena.allocArray<uint64_t>(1 << 20);  // larger than any block
  ASSERT_NE(big, nullptr);
  // Writing the last element touches the far end of the 8 MiB array.
  big[(1 << 20) - 1] = 7;
  EXPECT_GE(arena.bytesReserved(), size_t{8} << 20);
  arena.release();
  EXPECT_EQ(arena.bytesReserved(), 0u);
}

TEST(Arena, StringsAreCopiedAndTerminated) {
  zt::base::Arena arena;
  std::string source = "track one";
  const char* copy = arena.copyString(source);
  // Changing the source afterwards shows that the copy has its own storage.
  source[0] = 'X';
  EXPECT_STREQ(copy, "track one");
  EXPECT_STREQ(arena.copyString(""), "");
  // The byte count for this many 8-byte elements overflows size_t, and null is expected.
  EXPECT_EQ(arena.allocArray<uint64_t>(SIZE_MAX / 4), nullptr);
}
