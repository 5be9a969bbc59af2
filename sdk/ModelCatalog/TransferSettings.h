// TransferSettings: how model files are fetched over the network.
#pragma once

#include <chrono>
#include <string>

namespace beaconry {

// No cookies and no cache are ever kept: every attempt is a fresh connection of its own.
struct TransferSettings {
  // Longest silence, no byte moving, before an attempt gives up.
  std::chrono::milliseconds idleTimeout{60'000};
  // The whole of one attempt.
  std::chrono::milliseconds totalTimeout{std::chrono::hours{24 * 7}};
  // A model install fetches at most two files at once, one connection each.
  long maxHostConnections = 2;
  // Progress is reported at most this often, except the report that reaches the total.
  std::chrono::milliseconds progressInterval{100};
  // PEM file of the certificate authorities trusted instead of the system's; empty trusts the
  // system's. Meant for tests against a loopback service.
  std::string caFile;
};

}  // namespace beaconry
