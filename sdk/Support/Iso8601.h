// ISO 8601 internet date-time texts: written with milliseconds in UTC, read in their strict form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Support/Clock.h"

namespace beaconry {

// "YYYY-MM-DDTHH:MM:SS.mmmZ": UTC, exactly three fraction digits, the time cut down to the
// millisecond (never rounded up into the next second).
std::string formatIso8601(Date date);

// "YYYY-MM-DDTHH:MM:SSZ": UTC, cut down to the whole second.
std::string formatIso8601Seconds(Date date);

// Reads "YYYY-MM-DD", "T", "HH:MM:SS", an optional "." with 1 to 9 digits, then "Z" or "+HH:MM" /
// "-HH:MM". Nothing else is accepted: no lower-case "t" or "z", no blank, no leap second, no day
// past its month's end. Gives nothing for anything else.
std::optional<Date> parseIso8601(std::string_view text);

// The same, but only with a fraction of a second: the full form the SDK and its service write.
std::optional<Date> parseIso8601WithFraction(std::string_view text);

}  // namespace beaconry
