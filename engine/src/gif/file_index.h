// The block scan of a GIF file: screen, colour tables, loop block and one entry per image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zt::gif {

// Screens and images above this many pixels are refused before anything is allocated for
// them: a header of a few bytes can otherwise ask for 2 x 16 GiB of canvas.
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

// A colour table inside the file: `count` RGB triples at `offset`. count 0 means none.
struct ColorTable {
  size_t offset = 0;
  uint32_t count = 0;
};

struct FrameEntry {
  ColorTable local;
  size_t data_offset = 0;  // first sub-block length byte after the minimum code size
  size_t data_length = 0;  // sub-blocks with their length bytes, terminator excluded
  uint16_t left = 0;
  uint16_t top = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t delay_cs = 0;
  uint8_t disposal = 0;  // 0 ... 7; only 2 and 3 act
  bool has_transparency = false;
  uint8_t transparent_index = 0;
  bool interlaced = false;
  uint8_t min_code_size = 0;
};

struct FileIndex {
  uint16_t width = 0;
  uint16_t height = 0;
  ColorTable global;
  uint8_t background_index = 0;  // kept for callers; drawing never uses it
  bool has_loop = false;
  uint16_t loop_count = 0;
  std::vector<FrameEntry> frames;
};

enum class ScanResult { Ok, Unreadable };

// Walks the blocks of `data` (the whole file) and fills `index`. Reads headers only, never
// pixel data. Throws std::bad_alloc when the frame list cannot grow.
ScanResult scanFile(const uint8_t* data, size_t length, FileIndex& index);

}  // namespace zt::gif
