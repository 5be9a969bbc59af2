// Filling the component-split lanes of a remap palette.
#include "quant/remap.h"

namespace zt::quant {

void RemapPalette::assign(const base::Rgb8* colours, const base::Oklab* labs, size_t n) {
  colours_.assign(colours, colours + n);
  labs_.assign(labs, labs + n);
  // Rounds up to whole groups: 10 colours take 2 groups, leaving 6 padded lanes.
  size_t vectors = (n + 7) / 8;
  Lane8 far;
  // Kernels scan complete groups, so every lane starts far away; otherwise a spare lane could win
  // and yield an index past the last colour.
  for (float& v : far.v) v = kFarLane;
  L_.assign(vectors, far);
  a_.assign(vectors, far);
  b_.assign(vectors, far);
  for (size_t i = 0; i < n; ++i) {
    L_[i / 8].v[i % 8] = labs[i].L;
    a_[i / 8].v[i % 8] = labs[i].a;
    b_[i / 8].v[i % 8] = labs[i].b;
  }
}

void RemapPalette::assign(const std::vector<base::Rgb8>& colours) {
  std::vector<base::Oklab> labs(colours.size());
  for (size_t i = 0; i < colours.size(); ++i) labs[i] = base::srgb8ToOklab(colours[i]);
  assign(colours.data(), labs.data(), colours.size());
}

}  // namespace zt::quant
