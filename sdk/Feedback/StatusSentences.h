// The fixed sentences the session publishes about feedback reports and the installation's data. The
// application shows them as they stand, so a change here is a change the person reads.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "Models/FeedbackRecords.h"

namespace beaconry::sentences {

// Feedback.
inline constexpr std::string_view feedbackNotConfigured = "Feedback is not configured for this build.";
inline constexpr std::string_view submitting = "Submitting\u2026";
inline constexpr std::string_view uploadingAttachments =
    "Uploading reviewed attachments, then sending report\u2026";
inline constexpr std::string_view draftCancelled =
    "Local draft cancelled. An in-flight request may already have arrived.";
inline constexpr std::string_view pendingCleared = "Pending local drafts removed.";

// What became of one delivery attempt.
std::string delivery(const FeedbackDelivery& delivery);
// The sentence of a failure to build, store, send or read reports. Errors other than the client's own
// read as a storage failure: whatever broke, the report did not reach the queue safely.
std::string failure(const std::exception_ptr& error);
std::string failure(const std::exception& error);
std::string attachmentProgress(std::int64_t done, std::int64_t total);
// Whether a submission may let the application clear its form: false only when the delivery ended
// cancelled, since the person then has not seen the report go anywhere.
bool submissionSettled(const FeedbackDelivery& delivery);

// The installation's data.
inline constexpr std::string_view remoteDataDeleted =
    "Remote installation data deleted. Automatic collection remains off. Reports you sent keep their "
    "message but are no longer linked to this installation.";
inline constexpr std::string_view deletionPendingAfterFailure =
    "Deletion is pending and collection is blocked. Retry when local storage, the service and credentials "
    "are available.";
inline constexpr std::string_view deletionNotStarted =
    "Deletion could not start. Automatic collection stays off. Check local storage and retry.";
// What the periodic flush says while a deletion is owed.
inline constexpr std::string_view deletionPending =
    "Deletion is pending. Retry deletion to finish; automatic collection is blocked.";
inline constexpr std::string_view exportSaved =
    "Installation export saved privately as JSON Lines. It lists the reports you sent with your recent "
    "activity; other feedback is anonymous.";
inline constexpr std::string_view exportFailed =
    "Export was not saved. Check the service and installation credential, then retry.";
inline constexpr std::string_view identityReset =
    "Installation identity reset. Queued automatic data removed.";
inline constexpr std::string_view identityNotRevoked =
    "Could not revoke the identity. Retry when the service is available.";

// The deletion sentence after a failed delete, by whether the deletion marker is still on disk.
std::string_view deletionFailed(bool markerKept);

}  // namespace beaconry::sentences
