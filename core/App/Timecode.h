// Timecode: the minutes, seconds and hundredths text of a project time.
#pragma once

#include <QString>
#include <cstdint>

namespace zoetra::Timecode {

// "mm:ss.hh" of a time in flicks, rounded to the nearest hundredth; negative times read as 0.
// Minutes are not wrapped at an hour ("75:00.00").
QString clock(std::int64_t flicks);

}  // namespace zoetra::Timecode
