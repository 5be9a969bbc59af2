// The request id kept for the report being written until a send settles.
#include "Feedback/FeedbackDraft.h"

#include <algorithm>

namespace beaconry {

Uuid FeedbackDraft::requestId(std::span<const PendingFeedback> queued, RandomSource& random) {
  if (kept_ &&
      std::ranges::any_of(queued, [&](const PendingFeedback& entry) { return entry.id() == *kept_; }))
    return *kept_;
  kept_.reset();
  return Uuid::random(random);
}

}  // namespace beaconry
