// Test and benchmark helper that writes small GIF files from colour indices.
// It has an LZW encoder of its own, so that fixtures show exactly the blocks a case needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace zt::gif::testing {

struct Rgb {
  uint8_t r, g, b;
};

struct LzwOptions {
  bool clear_when_full = true;  // false: keep emitting 12-bit codes once the table is full
  size_t max_bytes = SIZE_MAX;  // cut the code stream after this many bytes (no end code then)
};

// GIF LZW: variable-width codes, least significant bit first. The width grows when the
// decoder's next free code reaches 2^width, and the decoder makes its entries one code later
// than the encoder does, so the encoder tracks the decoder's count to stay in step.
inline std::vector<uint8_t> encodeLzw(const std::vector<uint8_t>& indices, unsigned min_code_size,
                                      LzwOptions options = {}) {
  const uint32_t clear = 1u << min_code_size;
  std::vector<uint8_t> out;
  uint64_t bits = 0;
  unsigned count = 0;
  unsigned width = min_code_size + 1;
  auto put = [&](uint32_t code) {
    bits |= uint64_t{code} << count;
    count += width;
    while (count >= 8) {
      out.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  };
  std::unordered_map<uint32_t, uint32_t> dict;  // (prefix << 8 | byte) -> code
  uint32_t encoder_next = clear + 2;
  uint32_t decoder_next = clear + 2;
  bool first_after_clear = true;
  auto reset = [&] {
    dict.clear();
    width = min_code_size + 1;
    encoder_next = decoder_next = clear + 2;
    first_after_clear = true;
  };
  auto sent = [&] {  // what the decoder does on receiving a data code
    if (!first_after_clear && decoder_next < 4096 && ++decoder_next == (1u << width) && width < 12) ++width;
    first_after_clear = false;
  };
  put(clear);
  if (!indices.empty()) {
    uint32_t current = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
      const uint32_t key = current << 8 | indices[i];
      if (auto it = dict.find(key); it != dict.end()) {
        current = it->second;
        continue;
      }
      put(current);
      sent();
      if (encoder_next < 4096) {
        dict[key] = encoder_next++;
      } else if (options.clear_when_full) {
        put(clear);
        reset();
      }
      current = indices[i];
    }
    put(current);
    sent();
  }
  put(clear + 1);
  if (count > 0) out.push_back(static_cast<uint8_t>(bits));
  if (out.size() > options.max_bytes) out.resize(options.max_bytes);
  return out;
}

struct Frame {
  uint16_t left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> indices;  // in the order they are sent (interlaced order when interlaced)
  std::vector<Rgb> local_table;  // padded to a power of two of at least 2 entries
  bool interlaced = false;
  bool control = false;  // write a graphic control block before the image
  uint8_t disposal = 0;
  uint16_t delay_cs = 0;
  int transparent = -1;
  unsigned min_code_size = 0;  // 0: from the table size
  LzwOptions lzw;
  size_t sub_block = 255;  // payload bytes per sub-block
};

struct File {
  std::string signature = "GIF89a";
  uint16_t width = 0, height = 0;
  std::vector<Rgb> global_table;
  uint8_t background = 0;
  int loop = -1;  // -1: no loop block
  std::vector<Frame> frames;
  bool trailer = true;
};

inline void putU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// The size field of a packed byte for `entries` colours, and writes the padded table.
inline uint8_t putTable(std::vector<uint8_t>& out, const std::vector<Rgb>& table) {
  uint8_t bits = 0;
  while ((2u << bits) < table.size()) ++bits;
  for (uint32_t i = 0; i < (2u << bits); ++i) {
    Rgb c = i < table.size() ? table[i] : Rgb{0, 0, 0};
    out.insert(out.end(), {c.r, c.g, c.b});
  }
  return bits;
}

inline void putSubBlocks(std::vector<uint8_t>& out, const std::vector<uint8_t>& payload, size_t size) {
  for (size_t pos = 0; pos < payload.size(); pos += size) {
    size_t n = payload.size() - pos < size ? payload.size() - pos : size;
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), payload.begin() + pos, payload.begin() + pos + n);
  }
  out.push_back(0);
}

inline unsigned minCodeSizeFor(const Frame& frame, const File& file) {
  if (frame.min_code_size) return frame.min_code_size;
  size_t entries = frame.local_table.empty() ? file.global_table.size() : frame.local_table.size();
  unsigned size = 2;
  while ((1u << size) < entries) ++size;
  return size;
}

inline std::vector<uint8_t> build(const File& file) {
  std::vector<uint8_t> out(file.signature.begin(), file.signature.end());
  putU16(out, file.width);
  putU16(out, file.height);
  out.push_back(0);  // packed byte, set below
  out.push_back(file.background);
  out.push_back(0);
  if (!file.global_table.empty())
    out[10] = static_cast<uint8_t>(0x80 | 0x70 | putTable(out, file.global_table));
  if (file.loop >= 0) {
    out.insert(out.end(), {0x21, 0xFF, 11});
    for (char c : std::string("NETSCAPE2.0")) out.push_back(static_cast<uint8_t>(c));
    out.insert(out.end(), {3, 1});
    putU16(out, static_cast<uint32_t>(file.loop));
    out.push_back(0);
  }
  for (const Frame& frame : file.frames) {
    if (frame.control) {
      out.insert(out.end(), {0x21, 0xF9, 4});
      out.push_back(static_cast<uint8_t>(frame.disposal << 2 | (frame.transparent >= 0 ? 1 : 0)));
      putU16(out, frame.delay_cs);
      out.push_back(static_cast<uint8_t>(frame.transparent >= 0 ? frame.transparent : 0));
      out.push_back(0);
    }
    out.push_back(0x2C);
    putU16(out, frame.left);
    putU16(out, frame.top);
    putU16(out, frame.width);
    putU16(out, frame.height);
    size_t packed_at = out.size();
    out.push_back(frame.interlaced ? 0x40 : 0);
    if (!frame.local_table.empty())
      out[packed_at] |= static_cast<uint8_t>(0x80 | putTable(out, frame.local_table));
    const unsigned min_code_size = minCodeSizeFor(frame, file);
    out.push_back(static_cast<uint8_t>(min_code_size));
    putSubBlocks(out, encodeLzw(frame.indices, min_code_size, frame.lzw), frame.sub_block);
  }
  if (file.trailer) out.push_back(0x3B);
  return out;
}

}  // namespace zt::gif::testing
