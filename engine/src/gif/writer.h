// The GIF89a blocks the encoder writes, appended to a byte buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zt::gif {

// Size field k of a table of n entries: the smallest k from 0 to 7 with 2 << k >= n.
unsigned tableSizeField(size_t n);

// Colour tables are given as n packed red, green, blue triples.

// The n colours, padded with black to 2 << tableSizeField(n) entries.
void putTable(std::vector<uint8_t>& out, const uint8_t* rgb, size_t n);

// "GIF89a" and the logical screen descriptor; with a global table of n entries (n > 0) the
// packed byte announces it, and the table follows. background: the index of the background
// colour (the transparent slot when the global set has one).
void putHeader(std::vector<uint8_t>& out, uint16_t width, uint16_t height, const uint8_t* global, size_t n,
               uint8_t background);

// The application extension that makes viewers loop (0: forever).
void putLoopExtension(std::vector<uint8_t>& out, uint16_t loop_count);

// Graphic control extension: disposal method, delay in centiseconds, the transparent index.
void putGraphicControl(std::vector<uint8_t>& out, uint8_t disposal, uint16_t delay_cs,
                       std::optional<uint8_t> transparent);

// Image descriptor; a local table of n entries (n > 0) follows it when given. Never interlaced.
void putImageDescriptor(std::vector<uint8_t>& out, uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                        const uint8_t* local, size_t n);

inline constexpr uint8_t kTrailer = 0x3B;

}  // namespace zt::gif
