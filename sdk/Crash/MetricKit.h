// The diagnostic subscribers: crash diagnostics made crash reports, metric payloads made summaries,
// hang diagnostics made durations with frames; and frames from a call-stack tree.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Crash/CrashReport.h"
#include "Crash/DiagnosticSource.h"
#include "Models/BeaconryValue.h"

namespace beaconry {

// One metric payload, reduced. Equal when every field is equal.
struct MetricSummary {
  double windowHours = 0;
  std::optional<double> launchMsP50;
  std::optional<double> resumeMsP50;
  std::optional<double> hangMsP50;
  std::optional<double> peakMemoryMB;
  std::optional<double> cpuSeconds;
  std::optional<double> gpuSeconds;
  std::optional<double> diskWritesMB;

  friend bool operator==(const MetricSummary&, const MetricSummary&) = default;

  // The middle of the first bucket (by start) at which the running count reaches half the total;
  // negative counts count as 0. Nothing for no buckets or a total of 0.
  static std::optional<double> median(DurationHistogram buckets);
  // "windowHours" always; the others when present, finite and not negative; each to one decimal.
  PropertyMap properties() const;
};

namespace CrashReporter {
// Frames of a call-stack tree's JSON: the first thread-attributed stack (else the first), followed down
// its first sub-frames to at most 100, emitted root last. A tree that does not decode gives none.
// "in_app" is true when a frame's binary is named `executableName` (by default the last component of
// /proc/self/exe's target).
BeaconryValue::Array metricKitFrames(std::string_view tree);
BeaconryValue::Array metricKitFrames(std::string_view tree, const std::optional<std::string>& executableName);
}  // namespace CrashReporter

// Registered with its source from construction to destruction. The callback runs on the delivering
// thread, once per delivery, also with an empty list.
class MetricKitCrashes final : public DiagnosticSubscriber {
 public:
  using Deliver = std::function<void(std::vector<CrashReport>)>;
  explicit MetricKitCrashes(Deliver deliver, DiagnosticSource& source = DiagnosticSource::shared());
  ~MetricKitCrashes() override;
  MetricKitCrashes(const MetricKitCrashes&) = delete;
  MetricKitCrashes& operator=(const MetricKitCrashes&) = delete;

  void didReceive(const std::vector<DiagnosticPayload>& payloads) override;
  static CrashReport report(const CrashDiagnostic& diagnostic, Date at);

 private:
  Deliver deliver_;
  DiagnosticSource& source_;
};

// Registered like MetricKitCrashes. Crash diagnostics are not its business.
class MetricKitMetrics final : public DiagnosticSubscriber {
 public:
  using DeliverMetrics = std::function<void(MetricSummary)>;
  using DeliverHang = std::function<void(double milliseconds, BeaconryValue::Array frames)>;
  MetricKitMetrics(DeliverMetrics deliverMetrics, DeliverHang deliverHang,
                   DiagnosticSource& source = DiagnosticSource::shared());
  ~MetricKitMetrics() override;
  MetricKitMetrics(const MetricKitMetrics&) = delete;
  MetricKitMetrics& operator=(const MetricKitMetrics&) = delete;

  void didReceive(const std::vector<MetricPayload>& payloads) override;
  void didReceive(const std::vector<DiagnosticPayload>& payloads) override;
  static MetricSummary summary(const MetricPayload& payload);

 private:
  DeliverMetrics deliverMetrics_;
  DeliverHang deliverHang_;
  DiagnosticSource& source_;
};

}  // namespace beaconry
