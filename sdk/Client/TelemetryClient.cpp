// TelemetryClient: the sharing gate, recording into the journal, reading and repairing it, and the
// queue-health counters.
#include "Client/TelemetryClient.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

#include "Client/ClientFiles.h"
#include "Models/EventRules.h"
#include "Support/Errors.h"
#include "Support/JsonRecord.h"
#include "Support/PrivateFile.h"

namespace beaconry {
namespace {

// readHealth applies this limit twice, to the file size and again while reading, and reports a
// larger file as damagedQueue.
constexpr std::int64_t healthFileBytes = 1'024;
constexpr std::int64_t counterCap = 1'000'000'000;

}  // namespace

TelemetryClient::TelemetryClient(ClientConfiguration configuration, std::filesystem::path directory,
                                 std::shared_ptr<InstallationIdentityStore> identities,
                                 std::shared_ptr<FeedbackTransport> transport, Environment environment)
    : config_(std::move(configuration)),
      file_(directory / "events-v3.ndjson"),
      identityMarker_(directory / "installation-v1.id"),
      deletionMarker_(directory / "deletion-v1.pending"),
      queueStatusFile_(directory / "queue-health-v1.json"),
      legacyFile_(directory / "events-v1.json"),
      v2File_(directory / "events-v2.json"),
      profileFile_(directory / "profile-v2.json"),
      surveyFile_(directory / "surveys-v1.json"),
      promoFile_(directory / "promos-v1.json"),
      identities_(std::move(identities)),
      transport_(std::move(transport)),
      environment_(environment) {}

// ---- The sharing gate ----

bool TelemetryClient::permits(EventCategory category) const {
  // Takes the mutex itself, so code already inside the monitor calls allowed instead: std::mutex
  // is not recursive.
  const std::lock_guard lock(mutex_);
  return allowed(category);
}

// Before a choice has been made everything is refused. The usage category follows the usage
// switch; every other category follows the diagnostics switch.
bool TelemetryClient::allowed(EventCategory category) const {
  if (!preferences_.hasChosen) return false;
  return category == EventCategory::usage ? preferences_.usage : preferences_.diagnostics;
}

void TelemetryClient::apply(const CollectionPreferences& preferences) {
  const std::lock_guard lock(mutex_);
  preferences_ = preferences;
  // A delivery that compares its generation with the epoch sees from this that the sharing choice
  // has changed, even if its stop request is noticed late.
  epoch_ += 1;
  if (delivery_) delivery_->stop.request_stop();
  // Survey and promotion state depends on usage alone, so it goes even when diagnostics stay
  // shared.
  if (!preferences.hasChosen || !preferences.usage) {
    forgetSurveys();
    forgetPromos();
  }
  if (preferences.hasChosen && (preferences.usage || preferences.diagnostics)) {
    // Both migrations run before the journal is read, so anything they put there passes through
    // the filter below.
    migrateLegacyQueue();
    migrateV2Queue();
    std::vector<TelemetryEvent> events = readJournal();
    std::erase_if(events, [&](const TelemetryEvent& event) { return !allowed(event.category); });
    save(events);
  } else {
    save({});
  }
}

// ---- Recording ----

bool TelemetryClient::deletionOwed() const {
  // True when the marker exists or its absence cannot be confirmed. Only a missing-file error
  // counts as no deletion owed; a permission error, for example, blocks recording.
  struct stat info {};
  if (::stat(deletionMarker_.c_str(), &info) == 0) return true;
  // A marker that cannot be looked at may still be there: refuse rather than collect for a person
  // who asked for deletion.
  return !isMissingFileError(errno);
}

bool TelemetryClient::record(TelemetryEvent event) {
  const std::lock_guard lock(mutex_);
  return recordLocked(std::move(event));
}

bool TelemetryClient::recordLocked(TelemetryEvent event) {
  if (!allowed(event.category) || privacyBusy_ || deletionOwed()) return false;

  Profile profile = loadProfile();
  // An id already set on the event wins over the identified one.
  if (!event.distinctId) event.distinctId = profile.identifiedId;
  // Later sources overwrite earlier ones: super properties, then the event's own, then the
  // device's. With a key at 1, 2 and 3 in that order, 3 is stored.
  PropertyMap merged = std::move(profile.superProperties);
  for (auto& [key, value] : event.properties) merged.insert_or_assign(key, std::move(value));
  for (const auto& [key, value] : deviceProperties_) merged.insert_or_assign(key, value);
  event.properties = std::move(merged);

  // The line is this encoding: the size checked is the size stored.
  std::optional<std::string> line;
  try {
    // An encoding error leaves the line empty and makes the size below the largest int64, for
    // validateMerged to judge. Other errors pass to the caller. The code after validation
    // dereferences the line, so it relies on that size being rejected.
    line = event.encode();
  } catch (const std::system_error& error) {
    if (error.code().category() != encodingErrorCategory()) throw;
  }
  const std::int64_t encodedBytes =
      line ? static_cast<std::int64_t>(line->size()) : std::numeric_limits<std::int64_t>::max();
  if (EventRules::validateMerged(event, encodedBytes)) {
    invalidEvents_ += 1;
    raise(ClientError::invalidReport, "event " + event.event);
  }

  migrateLegacyQueue();
  migrateV2Queue();
  const JournalIndex& index = journalIndex();
  // Duplicates are looked for before capacity, so repeating a stored event succeeds even when the
  // journal is full.
  if (index.uuids.contains(event.uuid)) return true;

  // The newline counts towards the journal's bytes but not towards the size validated above: a
  // 200-byte encoding takes 201 bytes here.
  line->push_back('\n');
  const auto lineBytes = static_cast<std::int64_t>(line->size());
  if (index.count < maximumEvents && index.bytes + lineBytes <= maximumBytes) {
    // The index changes only after the append returns. If the append fails partway, the file size
    // no longer matches the index and the next journalIndex call reads the file again.
    append(*line);
    journal_->uuids.insert(event.uuid);
    journal_->count += 1;
    journal_->bytes += lineBytes;
    countForSurveys(event.event);
    return true;
  }
  increment(&QueueStatus::dropped, 1);
  raise(ClientError::queueFull);
}

std::vector<TelemetryEvent> TelemetryClient::pending() {
  const std::lock_guard lock(mutex_);
  migrateLegacyQueue();
  migrateV2Queue();
  return readJournal();
}

void TelemetryClient::setDeviceProperties(PropertyMap properties) {
  const std::lock_guard lock(mutex_);
  deviceProperties_ = std::move(properties);
}

std::int64_t TelemetryClient::invalidEvents() const {
  const std::lock_guard lock(mutex_);
  return invalidEvents_;
}

// ---- The journal ----

bool TelemetryClient::journalIndexValid() const {
  // Compares the file's size with the indexed bytes. If another writer grows a 500-byte journal to
  // 650, the index is stale. A missing file matches only an index of zero bytes.
  if (!journal_) return false;
  struct stat info {};
  if (::stat(file_.c_str(), &info) == 0) return info.st_size == journal_->bytes;
  return isMissingFileError(errno) && journal_->bytes == 0;
}

const JournalIndex& TelemetryClient::journalIndex() {
  // readJournal sets journal_ on every path that returns and throws otherwise, so the dereference
  // below always has a value.
  if (!journalIndexValid()) readJournal();
  return *journal_;
}

std::vector<TelemetryEvent> TelemetryClient::readJournal() {
  bool missing = false;
  std::optional<std::string> content;
  if (const auto size = fileSize(file_); size && *size <= EventJournal::unreadableBytes) {
    // Bounded again while reading: the file may grow between the two looks.
    content = readExistingUpTo(file_, EventJournal::unreadableBytes, missing);
  } else {
    // A file over the limit exists, so it is not missing: content stays empty and the removal
    // branch below handles it.
    missing = !size;
  }
  if (missing) {
    journal_ = JournalIndex{};
    return {};
  }
  if (!content) {
    removeFile(file_);
    journal_ = JournalIndex{};
    // The number of events in an unreadable journal is unknown, so the whole file counts as one
    // drop.
    increment(&QueueStatus::dropped, 1);
    return {};
  }

  JournalScan scan = scanJournal(*content);
  if (scan.canonical(content->size())) {
    journal_ = scan.lines.takeIndex();
    return std::move(scan.events);
  }
  // A journal can need rewriting without having lost events; increment ignores an amount of zero.
  increment(&QueueStatus::dropped, static_cast<std::int64_t>(scan.lost()));
  writeJournal(std::move(scan.lines));
  return std::move(scan.events);
}

void TelemetryClient::save(const std::vector<TelemetryEvent>& events) {
  JournalLines lines;
  for (const auto& event : events) {
    lines.add(event);
    // The limits are checked before anything is written, so a list that does not fit leaves the
    // stored journal untouched.
    if (!lines.withinLimits()) raise(ClientError::queueFull, "journal rewrite");
  }
  writeJournal(std::move(lines));
}

void TelemetryClient::writeJournal(JournalLines lines) {
  privateWrite(lines.text(), file_);
  journal_ = lines.takeIndex();
}

void TelemetryClient::append(std::string_view line) {
  // No O_CREAT: a journal that is not there yet is made whole and private by privateWrite.
  const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    if (isMissingFileError(errno)) return privateWrite(line, file_);
    raiseFileError(errno, "open", file_);
  }
  // With O_APPEND every write lands at the end, after whatever another writer added meanwhile.
  while (!line.empty()) {
    // A write may be short: if 120 of 300 bytes are taken, the loop goes on with the remaining
    // 180.
    const ssize_t written = ::write(fd, line.data(), line.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      // Kept before closing, because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      raiseFileError(error, "append to", file_);
    }
    line.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(fd) != 0) raiseFileError(errno, "close", file_);
}

// ---- Queue health ----

std::optional<QueueStatus> TelemetryClient::readHealth() const {
  const auto size = fileSize(queueStatusFile_);
  if (!size) return std::nullopt;
  if (*size > healthFileBytes) raise(ClientError::damagedQueue, "queue health file");
  bool missing = false;
  const auto content = readExistingUpTo(queueStatusFile_, healthFileBytes, missing);
  if (missing) return std::nullopt;
  if (!content) raise(ClientError::damagedQueue, "queue health file");
  return QueueStatus::fromJson(parseJson(*content));
}

// Holds the counter between updates in the health file, not in memory. A damaged health file makes
// this throw before anything is written.
void TelemetryClient::increment(std::int64_t QueueStatus::*counter, std::int64_t amount) {
  if (amount < 1) return;
  QueueStatus status = readHealth().value_or(QueueStatus{});
  std::int64_t& value = status.*counter;
  // Compares before adding, so the sum cannot overflow. At 999,999,990 with 20 to add, the value
  // exceeds 999,999,980 and becomes the cap of 1,000,000,000.
  value = value > counterCap - amount ? counterCap : std::min(counterCap, value + amount);
  privateWrite(dumpJson(status.toJson()), queueStatusFile_);
}

QueueStatus TelemetryClient::queueStatus() {
  const std::lock_guard lock(mutex_);
  return currentQueueStatus();
}

QueueStatus TelemetryClient::currentQueueStatus() {
  migrateLegacyQueue();
  migrateV2Queue();
  // The journal before the counters: a repair made by this read is in the figures returned.
  const std::size_t queued = journalIndex().count;
  QueueStatus status = readHealth().value_or(QueueStatus{});
  // Replaces whatever pending value the file held with the live count; the result is not written
  // back.
  status.pending = static_cast<std::int64_t>(queued);
  return status;
}

}  // namespace beaconry
