// The crash tests read the text members of a report's objects, saying what stands in their place.
#pragma once

#include <string>

#include "Crash/CrashReporter.h"

namespace beaconry::test {

inline std::string text(const BeaconryValue::Object& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? "<absent>" : found->second.stringValue().value_or("<not text>");
}

}  // namespace beaconry::test
