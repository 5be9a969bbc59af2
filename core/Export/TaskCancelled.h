// TaskCancelled: the error a long task throws when its caller asked it to stop.
#pragma once

#include <exception>
#include <stop_token>

#include "Base/PlatformError.h"

namespace zoetra {

// Thrown by exporters and other cancellable work between steps once their std::stop_token is
// stopped. Callers treat it as a cancellation, never as a failure to report.
class TaskCancelled : public std::exception, public ReportableError {
 public:
  const char* what() const noexcept override { return "Cancelled."; }
  QString userText() const override { return QStringLiteral("Cancelled."); }
  PlatformError platformError() const override { return {QStringLiteral("cancelled"), 0}; }
};

// The check made before each frame or candidate.
inline void throwIfCancelled(const std::stop_token& token) {
  if (token.stop_requested()) throw TaskCancelled();
}

}  // namespace zoetra
