// HostEnvironment: where the SDK reads facts of the running system, injectable for tests.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace beaconry {

// Environment variables and the root that system files (/etc, /proc, /sys) are read below. Readers
// look facts up afresh on every call; nothing is cached here.
struct HostEnvironment {
  // The value of an environment variable, nothing when it is unset.
  std::function<std::optional<std::string>(const char* name)> variable;
  std::filesystem::path root = "/";

  // The process's own environment and the real root.
  static const HostEnvironment& process();
};

}  // namespace beaconry
