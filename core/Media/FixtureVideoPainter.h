// The picture of one fixture frame; a seam of its own so tests can look at frames without encoding.
#pragma once

#include "Media/FixtureVideoWriter.h"

namespace zoetra::FixtureVideoWriter {

// Fills the spec.width x spec.height B, G, R, A pixels at `pixels` (rows `bytesPerRow` apart; bytes
// past the end of a row are left alone) with the picture of frame `index`: the code bar, the moving
// box and the background gradients.
void paint(uint8_t* pixels, std::ptrdiff_t bytesPerRow, int index, const Spec& spec);

}  // namespace zoetra::FixtureVideoWriter
