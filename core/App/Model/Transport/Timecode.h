// Timecode: the texts of project times and byte counts that labels and accessibility values show.
#pragma once

#include <QString>
#include <cstdint>

namespace zoetra::Timecode {

// Every function is pure and safe from any thread. Times are flicks; fractions are rounded to the
// nearest digit, ties to even on the exact binary value (0.125 s reads "0.12").

// Seconds with two decimals and an "s": "0.12s", "-0.50s".
QString seconds(std::int64_t flicks);

// "mm:ss.hh" of a time in flicks, rounded to the nearest hundredth; negative times read as 0.
// Minutes are not wrapped at an hour ("75:00.00").
QString clock(std::int64_t flicks);

// A ruler label: "m:ss" when the time lies within a millisecond of a whole second, else seconds
// with two decimals and no unit ("61.25").
QString ruler(std::int64_t flicks);

// A file size in decimal units ("12 KB"); counts past the largest signed 64-bit value read as it.
QString bytes(std::uint64_t count);

}  // namespace zoetra::Timecode
