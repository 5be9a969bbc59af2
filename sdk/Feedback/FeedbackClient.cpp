// FeedbackClient: the queue file, its limits, and the operations that change the queue without sending.
#include "Feedback/FeedbackClient.h"

#include <algorithm>
#include <new>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <utility>

#include "Support/Errors.h"
#include "Support/JsonRecord.h"
#include "Support/PrivateFile.h"

namespace beaconry {

namespace {

// Maps the random draw linearly: 0 gives 0.75, 0.5 gives 1.0 and 0.2 gives 0.85, so the 10 s delay
// after a first failed attempt becomes 8.5 s in postpone().
double defaultJitter(RandomSource& random) {
  // A failing source leaves the factor at 1: a back-off without spread still backs off.
  try {
    return 0.75 + 0.5 * random.uniform();
  } catch (const std::system_error&) {
    return 1.0;
  }
}

// An absent list counts as empty, so it matches a call without attachments. Order matters, so ids
// A, B do not match B, A, and only ids are compared, not bytes.
bool sameAttachmentIds(const std::optional<std::vector<StoredAttachment>>& stored,
                       std::span<const FeedbackAttachment> attachments) {
  const std::size_t count = stored ? stored->size() : 0;
  if (count != attachments.size()) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if ((*stored)[i].clientId != attachments[i].id()) return false;
  }
  return true;
}

void removeQuietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

// An empty `jitter` selects the default, whose lambda refers to the caller's `random` and not to a
// copy of it.
FeedbackClient::FeedbackClient(ClientConfiguration configuration, const std::filesystem::path& directory,
                               FeedbackTransport& transport, const Clock& clock, Jitter jitter,
                               RandomSource& random)
    : configuration_(std::move(configuration)),
      file_(directory / queueFileName),
      transport_(transport),
      clock_(clock),
      jitter_(jitter ? std::move(jitter) : Jitter([&random] { return defaultJitter(random); })),
      random_(random) {}

std::string FeedbackClient::encodeQueue(const std::vector<PendingFeedback>& queue) {
  Json array = Json::array();
  for (const auto& entry : queue) array.push_back(entry.toJson());
  // The records write their fields in declaration order; the file sorts keys at every level, which
  // nlohmann's plain json does by itself. dumpJson refuses what JSON cannot hold first.
  return nlohmann::json::parse(dumpJson(array)).dump();
}

std::vector<PendingFeedback> FeedbackClient::decodeQueue(std::string_view text) {
  std::vector<PendingFeedback> queue;
  try {
    const Json json = parseJson(text);
    if (!json.is_array()) raise(ClientError::damagedQueue, "queue file is not an array");
    queue.reserve(json.size());
    for (const auto& entry : json) queue.push_back(PendingFeedback::fromJson(entry));
  } catch (const std::bad_alloc&) {
    // Running out of memory says nothing about the file, so it must not be reported as damage.
    throw;
  } catch (const std::exception& e) {
    raise(ClientError::damagedQueue, e.what());
  }
  if (queue.size() > static_cast<std::size_t>(maximumReports))
    raise(ClientError::damagedQueue, "too many reports");
  // Lookups by request id, as in enqueue() and postpone(), take the first match, so an id may
  // occur only once.
  std::set<Uuid> requestIds;
  for (const auto& entry : queue) {
    if (!requestIds.insert(entry.id()).second) raise(ClientError::damagedQueue, "repeated request id");
  }
  for (const auto& entry : queue) {
    if (entry.attachments && entry.attachments->size() > maximumAttachmentsPerReport) {
      raise(ClientError::damagedQueue, "too many attachments");
    }
  }
  std::int64_t total = 0;
  for (const auto& entry : queue) {
    for (const auto& attachment : entry.attachments.value_or(std::vector<StoredAttachment>{})) {
      // Checking each size before adding it keeps a negative size from offsetting others in the
      // total, and bounds the sum well inside 64 bits.
      if (attachment.size < 1 || attachment.size > maximumStoredAttachmentBytes) {
        raise(ClientError::damagedQueue, "attachment size out of range");
      }
      total += attachment.size;
    }
  }
  if (total > maximumAttachmentBytes) raise(ClientError::damagedQueue, "attachments too large in all");
  // A client id is also a file name in the attachments folder. Were two entries to share one,
  // removing the first report would delete the file the second still needs.
  std::set<Uuid> clientIds;
  for (const auto& entry : queue) {
    for (const auto& attachment : entry.attachments.value_or(std::vector<StoredAttachment>{})) {
      if (!clientIds.insert(attachment.clientId).second)
        raise(ClientError::damagedQueue, "repeated client id");
    }
  }
  return queue;
}

// Callers hold the mutex. `loaded_` is set only on success, so after a failed read the next
// operation tries the file again instead of working on an empty queue.
void FeedbackClient::load() {
  if (loaded_) return;
  std::optional<std::string> text;
  try {
    text = readFileUpTo(file_, static_cast<std::size_t>(maximumBytes));
  } catch (const std::system_error& e) {
    // A file that does not exist yet is an empty queue. Any other read error counts as damage,
    // which keeps the next change from overwriting reports that could not be read.
    if (e.code().category() == std::generic_category() && isMissingFileError(e.code().value())) {
      loaded_ = true;
      removeOrphanedFiles();
      return;
    }
    raise(ClientError::damagedQueue, e.what());
  }
  if (!text) raise(ClientError::damagedQueue, "queue file over 131,072 bytes");
  queue_ = decodeQueue(*text);
  loaded_ = true;
  // Must follow the assignment to `queue_`, which decides what is kept; run earlier, it would
  // delete the files of every queued report.
  removeOrphanedFiles();
}

// Each change to a loaded queue goes through here as a complete new queue. `queue_` is replaced
// last, so a throw from encoding, the limits or the write leaves memory as it was.
void FeedbackClient::persist(std::vector<PendingFeedback> queue) {
  const auto bytes = encodeQueue(queue);
  if (queue.size() > static_cast<std::size_t>(maximumReports) ||
      bytes.size() > static_cast<std::size_t>(maximumBytes)) {
    raise(ClientError::queueFull);
  }
  // The writer creates the file 0600 and the folders 0700 before any byte lands, so the queue is
  // never readable by others, not even for a moment.
  try {
    privateWrite(bytes, file_);
  } catch (const std::system_error& e) {
    raise(ClientError::storageUnavailable, e.what());
  }
  queue_ = std::move(queue);
}

void FeedbackClient::removeOrphanedFiles() const {
  std::set<std::string> kept;
  for (const auto& entry : queue_) {
    for (const auto& attachment : entry.attachments.value_or(std::vector<StoredAttachment>{})) {
      kept.insert(attachment.clientId.text());
    }
  }
  std::error_code error;
  std::filesystem::directory_iterator it(attachmentsFolder(), error);
  // The folder may not exist yet, and the sweep is optional, so an unreadable folder does not fail
  // the load.
  if (error) return;
  // Paths are collected first and removed afterwards, because it is unspecified whether a
  // directory iterator notices entries removed while it runs.
  std::vector<std::filesystem::path> orphans;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (!kept.contains(it->path().filename().string())) orphans.push_back(it->path());
  }
  for (const auto& orphan : orphans) {
    std::error_code ignored;
    std::filesystem::remove_all(orphan, ignored);
  }
}

void FeedbackClient::removeAttachmentFiles(const std::vector<StoredAttachment>& attachments) const {
  const auto folder = attachmentsFolder();
  for (const auto& attachment : attachments) removeQuietly(folder / attachment.clientId.text());
}

// Callers hold the mutex, which guards `delivery_`. The pass notices the request at its next check
// or inside a request that was given the token.
void FeedbackClient::stopPass() {
  if (delivery_) delivery_->stop.request_stop();
}

std::vector<PendingFeedback> FeedbackClient::pending() {
  const std::lock_guard lock(mutex_);
  load();
  return queue_;
}

void FeedbackClient::enqueue(const FeedbackReport& report, std::span<const FeedbackAttachment> attachments) {
  const std::lock_guard lock(mutex_);
  load();
  if (dumpJson(report.toJson()).size() > maximumReportBytes)
    raise(ClientError::invalidReport, "report over 16,384 bytes");

  const auto queued = std::find_if(queue_.begin(), queue_.end(), [&](const PendingFeedback& entry) {
    return entry.id() == report.requestId;
  });
  // Tested before any limit, so repeating an accepted call succeeds even when the queue is full.
  if (queued != queue_.end()) {
    if (queued->report == report && sameAttachmentIds(queued->attachments, attachments)) return;
    raise(ClientError::conflictingRequest, "request id queued with another report");
  }

  if (attachments.size() > maximumAttachmentsPerReport)
    raise(ClientError::invalidReport, "more than 3 attachments");
  std::set<Uuid> newIds;
  for (const auto& attachment : attachments) {
    if (!newIds.insert(attachment.id()).second) raise(ClientError::invalidReport, "repeated attachment id");
  }
  std::int64_t total = 0;
  for (const auto& entry : queue_) {
    for (const auto& stored : entry.attachments.value_or(std::vector<StoredAttachment>{})) {
      total += stored.size;
      // A queued id whose file went missing must still not be stored twice: the file would then list
      // one client id under two reports, which no later load accepts.
      if (newIds.contains(stored.clientId))
        raise(ClientError::conflictingRequest, "attachment id already queued");
    }
  }
  for (const auto& attachment : attachments) total += static_cast<std::int64_t>(attachment.bytes().size());
  // Exactly the limit is allowed: six attachments of 5,242,880 bytes make 31,457,280 and fit, and
  // one more byte does not.
  if (total > maximumAttachmentBytes)
    raise(ClientError::queueFull, "attachments over 31,457,280 bytes in all");

  // With no attempts, no failure code and the current time as its next attempt, the report is due
  // at once, even for an automatic pass.
  PendingFeedback entry{report, clock_.now(), 0, clock_.now(), std::nullopt, std::vector<StoredAttachment>{}};
  entry.attachments->reserve(attachments.size());
  // The proofs are drawn before anything is written, so a failing random source leaves no files to
  // undo.
  for (const auto& attachment : attachments) entry.attachments->push_back(attachment.stored(random_));

  const auto folder = attachmentsFolder();
  makePrivateFolder(folder);
  std::vector<std::filesystem::path> written;
  try {
    for (const auto& attachment : attachments) {
      const auto path = folder / attachment.id().text();
      std::error_code error;
      // Looks at the path itself without following links, so a dangling link also counts as taken.
      // A failed check does not yield `not_found` either, and is refused too.
      if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found) {
        raise(ClientError::conflictingRequest, "attachment file exists");
      }
      // Attachment files go first and the queue file last. An interruption in between leaves only
      // unnamed files, which the next load sweeps away, never a queued report without its files.
      privateWrite(attachment.bytes(), path);
      written.push_back(path);
    }
    auto next = queue_;
    next.push_back(std::move(entry));
    persist(std::move(next));
  } catch (...) {
    // `written` holds only paths this call created, so a file that caused the conflict above
    // stays. This also undoes the files when persist() refuses a 21st report.
    for (const auto& path : written) removeQuietly(path);
    throw;
  }
}

void FeedbackClient::cancel(const Uuid& requestId) {
  const std::lock_guard lock(mutex_);
  load();
  // The stop is signalled even if the id is not queued. The pass cannot continue its queue work
  // until this call releases the mutex, and then finds the report gone.
  stopPass();
  removeDelivered(requestId);
}

void FeedbackClient::removeDelivered(const Uuid& requestId) {
  std::vector<PendingFeedback> kept;
  std::vector<StoredAttachment> removed;
  for (const auto& entry : queue_) {
    if (entry.id() != requestId) {
      kept.push_back(entry);
    } else if (entry.attachments) {
      removed.insert(removed.end(), entry.attachments->begin(), entry.attachments->end());
    }
  }
  // The queue file is saved before the files go. If saving throws, the report keeps its
  // attachments; if the process ends in between, the next load removes the leftovers.
  persist(std::move(kept));
  removeAttachmentFiles(removed);
}

void FeedbackClient::clearPending() {
  const std::lock_guard lock(mutex_);
  stopPass();
  persist({});
  // Set only once the empty queue is saved, so later operations do not read the file again. If
  // saving fails, an unloaded client stays unloaded.
  loaded_ = true;
  std::error_code error;
  std::filesystem::remove_all(attachmentsFolder(), error);
  if (error) throw std::system_error(error, "remove " + attachmentsFolder().string());
}

void FeedbackClient::forgetActivityLinks() {
  const std::lock_guard lock(mutex_);
  load();
  if (std::none_of(queue_.begin(), queue_.end(),
                   [](const PendingFeedback& entry) { return entry.report.isLinked(); })) {
    return;
  }
  // A running pass works on a copy of the queue taken at its start, which still holds the linked
  // reports, so it must stop before it sends another of them.
  stopPass();
  auto next = queue_;
  for (auto& entry : next) entry.report = entry.report.unlinked();
  persist(std::move(next));
}

}  // namespace beaconry
