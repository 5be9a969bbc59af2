// DeviceContext: the locale and time-zone identifiers that events carry, read from the host.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Support/HostEnvironment.h"

namespace beaconry::DeviceContext {

// "language-REGION" of a POSIX locale name ("de_DE.UTF-8@euro" gives "de-DE", "pt" gives "pt"); the
// codeset and modifier are dropped, the language lower-cased and the region upper-cased. "C",
// "POSIX" and names that do not fit the locale pattern (35 characters at most) give nothing.
std::optional<std::string> locale(std::string_view posixName);

// locale() of the first non-empty of LC_ALL, LC_MESSAGES and LANG; nothing when all are empty.
std::optional<std::string> currentLocale(const HostEnvironment& host = HostEnvironment::process());

// The time-zone identifier ("Europe/Berlin"): TZ (a leading ":" dropped, a path taken after
// "zoneinfo/"), else the link target of <root>/etc/localtime after "zoneinfo/", else the first line
// of <root>/etc/timezone. Nothing unless it fits the identifier pattern in at most 64 characters.
std::optional<std::string> currentTimeZone(const HostEnvironment& host = HostEnvironment::process());

}  // namespace beaconry::DeviceContext
