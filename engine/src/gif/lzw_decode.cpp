// LZW decoding of one GIF image's code stream into colour indices.
#include "gif/lzw_decode.h"

namespace zt::gif {

namespace {

constexpr uint32_t kMaxCodes = 4096;
constexpr unsigned kMaxWidth = 12;

// Each table entry stores its prefix code, last byte, first byte and length. Strings are
// produced by walking the prefix chain from the last byte backwards, so they are written
// straight into the output from their far end: no stack of bytes and no reversal. The length
// lets a string that would overrun the capacity skip its unwanted tail before writing.
struct Table {
  uint16_t prefix[kMaxCodes];
  uint8_t suffix[kMaxCodes];
  uint8_t first[kMaxCodes];
  uint16_t length[kMaxCodes];
};

// Reads codes least significant bit first from a byte buffer.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t length) : data_(data), end_(data + length) {}

  // False when fewer than `width` bits remain (a partial last code is not a code).
  bool read(unsigned width, uint32_t& code) {
    while (count_ < width) {
      if (data_ == end_) return false;
      bits_ |= static_cast<uint64_t>(*data_++) << count_;
      count_ += 8;
    }
    code = static_cast<uint32_t>(bits_) & ((1u << width) - 1);
    bits_ >>= width;
    count_ -= width;
    return true;
  }

 private:
  const uint8_t* data_;
  const uint8_t* end_;
  uint64_t bits_ = 0;
  unsigned count_ = 0;
};

// Writes the string of `code` at out[0 ... length), keeping at most `room` leading bytes.
size_t emit(const Table& table, uint32_t code, uint8_t* out, size_t room) {
  size_t length = table.length[code];
  for (; length > room; --length) code = table.prefix[code];
  for (size_t i = length; i > 0; --i) {
    out[i - 1] = table.suffix[code];
    code = table.prefix[code];
  }
  return length;
}

}  // namespace

LzwResult decodeLzw(const uint8_t* codes, size_t length, unsigned min_code_size, uint8_t* out,
                    size_t capacity) {
  LzwResult result;
  if (min_code_size < 2 || min_code_size > 8) {
    result.valid = false;
    return result;
  }
  const uint32_t clear = 1u << min_code_size;
  const uint32_t end = clear + 1;

  Table table;
  for (uint32_t c = 0; c < clear; ++c) {
    table.prefix[c] = 0;
    table.suffix[c] = static_cast<uint8_t>(c);
    table.first[c] = static_cast<uint8_t>(c);
    table.length[c] = 1;
  }

  BitReader reader(codes, length);
  unsigned width = min_code_size + 1;
  uint32_t next = clear + 2;
  bool have_previous = false;
  uint32_t previous = 0;
  size_t written = 0;
  uint32_t code = 0;

  while (written < capacity && reader.read(width, code)) {
    if (code == clear) {
      width = min_code_size + 1;
      next = clear + 2;
      have_previous = false;
      continue;
    }
    if (code == end) break;
    if (!have_previous) {
      // The first code after a clear can only be a literal: there is no string to extend yet.
      if (code > clear) {
        result.valid = false;
        break;
      }
      out[written++] = static_cast<uint8_t>(code);
      previous = code;
      have_previous = true;
      continue;
    }
    if (code > next) {
      result.valid = false;
      break;
    }
    if (next < kMaxCodes) {
      // A code equal to `next` names the entry being made now: the previous string plus its
      // own first byte. Otherwise the new entry ends with the first byte of `code`'s string.
      uint8_t last = code == next ? table.first[previous] : table.first[code];
      table.prefix[next] = static_cast<uint16_t>(previous);
      table.suffix[next] = last;
      table.first[next] = table.first[previous];
      table.length[next] = static_cast<uint16_t>(table.length[previous] + 1);
      ++next;
      if (next == (1u << width) && width < kMaxWidth) ++width;
    }
    written += emit(table, code, out + written, capacity - written);
    previous = code;
  }
  result.written = written;
  return result;
}

}  // namespace zt::gif
