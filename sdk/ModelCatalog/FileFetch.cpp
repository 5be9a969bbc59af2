// ModelDownloader's fetches: one file resumed, verified and retried; two files at a time.
#include <mutex>
#include <thread>
#include <vector>

#include "ModelCatalog/FileTransfer.h"
#include "ModelCatalog/ModelDownloader.h"
#include "ModelCatalog/ModelDownloaderInstall.h"
#include "Support/Errors.h"

namespace fs = std::filesystem;

namespace beaconry {

namespace {

// Brings staged files to their manifest size and digest. Two workers in fetchAll draw indexes from
// one shared position and call fetch for each; fetch takes stock of the bytes already staged, then
// runs one FileTransfer per try, carrying the link, offset and hasher over to the next. Both
// workers add to the same progress counter. Staged bytes outlive a network failure or a
// cancellation, but go when size, digest or range shows them to be unusable.
void stopIfAsked(const std::stop_token& stop) {
  if (stop.stop_requested()) raise(CancellationError::cancelled);
}

void removeQuietly(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
}

}  // namespace

void ModelDownloader::fetch(const ModelManifest::File& file, const fs::path& staging, Install& install,
                            std::stop_token stop) const {
  const fs::path staged = staging / file.path;
  std::error_code made;
  fs::create_directories(staged.parent_path(), made);
  if (made) throw ModelInstallError::storage();

  std::int64_t have = size(staged);
  Sha256Stream hasher;
  if (have > file.size) {
    removeQuietly(staged);
    have = 0;
  } else if (have > 0) {
    try {
      // The digest covers the whole file, so the staged bytes must reach the hasher before new
      // ones. With 400 of 1000 bytes staged, it takes those 400 here and the transfer starts at
      // offset 400.
      hasher = Sha256Stream::hashPrefix(staged, have);
    } catch (const std::system_error&) {
      removeQuietly(staged);
      have = 0;
    }
  }
  // Progress starts with the resumed bytes; a later 200 or 416 takes them off again.
  install.counter.add(have);
  if (have == file.size) {
    if (hasher.hexDigest() == file.sha256) return;
    removeQuietly(staged);
    throw ModelInstallError::checksum(file.path);
  }

  std::string link = file.url;
  int attempts = 0;
  std::int64_t offset = have;
  stopIfAsked(stop);
  for (;;) {
    FileTransfer transfer(staged, file.size, install.counter, hasher, offset);
    const FileTransfer::Outcome outcome =
        transfer.run({link, userAgent_, install.installationId, offset}, settings_, stop);
    // Taken back whatever the outcome: a failed transfer may have written bytes, and hasher and
    // offset must describe the same prefix.
    hasher = transfer.hasher();
    const std::int64_t written = transfer.written();

    using Kind = FileTransfer::Outcome::Kind;
    switch (outcome.kind) {
      case Kind::refused:
        // A renewed link uses up no attempt, and the bytes written so far are kept.
        if (outcome.status == 403 && outcome.code == "link_expired") {
          auto fresh = install.links.freshURL(file, link);
          if (!fresh) throw ModelInstallError::linkExpired();
          link = std::move(*fresh);
          stopIfAsked(stop);
          offset = written;
          continue;
        }
        // The offset was not honoured, so file, counter, hasher and offset go back to zero
        // together.
        if (outcome.status == 416) {
          removeQuietly(staged);
          install.counter.add(-written);
          hasher = Sha256Stream();
          if (++attempts >= maximumAttempts) throw ModelInstallError::http(416);
          stopIfAsked(stop);
          offset = 0;
          continue;
        }
        throw ModelInstallError::http(outcome.status);
      case Kind::failed:
        if (outcome.stopped) raise(CancellationError::cancelled);
        if (++attempts >= maximumAttempts) throw ModelInstallError::network(outcome.networkCode);
        // The wait grows with the attempts used: 300 ms after the first, 600 ms after the second.
        if (!pause_(std::chrono::milliseconds(300 * attempts), stop)) raise(CancellationError::cancelled);
        stopIfAsked(stop);
        offset = written;
        continue;
      case Kind::completed:
        if (written == file.size) {
          if (hasher.hexDigest() == file.sha256) return;
          removeQuietly(staged);
          throw ModelInstallError::checksum(file.path);
        }
        // The response ended cleanly but short, so it counts as a lost connection and resumes at
        // once.
        if (++attempts >= maximumAttempts) throw ModelInstallError::network(FileTransfer::connectionLost);
        stopIfAsked(stop);
        offset = written;
        continue;
      case Kind::oversize:
        removeQuietly(staged);
        throw ModelInstallError::checksum(file.path);
      case Kind::storage:
        throw ModelInstallError::storage();
    }
  }
}

void ModelDownloader::fetchAll(const std::vector<ModelManifest::File>& files, const fs::path& staging,
                               Install& install, std::stop_token stop) const {
  std::stop_source source;
  // A source of its own lets a failing worker stop the other while the caller's stop still reaches
  // both.
  const std::stop_callback forward(stop, [&source] { source.request_stop(); });
  std::mutex mutex;
  std::size_t next = 0;
  std::exception_ptr first;
  const auto work = [&] {
    for (;;) {
      std::size_t index = 0;
      {
        const std::lock_guard lock(mutex);
        if (first || source.stop_requested() || next >= files.size()) return;
        index = next++;
      }
      try {
        fetch(files[index], staging, install, source.get_token());
      } catch (...) {
        {
          const std::lock_guard lock(mutex);
          // Keeps the cause: the cancellation it brings about in the other worker comes later and
          // is dropped.
          if (!first) first = std::current_exception();
        }
        // The other fetch stops too; its bytes so far stay staged for the next install.
        source.request_stop();
        return;
      }
    }
  };
  {
    // Both threads are joined at the end of this block, so first can then be read without the
    // mutex.
    std::jthread a(work);
    std::jthread b(work);
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace beaconry
