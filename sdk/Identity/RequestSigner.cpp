// RequestSigner: the canonical text of a request and the headers that carry its signature.
#include "Identity/RequestSigner.h"

#include <chrono>

#include "Support/Encoding.h"

namespace beaconry {
namespace {

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string timestampText(Date now) {
  // duration_cast truncates towards zero, as the service's check expects for dates before 1970 too.
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
}

}  // namespace

std::string RequestSigner::canonicalText(const HttpRequest& request, const Uuid& installation, Date now) {
  std::string text = "BEACONRY-SIG-1\n";
  text += request.method.empty() ? std::string("GET") : upperAscii(request.method);
  text += '\n';
  text += urlPath(request.url, true).value_or(std::string());
  text += '\n';
  text += installation.lowercaseText();
  text += '\n';
  text += timestampText(now);
  text += '\n';
  text += base64urlEncode(sha256(request.body));
  return text;
}

void RequestSigner::sign(HttpRequest& request, const Uuid& installation, const DeviceKey& key, Date now) {
  request.setHeader(timestampHeaderName, timestampText(now));
  const std::string text = canonicalText(request, installation, now);
  request.setHeader(signatureHeaderName, base64Encode(key.signature(asBytes(text))));
}

}  // namespace beaconry
