// ProgressCounter: throttled progress of one install.
#include "ModelCatalog/ProgressCounter.h"

namespace beaconry {

// Adds up the bytes of an install under a mutex and passes a snapshot of the sum to the report
// function, at most once per interval until the total is reached.
ProgressCounter::ProgressCounter(std::int64_t total, Report report, std::chrono::milliseconds interval)
    : total_(total), report_(std::move(report)), interval_(interval) {}

void ProgressCounter::add(std::int64_t bytes) {
  ModelInstallProgress progress;
  {
    const std::lock_guard lock(mutex_);
    received_ += bytes;
    const auto now = std::chrono::steady_clock::now();
    // The first call is tested apart because subtracting time_point::min() from now would
    // overflow.
    const bool due =
        lastReport_ == std::chrono::steady_clock::time_point::min() || now - lastReport_ >= interval_;
    // From the total on, every call reports, so the final count is not held back by the interval.
    if (!due && received_ < total_) return;
    lastReport_ = now;
    progress = {received_, total_};
  }
  if (report_) report_(progress);
}

std::int64_t ProgressCounter::received() const {
  const std::lock_guard lock(mutex_);
  return received_;
}

}  // namespace beaconry
