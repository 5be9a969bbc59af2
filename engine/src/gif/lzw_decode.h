// LZW decoding of one GIF image's code stream into colour indices, in pieces of any size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zt::gif {

// Decodes the joined sub-block payload of one image. The caller pulls indices row by row (or
// in any other pieces); the result does not depend on how the reads are cut. All state,
// including the 4,096-entry string table, lives in the object: nothing is allocated.
class LzwDecoder {
 public:
  // `codes` must outlive the decoder. A minimum code size outside 2 ... 8 makes it invalid.
  LzwDecoder(const uint8_t* codes, size_t length, unsigned min_code_size);

  // Writes up to `count` indices to `out`. Fewer are written only once the stream is over:
  // at its end code, when its codes run out, or at a code no encoder writes (then !valid()).
  size_t read(uint8_t* out, size_t count);

  bool valid() const { return valid_; }

 private:
  static constexpr uint32_t kMaxCodes = 4096;

  size_t emitString(uint32_t code, uint8_t* out, size_t room);

  // Each entry keeps its prefix code, last byte, first byte and length. A string is produced
  // by walking its prefix chain from the last byte, so it is written backwards straight into
  // the output. One that does not fit the caller's room goes to `pending_` in full and is
  // handed out from there: walking a long chain again for each small read would make narrow
  // images quadratic in the string length.
  uint16_t prefix_[kMaxCodes];
  uint8_t suffix_[kMaxCodes];
  uint8_t first_[kMaxCodes];
  uint16_t length_[kMaxCodes];
  uint8_t pending_[kMaxCodes];
  uint16_t pending_pos_ = 0;
  uint16_t pending_end_ = 0;

  const uint8_t* data_;
  const uint8_t* end_;
  uint64_t bits_ = 0;
  unsigned bit_count_ = 0;
  unsigned min_code_size_;
  unsigned width_;
  uint32_t clear_;
  uint32_t next_;
  uint32_t previous_ = 0;
  bool have_previous_ = false;
  bool over_ = false;
  bool valid_ = true;
};

}  // namespace zt::gif
