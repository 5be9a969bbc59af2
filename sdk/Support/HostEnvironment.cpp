// HostEnvironment: the process's environment variables, the real root and the data home.
#include "Support/HostEnvironment.h"

#include <cstdlib>

#include "Analytics/ProcessClock.h"

namespace beaconry {

HostEnvironment::HostEnvironment(Variable variable, std::filesystem::path root)
    : variable(std::move(variable)), root(std::move(root)) {
  const auto xdg = this->variable ? this->variable("XDG_DATA_HOME") : std::nullopt;
  if (xdg && !xdg->empty() && xdg->front() == '/') {
    dataHome = *xdg;
  } else {
    const auto home = this->variable ? this->variable("HOME") : std::nullopt;
    dataHome = std::filesystem::path(home && !home->empty() ? *home : "/") / ".local" / "share";
  }
}

const HostEnvironment& HostEnvironment::process() {
  static const HostEnvironment environment = [] {
    HostEnvironment made(
        [](const char* name) -> std::optional<std::string> {
          const char* value = std::getenv(name);
          if (value == nullptr) return std::nullopt;
          return std::string(value);
        },
        "/");
    made.processStart = ProcessClock::startTime();
    return made;
  }();
  return environment;
}

HostEnvironment HostEnvironment::withVariables(std::map<std::string, std::string> variables,
                                               std::filesystem::path root) {
  return HostEnvironment(
      [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
      },
      std::move(root));
}

}  // namespace beaconry
