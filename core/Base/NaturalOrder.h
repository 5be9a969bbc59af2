// Natural file-name order: "frame 2" before "frame 10", case ignored.
#pragma once

#include <QStringView>

namespace zoetra {

// Compares case-insensitively, except that runs of digits compare by their value ("9" < "10",
// "007" == "7" in value). Names equal by that measure fall back to fewer leading zeros first, then
// to a plain case-sensitive comparison, so distinct names never compare equal and sorting is
// deterministic. Negative, 0 or positive like QString::compare. Independent of the locale.
int naturalCompare(QStringView a, QStringView b);

inline bool naturalLess(QStringView a, QStringView b) { return naturalCompare(a, b) < 0; }

}  // namespace zoetra
