// AttachmentSender: one stored attachment announced, uploaded unless the service holds it, finalized.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <stop_token>

#include "Feedback/FeedbackAttachment.h"
#include "Models/ClientConfiguration.h"
#include "Models/StoredAttachment.h"
#include "Support/Uuid.h"
#include "Transport/FeedbackTransport.h"

namespace beaconry {

// A reply of the attachment service whose status was not 200; the caller decides from the status
// whether to try again later.
class AttachmentFailure : public std::runtime_error {
 public:
  explicit AttachmentFailure(std::int64_t status)
      : std::runtime_error("attachment request answered " + std::to_string(status)), status_(status) {}
  std::int64_t status() const noexcept { return status_; }

 private:
  std::int64_t status_;
};

// A plain value made for one delivery attempt; it keeps nothing and writes nothing, so a later
// attempt has everything it needs.
struct AttachmentSender {
  ClientConfiguration configuration;
  std::shared_ptr<FeedbackTransport> transport;
  // The folder of the attachment files, each named by its client id in upper case.
  std::filesystem::path directory;

  // The reference the report carries in place of the bytes. Throws AttachmentFailure for a reply other
  // than 200; DecodingError for an intent reply that is not {"id": UUID, "state": text};
  // ClientError::damagedQueue for a file whose size or SHA-256 differs from the stored ones (found
  // after the intent, before any upload); the file system's errno for a missing or unreadable file;
  // CancellationError::cancelled when `stop` fires before or during a request; the transport's error.
  AttachmentReference send(const StoredAttachment& attachment, const Uuid& reportId,
                           std::stop_token stop) const;
};

}  // namespace beaconry
