// UpdateFetch: one GET for the updater (the feed or an archive), with its limits, on the calling
// thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace beaconry {

struct FetchRules {
  std::uint64_t maxBytes = 0;
  std::chrono::milliseconds timeout{30'000};
  long maxRedirects = 3;
};

// What a fetch can end with, besides success.
enum class FetchOutcome { ok, refusedAddress, failed, status, tooLarge, sinkFailed, cancelled };

struct FetchResult {
  FetchOutcome outcome = FetchOutcome::ok;
  long status = 0;
  int sinkError = 0;  // errno of the sink's failure
};

// "127.0.0.1", "localhost" or "::1", the IPv6 one with or without its brackets.
bool isLoopbackHost(std::string_view host);

// Whether the updater may fetch `url`: https, or http to a loopback host.
bool isFetchableAddress(const std::string& url);

// GETs `url` (redirects included, each also fetchable), handing the body to `sink` in pieces. `sink`
// returns 0 or an errno value. More than `maxBytes` ends it with tooLarge; a status other than 200 with
// status. `cancel` is read while the transfer runs.
FetchResult fetch(const std::string& url, const FetchRules& rules,
                  const std::function<int(std::string_view piece)>& sink, const std::atomic<bool>& cancel);

}  // namespace beaconry
