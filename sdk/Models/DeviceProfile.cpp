// DeviceProfile: the probe, the one-time process-wide copy, the checks and the JSON form.
#include "Models/DeviceProfile.h"

#include <cmath>

#include "Models/RecordFields.h"
#include "Support/HostFacts.h"
#include "Support/JsonRecord.h"
#include "Support/Text.h"

namespace beaconry {
namespace {

// Collects hardware and system facts of the host and offers them as event properties or as a JSON
// record. probe reads them through HostFacts; current does so once per process and then hands out
// copies of that result. Pattern and range checks are made in properties, which drops each unfit
// value on its own, so a profile and its JSON form may hold values that no event reports.
constexpr double bytesPerGibibyte = 1024.0 * 1024.0 * 1024.0;

// The single list of JSON keys for both directions: toJson and fromJson walk it, so a field added
// here is written and read alike. `record` is a deduced type because one use passes a const
// profile and the other a mutable one.
constexpr auto deviceProfileFields = [](auto& field, auto& record) {
  field("chip", record.chip);
  field("model", record.model);
  field("memoryGB", record.memoryGB);
  field("performanceCores", record.performanceCores);
  field("efficiencyCores", record.efficiencyCores);
  field("gpuCores", record.gpuCores);
  field("gpuWorkingSetGB", record.gpuWorkingSetGB);
  field("osBuild", record.osBuild);
  field("translated", record.translated);
};

// Both bounds are included, and an empty value is out of range. Callers name T because plain
// literals such as 0 would deduce int and clash with the optional's type.
template <class T>
bool within(const std::optional<T>& value, T low, T high) {
  return value && *value >= low && *value <= high;
}

}  // namespace

std::int64_t DeviceProfile::wholeGibibytes(std::int64_t bytes) {
  // Rounds to the nearest whole: 16,700,000,000 bytes are about 15.55 GiB and give 16.
  return static_cast<std::int64_t>(std::round(static_cast<double>(bytes) / bytesPerGibibyte));
}

double DeviceProfile::tenthsOfGibibytes(std::uint64_t bytes) {
  // Scaling by ten around the rounding keeps one decimal: 15.55 becomes 155.5, then 156, then
  // 15.6.
  return std::round(static_cast<double>(bytes) / bytesPerGibibyte * 10) / 10;
}

std::optional<std::string> DeviceProfile::fit(const std::optional<std::string>& text, const Pattern& pattern,
                                              std::size_t max) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = trimBlanks(*text);
  // Blanks at the ends do not count towards `max`. A text that is too long or has a foreign
  // character is dropped whole, not cut.
  if (trimmed.empty() || !fitsGraphemes(trimmed, max) || !pattern.matches(trimmed)) return std::nullopt;
  return std::string(trimmed);
}

PropertyMap DeviceProfile::properties() const {
  // Static, so the patterns are built on the first call and shared by later ones. Spaces and
  // parentheses are accepted in a chip name but not in a model or build.
  static const Pattern chipPattern("^[A-Za-z0-9 .()+_-]+$");
  static const Pattern modelPattern("^[A-Za-z0-9,._-]+$");
  static const Pattern buildPattern("^[A-Za-z0-9.]+$");
  PropertyMap out;
  if (auto text = fit(chip, chipPattern, 64)) out.emplace("$device_chip", std::move(*text));
  if (auto text = fit(model, modelPattern, 32)) out.emplace("$device_model", std::move(*text));
  if (auto text = fit(osBuild, buildPattern, 32)) out.emplace("$device_os_build", std::move(*text));
  if (within<std::int64_t>(memoryGB, 0, 4'096)) out.emplace("$device_memory_gb", *memoryGB);
  if (within<std::int64_t>(performanceCores, 0, 512)) out.emplace("$device_perf_cores", *performanceCores);
  if (within<std::int64_t>(efficiencyCores, 0, 512)) out.emplace("$device_eff_cores", *efficiencyCores);
  if (within<std::int64_t>(gpuCores, 0, 1'024)) out.emplace("$device_gpu_cores", *gpuCores);
  // NaN fails both comparisons and infinity the upper one.
  if (within<double>(gpuWorkingSetGB, 0, 4'096)) out.emplace("$device_gpu_working_set_gb", *gpuWorkingSetGB);
  // Tests whether a value is there, not what it is, so false is reported too.
  if (translated) out.emplace("$device_translated", *translated);
  return out;
}

DeviceProfile DeviceProfile::probe(const std::filesystem::path& root) {
  DeviceProfile profile;
  profile.chip = HostFacts::cpuBrand(root);
  profile.model = HostFacts::productName(root);
  // An unknown memory size leaves the field unset instead of recording 0, which properties would
  // accept as a real value.
  if (const auto bytes = HostFacts::memoryBytes(root)) profile.memoryGB = wholeGibibytes(*bytes);
  const auto cores = HostFacts::physicalCores(root);
  profile.performanceCores = cores.performance;
  profile.efficiencyCores = cores.efficiency;
  profile.osBuild = HostFacts::osBuild(root);
  profile.translated = false;
  return profile;
}

std::optional<double> DeviceProfile::measuredGpuWorkingSetGB() { return std::nullopt; }

DeviceProfile DeviceProfile::Once::get() {
  // Threads that arrive during the first probe wait for it, so `profile_` is filled before it is
  // read. If the probe throws, the flag stays unset and the next call tries again.
  std::call_once(once_, [this] { profile_ = probe_(); });
  return *profile_;
}

DeviceProfile DeviceProfile::current() {
  // Constructing the object only stores the lambda; the probe runs in get. The lambda is needed
  // because a bare pointer to probe would not carry its default root.
  static Once once([] { return probe(); });
  return once.get();
}

Json DeviceProfile::toJson() const { return writeFields(*this, deviceProfileFields); }

DeviceProfile DeviceProfile::fromJson(const Json& json) {
  return readRecord<DeviceProfile>(json, "DeviceProfile", deviceProfileFields);
}

}  // namespace beaconry
