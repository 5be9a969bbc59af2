// LZW decoding of one GIF image's code stream into colour indices, in pieces of any size.
#include "gif/lzw_decode.h"

#include <cstring>

namespace zt::gif {

namespace {
constexpr unsigned kMaxWidth = 12;
}

LzwDecoder::LzwDecoder(const uint8_t* codes, size_t length, unsigned min_code_size)
    : data_(codes), end_(codes + length), min_code_size_(min_code_size) {
  if (min_code_size < 2 || min_code_size > 8) {
    valid_ = false;
    over_ = true;
    min_code_size_ = 2;
  }
  clear_ = 1u << min_code_size_;
  width_ = min_code_size_ + 1;
  next_ = clear_ + 2;
  for (uint32_t c = 0; c < clear_; ++c) {
    prefix_[c] = 0;
    suffix_[c] = static_cast<uint8_t>(c);
    first_[c] = static_cast<uint8_t>(c);
    length_[c] = 1;
  }
}

// Writes the string of `code` to `out` when it fits in `room`; otherwise writes its first
// `room` bytes and keeps the rest in `pending_`. Returns the bytes written to `out`.
size_t LzwDecoder::emitString(uint32_t code, uint8_t* out, size_t room) {
  const size_t length = length_[code];
  uint8_t* target = length <= room ? out : pending_;
  for (size_t i = length; i > 0; --i) {
    target[i - 1] = suffix_[code];
    code = prefix_[code];
  }
  if (length <= room) return length;
  std::memcpy(out, pending_, room);
  pending_pos_ = static_cast<uint16_t>(room);
  pending_end_ = static_cast<uint16_t>(length);
  return room;
}

size_t LzwDecoder::read(uint8_t* out, size_t count) {
  size_t written = 0;
  if (pending_pos_ < pending_end_) {
    const size_t left = size_t{pending_end_} - pending_pos_;
    const size_t n = left < count ? left : count;
    std::memcpy(out, pending_ + pending_pos_, n);
    pending_pos_ = static_cast<uint16_t>(pending_pos_ + n);
    written = n;
  }
  // The loop works on locals: every store through `out` may alias a member, which would
  // otherwise force the bit reader's state to be reloaded after each byte written.
  const uint32_t clear = clear_;
  const uint32_t end_code = clear + 1;
  const uint8_t* data = data_;
  const uint8_t* const data_end = end_;
  uint64_t bits = bits_;
  unsigned bit_count = bit_count_;
  unsigned width = width_;
  uint32_t next = next_;
  uint32_t previous = previous_;
  bool have_previous = have_previous_;
  while (written < count && !over_) {
    // Codes are packed least significant bit first; a partial last code is not a code.
    while (bit_count < width && data != data_end) {
      bits |= static_cast<uint64_t>(*data++) << bit_count;
      bit_count += 8;
    }
    if (bit_count < width) {
      over_ = true;
      break;
    }
    const uint32_t code = static_cast<uint32_t>(bits) & ((1u << width) - 1);
    bits >>= width;
    bit_count -= width;
    if (code == end_code) {
      over_ = true;
      break;
    }
    if (code == clear) {
      width = min_code_size_ + 1;
      next = clear + 2;
      have_previous = false;
      continue;
    }
    if (!have_previous) {
      // The first code after a clear can only be a literal: there is no string to extend yet.
      if (code > clear) {
        valid_ = false;
        over_ = true;
        break;
      }
      out[written++] = static_cast<uint8_t>(code);
      previous = code;
      have_previous = true;
      continue;
    }
    if (code > next) {
      valid_ = false;
      over_ = true;
      break;
    }
    if (next < kMaxCodes) {
      // A code equal to next names the entry being made now: the previous string plus its
      // own first byte. Otherwise the new entry ends with the first byte of code's string.
      prefix_[next] = static_cast<uint16_t>(previous);
      suffix_[next] = code == next ? first_[previous] : first_[code];
      first_[next] = first_[previous];
      length_[next] = static_cast<uint16_t>(length_[previous] + 1);
      ++next;
      if (next == (1u << width) && width < kMaxWidth) ++width;
    }
    written += emitString(code, out + written, count - written);
    previous = code;
  }
  data_ = data;
  bits_ = bits;
  bit_count_ = bit_count;
  width_ = width;
  next_ = next;
  previous_ = previous;
  have_previous_ = have_previous;
  return written;
}

}  // namespace zt::gif
