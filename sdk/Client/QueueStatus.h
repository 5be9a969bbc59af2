// QueueStatus: the queue-health counters, as stored beside the journal and reported with batches.
#pragma once

#include <cstdint>

#include "Support/JsonType.h"

namespace beaconry {

// A plain value; equal when all four counters are equal.
struct QueueStatus {
  // Events now queued.
  std::int64_t pending = 0;
  // Events removed before delivery: older than 7 days, or of a category no longer shared.
  std::int64_t expired = 0;
  // Events lost because the queue was full or the journal was damaged.
  std::int64_t dropped = 0;
  // Events the service answered "rejected".
  std::int64_t rejected = 0;

  friend bool operator==(const QueueStatus&, const QueueStatus&) = default;

  // An object with exactly "pending", "expired", "dropped" and "rejected".
  Json toJson() const;
  // All four keys are required, as integers (DecodingError otherwise); other keys are ignored.
  static QueueStatus fromJson(const Json& json);
};

}  // namespace beaconry
