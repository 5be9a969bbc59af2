// FeedbackClient: the durable queue of feedback reports and their attachment files, until the service
// has received them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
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
// they touch the disk, so keep them off threads that must stay responsive. A delivery pass runs on a
// thread of its own and releases the monitor around every progress call, upload and report request,
// so the queue operations (and further retries, which join the pass) run meanwhile.
//
// The queue file "feedback-v1.json" and the folder "attachments-v1" beside it (one file per stored
// attachment, named by its upper-case client id) lie in the folder given at creation. The file is read
// once, at the first operation that needs it; after that memory is the truth and every change is
// written whole before it takes effect, so a failed change leaves memory and file as they were.
class FeedbackClient {
 public:
  // The back-off factor of a delivery attempt.
  using Jitter = std::function<double()>;
  // Upload progress of a pass: (done, total) before and after each attachment of every report sent.
  // Called on the pass's own thread, with the client's monitor released; the pass waits for it.
  using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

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

  // Queues the report (as enqueue does, a repeat changing nothing), then delivers with a manual pass,
  // joining one already running. The outcome of this report in that pass, or queued when the pass
  // did not reach it. `progress` receives the uploads of every report sent while this call runs.
  // Throws what enqueue throws, or what the pass throws.
  FeedbackDelivery submit(const FeedbackReport& report, std::span<const FeedbackAttachment> attachments,
                          Progress progress = {});

  // One delivery pass, in queue order: reports older than 30 days are dropped as "expired"; an
  // automatic pass skips reports not yet due or holding a failure code; the pass ends after the first
  // report that must wait. A call while a pass runs waits for that pass and returns its outcome (its
  // own `manual` is then not applied). Throws ClientError::damagedQueue, the error of saving an
  // outcome (the report is then left as it was), or CancellationError::cancelled when the pass was
  // stopped before a report.
  std::vector<FeedbackDelivery> retry(bool manual);

  // Stops the running pass, if any, without waiting for it: a request in flight is cut short.
  void stopDelivery();

  // The delay before the next attempt of a report that has failed `attempts` times, before the jitter
  // factor: 10 s doubling up to the cap of 3,600 s.
  static double backOffSeconds(std::int64_t attempts);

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

  // The pass itself, on its own thread.
  std::vector<FeedbackDelivery> deliverPending(bool manual, std::stop_token stop);
  // One attempt at one report; never throws but for lack of memory.
  FeedbackDelivery send(std::unique_lock<std::mutex>& lock, const PendingFeedback& entry,
                        std::stop_token stop);
  // The body and request of one attempt.
  HttpRequest reportRequest(const FeedbackReport& report,
                            const std::vector<AttachmentReference>& references) const;
  // Records an attempt that did not reach the service: one more attempt, the next one after the
  // back-off, and the failure code (none for a transient failure). Nothing for a report no longer queued.
  void postpone(const Uuid& requestId, std::optional<std::string> code);
  bool isQueued(const Uuid& requestId) const;

  const ClientConfiguration configuration_;
  const std::filesystem::path file_;
  FeedbackTransport& transport_;
  const Clock& clock_;
  Jitter jitter_;
  RandomSource& random_;

  std::mutex mutex_;
  std::vector<PendingFeedback> queue_;
  bool loaded_ = false;
  Progress attachmentProgress_;
  // The running pass: its outcome, shared by every retry that arrives meanwhile, and its stop. The
  // retry that started it clears it.
  struct Pass {
    std::shared_future<std::vector<FeedbackDelivery>> result;
    std::stop_source stop;
  };
  std::optional<Pass> delivery_;
  // Calls that joined a pass already running, so a test can tell when a join happened.
  int joinedPasses_ = 0;

  friend class FeedbackClientTestPeer;
};

}  // namespace beaconry
