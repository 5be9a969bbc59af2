// LZW compression for GIF image data, with lossy matching against palette neighbours.
//
// The code table is dense (prefix code x 2^m + index -> code) rather than hashed: one table
// read per pixel and no collisions, at the price of 4096 x 2^m x 2 bytes per compressor (2 MiB
// for 256 colours), which is why each worker slot keeps its own across images. Only the
// entries set since the last clear are wiped, so small images stay cheap.
//
// Lossy matching: when prefix + pixel is not in the table, the pixel may be replaced by a
// nearby palette colour whose string is, so runs grow longer and the file smaller. The lists
// never hold the transparent slot: a near-black pixel taken as "transparent" would show as a
// hole through to the previous frame.
#include "gif/lzw_encode.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace zt::gif {

BitWriter::BitWriter(std::vector<uint8_t>& out) : out_(out) { openBlock(); }

void BitWriter::openBlock() {
  if (!out_.empty() && block_bytes_ > 0) out_[length_at_] = static_cast<uint8_t>(block_bytes_);
  length_at_ = out_.size();
  out_.push_back(0);
  block_bytes_ = 0;
}

void BitWriter::finish() {
  if (held_ > 0) {
    byte(static_cast<uint8_t>(acc_));
    acc_ = 0;
    held_ = 0;
  }
  if (block_bytes_ > 0) {
    out_[length_at_] = static_cast<uint8_t>(block_bytes_);
  } else {
    out_.pop_back();  // the reserved length byte of an empty sub-block
  }
  out_.push_back(0x00);
}

void LzwNeighbours::set(unsigned entry, const uint8_t* list, size_t n, std::optional<uint8_t> transparent) {
  unsigned kept = 0;
  if (!(transparent && entry == *transparent)) {
    for (size_t k = 0; k < n && kept < kMax; ++k) {
      if (transparent && list[k] == *transparent) continue;
      lists_[size_t{entry} * kMax + kept++] = list[k];
    }
  }
  counts_[entry] = static_cast<uint8_t>(kept);
}

LzwDictionary::~LzwDictionary() {
  if (codes_ != nullptr) munmap(codes_, entries_ * sizeof(uint16_t));
}

// An anonymous mapping comes zeroed, and asking for huge pages turns the 512 page faults of a
// 2 MiB table into one: on a fresh table those faults cost more than compressing a frame.
bool LzwDictionary::reserve(unsigned m) {
  size_t needed = size_t{4096} << m;
  if (needed <= entries_) return true;
  const size_t bytes = needed * sizeof(uint16_t);
  void* grown = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (grown == MAP_FAILED) return false;
  (void)madvise(grown, bytes, MADV_HUGEPAGE);
  if (codes_ != nullptr) munmap(codes_, entries_ * sizeof(uint16_t));
  codes_ = static_cast<uint16_t*>(grown);
  entries_ = needed;
  return true;
}

unsigned lzwMinimumCodeSize(unsigned table_size) {
  unsigned m = 2;
  while ((1u << m) < table_size) ++m;
  return m;
}

void lzwEncode(const uint8_t* indices, size_t count, const LzwPalette& palette, LzwDictionary& dictionary,
               std::vector<uint8_t>& out) {
  const unsigned m = lzwMinimumCodeSize(palette.table_size);
  if (!dictionary.reserve(m)) throw std::bad_alloc();
  const uint32_t clear = 1u << m;
  const uint32_t end = clear + 1;
  uint16_t* codes = dictionary.codes_;
  uint32_t* set_at = dictionary.set_at_;

  unsigned size = m + 1;
  uint32_t next = clear + 2;
  // Leaves the table empty for the next image on every path, a failed append included.
  struct Wipe {
    uint16_t* codes;
    const uint32_t* set_at;
    uint32_t first;
    const uint32_t* next;
    ~Wipe() { clear(); }
    void clear() const {
      for (uint32_t code = first; code < *next; ++code) codes[set_at[code]] = 0;
    }
  } wipe{codes, set_at, clear + 2, &next};

  out.reserve(out.size() + count / 2 + 64);
  out.push_back(static_cast<uint8_t>(m));
  BitWriter bits(out);
  bits.put(clear, size);
  if (count == 0) {
    bits.put(end, size);
    bits.finish();
    return;
  }

  const LzwNeighbours* lossy = palette.neighbours;
  uint32_t prefix = indices[0];
  for (size_t i = 1; i < count; ++i) {
    const uint32_t c = indices[i];
    const size_t row = size_t{prefix} << m;
    if (uint16_t code = codes[row | c]; code != 0) {
      prefix = code;
      continue;
    }
    if (lossy) {
      const uint8_t* list = lossy->list(c);
      const unsigned n = lossy->count(c);
      uint16_t hit = 0;
      for (unsigned k = 0; k < n && hit == 0; ++k) hit = codes[row | list[k]];
      if (hit != 0) {
        prefix = hit;
        continue;
      }
    }
    bits.put(prefix, size);
    if (next < 4096) {
      if (next == (1u << size)) ++size;
      codes[row | c] = static_cast<uint16_t>(next);
      set_at[next] = static_cast<uint32_t>(row | c);
      ++next;
    }
    if (next == 4096) {
      bits.put(clear, size);
      wipe.clear();
      next = clear + 2;
      size = m + 1;
    }
    prefix = c;
  }
  bits.put(prefix, size);
  if (next < 4096 && next == (1u << size)) ++size;
  bits.put(end, size);
  bits.finish();
}

}  // namespace zt::gif
