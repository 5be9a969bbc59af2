// HostFacts: readers of /proc, /sys and /etc for the device profile and state.
#include "Support/HostFacts.h"

#include <algorithm>
#include <climits>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "Support/SystemFiles.h"
#include "Support/Text.h"

namespace beaconry::HostFacts {
namespace fs = std::filesystem;
namespace {

// Sysfs and procfs texts as the kernel wrote them: up to a NUL, ill-formed UTF-8 replaced.
std::string kernelText(std::string_view bytes) {
  return replacingInvalidUtf8(bytes.substr(0, bytes.find('\0')));
}

// The value of a "key<blanks>: value" line of cpuinfo or meminfo when the line is about `key`.
std::optional<std::string_view> fieldValue(std::string_view line, std::string_view key) {
  if (!line.starts_with(key)) return std::nullopt;
  line.remove_prefix(key.size());
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (!line.starts_with(':')) return std::nullopt;
  line.remove_prefix(1);
  if (line.starts_with(' ')) line.remove_prefix(1);
  return line;
}

std::optional<std::int64_t> integerFile(const fs::path& path) {
  const auto text = readSystemFile(path, 64);
  if (!text) return std::nullopt;
  return parseInteger(*text);
}

// A kernel CPU list ("0-3,8,10-11"), at most `limit` CPUs; nothing when garbled or longer.
std::optional<std::vector<std::int64_t>> cpuList(std::string_view text, std::size_t limit = 8'192) {
  std::vector<std::int64_t> cpus;
  bool garbled = false;
  forEachLine(text, [&](std::string_view line) {
    std::size_t pos = 0;
    while (pos <= line.size() && !line.empty()) {
      std::size_t end = line.find(',', pos);
      if (end == std::string_view::npos) end = line.size();
      const std::string_view range = line.substr(pos, end - pos);
      const std::size_t dash = range.find('-');
      const auto first = parseInteger(range.substr(0, dash));
      const auto last = dash == std::string_view::npos ? first : parseInteger(range.substr(dash + 1));
      if (!first || !last || *first < 0 || *last < *first ||
          static_cast<std::uint64_t>(*last - *first) >= limit - cpus.size()) {
        garbled = true;
        return true;
      }
      for (std::int64_t cpu = *first; cpu <= *last; ++cpu) cpus.push_back(cpu);
      pos = end + 1;
    }
    return true;  // the list is the first line
  });
  if (garbled || cpus.empty()) return std::nullopt;
  return cpus;
}

// Distinct (package, core) pairs of the CPUs; nothing when no CPU's topology can be read.
std::optional<std::int64_t> physicalCoreCount(const fs::path& root, const std::vector<std::int64_t>& cpus) {
  std::set<std::pair<std::int64_t, std::int64_t>> cores;
  for (const auto cpu : cpus) {
    const fs::path topology = root / "sys/devices/system/cpu" / ("cpu" + std::to_string(cpu)) / "topology";
    const auto package = integerFile(topology / "physical_package_id");
    const auto core = integerFile(topology / "core_id");
    if (package && core) cores.emplace(*package, *core);
  }
  if (cores.empty()) return std::nullopt;
  return static_cast<std::int64_t>(cores.size());
}

// The entries of a folder; none when it cannot be listed.
std::vector<fs::path> entries(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    found.push_back(it->path());
  }
  return found;
}

// Every CPU that has a folder "cpu<N>".
std::vector<std::int64_t> everyCpu(const fs::path& root) {
  std::vector<std::int64_t> cpus;
  for (const auto& folder : entries(root / "sys/devices/system/cpu")) {
    const std::string name = folder.filename().string();
    if (name.size() <= 3 || !name.starts_with("cpu")) continue;
    if (!std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    if (const auto number = parseInteger(std::string_view(name).substr(3))) cpus.push_back(*number);
  }
  return cpus;
}

std::optional<std::string> firstLineText(const fs::path& path) {
  const auto line = readFirstLine(path);
  if (!line) return std::nullopt;
  return kernelText(trimWhiteSpace(*line));
}

}  // namespace

std::optional<std::string> cpuBrand(const fs::path& root) {
  // The first processor's block comes first; the file's beginning is enough.
  const auto text = readSystemFile(root / "proc/cpuinfo", 64 * 1'024);
  if (!text) return std::nullopt;
  std::optional<std::string> brand;
  forEachLine(*text, [&](std::string_view line) {
    if (const auto value = fieldValue(line, "model name")) brand = kernelText(*value);
    return brand.has_value();
  });
  return brand;
}

std::optional<std::string> productName(const fs::path& root) {
  auto text = readSystemFile(root / "sys/class/dmi/id/product_name", 256);
  if (!text) return std::nullopt;
  // Only the line break the kernel adds goes; the profile's checks judge everything else.
  if (text->ends_with('\n')) text->pop_back();
  return kernelText(*text);
}

std::optional<std::int64_t> memoryBytes(const fs::path& root) {
  const auto text = readSystemFile(root / "proc/meminfo");
  if (!text) return std::nullopt;
  std::optional<std::int64_t> bytes;
  forEachLine(*text, [&](std::string_view line) {
    const auto value = fieldValue(line, "MemTotal");
    if (!value) return false;
    std::string_view number = *value;
    if (const auto unit = number.rfind(" kB"); unit != std::string_view::npos && unit + 3 == number.size()) {
      number = number.substr(0, unit);
      const auto kilobytes = parseInteger(number);
      if (kilobytes && *kilobytes >= 0 && *kilobytes <= INT64_MAX / 1'024) bytes = *kilobytes * 1'024;
    }
    return true;
  });
  return bytes;
}

CoreCounts physicalCores(const fs::path& root) {
  const fs::path devices = root / "sys/devices";
  std::error_code error;
  if (fs::is_directory(devices / "cpu_core", error) && fs::is_directory(devices / "cpu_atom", error)) {
    CoreCounts counts;
    if (const auto text = readSystemFile(devices / "cpu_core/cpus")) {
      if (const auto cpus = cpuList(*text)) counts.performance = physicalCoreCount(root, *cpus);
    }
    if (const auto text = readSystemFile(devices / "cpu_atom/cpus")) {
      if (const auto cpus = cpuList(*text)) counts.efficiency = physicalCoreCount(root, *cpus);
    }
    return counts;
  }
  return {physicalCoreCount(root, everyCpu(root)), std::nullopt};
}

std::optional<std::string> osBuild(const fs::path& root) {
  if (auto line = firstLineText(root / "etc/debian_version"); line && !line->empty()) return line;
  const auto text = readSystemFile(root / "etc/os-release");
  if (!text) return std::nullopt;
  const auto id = osReleaseValue(*text, "VERSION_ID");
  if (!id) return std::nullopt;
  return kernelText(*id);
}

int thermalLevel(const fs::path& root) {
  int worst = 0;
  for (const auto& zone : entries(root / "sys/class/thermal")) {
    if (!zone.filename().string().starts_with("thermal_zone")) continue;
    const auto temperature = integerFile(zone / "temp");
    if (!temperature) continue;
    for (const auto& file : entries(zone)) {
      const std::string name = file.filename().string();
      if (!name.starts_with("trip_point_") || !name.ends_with("_type")) continue;
      const auto type = firstLineText(file);
      const std::string stem = name.substr(0, name.size() - std::string_view("_type").size());
      const auto trip = integerFile(zone / (stem + "_temp"));
      // Firmware marks unused trips with zero or a temperature below absolute zero.
      if (!type || !trip || *trip <= 0 || *temperature < *trip) continue;
      if (*type == "critical") {
        worst = std::max(worst, 3);
      } else if (*type == "hot") {
        worst = std::max(worst, 2);
      } else if (*type == "passive") {
        worst = std::max(worst, 1);
      }
    }
  }
  return worst;
}

bool lowPowerProfile(const fs::path& root) {
  return firstLineText(root / "sys/firmware/acpi/platform_profile") == "low-power";
}

std::optional<bool> onBattery(const fs::path& root) {
  bool battery = false;
  for (const auto& supply : entries(root / "sys/class/power_supply")) {
    const auto type = firstLineText(supply / "type");
    if (!type) continue;
    if ((*type == "Mains" || *type == "USB") && integerFile(supply / "online") == 1) return false;
    // A wireless mouse's battery says "Device"; it does not power the computer.
    if (*type == "Battery" && firstLineText(supply / "scope").value_or("System") != "Device") battery = true;
  }
  if (battery) return true;
  return std::nullopt;
}

}  // namespace beaconry::HostFacts
