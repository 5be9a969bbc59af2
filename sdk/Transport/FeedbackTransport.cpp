// The SDK header value and the reply caps that every transport applies.
#include "Transport/FeedbackTransport.h"

#include <curl/curl.h>

#include <memory>

#include "Models/BeaconrySDK.h"

namespace beaconry {

std::string sdkHeaderValue() {
  std::string value(BeaconrySDK::familyToken);
  value += '/';
  value += BeaconrySDK::version;
  return value;
}

std::size_t replyCap(std::string_view url) {
  constexpr std::size_t exportCap = 4 * 1024 * 1024;
  constexpr std::size_t defaultCap = 16 * 1024;
  constexpr std::string_view exportSuffix = "/installations/export";

  // The path alone decides: a query or fragment that happens to end in the suffix must not widen the cap.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
    return defaultCap;
  }
  char* path = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_PATH, &path, 0) != CURLUE_OK || path == nullptr) return defaultCap;
  const bool isExport = std::string_view(path).ends_with(exportSuffix);
  curl_free(path);
  return isExport ? exportCap : defaultCap;
}

}  // namespace beaconry
