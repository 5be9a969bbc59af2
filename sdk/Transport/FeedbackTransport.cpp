// The SDK header value and the reply caps that every transport applies.
#include "Transport/FeedbackTransport.h"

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
  const auto path = urlPath(url);
  const bool isExport = path && path->ends_with(exportSuffix);
  return isExport ? exportCap : defaultCap;
}

}  // namespace beaconry
