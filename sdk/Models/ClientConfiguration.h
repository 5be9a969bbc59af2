// ClientConfiguration: the checked address of the maker's service and the project key.
#pragma once

#include <string>
#include <string_view>

namespace beaconry {

// Exists only when acceptable: the constructor checks and throws. Immutable; share freely.
class ClientConfiguration {
 public:
  // Throws ClientError::invalidEndpoint unless, in this order: the scheme is exactly "https", or
  // exactly "http" to "localhost", "127.0.0.1" or "[::1]" when `allowLocalhost`; the URL has a host
  // and no user name, password, query or fragment; its path is empty or "/"; and the key is 1 to 100
  // bytes of UTF-8. Both texts are kept unchanged (a port and a trailing "/" stay).
  ClientConfiguration(std::string endpoint, std::string publicKey, bool allowLocalhost = false);

  const std::string& endpoint() const noexcept { return endpoint_; }
  const std::string& publicKey() const noexcept { return publicKey_; }

  // The address of a request path below the endpoint ("api/v2/batch"), joined by exactly one "/".
  std::string url(std::string_view path) const;

  friend bool operator==(const ClientConfiguration&, const ClientConfiguration&) = default;

 private:
  std::string endpoint_;
  std::string publicKey_;
};

}  // namespace beaconry
