// FeedbackClient: the durable queue of feedback reports and their attachment files, until the service
// has received them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Feedback/FeedbackAttachment.h"
#include "Models/ClientConfiguration.h"
#include "Models/FeedbackRecords.h"
#include "Support/Clock.h"
#include "Support/RandomSource.h"
#include "Transport/FeedbackTransport.h"

namespace beaconry {

// A monitor: every operation takes the one mutex and blocks its caller (from any thread) until done;
// they touch the disk, so keep them off threads that must stay responsive.
//
// The queue file "feedback-v1.json" and the folder "attachments-v1" beside it (one file per stored
// attachment, named by its upper-case client id) lie in the folder given at creation. The file is read
// once, at the first operation that needs it; after that memory is the truth and every change is
// written whole before it takes effect, so a failed change leaves memory and file as they were.
class FeedbackClient {
 public:
  // The back-off factor of a delivery attempt.
  using Jitter = std::function<double()>;

  static constexpr std::int64_t maximumReports = 20;
  static constexpr std::int64_t maximumBytes = 131'072;
  static constexpr std::int64_t maximumAttachmentBytes = 31'457'280;
  static constexpr double maximumAge = 2'592'000.0;
  static constexpr std::size_t maximumReportBytes = 16'384;
  static constexpr std::size_t maximumAttachmentsPerReport = 3;
  static constexpr std::int64_t maximumStoredAttachmentBytes = 5'242'880;

  static constexpr std::string_view queueFileName = "feedback-v1.json";
  static constexpr std::string_view attachmentsFolderName = "attachments-v1";

  // Touches no file. `transport`, `clock` and `random` must outlive the client. The default jitter is
  // uniform in [0.75, 1.25]; `random` also makes the attachments' proofs.
  FeedbackClient(ClientConfiguration configuration, const std::filesystem::path& directory,
                 FeedbackTransport& transport, const Clock& clock = Clock::system(), Jitter jitter = {},
                 RandomSource& random = RandomSource::system());

  FeedbackClient(const FeedbackClient&) = delete;
  FeedbackClient& operator=(const FeedbackClient&) = delete;

  const ClientConfiguration& configuration() const noexcept { return configuration_; }
  const std::filesystem::path& file() const noexcept { return file_; }
  std::filesystem::path attachmentsFolder() const { return file_.parent_path() / attachmentsFolderName; }

  // The queue in file order. Throws ClientError::damagedQueue for a damaged queue file.
  std::vector<PendingFeedback> pending();

  // Adds the report and its attachments to the end of the queue, durably; a repeat of an identical
  // earlier call (same report, same attachment ids in the same order) changes nothing. Throws
  // ClientError: damagedQueue; invalidReport (report JSON over 16,384 bytes, more than 3 attachments,
  // repeated attachment ids); conflictingRequest (the request id queued with another report or other
  // attachments, or an attachment id already stored); queueFull (21st report, file over 131,072 bytes,
  // stored attachments over 31,457,280 bytes); storageUnavailable (queue file not written, no random
  // bytes). Creating the attachments folder or writing an attachment file throws the file-system error.
  // On any failure the files this call wrote are removed and the queue is unchanged.
  void enqueue(const FeedbackReport& report, std::span<const FeedbackAttachment> attachments);

  // Removes the report with that request id and then its attachment files (their removal never
  // fails the call); an id not queued rewrites the file unchanged. Stops a running delivery pass.
  void cancel(const Uuid& requestId);

  // Empties the queue without reading the file first (the way out of a damaged one) and removes the
  // attachments folder; a failure of that removal is thrown as the file-system error, with the queue
  // already empty. Stops a running delivery pass.
  void clearPending();

  // Turns every report into its unlinked form when any is linked (and then stops a running delivery
  // pass); otherwise writes nothing. Attachments stay.
  void forgetActivityLinks();

  // The queue file's form: a compact JSON array with keys sorted at every level. Encoding errors
  // (text that is not UTF-8) pass through as EncodingError.
  static std::string encodeQueue(const std::vector<PendingFeedback>& queue);
  // Reads a queue file's text and checks its invariants; anything wrong is ClientError::damagedQueue.
  static std::vector<PendingFeedback> decodeQueue(std::string_view text);

 private:
  void load();
  void persist(std::vector<PendingFeedback> queue);
  // Takes the entries of a received or expired report out of the queue, then their files.
  void removeDelivered(const Uuid& requestId);
  // Removes files of the attachments folder that no queued attachment names: leftovers of a write
  // cut short before the queue file recorded them.
  void removeOrphanedFiles() const;
  void removeAttachmentFiles(const std::vector<StoredAttachment>& attachments) const;
  // Signals a running delivery pass to stop, without waiting for it.
  void stopPass();

  const ClientConfiguration configuration_;
  const std::filesystem::path file_;
  FeedbackTransport& transport_;
  const Clock& clock_;
  Jitter jitter_;
  RandomSource& random_;

  std::mutex mutex_;
  std::vector<PendingFeedback> queue_;
  bool loaded_ = false;
};

}  // namespace beaconry
