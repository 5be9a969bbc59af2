// TelemetryClient: the privacy actions: resetting the installation, deleting its data at the service
// and here, and exporting what the service holds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "Client/ClientFiles.h"
#include "Client/ServiceReplies.h"
#include "Client/TelemetryClient.h"
#include "Client/Unlocked.h"
#include "Support/Errors.h"
#include "Support/JsonRecord.h"
#include "Support/PrivateFile.h"

namespace beaconry {
namespace {

// Resets the installation, deletes its data or exports it, one action at a time. The mutex is
// released while a delivery is awaited or a request runs, so privacyBusy_ is what keeps a second
// action out meanwhile. Reset and deletion stop the delivery, save an empty state, ask the service
// where needed and only then remove the local identity. Export lets the delivery finish, copies
// page after page into a temporary file and renames that to the destination.
constexpr std::int64_t maximumExportBytes = 104'857'600;

// Clears the flag however the action ends; the monitor is held again by then, since every release
// of it takes it back before an error leaves.
struct PrivacyScope {
  explicit PrivacyScope(bool& busy) : busy(busy) { busy = true; }
  ~PrivacyScope() { busy = false; }
  PrivacyScope(const PrivacyScope&) = delete;
  PrivacyScope& operator=(const PrivacyScope&) = delete;
  bool& busy;
};

Json resetBody(const InstallationIdentity& identity) {
  Json body = Json::object();
  body["schemaVersion"] = 1;
  body["installationId"] = identity.id.text();
  return body;
}

// A write may take only part of the data: if 4 of 10 bytes are written, the next round offers the
// other 6. An interrupted call wrote nothing and is repeated unchanged.
void writeAll(int fd, std::string_view data, const std::filesystem::path& path) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      raiseFileError(errno, "write", path);
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The export's temporary file: closed and removed unless it was put in place.
struct TemporaryExport {
  std::filesystem::path path;
  int fd = -1;
  bool placed = false;
  ~TemporaryExport() {
    if (fd >= 0) ::close(fd);
    if (!placed) ::unlink(path.c_str());
  }
};

}  // namespace

bool TelemetryClient::deletionPending() const {
  const std::lock_guard lock(mutex_);
  return deletionOwed();
}

void TelemetryClient::awaitDelivery(Lock& lock) {
  if (!delivery_) return;
  // The future is copied because delivery_ may change once the lock is released. Using wait rather
  // than get keeps a delivery's own exception from surfacing here.
  const std::shared_future<int> running = delivery_->result;
  unlocked(lock, [&] { running.wait(); });
}

void TelemetryClient::stopDelivery(Lock& lock) {
  // Raised before the wait gives up the lock, so whoever takes the lock meanwhile already sees the
  // new epoch.
  epoch_ += 1;
  if (delivery_) delivery_->stop.request_stop();
  awaitDelivery(lock);
}

void TelemetryClient::resetIdentity() {
  Lock lock(mutex_);
  if (privacyBusy_ || deletionOwed())
    raise(ClientError::storageUnavailable, "a privacy action or deletion is pending");
  // Must be set before stopDelivery, which can release the lock. Declared after the lock, it is
  // also cleared before the lock is let go.
  const PrivacyScope busy(privacyBusy_);
  stopDelivery(lock);
  save({});

  const std::optional<InstallationIdentity> stored = loadIdentity(lock);
  if (stored && stored->credential) {
    const TransportResponse response =
        send(lock, "api/v1/installations/reset", resetBody(*stored), &*stored, {});
    // 401: the service no longer knows the credential, which is what a reset wants anyway.
    if (response.status != 200 && response.status != 401)
      raise(ClientError::storageUnavailable, "reset answered " + std::to_string(response.status));
  }
  // Any refused or failed request has thrown by now, which leaves the identity in place for
  // another try.
  removeIdentity(lock);
  removeFile(identityMarker_);
  forgetSurveys();
  forgetPromos();
}

// Unlike the other two actions this one does not refuse when a deletion is owed, so a failed
// deletion can be run again.
void TelemetryClient::deleteRemoteData(const AppContext& context) {
  Lock lock(mutex_);
  if (privacyBusy_) raise(ClientError::storageUnavailable, "a privacy action runs");
  const PrivacyScope busy(privacyBusy_);
  preferences_ = {false, false, preferences_.automaticUpdates, true};
  // Written before the delivery is stopped and the service is asked, so a failure in any later
  // step leaves the marker behind.
  privateWrite("pending", deletionMarker_);
  stopDelivery(lock);
  save({});

  std::optional<InstallationIdentity> stored = loadIdentity(lock);
  if (!stored) {
    // Enrolled once, but the identity that could prove it is gone: the service cannot be asked, and
    // the marker keeps telemetry off rather than pretend the data was deleted.
    if (fileSize(identityMarker_)) raise(ClientError::storageUnavailable, "the enrolled identity is gone");
  } else {
    // Without a credential send would leave out the Authorization header, so identity is asked
    // first, with the epoch as stopDelivery left it.
    if (!stored->credential) stored = identity(lock, context, epoch_, {});
    const TransportResponse response =
        send(lock, "api/v1/installations/delete", resetBody(*stored), &*stored, {});
    // A 401 is a failure here, unlike in a reset: it does not confirm that anything was deleted.
    if (response.status != 200)
      raise(ClientError::storageUnavailable, "delete answered " + std::to_string(response.status));
    if (decodeDeleted(response.body) != "deleted")
      raise(ClientError::invalidReport, "deletion not confirmed");
  }

  removeIdentity(lock);
  removeFile(identityMarker_);
  removeFile(queueStatusFile_);
  forgetSurveys();
  forgetPromos();
  // Removed last, so that an error in the cleanup above still leaves the deletion owed.
  removeFile(deletionMarker_);
}

void TelemetryClient::exportRemoteData(const std::filesystem::path& destination, std::stop_token stop) {
  Lock lock(mutex_);
  if (privacyBusy_ || deletionOwed())
    raise(ClientError::storageUnavailable, "a privacy action or deletion is pending");
  const PrivacyScope busy(privacyBusy_);
  awaitDelivery(lock);

  const std::optional<InstallationIdentity> stored = loadIdentity(lock);
  if (!stored || !stored->credential) raise(ClientError::storageUnavailable, "not enrolled");

  // The temporary file sits beside the destination because rename cannot cross file systems. A
  // bare name such as "data.jsonl" has no parent and uses the current folder.
  const std::filesystem::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
  TemporaryExport temporary;
  temporary.path = folder / (".beaconry-export-" + Uuid::random(*environment_.random).text() + ".jsonl");
  temporary.fd = ::open(temporary.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (temporary.fd < 0) {
    temporary.placed = true;  // nothing of ours to remove
    raise(ClientError::storageUnavailable, "cannot create the export file in " + folder.string());
  }

  writeExport(lock, temporary.fd, *stored, stop);
  // Synced before the rename, so the destination name is not given to content that has yet to
  // reach the disk.
  if (::fsync(temporary.fd) != 0) raiseFileError(errno, "sync", temporary.path);
  const int fd = temporary.fd;
  // Cleared before closing, so the destructor cannot close the same number twice. If close or
  // rename fails, placed is still false and the file is removed.
  temporary.fd = -1;
  if (::close(fd) != 0) raiseFileError(errno, "close", temporary.path);
  if (::rename(temporary.path.c_str(), destination.c_str()) != 0)
    raiseFileError(errno, "rename", destination);
  temporary.placed = true;
}

void TelemetryClient::writeExport(Lock& lock, int fd, const InstallationIdentity& identity,
                                  const std::stop_token& stop) {
  std::optional<std::string> cursor;
  std::int64_t total = 0;
  while (true) {
    if (stop.stop_requested()) raise(CancellationError::cancelled, "export stopped");
    Json body = resetBody(identity);
    if (cursor) body["cursor"] = *cursor;
    const TransportResponse response = send(lock, "api/v1/installations/export", body, &identity, stop);
    if (response.status != 200)
      raise(ClientError::storageUnavailable, "export answered " + std::to_string(response.status));
    const ExportPage page = decodeExportPage(response.body);
    // A cursor equal to the one just sent would fetch the same page again. On the first page
    // cursor is empty, so any next cursor passes.
    if (page.schemaVersion != 1 || (page.nextCursor && page.nextCursor == cursor))
      raise(ClientError::invalidReport, "export page");
    total += static_cast<std::int64_t>(response.body.size());
    // Checked before the page is written. The added line feeds are not counted, and a total of
    // exactly 104,857,600 still passes.
    if (total > maximumExportBytes) raise(ClientError::queueFull, "export too large");
    writeAll(fd, response.body + "\n", "export");
    if (!page.nextCursor) return;
    cursor = page.nextCursor;
  }
}

}  // namespace beaconry
