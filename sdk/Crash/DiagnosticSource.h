// DiagnosticSource: where diagnostic payloads (crashes, hangs) and metric payloads of past or current
// runs come from, and the subscribers they go to.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Support/Clock.h"

namespace beaconry {

// One crash the system saw. The call-stack tree is its JSON text (empty when there is none).
struct CrashDiagnostic {
  std::optional<std::int64_t> exceptionType;
  std::optional<std::int64_t> signal;
  std::optional<std::string> terminationReason;
  std::string callStackTree;
  std::string applicationBuildVersion;
};

// One hang: how long the main thread did not answer, and its call-stack tree as JSON text (empty when
// none could be taken).
struct HangDiagnostic {
  double durationMs = 0;
  std::string callStackTree;
};

struct DiagnosticPayload {
  Date timeStampEnd;
  std::vector<CrashDiagnostic> crashes;
  std::vector<HangDiagnostic> hangs;
};

// One bucket of a duration histogram, in milliseconds.
struct HistogramBucket {
  double startMs = 0;
  double endMs = 0;
  std::int64_t count = 0;
};
using DurationHistogram = std::vector<HistogramBucket>;

// The metrics of one period; every group may be missing.
struct MetricPayload {
  Date timeStampBegin;
  Date timeStampEnd;
  struct Launch {
    std::optional<DurationHistogram> timeToFirstDraw;
    std::optional<DurationHistogram> resumeTime;
  };
  std::optional<Launch> launch;
  // The responsiveness group's hang-time histogram.
  std::optional<DurationHistogram> hangTime;
  std::optional<double> peakMemoryMB;
  std::optional<double> cpuSeconds;
  std::optional<double> gpuSeconds;
  std::optional<double> diskWritesMB;
};

// Called on the delivering thread; implementations must not add or remove subscribers from there.
class DiagnosticSubscriber {
 public:
  virtual ~DiagnosticSubscriber() = default;
  virtual void didReceive(const std::vector<DiagnosticPayload>&) {}
  virtual void didReceive(const std::vector<MetricPayload>&) {}
};

// Thread-safe. Subscribers are not owned.
class DiagnosticSource {
 public:
  void add(DiagnosticSubscriber* subscriber);
  // Waits for a delivery in progress, so the subscriber may be destroyed once this returns.
  void remove(DiagnosticSubscriber* subscriber);
  // Calls every subscriber on this thread, in the order they were added.
  void deliver(const std::vector<DiagnosticPayload>& payloads);
  void deliver(const std::vector<MetricPayload>& payloads);
  std::size_t subscriberCount() const;

  // The process-wide source the SDK subscribes to unless it is given another.
  static DiagnosticSource& shared();

 private:
  mutable std::mutex mutex_;
  std::vector<DiagnosticSubscriber*> subscribers_;
};

}  // namespace beaconry
