// GIF89a blocks written by the encoder.
#include "gif/writer.h"

namespace zt::gif {

namespace {

// Serialises GIF blocks by appending bytes to the caller's vector, so the order of calls becomes
// the order of blocks in the stream. The header and the image descriptor share one pattern: a
// packed byte announces the colour table through tableSizeField, and putTable then writes that
// many entries. 16-bit fields go out low byte first through put16.
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

unsigned tableSizeField(size_t n) {
  // For n = 5 the sizes 2 and 4 are too small, so k ends at 2, a table of 8 entries; n up to 2
  // gives 0.
  unsigned k = 0;
  while (k < 7 && (size_t{2} << k) < n) ++k;
  return k;
}

void putTable(std::vector<uint8_t>& out, const uint8_t* rgb, size_t n) {
  const size_t size = size_t{2} << tableSizeField(n);
  out.insert(out.end(), rgb, rgb + n * 3);
  // Readers take the announced number of entries, so a short table would swallow bytes of the next
  // block. Five colours get 8 - 5 = 3 black entries, 9 bytes.
  out.insert(out.end(), (size - n) * 3, 0);
}

void putHeader(std::vector<uint8_t>& out, uint16_t width, uint16_t height, const uint8_t* global, size_t n,
               uint8_t background) {
  static constexpr uint8_t kSignature[] = {'G', 'I', 'F', '8', '9', 'a'};
  out.insert(out.end(), kSignature, kSignature + sizeof kSignature);
  put16(out, width);
  put16(out, height);
  // Global table present, colour resolution 7 (8 bits), not sorted, size field.
  out.push_back(n > 0 ? static_cast<uint8_t>(0x80 | 0x70 | tableSizeField(n)) : 0x00);
  out.push_back(background);
  out.push_back(0);  // pixel aspect ratio: square
  if (n > 0) putTable(out, global, n);
}

void putLoopExtension(std::vector<uint8_t>& out, uint16_t loop_count) {
  static constexpr uint8_t kHead[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S',  'C',
                                      'A',  'P',  'E',  '2', '.', '0', 0x03, 0x01};
  out.insert(out.end(), kHead, kHead + sizeof kHead);
  put16(out, loop_count);
  out.push_back(0x00);
}

void putGraphicControl(std::vector<uint8_t>& out, uint8_t disposal, uint16_t delay_cs,
                       std::optional<uint8_t> transparent) {
  out.push_back(0x21);
  out.push_back(0xF9);
  out.push_back(0x04);
  // Disposal fills bits 2 to 4 and the transparency flag bit 0: disposal 2 with a transparent
  // index gives 9.
  out.push_back(static_cast<uint8_t>((disposal & 7) << 2 | (transparent ? 1 : 0)));
  put16(out, delay_cs);
  // The block has a fixed length, so this byte is written even when the flag is clear.
  out.push_back(transparent.value_or(0));
  out.push_back(0x00);
}

void putImageDescriptor(std::vector<uint8_t>& out, uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                        const uint8_t* local, size_t n) {
  out.push_back(0x2C);
  put16(out, x);
  put16(out, y);
  put16(out, width);
  put16(out, height);
  out.push_back(n > 0 ? static_cast<uint8_t>(0x80 | tableSizeField(n)) : 0x00);
  if (n > 0) putTable(out, local, n);
}

}  // namespace zt::gif
