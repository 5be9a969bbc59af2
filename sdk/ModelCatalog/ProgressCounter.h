// ProgressCounter: the bytes received by one model install, shared by its concurrent file fetches.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

#include "ModelCatalog/ModelInstallError.h"

namespace beaconry {

// Thread-safe. The report function is called outside the lock, so two reports can overlap or arrive
// out of order; it must be safe for that.
class ProgressCounter {
 public:
  using Report = std::function<void(const ModelInstallProgress&)>;

  ProgressCounter(std::int64_t total, Report report, std::chrono::milliseconds interval);

  // Adds `bytes` (negative when a file starts over) and reports when `interval` has passed since the
  // last report or the total is reached.
  void add(std::int64_t bytes);

  std::int64_t received() const;

 private:
  mutable std::mutex mutex_;
  std::int64_t received_ = 0;  // guarded
  const std::int64_t total_;
  const Report report_;
  const std::chrono::milliseconds interval_;
  std::chrono::steady_clock::time_point lastReport_ =
      std::chrono::steady_clock::time_point::min();  // guarded
};

}  // namespace beaconry
