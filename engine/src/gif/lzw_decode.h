// LZW decoding of one GIF image's code stream into colour indices.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zt::gif {

struct LzwResult {
  bool valid = true;   // false: the stream holds a code no GIF encoder can produce
  size_t written = 0;  // indices written; fewer than the capacity when the stream ended early
};

// Decodes the concatenated sub-block payload `codes` (minimum code size 2 ... 8) into `out`,
// which has room for `capacity` indices. Decoding stops at the end code, at `capacity` (surplus
// output is dropped) or when the codes run out; indices past `written` are left as they were.
// The string table is fixed storage on the stack: nothing is allocated.
LzwResult decodeLzw(const uint8_t* codes, size_t length, unsigned min_code_size, uint8_t* out,
                    size_t capacity);

}  // namespace zt::gif
