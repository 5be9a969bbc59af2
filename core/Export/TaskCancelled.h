// TaskCancelled: the error a long task throws when its caller asked it to stop.
#pragma once

#include <exception>
#include <stop_token>

namespace zoetra {

// Thrown by exporters and other cancellable work between steps once their std::stop_token is
// stopped. Callers treat it as a cancellation, never as a failure to report.
class TaskCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "Cancelled."; }
};

// The check made before each frame or candidate.
inline void throwIfCancelled(const std::stop_token& token) {
  if (token.stop_requested()) throw TaskCancelled();
}

}  // namespace zoetra
