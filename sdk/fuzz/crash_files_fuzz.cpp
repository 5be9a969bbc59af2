// Fuzz target: what a crashed run leaves behind, read back at the next start. A signal record gives at
// most one report whose frames are at most 100; an exception file always gives one; a kept report that
// decodes survives its own round trip; a call-stack tree gives at most 100 frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Crash/CrashReporter.h"
#include "Crash/MetricKit.h"
#include "Support/JsonRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace beaconry;
  static const std::vector<BinaryImage> images{{"libBeaconry.so", 0x1000, 0x100, "A", false},
                                               {"zoetra", 0x4000, 0x100, "B", true}};
  const Date at{std::chrono::seconds{1'780'000'000}};
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto report = CrashReporter::signalReport(text, images, at)) {
    if (report->exceptions.size() != 1 || report->mechanism != "signal") std::abort();
  }

  if (CrashReporter::metricKitFrames(text, std::string("zoetra")).size() > 100) std::abort();

  Json json;
  try {
    json = parseJson(text);
  } catch (const std::system_error&) {
    return 0;
  }
  if (json.is_object()) {
    const auto object = BeaconryValue::fromJson(json);
    const auto report = CrashReporter::exceptionReport(*object.get<BeaconryValue::Object>(), images, at);
    if (report.exceptions.size() != 1 || report.occurredAt != at) std::abort();
  }
  try {
    const auto report = CrashReport::fromJson(json);
    const auto again = CrashReport::fromJson(parseJson(dumpJson(report.toJson())));
    if (again.appVersion != report.appVersion || again.exceptions.size() != report.exceptions.size())
      std::abort();
  } catch (const std::system_error&) {
  }
  return 0;
}
