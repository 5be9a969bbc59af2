// FeedbackDraft: the request id of the report the person is writing, kept across sends that did not
// settle.
#pragma once

#include <optional>
#include <span>

#include "Models/FeedbackRecords.h"
#include "Support/RandomSource.h"
#include "Support/Uuid.h"

namespace beaconry {

// A send that stored the report but did not settle (the delivery threw, or ended cancelled with the
// report still queued) leaves the form filled in, and the person sends again. A fresh id would make
// that a second report in the queue and at the service; with the kept id an unchanged form is the same
// report (the queue takes an identical repeat as a no-op, the service answers a duplicate), and a
// changed one is refused as a conflicting request while the original waits. Main-thread state.
class FeedbackDraft {
 public:
  // The id for the report about to be built: the kept one while `queued` (the feedback client's queue,
  // read just before) still holds a report with it, else a new random one. A kept id whose report has
  // left the queue (received, expired, cancelled, cleared) is dropped here.
  Uuid requestId(std::span<const PendingFeedback> queued, RandomSource& random = RandomSource::system());

  // The report of this id is in the client's queue: later sends reuse the id until finished().
  void stored(const Uuid& requestId) { kept_ = requestId; }
  // The send settled and the application clears its form: the next report is a new one.
  void finished() { kept_.reset(); }

  const std::optional<Uuid>& kept() const noexcept { return kept_; }

 private:
  std::optional<Uuid> kept_;
};

}  // namespace beaconry
