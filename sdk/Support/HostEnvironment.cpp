// HostEnvironment: the process's environment variables and the real root.
#include "Support/HostEnvironment.h"

#include <cstdlib>

namespace beaconry {

const HostEnvironment& HostEnvironment::process() {
  static const HostEnvironment environment{[](const char* name) -> std::optional<std::string> {
                                             const char* value = std::getenv(name);
                                             if (value == nullptr) return std::nullopt;
                                             return std::string(value);
                                           },
                                           "/"};
  return environment;
}

}  // namespace beaconry
