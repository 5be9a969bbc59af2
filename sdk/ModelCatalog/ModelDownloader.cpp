// ModelDownloader: the install from the record check to the receipt.
#include "ModelCatalog/ModelDownloader.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>

#include "ModelCatalog/FileLock.h"
#include "ModelCatalog/ModelDownloaderInstall.h"
#include "Support/Errors.h"

namespace fs = std::filesystem;

namespace beaconry {

namespace {

// Brings one model version into the store while holding that model's lock file. install first
// compares the manifest with the existing receipt to find the files it must fetch, then checks
// free space, and fetchAll fills a staging folder. Only then is the model folder changed: the old
// receipt goes, the staged files move in, files no longer listed are deleted and the new receipt
// is written last. The static helpers measure free space and file sizes and tidy emptied folders.
bool pauseUnlessStopped(std::chrono::milliseconds pause, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  // The predicate is always false, so a spurious wake-up does not end the wait; only the timeout
  // or a stop request does.
  woken.wait_for(lock, stop, pause, [] { return false; });
  return !stop.stop_requested();
}

// Files already installed by us, with the size the receipt lists, are not fetched or hashed again.
bool alreadyInstalled(const ModelManifest::File& file, const std::optional<ModelReceipt>& receipt,
                      const fs::path& folder) {
  // Receipts from any other source are not relied on, so their files are fetched again.
  if (!receipt || receipt->source != ModelReceipt::Source::beaconry) return false;
  const bool listed =
      std::any_of(receipt->files.begin(), receipt->files.end(), [&](const ModelReceipt::File& f) {
        return f.path == file.path && f.sha256 == file.sha256 && f.size == file.size;
      });
  // The receipt alone is not enough: the file on disk must still have the listed size. Its content
  // is not hashed here.
  return listed && ModelDownloader::size(folder / file.path) == file.size;
}

}  // namespace

ModelDownloader::ModelDownloader(ModelStore store, TransferSettings settings, std::string userAgent,
                                 std::string installedBy, Capacity capacity, const Clock& clock)
    : store_(std::move(store)),
      settings_(std::move(settings)),
      userAgent_(std::move(userAgent)),
      installedBy_(std::move(installedBy)),
      capacity_(std::move(capacity)),
      clock_(&clock),
      pause_(pauseUnlessStopped) {}

fs::path ModelDownloader::stagingFolder(const ModelManifest::Model& model) const {
  // The version key is part of the name, so partial files of one version are not resumed as
  // another's.
  return store_.modelsRoot() / ".staging" / (model.slug + "." + model.versionKey());
}

ModelReceipt ModelDownloader::install(const ModelManifest::Model& model,
                                      const std::optional<std::string>& installationId,
                                      const Refresh& refresh, const Progress& progress,
                                      std::stop_token stop) const {
  // Checked first because the slug becomes part of the lock and staging paths below.
  if (!ModelStore::isValidSlug(model.slug) || model.files.empty()) throw ModelInstallError::notOffered();
  std::error_code ignored;
  fs::create_directories(store_.modelsRoot(), ignored);

  std::optional<FileLock> lock;
  try {
    lock = FileLock::tryAcquire(store_.modelsRoot() / ".locks" / (model.slug + ".lock"));
  } catch (...) {
    throw ModelInstallError::storage();
  }
  if (!lock) throw ModelInstallError::busy();

  const fs::path folder = store_.resolve(model.slug);
  std::optional<ModelReceipt> existing;
  try {
    existing = ModelReceipt::read(folder);
  } catch (...) {
    // An unreadable receipt counts as none: the model is installed afresh.
  }
  const fs::path staging = stagingFolder(model);

  std::vector<ModelManifest::File> toFetch;
  for (const auto& file : model.files) {
    if (!alreadyInstalled(file, existing, folder)) toFetch.push_back(file);
  }
  std::int64_t needed = 0;
  std::int64_t total = 0;
  for (const auto& file : toFetch) {
    // A file of 100 bytes with 30 staged needs 70 more. A staged file larger than listed adds 0
    // rather than lowering the need of the others.
    needed += std::max<std::int64_t>(0, file.size - size(staging / file.path));
    total += file.size;
  }
  // With 500,000,000 bytes left to fetch, 2,647,483,648 must be free. The margin is required even
  // when nothing is left to fetch.
  const std::int64_t required = needed + spaceMargin;
  if (capacity_) {
    std::optional<std::int64_t> available;
    try {
      available = capacity_(store_.modelsRoot());
    } catch (...) {
      // Free space that cannot be measured is not checked; a write that then fails says so itself.
    }
    if (available && *available < required) throw ModelInstallError::insufficientSpace(required, *available);
  }

  ProgressCounter counter(total, progress, settings_.progressInterval);
  LinkRefresher links(model, refresh);
  Install install{installationId, links, counter};
  try {
    // Everything is fetched into staging first, so a failed or cancelled download leaves the
    // installed model untouched.
    fetchAll(toFetch, staging, install, stop);
    // The last look at the stop request here; from now on the switch to the new version runs on
    // regardless.
    if (stop.stop_requested()) raise(CancellationError::cancelled);

    fs::create_directories(folder);
    // Once the first file moves in, the old receipt would vouch for a folder that is partly the new
    // version; without any receipt the next install fetches everything again instead.
    if (::unlink((folder / ModelReceipt::fileName).c_str()) != 0 && errno != ENOENT) {
      throw ModelInstallError::storage();
    }
    for (const auto& file : toFetch) {
      const fs::path target = folder / file.path;
      fs::create_directories(target.parent_path());
      // Staging lies under the models root, so a file moves by rename, replacing an old one in a
      // single step.
      if (::rename((staging / file.path).c_str(), target.c_str()) != 0) throw ModelInstallError::storage();
    }
    if (existing) {
      std::set<std::string> listed;
      for (const auto& file : model.files) listed.insert(file.path);
      for (const auto& old : existing->files) {
        // Paths in the old receipt come from disk, so one that is not a valid manifest path is not
        // used for deletion.
        if (listed.contains(old.path) || !ModelStore::isValidManifestPath(old.path)) continue;
        fs::remove(folder / old.path, ignored);
        pruneEmptyParents(folder / old.path, folder);
      }
    }
    std::vector<ModelReceipt::File> files;
    // Lists the whole model, including files kept from before, since the next install compares
    // against this list.
    for (const auto& file : model.files) files.push_back({file.path, file.size, file.sha256});
    ModelReceipt receipt = ModelReceipt::make(model.slug, model.version.version, model.versionKey(),
                                              ModelReceipt::Source::beaconry, std::nullopt, clock_->now(),
                                              installedBy_, std::move(files));
    // Written last, because a receipt vouches for the folder and the files must be in place by
    // then.
    receipt.write(folder);
    fs::remove_all(staging, ignored);
    return receipt;
  } catch (const ModelInstallError&) {
    throw;
  } catch (const std::system_error& error) {
    // Cancellation keeps its own type so that ModelCatalog::install can tell it from a storage
    // failure.
    if (error.code() == CancellationError::cancelled) throw;
    throw ModelInstallError::storage();
  } catch (...) {
    throw ModelInstallError::storage();
  }
}

std::int64_t ModelDownloader::volumeCapacity(const fs::path& url) {
  fs::path probe = url;
  std::error_code ec;
  // statvfs needs an existing path, so this climbs: if only /a exists, /a/b/c is measured at /a.
  // The root is its own parent, which ends the loop.
  while (!fs::exists(probe, ec) && probe.has_parent_path() && probe.parent_path() != probe) {
    probe = probe.parent_path();
  }
  struct statvfs volume {};
  if (::statvfs(probe.c_str(), &volume) != 0) {
    throw std::system_error(errno, std::generic_category(), "statvfs " + probe.string());
  }
  return static_cast<std::int64_t>(volume.f_bavail) * static_cast<std::int64_t>(volume.f_frsize);
}

std::int64_t ModelDownloader::size(const fs::path& url) {
  std::error_code ec;
  const auto bytes = fs::file_size(url, ec);
  // On error file_size returns the largest unsigned value, so ec must be checked before the result
  // is used.
  return ec ? 0 : static_cast<std::int64_t>(bytes);
}

void ModelDownloader::pruneEmptyParents(const fs::path& file, const fs::path& root) {
  fs::path folder = file.lexically_normal().parent_path();
  const std::string top = root.lexically_normal().string();
  // For root /m/a and file /m/a/x/y/f, y and then x are removed if empty; /m/a is no longer than
  // the root, so the loop ends there.
  while (top.size() < folder.string().size() && folder.string().starts_with(top)) {
    std::error_code ec;
    const fs::directory_iterator entries(folder, ec);
    if (ec || entries != fs::directory_iterator()) return;
    fs::remove(folder, ec);
    folder = folder.parent_path();
  }
}

}  // namespace beaconry
