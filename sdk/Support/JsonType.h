// Json: the SDK's JSON document type, declared for headers that only name it. Its definition
// (nlohmann/json.hpp) costs every source that parses it seconds; JsonRecord.h brings it with the
// readers and writers.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace beaconry {

// Objects keep insertion order, so records write their fields in declaration order and property maps
// in the order they are handed over.
using Json = nlohmann::ordered_json;

}  // namespace beaconry
