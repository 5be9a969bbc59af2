// Crash, hang and metric payloads turned into the SDK's values.
#include "Crash/MetricKit.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "Crash/CrashReporter.h"
#include "Support/JsonRecord.h"
#include "Support/Text.h"

namespace beaconry {

namespace {

// Turns system payloads into crash reports, hang callbacks and metric summaries. MetricKitCrashes
// and MetricKitMetrics subscribe in their constructors and unsubscribe in their destructors, so
// the source must outlive them, and their callbacks run on the delivering thread. Both send
// call-stack trees through metricKitFrames, where a damaged tree costs only the frames and the
// crash or hang is still delivered.
constexpr std::size_t maximumTreeFrames = 100;

// Takes the file name from the link Linux keeps to the running program. When it cannot be read
// there is no name to compare, and metricKitFrames marks no frame as in-app.
std::optional<std::string> executableName() {
  std::error_code error;
  const auto target = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || target.filename().empty()) return std::nullopt;
  return target.filename().string();
}

// The parser stores non-negative integers as unsigned, and the signed case accepts a value held
// the other way. Negative, fractional and non-numeric values count as absent.
std::optional<std::uint64_t> unsignedField(const Json& frame, const char* key) {
  const auto found = frame.find(key);
  if (found == frame.end()) return std::nullopt;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) return found->get<std::uint64_t>();
  return std::nullopt;
}

std::optional<std::string> textField(const Json& frame, const char* key) {
  const auto found = frame.find(key);
  if (found == frame.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Halves round away from zero: 0.25 becomes 0.3, and 12.34 becomes 12.3.
double oneDecimal(double value) { return std::round(value * 10) / 10; }

// A call-stack tree nests two levels per frame, so a deep stack passes the SDK's usual depth limit.
// The library parses and frees without recursion; only the depth is bounded here.
constexpr int maximumTreeDepth = 4'096;

Json parseTree(std::string_view text) {
  const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t event, Json&) {
    // Only the start of an object or array adds a level, so other events need no check.
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= maximumTreeDepth) {
      raise(DecodingError::dataCorrupted, "call-stack tree nested too deeply");
    }
    // Returning false would make the parser drop this part and carry on, which would hide it.
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), limitDepth);
  } catch (const Json::exception& e) {
    raise(DecodingError::dataCorrupted, e.what());
  }
}

}  // namespace

BeaconryValue::Array CrashReporter::metricKitFrames(std::string_view tree) {
  return metricKitFrames(tree, executableName());
}

BeaconryValue::Array CrashReporter::metricKitFrames(std::string_view tree,
                                                    const std::optional<std::string>& executable) {
  std::vector<const Json*> walked;
  // Declared outside the try block because `walked` points into it until the output has been
  // built.
  Json json;
  try {
    json = parseTree(tree);
    const RecordReader reader(json, "callStackTree");
    const auto& stacks = reader.array("callStacks");
    const Json* chosen = nullptr;
    const Json* attributed = nullptr;
    for (const auto& stack : stacks) {
      const RecordReader stackReader(stack, "callStack");
      // Called only for its check. The direct lookup of this key further down relies on every
      // stack having the array.
      stackReader.array("callStackRootFrames");
      if (chosen == nullptr) chosen = &stack;
      if (attributed == nullptr && stackReader.optionalBoolean("threadAttributed").value_or(false)) {
        attributed = &stack;
      }
    }
    // The first stack marked as attributed wins; without one, the first stack in the list is used.
    if (attributed != nullptr) chosen = attributed;
    if (chosen == nullptr) return {};
    const auto& roots = (*chosen)["callStackRootFrames"];
    if (roots.empty()) return {};
    // Follows the first root and then the first sub-frame at each level, giving a single line of
    // calls. Sibling branches are not reported.
    const Json* frame = &roots.front();
    while (frame != nullptr && walked.size() < maximumTreeFrames) {
      if (!frame->is_object()) break;
      walked.push_back(frame);
      const auto sub = frame->find("subFrames");
      frame = sub != frame->end() && sub->is_array() && !sub->empty() ? &sub->front() : nullptr;
    }
  } catch (const std::system_error&) {
    // A tree that does not read has no frames to report.
    return {};
  }

  BeaconryValue::Array frames;
  // Built in reverse, so the frame the walk met first ends up last in the list.
  for (auto it = walked.rbegin(); it != walked.rend(); ++it) {
    const Json& frame = **it;
    BeaconryValue::Object out;
    out["platform"] = "native";
    const auto address = unsignedField(frame, "address");
    if (address) out["instruction_addr"] = CrashReporter::hexText(*address);
    if (const auto uuid = textField(frame, "binaryUUID")) out["image_uuid"] = *uuid;
    if (const auto name = textField(frame, "binaryName")) {
      out["image_name"] = std::string(graphemePrefix(*name, 255));
      // The full name is compared, not the shortened one, so a long executable name still matches.
      out["in_app"] = executable.has_value() && *name == *executable;
    }
    const auto offset = unsignedField(frame, "offsetIntoBinaryTextSegment");
    // The image starts at the address less the offset: 0x5000 with offset 0x1200 gives 0x3e00. A
    // larger offset would wrap the unsigned subtraction, so the field is then left out.
    if (address && offset && *address >= *offset)
      out["image_addr"] = CrashReporter::hexText(*address - *offset);
    frames.emplace_back(std::move(out));
  }
  return frames;
}

std::optional<double> MetricSummary::median(DurationHistogram buckets) {
  std::int64_t total = 0;
  // A negative count is taken as zero, here and in the running sum, so the two totals agree.
  for (const auto& bucket : buckets) total += std::max<std::int64_t>(bucket.count, 0);
  if (buckets.empty() || total == 0) return std::nullopt;
  std::stable_sort(buckets.begin(), buckets.end(),
                   [](const HistogramBucket& a, const HistogramBucket& b) { return a.startMs < b.startMs; });
  std::int64_t running = 0;
  for (const auto& bucket : buckets) {
    running += std::max<std::int64_t>(bucket.count, 0);
    // The first bucket to reach half of all counts answers with its midpoint. With 1 count in 0 to
    // 100 and 3 in 100 to 200, the total is 4: 2 * 1 falls short, 2 * 4 passes, and the result is
    // 150. Doubling avoids halving an odd total.
    if (2 * running >= total) return (bucket.startMs + bucket.endMs) / 2;
  }
  return std::nullopt;
}

PropertyMap MetricSummary::properties() const {
  PropertyMap out;
  out.emplace("windowHours", oneDecimal(windowHours));
  const std::pair<const char*, const std::optional<double>*> fields[] = {
      {"launchMsP50", &launchMsP50},   {"resumeMsP50", &resumeMsP50}, {"hangMsP50", &hangMsP50},
      {"peakMemoryMB", &peakMemoryMB}, {"cpuSeconds", &cpuSeconds},   {"gpuSeconds", &gpuSeconds},
      {"diskWritesMB", &diskWritesMB}};
  for (const auto& [key, field] : fields) {
    // Missing, infinite, NaN and negative values are left out, so a reader can tell "not measured"
    // from zero.
    if (*field && std::isfinite(**field) && **field >= 0) out.emplace(key, oneDecimal(**field));
  }
  return out;
}

MetricKitCrashes::MetricKitCrashes(Deliver deliver, DiagnosticSource& source)
    : deliver_(std::move(deliver)), source_(source) {
  // Done last, once the callback is in place, because a delivery on another thread may begin as
  // soon as this object is in the list.
  source_.add(this);
}

// Removal waits for a delivery in progress, so the callback is not destroyed while it is being
// used.
MetricKitCrashes::~MetricKitCrashes() { source_.remove(this); }

void MetricKitCrashes::didReceive(const std::vector<DiagnosticPayload>& payloads) {
  std::vector<CrashReport> reports;
  for (const auto& payload : payloads) {
    for (const auto& diagnostic : payload.crashes)
      reports.push_back(report(diagnostic, payload.timeStampEnd));
  }
  // Called once for each batch, with an empty list when no payload held a crash.
  if (deliver_) deliver_(std::move(reports));
}

CrashReport MetricKitCrashes::report(const CrashDiagnostic& diagnostic, Date at) {
  std::string type = "Crash";
  // The exception type takes precedence, and the signal is used only without one. With neither,
  // the type stays "Crash".
  if (diagnostic.exceptionType) {
    type = "Mach exception " + std::to_string(*diagnostic.exceptionType);
  } else if (diagnostic.signal) {
    const auto name = CrashReporter::signalNames().find(static_cast<int>(*diagnostic.signal));
    // Compared in full because the lookup narrows the number to an int, as in signalReport.
    type = name != CrashReporter::signalNames().end() && name->first == *diagnostic.signal
               ? name->second
               : "Signal " + std::to_string(*diagnostic.signal);
  }
  CrashReport report;
  report.exceptions.push_back(crashException(type, "metrickit", false, diagnostic.terminationReason,
                                             CrashReporter::metricKitFrames(diagnostic.callStackTree)));
  // The diagnostic carries just one version text, so it fills both fields. No session is set,
  // since the payload names none.
  report.appVersion = diagnostic.applicationBuildVersion;
  report.appBuild = diagnostic.applicationBuildVersion;
  report.occurredAt = at;
  report.mechanism = "metrickit";
  return report;
}

MetricKitMetrics::MetricKitMetrics(DeliverMetrics deliverMetrics, DeliverHang deliverHang,
                                   DiagnosticSource& source)
    : deliverMetrics_(std::move(deliverMetrics)), deliverHang_(std::move(deliverHang)), source_(source) {
  source_.add(this);
}

MetricKitMetrics::~MetricKitMetrics() { source_.remove(this); }

void MetricKitMetrics::didReceive(const std::vector<MetricPayload>& payloads) {
  for (const auto& payload : payloads) {
    if (deliverMetrics_) deliverMetrics_(summary(payload));
  }
}

void MetricKitMetrics::didReceive(const std::vector<DiagnosticPayload>& payloads) {
  for (const auto& payload : payloads) {
    for (const auto& hang : payload.hangs) {
      // One call for each hang; a tree that gives no frames still reports the duration.
      if (deliverHang_) deliverHang_(hang.durationMs, CrashReporter::metricKitFrames(hang.callStackTree));
    }
  }
}

MetricSummary MetricKitMetrics::summary(const MetricPayload& payload) {
  MetricSummary summary;
  summary.windowHours =
      std::chrono::duration<double>(payload.timeStampEnd - payload.timeStampBegin).count() / 3'600;
  const auto median = [](const std::optional<DurationHistogram>& histogram) -> std::optional<double> {
    // A missing histogram and one without counts both end as an absent median.
    if (!histogram) return std::nullopt;
    return MetricSummary::median(*histogram);
  };
  if (payload.launch) {
    summary.launchMsP50 = median(payload.launch->timeToFirstDraw);
    summary.resumeMsP50 = median(payload.launch->resumeTime);
  }
  summary.hangMsP50 = median(payload.hangTime);
  summary.peakMemoryMB = payload.peakMemoryMB;
  summary.cpuSeconds = payload.cpuSeconds;
  summary.gpuSeconds = payload.gpuSeconds;
  summary.diskWritesMB = payload.diskWritesMB;
  return summary;
}

}  // namespace beaconry
