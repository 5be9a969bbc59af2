// RequestSigner: the timestamp and signature headers that prove a request came from this installation.
#pragma once

#include <string>
#include <string_view>

#include "Identity/DeviceKey.h"
#include "Support/Clock.h"
#include "Support/Uuid.h"
#include "Transport/HttpRequest.h"

namespace beaconry {

inline constexpr std::string_view timestampHeaderName = "X-Beaconry-Timestamp";
inline constexpr std::string_view signatureHeaderName = "X-Beaconry-Signature";

// Stateless; safe from any thread.
struct RequestSigner {
  // Sets the timestamp header, then the signature header: standard base64 of the key's DER signature
  // over the UTF-8 canonical text. The body must already be the one that will be sent. Throws as
  // DeviceKey::signature; the timestamp header is set even then.
  static void sign(HttpRequest& request, const Uuid& installation, const DeviceKey& key, Date now);

  // The six lines that are signed, joined by "\n" with none after the last:
  //   "BEACONRY-SIG-1"
  //   the method in upper case ("GET" when it is empty)
  //   the URL's percent-decoded path without query or fragment ("" when the URL has none)
  //   the installation identifier in lower case
  //   `now` in whole seconds since 1970, truncated towards zero
  //   the base64url (unpadded) SHA-256 digest of the body
  static std::string canonicalText(const HttpRequest& request, const Uuid& installation, Date now);
};

}  // namespace beaconry
