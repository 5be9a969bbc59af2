// GIF LZW compression of one image's palette indices, and the sub-block bit writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zt::gif {

// Packs variable-width codes least significant bit first into GIF data sub-blocks (a length
// byte of 1 to 255, then the bytes) appended to out.
class BitWriter {
 public:
  // Opens the first sub-block at the end of out (out is appended to, never cleared).
  explicit BitWriter(std::vector<uint8_t>& out);

  void put(uint32_t code, unsigned bits) {
    acc_ |= uint64_t{code} << held_;
    held_ += bits;
    while (held_ >= 8) {
      byte(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      held_ -= 8;
    }
  }

  // Flushes the last bits, closes the current sub-block (dropping it when empty) and appends
  // the 0x00 terminator.
  void finish();

 private:
  void byte(uint8_t value) {
    if (block_bytes_ == 255) openBlock();
    out_.push_back(value);
    ++block_bytes_;
  }
  void openBlock();

  std::vector<uint8_t>& out_;
  uint64_t acc_ = 0;
  size_t length_at_ = 0;  // position of the current sub-block's length byte
  unsigned held_ = 0;
  unsigned block_bytes_ = 0;
};

// Lossy matching lists: per table entry up to 12 other indices, nearest first.
class LzwNeighbours {
 public:
  static constexpr unsigned kMax = 12;

  // Stores entry's list, without the transparent index (that index stands for a hole, never a
  // colour near another) and cut to kMax entries. The transparent entry itself gets no list.
  void set(unsigned entry, const uint8_t* list, size_t n, std::optional<uint8_t> transparent);

  const uint8_t* list(unsigned entry) const { return lists_ + size_t{entry} * kMax; }
  unsigned count(unsigned entry) const { return counts_[entry]; }

 private:
  uint8_t lists_[256 * kMax] = {};
  uint8_t counts_[256] = {};
};

// The palette as the compressor sees it.
struct LzwPalette {
  unsigned table_size = 2;                    // entries, transparent slot included; 1 to 256
  const LzwNeighbours* neighbours = nullptr;  // null: lossless
};

// The dense code table of one compressor: 4096 x 2^m entries of 16 bits, entry prefix x 2^m +
// index holding the code of prefix followed by index (0: none). Kept between images so a slot
// allocates once; only the entries an image set are cleared afterwards.
class LzwDictionary {
 public:
  LzwDictionary() = default;
  ~LzwDictionary();
  LzwDictionary(const LzwDictionary&) = delete;
  LzwDictionary& operator=(const LzwDictionary&) = delete;

  // Room for minimum code size m; false when the allocation fails.
  bool reserve(unsigned m);

 private:
  friend void lzwEncode(const uint8_t*, size_t, const LzwPalette&, LzwDictionary&, std::vector<uint8_t>&);
  uint16_t* codes_ = nullptr;
  size_t entries_ = 0;
  uint32_t set_at_[4096] = {};  // entry position of each code entered since the last clear
};

// Minimum code size of a table: the smallest m of at least 2 with 2^m >= table_size.
unsigned lzwMinimumCodeSize(unsigned table_size);

// Appends the image data of count indices (each below table_size) to out: the minimum code
// size byte, the data sub-blocks and the terminator. With neighbour lists, a pixel whose
// string is not in the table may be taken as its nearest listed neighbour that continues the
// current string. Throws std::bad_alloc when out or the dictionary cannot grow.
void lzwEncode(const uint8_t* indices, size_t count, const LzwPalette& palette, LzwDictionary& dictionary,
               std::vector<uint8_t>& out);

}  // namespace zt::gif
