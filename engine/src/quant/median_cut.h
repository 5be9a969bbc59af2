// Bin records of a histogram and the median-cut quantiser, which splits boxes of bins in Oklab.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/color.h"
#include "quant/histogram.h"

namespace zt::quant {

// One non-empty histogram bin: Oklab and rounded sRGB of its mean colour, weighted by its count.
// The mean keeps the top 5 bits of every channel, so key() gives back the bin's histogram key.
struct BinRecord {
  float L;
  float a;
  float b;
  float weight;
  uint8_t red;
  uint8_t green;
  uint8_t blue;

  base::Oklab lab() const { return {L, a, b}; }
  base::Rgb8 rgb() const { return {red, green, blue}; }
  uint32_t key() const { return Histogram::key(red, green, blue); }
};

// Every bin with a count above 0, in key order. Throws std::bad_alloc.
std::vector<BinRecord> collectBins(const Histogram& hist);

// A range [begin, end) of the working bin list with its measured weight, spread score and the
// Oklab axis (0 L, 1 a, 2 b) of its largest spread.
struct Box {
  uint64_t begin;
  uint64_t end;
  double weight;
  double score;
  uint8_t axis;
};

// Measures weight, score and axis of box over bins[begin, end).
void measure(Box& box, const BinRecord* bins);

// At most limit colours by median cut over the bins (in the given order, which is reordered inside
// boxes as they split): the box of largest spread splits at its weighted median along its widest
// axis until there are limit boxes or nothing can split. Colours are the boxes' weighted mean
// Oklab in box order. Throws std::bad_alloc.
std::vector<base::Rgb8> medianCut(std::vector<BinRecord>& bins, size_t limit);

}  // namespace zt::quant
