// The block scan of a GIF file: screen, colour tables, loop block and one entry per image.
#include "gif/file_index.h"

#include <cstring>
#include <limits>

namespace zt::gif {

namespace {

constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kImage = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kGraphicControl = 0xF9;
constexpr uint8_t kApplication = 0xFF;
constexpr size_t kHeaderSize = 13;  // signature, screen size, packed byte, background, aspect

uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Every remaining-length test is written as `length - pos < need` with pos <= length, so no
// sum of a position and a size read from the file can wrap.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t length) : data_(data), length_(length) {}

  bool has(size_t pos, size_t need) const { return pos <= length_ && length_ - pos >= need; }

  // Position after the zero terminator of the sub-block chain starting at `pos`, or false
  // when the chain runs past the end of the data.
  bool skipSubBlocks(size_t pos, size_t& after) const {
    while (true) {
      if (!has(pos, 1)) return false;
      size_t size = data_[pos];
      if (size == 0) {
        after = pos + 1;
        return true;
      }
      if (!has(pos + 1, size)) return false;
      pos += 1 + size;
    }
  }

  // A colour table announced by a packed byte (bit 7 set, size in bits 0-2) at `pos`.
  bool readTable(uint8_t packed, size_t& pos, ColorTable& table) const {
    if ((packed & 0x80) == 0) return true;
    uint32_t count = 2u << (packed & 7);
    if (!has(pos, size_t{3} * count)) return false;
    table.offset = pos;
    table.count = count;
    pos += size_t{3} * count;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t length_;
};

// Graphic control values wait for the next image and apply to it only.
struct PendingControl {
  uint16_t delay_cs = 0;
  uint8_t disposal = 0;
  bool has_transparency = false;
  uint8_t transparent_index = 0;
};

void readExtension(const uint8_t* d, size_t length, size_t pos, PendingControl& pending, FileIndex& index) {
  const size_t available = length - pos;
  const uint8_t label = d[pos + 1];
  if (label == kGraphicControl && available >= 8 && d[pos + 2] == 4) {
    const uint8_t packed = d[pos + 3];
    pending.disposal = (packed >> 2) & 7;
    pending.delay_cs = readU16(d + pos + 4);
    pending.has_transparency = (packed & 1) != 0;
    pending.transparent_index = pending.has_transparency ? d[pos + 6] : 0;
  } else if (label == kApplication && available >= 14 && d[pos + 2] == 11 &&
             std::memcmp(d + pos + 3, "NETSCAPE2.0", 11) == 0) {
    if (available >= 18 && d[pos + 14] >= 3 && d[pos + 15] == 1) {
      index.loop_count = readU16(d + pos + 16);
      index.has_loop = true;
    }
  }
}

bool readImage(const uint8_t* d, const Cursor& cursor, size_t& pos, const PendingControl& pending,
               FileIndex& index) {
  if (!cursor.has(pos, 10)) return false;
  FrameEntry frame;
  frame.left = readU16(d + pos + 1);
  frame.top = readU16(d + pos + 3);
  frame.width = readU16(d + pos + 5);
  frame.height = readU16(d + pos + 7);
  const uint8_t packed = d[pos + 9];
  frame.interlaced = (packed & 0x40) != 0;
  pos += 10;
  if (!cursor.readTable(packed, pos, frame.local)) return false;
  if (uint64_t{frame.width} * frame.height > kMaxPixels) return false;
  if (!cursor.has(pos, 1)) return false;
  frame.min_code_size = d[pos];
  if (frame.min_code_size < 2 || frame.min_code_size > 8) return false;
  ++pos;
  size_t after = 0;
  if (!cursor.skipSubBlocks(pos, after)) return false;
  frame.data_offset = pos;
  frame.data_length = after - 1 - pos;
  pos = after;
  frame.delay_cs = pending.delay_cs;
  frame.disposal = pending.disposal;
  frame.has_transparency = pending.has_transparency;
  frame.transparent_index = pending.transparent_index;
  if (index.frames.size() >= std::numeric_limits<uint32_t>::max()) return false;
  index.frames.push_back(frame);
  return true;
}

}  // namespace

ScanResult scanFile(const uint8_t* d, size_t length, FileIndex& index) {
  index = FileIndex{};
  if (length < kHeaderSize) return ScanResult::Unreadable;
  if (std::memcmp(d, "GIF89a", 6) != 0 && std::memcmp(d, "GIF87a", 6) != 0) return ScanResult::Unreadable;
  index.width = readU16(d + 6);
  index.height = readU16(d + 8);
  if (index.width == 0 || index.height == 0) return ScanResult::Unreadable;
  if (uint64_t{index.width} * index.height > kMaxPixels) return ScanResult::Unreadable;
  index.background_index = d[11];

  Cursor cursor(d, length);
  size_t pos = kHeaderSize;
  if (!cursor.readTable(d[10], pos, index.global)) return ScanResult::Unreadable;

  PendingControl pending;
  while (pos < length) {
    const uint8_t block = d[pos];
    if (block == kTrailer) break;
    if (block == kExtension) {
      if (!cursor.has(pos, 2)) return ScanResult::Unreadable;
      readExtension(d, length, pos, pending, index);
      if (!cursor.skipSubBlocks(pos + 2, pos)) return ScanResult::Unreadable;
    } else if (block == kImage) {
      if (!readImage(d, cursor, pos, pending, index)) return ScanResult::Unreadable;
      pending = PendingControl{};
    } else {
      return ScanResult::Unreadable;
    }
  }
  return index.frames.empty() ? ScanResult::Unreadable : ScanResult::Ok;
}

}  // namespace zt::gif
