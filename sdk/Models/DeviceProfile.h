// DeviceProfile: the fixed, content-free facts of the computer that events and the person profile may
// carry, and DeviceProfileMode, where they go.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "Models/BeaconryValue.h"
#include "Support/JsonType.h"

namespace beaconry {

class Pattern;

// Where the host application sends the profile's properties.
enum class DeviceProfileMode {
  off,
  // Merged into every recorded event.
  attachToEvents,
  // Sent once per start as person properties.
  personProperties,
  attachToEventsAndPerson,
};

// A plain value; every field is optional and absent in an empty profile. Equal when all nine fields
// are equal. Values are kept as the system gave them; `properties` checks them.
struct DeviceProfile {
  // The processor's brand text.
  std::optional<std::string> chip;
  // The hardware model identifier.
  std::optional<std::string> model;
  // Physical memory in GiB, rounded to the nearest whole number.
  std::optional<std::int64_t> memoryGB;
  std::optional<std::int64_t> performanceCores;
  std::optional<std::int64_t> efficiencyCores;
  std::optional<std::int64_t> gpuCores;
  // The GPU's recommended working set in GiB, to one decimal.
  std::optional<double> gpuWorkingSetGB;
  // The operating system's build identifier.
  std::optional<std::string> osBuild;
  // Whether the process runs under binary translation.
  std::optional<bool> translated;

  friend bool operator==(const DeviceProfile&, const DeviceProfile&) = default;

  // An object of the present fields under their own names; no key is required when reading.
  Json toJson() const;
  static DeviceProfile fromJson(const Json& json);

  // The profile's event properties ("$device_..."), built afresh: one entry for each present field
  // that passes its pattern or range; a failing field adds nothing and stops nothing.
  PropertyMap properties() const;

  // A fresh profile from the files below `root` (/proc, /sys, /etc). Never fails: a fact that cannot
  // be read is absent. `translated` is always false (binary translation is not detected here), and
  // the GPU facts are always absent (none are read here).
  static DeviceProfile probe(const std::filesystem::path& root = "/");

  // The process-wide profile: the first call, from any thread, probes the real system once while
  // concurrent first callers wait; every call returns a copy of that result.
  static DeviceProfile current();

  // The GPU's recommended working set in GiB to one decimal, measured; always nothing here, as no GPU
  // facts are read. Callers fill `gpuWorkingSetGB` from it or from their own options.
  static std::optional<double> measuredGpuWorkingSetGB();

  // Bytes as whole GiB, halves away from zero (17,716,740,096 bytes, 16.5 GiB, gives 17).
  static std::int64_t wholeGibibytes(std::int64_t bytes);
  // Bytes as GiB to one decimal, halves away from zero (11,453,251,584 bytes give 10.7).
  static double tenthsOfGibibytes(std::uint64_t bytes);

  // The text trimmed of spaces and tabs (never line breaks), when it is then not empty, has at most
  // `max` characters and matches `pattern` as a whole; else nothing.
  static std::optional<std::string> fit(const std::optional<std::string>& text, const Pattern& pattern,
                                        std::size_t max);

  // Runs a probe once, however many threads ask at the same time; what current() is made of.
  class Once;
};

class DeviceProfile::Once {
 public:
  explicit Once(std::function<DeviceProfile()> probe) : probe_(std::move(probe)) {}
  // Concurrent first callers wait for the one probe; every caller gets a copy of its result.
  DeviceProfile get();

 private:
  std::function<DeviceProfile()> probe_;
  std::once_flag once_;
  std::optional<DeviceProfile> profile_;
};

}  // namespace beaconry
