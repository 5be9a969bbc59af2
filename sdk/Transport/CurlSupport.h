// CurlSupport: what every libcurl user of the SDK shares: the one-time global set-up, the hosts that
// never go through a proxy, and reading parts of a URL.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

namespace beaconry {

// Loopback never goes through a proxy, whatever the environment's proxy variables say.
inline constexpr const char* loopbackHosts = "localhost,127.0.0.1,::1";

// libcurl's global set-up, run once per process. Throws std::runtime_error when it fails.
void initialiseCurlOnce();

// One part of `url` (scheme, host ...) as libcurl parses it; nothing when the URL does not parse or
// lacks that part. Throws std::bad_alloc when libcurl cannot make its parser.
std::optional<std::string> urlPart(const std::string& url, CURLUPart part);

}  // namespace beaconry
