// HostEnvironment: where the SDK reads facts of the running system, injectable for tests.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "Support/Clock.h"
#include "Support/RandomSource.h"

namespace beaconry {

// Environment variables and the root that system files (/etc, /proc, /sys) are read below; the user's
// data home, the process's start, the clock and the random source the session facade uses. Readers
// look variables up afresh on every call; nothing is cached here.
struct HostEnvironment {
  using Variable = std::function<std::optional<std::string>(const char* name)>;

  // The data home comes from the variables: $XDG_DATA_HOME when it is absolute, else
  // $HOME/.local/share (the user's application data, where a desktop application keeps its files).
  HostEnvironment(Variable variable, std::filesystem::path root = "/");

  // The value of an environment variable, nothing when it is unset.
  Variable variable;
  std::filesystem::path root;
  std::filesystem::path dataHome;
  // When this process started, in wall time; nothing when the system does not say.
  std::optional<Date> processStart;
  const Clock* clock = &Clock::system();
  RandomSource* random = &RandomSource::system();

  // The process's own environment, the real root, the kernel's start time of the process.
  static const HostEnvironment& process();
  // A fixed set of variables, for tests.
  static HostEnvironment withVariables(std::map<std::string, std::string> variables,
                                       std::filesystem::path root = "/");
};

}  // namespace beaconry
