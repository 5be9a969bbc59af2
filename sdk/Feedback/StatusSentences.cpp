// The sentences the session publishes about reports and the installation's data.
#include "Feedback/StatusSentences.h"

#include <system_error>
#include <type_traits>
#include <variant>

#include "Support/Errors.h"

namespace beaconry::sentences {

// Turns delivery outcomes, exceptions and upload counts into the text shown to the person, and
// decides whether a submission has settled. The functions keep no state and can be called in any
// order. Outcomes are told apart by variant type first, then by the failure's code string;
// exceptions are told apart by error code alone, with the storage sentence as the fallback.
std::string delivery(const FeedbackDelivery& delivery) {
  return std::visit(
      [](const auto& outcome) -> std::string {
        using Outcome = std::decay_t<decltype(outcome)>;
        if constexpr (std::is_same_v<Outcome, FeedbackDelivery::Received>) {
          return "Received. Receipt: " + outcome.receipt.receiptId.text();
        } else if constexpr (std::is_same_v<Outcome, FeedbackDelivery::Queued>) {
          return "Queued on this computer. It will retry when the service is available.";
        } else if (outcome.code == "cancelled") {
          // Comparing `code` compiles only because the `if constexpr` branches above discard this
          // part for the received and queued types, which need no such member.
          return "Local send cancelled. An in-flight request may already have arrived.";
        } else if (outcome.code == "expired") {
          return "A pending report expired after 30 days.";
        } else {
          return "Not received (" + outcome.code + "). Retry or cancel the pending report.";
        }
      },
      delivery.outcome);
}

std::string failure(const std::exception_ptr& error) {
  static constexpr std::string_view storage =
      "Could not save the report on this computer. Retry after checking available storage.";
  try {
    // A null pointer skips the rethrow and falls through to the storage sentence.
    if (error) std::rethrow_exception(error);
  } catch (const std::system_error& thrown) {
    // A system error with a code not listed here, such as a filesystem error, also leaves the
    // handler without returning and gets the storage sentence.
    const auto code = thrown.code();
    if (code == ClientError::invalidReport)
      return "Enter a message within the size limit and check your contact address.";
    if (code == ClientError::queueFull) return "The queue is full. Send or cancel pending reports first.";
    if (code == ClientError::damagedQueue)
      return "Pending report storage is damaged. You can clear it to start again.";
    if (code == ClientError::conflictingRequest)
      return "This draft ID is already in use. Keep the original report or start a new draft.";
  } catch (...) {
    // Every other failure is one of storage, told by the sentence below.
  }
  return std::string(storage);
}

std::string failure(const std::exception& error) {
  const auto* thrown = dynamic_cast<const std::system_error*>(&error);
  // The copy keeps only the `std::system_error` part of a derived exception, which is enough
  // because the other overload reads just its code. Other exception types become a null pointer.
  return failure(thrown != nullptr ? std::make_exception_ptr(*thrown) : std::exception_ptr());
}

std::string attachmentProgress(std::int64_t done, std::int64_t total) {
  return "Attachments uploaded: " + std::to_string(done) + " of " + std::to_string(total) +
         ". Report delivery pending.";
}

bool submissionSettled(const FeedbackDelivery& delivery) {
  const auto* failed = std::get_if<FeedbackDelivery::Failed>(&delivery.outcome);
  // Received and queued give a null `failed` and so count as settled, as does a failure with code
  // "expired".
  return failed == nullptr || failed->code != "cancelled";
}

std::string_view deletionFailed(bool markerKept) {
  return markerKept ? deletionPendingAfterFailure : deletionNotStarted;
}

}  // namespace beaconry::sentences
