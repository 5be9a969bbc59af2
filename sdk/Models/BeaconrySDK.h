// BeaconrySDK: the SDK's version and the family token that names its client library everywhere.
#pragma once

#include <string_view>

namespace beaconry {

struct BeaconrySDK {
  static constexpr std::string_view version = "0.2.3";
  // The one lower-case word for the client library's family: the value of the "$lib" event property,
  // the word before "/" in the X-Beaconry-SDK header and the batch body's "sdk"."name".
  static constexpr std::string_view familyToken = "beaconry";
};

}  // namespace beaconry
