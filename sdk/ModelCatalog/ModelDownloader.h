// ModelDownloader: installs one version of one model into the model store, resumably and verified.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "ModelCatalog/LinkRefresher.h"
#include "ModelCatalog/ModelInstallError.h"
#include "ModelCatalog/ModelManifest.h"
#include "ModelCatalog/ModelReceipt.h"
#include "ModelCatalog/ModelStore.h"
#include "ModelCatalog/ProgressCounter.h"
#include "ModelCatalog/TransferSettings.h"
#include "Support/Clock.h"

namespace beaconry {

// A value; every install takes the model's install lock, so two installs of one model, in this
// process or another, never run at once.
class ModelDownloader {
 public:
  // Free bytes for the space check; may throw, and the check is then skipped.
  using Capacity = std::function<std::int64_t(const std::filesystem::path&)>;
  using Refresh = LinkRefresher::Refresh;
  // Called from the fetch threads, possibly at once and out of order.
  using Progress = ProgressCounter::Report;
  // Waits `pause` between attempts; false when `stop` was requested first.
  using Pause = std::function<bool(std::chrono::milliseconds pause, std::stop_token stop)>;

  // Free space kept beyond what a download needs.
  static constexpr std::int64_t spaceMargin = 2'147'483'648;
  // Attempts of one file that fail on the network, are refused a range or end short.
  static constexpr int maximumAttempts = 3;

  ModelDownloader(ModelStore store, TransferSettings settings, std::string userAgent, std::string installedBy,
                  Capacity capacity, const Clock& clock = Clock::system());

  // Blocks until the model is installed and returns the receipt written. Throws ModelInstallError,
  // ModelStoreError from resolving the slug, or std::system_error with CancellationError::cancelled
  // when `stop` is requested. Partly fetched files stay staged for the next install of this version.
  ModelReceipt install(const ModelManifest::Model& model, const std::optional<std::string>& installationId,
                       const Refresh& refresh, const Progress& progress, std::stop_token stop = {}) const;

  void setRetryPause(Pause pause) { pause_ = std::move(pause); }

  const ModelStore& store() const noexcept { return store_; }
  const TransferSettings& settings() const noexcept { return settings_; }

  // Free bytes (statvfs f_bavail x f_frsize) of the volume holding `url`, or its nearest existing
  // ancestor. Throws std::system_error when the volume cannot be asked.
  static std::int64_t volumeCapacity(const std::filesystem::path& url);
  // The size of a regular file; 0 when it is missing or cannot be asked.
  static std::int64_t size(const std::filesystem::path& url);
  // Removes the empty folders from the file's parent upwards, stopping below `root`.
  static void pruneEmptyParents(const std::filesystem::path& file, const std::filesystem::path& root);
  // Where the files of one model version are staged.
  std::filesystem::path stagingFolder(const ModelManifest::Model& model) const;

 private:
  struct Install;
  void fetch(const ModelManifest::File& file, const std::filesystem::path& staging, Install& install,
             std::stop_token stop) const;
  void fetchAll(const std::vector<ModelManifest::File>& files, const std::filesystem::path& staging,
                Install& install, std::stop_token stop) const;

  ModelStore store_;
  TransferSettings settings_;
  std::string userAgent_;
  std::string installedBy_;
  Capacity capacity_;
  const Clock* clock_;
  Pause pause_;
};

}  // namespace beaconry
