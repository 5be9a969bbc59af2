// FeedbackTransport: the SDK's one way onto the network, and the reply it gives.
#pragma once

#include <cstddef>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "Transport/HttpRequest.h"

namespace beaconry {

// Whatever HTTP answer arrived, whatever its status: 3xx, 4xx and 5xx are responses, not errors.
struct TransportResponse {
  int status = 0;
  // The whole reply body, never longer than the request's reply cap.
  std::string body;
  // The final answer's headers, names lower-cased; repeated names joined with ", " in arrival order.
  std::map<std::string, std::string> headers;

  TransportResponse() = default;
  TransportResponse(int status, std::string body) : status(status), body(std::move(body)) {}
  // Status and body only: servers add headers of their own (a date, a length) that no caller compares.
  friend bool operator==(const TransportResponse& a, const TransportResponse& b) {
    return a.status == b.status && a.body == b.body;
  }
};

// Implementations are safe to call from any number of threads at once.
class FeedbackTransport {
 public:
  virtual ~FeedbackTransport() = default;

  // Sends the request and blocks until its whole reply has arrived. Throws std::system_error with a
  // TransportError when no usable reply came (refused, timed out, cut off, not HTTP, over its cap,
  // stopped through `stop`); never returns part of a body.
  virtual TransportResponse send(const HttpRequest& request, std::stop_token stop = {}) = 0;
};

// The header every request leaves with, and its value: the family token, "/", the SDK version.
inline constexpr std::string_view sdkHeaderName = "X-Beaconry-SDK";
std::string sdkHeaderValue();

// The largest reply body accepted for a request to `url`: 4 MiB when the URL's path ends in
// "/installations/export" (the installation's whole data), else 16 KiB, a URL that cannot be
// parsed included.
std::size_t replyCap(std::string_view url);

}  // namespace beaconry
