// ByteCountText: file sizes as people read them ("Zero KB", "12 KB", "3.4 MB", "1.23 GB").
#pragma once

#include <QString>
#include <cstdint>

namespace zoetra {

// Decimal units (1 KB = 1,000 bytes). Under 1,000: "1 byte", "N bytes"; 0 is "Zero KB". KB shows
// no decimals, MB one, GB and larger two, trailing zeros dropped; a value that rounds to 1,000 of a
// unit is shown in the next (999,999 bytes is "1 MB"). Negative counts keep their sign. Any thread.
QString fileByteCountText(int64_t bytes);

}  // namespace zoetra
