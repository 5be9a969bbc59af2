// URLSessionTransport: the SDK's transport on libcurl, one shared connection pool per transport.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "Transport/FeedbackTransport.h"

namespace beaconry {

struct TransportSettings {
  // Time to set up the TCP (and TLS) connection.
  std::chrono::milliseconds connectTimeout{10'000};
  // Longest silence once connected, no byte moving either way, before a request gives up; a
  // request's own `timeout` replaces it.
  std::chrono::milliseconds idleTimeout{10'000};
  // The whole exchange, from the moment the request is handed over.
  std::chrono::milliseconds totalTimeout{15'000};
  // Connections open at once to one host and port; further requests wait for one to come free.
  long maxHostConnections = 2;
  // PEM file of the certificate authorities trusted instead of the system's; empty trusts the
  // system's. Meant for tests that make a certificate for a loopback service on the spot.
  std::string caFile;
  // Whether requests leave with `X-Beaconry-SDK`. The feedback service's requests carry exactly the
  // headers they name: without the SDK header, libcurl's own "Accept" is dropped too.
  bool sdkHeader = true;
};

// Sends over HTTP and HTTPS without following redirections, without cookies, caches or compressed
// replies, and never through a proxy for loopback addresses. Each reply body is read against its
// cap (replyCap) and refused as soon as it would pass it.
//
// One worker thread per transport drives every transfer; send() blocks its caller only. Copies share
// the worker and the connections, and any number of threads may send at once. The last copy to go
// stops the worker and fails whatever is still in flight with TransportError::cancelled.
class URLSessionTransport final : public FeedbackTransport {
 public:
  URLSessionTransport();
  explicit URLSessionTransport(TransportSettings settings);

  // Leaves with `X-Beaconry-SDK` set whatever the request carried (unless the settings say not to). Throws
  // TransportError:: unsupportedURL for a URL that is not absolute http or https (nothing is sent), and
  // std::invalid_argument for a method or header that would break the request's framing (a line
  // break, a colon in a name).
  TransportResponse send(const HttpRequest& request, std::stop_token stop = {}) override;

  const TransportSettings& settings() const noexcept;

 private:
  class Session;
  std::shared_ptr<Session> session_;
};

}  // namespace beaconry
