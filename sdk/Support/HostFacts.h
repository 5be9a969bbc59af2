// HostFacts: the computer's facts as Linux files under a root give them; each reader gives nothing
// (or its neutral value) when its files are missing, empty or garbled, and never throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace beaconry::HostFacts {

// The first "model name" of <root>/proc/cpuinfo, up to a NUL byte, ill-formed UTF-8 replaced. An empty
// value is an empty text, not an absent one.
std::optional<std::string> cpuBrand(const std::filesystem::path& root);

// <root>/sys/class/dmi/id/product_name without its line break, up to a NUL byte, ill-formed UTF-8
// replaced.
std::optional<std::string> productName(const std::filesystem::path& root);

// MemTotal of <root>/proc/meminfo in bytes.
std::optional<std::int64_t> memoryBytes(const std::filesystem::path& root);

struct CoreCounts {
  std::optional<std::int64_t> performance;
  std::optional<std::int64_t> efficiency;
};

// Physical cores (distinct package and core ids). On a hybrid processor (<root>/sys/devices/cpu_core
// and cpu_atom exist) those of each kind's CPU list; otherwise every core counts as a performance
// core and there are no efficiency cores.
CoreCounts physicalCores(const std::filesystem::path& root);

// The first line of <root>/etc/debian_version, else VERSION_ID of <root>/etc/os-release.
std::optional<std::string> osBuild(const std::filesystem::path& root);

// 0 (nominal) to 3 (critical): the worst thermal zone of <root>/sys/class/thermal measured against
// its trip points (passive 1, hot 2, critical 3). 0 when nothing can be read.
int thermalLevel(const std::filesystem::path& root);

// <root>/sys/firmware/acpi/platform_profile reads "low-power".
bool lowPowerProfile(const std::filesystem::path& root);

// false when a mains or USB supply is online; else true when a battery of the system (not of a
// wireless device) is listed; else nothing: no supply is listed, or none that says either.
std::optional<bool> onBattery(const std::filesystem::path& root);

}  // namespace beaconry::HostFacts
