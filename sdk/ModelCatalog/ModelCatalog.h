// ModelCatalog: the observable list of on-device models a host may use, merged from the service's
// manifest, the shared models root, its locks and leases, and this catalogue's own operations.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "ModelCatalog/ModelDownloader.h"
#include "ModelCatalog/ModelEntry.h"
#include "ModelCatalog/ModelEvents.h"
#include "ModelCatalog/ModelManifest.h"
#include "ModelCatalog/ModelManifestClient.h"
#include "ModelCatalog/ModelSessionLink.h"
#include "ModelCatalog/ModelStore.h"
#include "Models/ClientConfiguration.h"

namespace beaconry {

// A monitor, usable from any thread: one mutex guards the published properties, the held manifest
// and the operation tables, and is released across network calls and calls into the session.
// Published properties are read as copies; subscribers are told after each publication, outside the
// mutex, on the thread that made the change (a host moves the news to its own UI thread).
class ModelCatalog : public std::enable_shared_from_this<ModelCatalog> {
 public:
  using Families = std::set<std::string>;
  // Role name to model slug.
  using Defaults = std::map<std::string, std::string>;
  using Subscriber = std::function<void()>;

  // Builds the client configuration and, without `store`, the store from the process environment
  // and $HOME; throws what either throws (ClientError::invalidEndpoint, ModelStoreError).
  ModelCatalog(std::string endpoint, std::string publicKey, std::string appName, std::string appVersion,
               std::filesystem::path dataDirectory, Families supportedFamilies, Defaults defaults,
               std::optional<ModelStore> store, std::weak_ptr<ModelSessionLink> session,
               bool allowLocalhost = false);
  // Never throws. `transfer` sets the time-outs of the manifest fetch and the downloads (tests
  // shorten them); `capacity` answers the free bytes of a folder; `clock` dates receipts and times
  // installs. Loads the cached manifest; creates nothing on disk.
  ModelCatalog(ClientConfiguration configuration, std::string appName, std::string appVersion,
               std::filesystem::path dataDirectory, Families supportedFamilies, Defaults defaults,
               ModelStore store, std::weak_ptr<ModelSessionLink> session, TransferSettings transfer,
               ModelDownloader::Capacity capacity, const Clock& clock = Clock::system());

  ModelCatalog(const ModelCatalog&) = delete;
  ModelCatalog& operator=(const ModelCatalog&) = delete;

  // Published properties.
  std::vector<ModelEntry> entries() const;
  // The last refresh got no current manifest from the service.
  bool isOffline() const;
  // The manifest held was not confirmed by the service at the last refresh.
  bool isCached() const;
  bool isRefreshing() const;
  // True while no manifest is held.
  bool usesBuiltInDefaults() const;

  // Returns a token for unsubscribe.
  int subscribe(Subscriber subscriber);
  void unsubscribe(int token);

  const ModelStore& store() const noexcept { return store_; }
  const std::string& appName() const noexcept { return appName_; }
  const std::string& appVersion() const noexcept { return appVersion_; }
  const Families& supportedFamilies() const noexcept { return families_; }
  const Defaults& defaults() const noexcept { return defaults_; }

  // Asks the service for the manifest, blocking until it answers, fails or `stop` is requested.
  void refresh(std::stop_token stop = {});
  // Rebuilds the entries from the manifest held and the disk.
  void reload();
  // Reads the cache file when no manifest from the service is held, then rebuilds.
  void loadCached();

  std::optional<ModelEntry> entry(std::string_view slug) const;
  std::optional<ModelEntry> entryForRole(std::string_view role) const;
  std::vector<ModelEntry> variants(std::string_view group) const;

  // Installs the offered model `slug`, blocking until it is installed; a second caller of a running
  // install waits for it and ends as it does. Throws ModelInstallError (notOffered without a manifest
  // record or for an unsupported family), or std::system_error with CancellationError::cancelled.
  ModelReceipt install(const std::string& slug);
  // Stops the running install of `slug`, if any; that install then ends cancelled.
  void cancel(const std::string& slug);
  // Installs the filter's models one after another; the failures by slug. Never throws.
  std::map<std::string, ModelInstallError> ensureInstalled(const ModelInstallFilter& filter);
  // Removes the installed model; throws ModelInstallError busy while this catalogue installs it, and
  // what remove() throws.
  void uninstall(const std::string& slug);

  using TrashRemover = std::function<void(const std::filesystem::path&)>;
  // Removes the model under its install lock and only without live leases: its folder leaves the models
  // root in one rename into ".staging", then the trash is deleted. Throws ModelStoreError invalidSlug,
  // ModelInstallError busy, inUse or storage. Any thread; touches no catalogue.
  static void remove(const std::string& slug, const ModelStore& store,
                     const TrashRemover& removeTrash = nullptr);

  // What the catalogue's data folder holds.
  static constexpr std::string_view cacheFileName = "models-manifest.json";
  static constexpr std::string_view tagFileName = "models-manifest.etag";

 private:
  friend class ModelCatalogTestPeer;

  static std::pair<ClientConfiguration, ModelStore> checked(std::string endpoint, std::string publicKey,
                                                            bool allowLocalhost,
                                                            std::optional<ModelStore> store);
  ModelCatalog(std::pair<ClientConfiguration, ModelStore> checked, std::string appName,
               std::string appVersion, std::filesystem::path dataDirectory, Families supportedFamilies,
               Defaults defaults, std::weak_ptr<ModelSessionLink> session);

  // Every step below expects mutex_ held.
  void rebuildLocked();
  ModelEntry entryFor(const ModelManifest::Model& model, const std::optional<LocalModel>& local) const;
  ModelEntry fallbackEntry(const std::string& slug, const std::optional<LocalModel>& local) const;
  bool supports(std::string_view family) const;
  std::int64_t stagedBytes(const ModelManifest::Model& model) const;
  std::filesystem::path locationOf(const std::string& slug) const;
  bool inUse(const std::string& slug, const std::optional<LocalModel>& local) const;
  // The manifest in the cache file, when it is at most 4 MiB, decodes and validates.
  std::optional<ModelManifest> readCache() const;

  // Stores or clears the operation state of `slug`; with a state, changes that entry in place.
  void setState(const std::string& slug, const std::optional<ModelState>& state);
  // The same with mutex_ held; true when something was published.
  bool setStateLocked(const std::string& slug, const std::optional<ModelState>& state);
  // A download report: moves the state of a running install on.
  void progressed(const std::string& slug, const ModelInstallProgress& progress);
  // A fresh record of `slug` from the service (only a network answer counts); the held manifest is
  // replaced, entries and flags stay.
  std::optional<ModelManifest::Model> freshModel(const std::string& slug);
  // Ends a finished install of `slug` with mutex_ held: its state, and the tables cleared.
  void finishLocked(const std::string& slug, const std::optional<ModelState>& state);
  // Tells every subscriber `count` times, outside the mutex.
  void notify(int count) const;

  const ModelStore store_;
  const std::string appName_;
  const std::string appVersion_;
  const Families families_;
  const Defaults defaults_;
  const std::weak_ptr<ModelSessionLink> session_;
  const std::filesystem::path cacheFile_;
  const ModelManifestClient manifests_;
  const ModelDownloader downloader_;
  const ModelEvents events_;

  // A running install: its result for joining callers, and its stop.
  struct Task {
    std::shared_future<ModelReceipt> result;
    std::stop_source stop;
  };

  mutable std::mutex mutex_;
  std::vector<ModelEntry> entries_;
  // Callers that joined an install already running, so a test can tell when a join happened.
  int joinedInstalls_ = 0;
  bool isOffline_ = false;
  bool isCached_ = false;
  // Refreshes in flight: the catalogue is refreshing from the first start until the last end.
  int refreshes_ = 0;
  std::optional<ModelManifest> manifest_;
  std::map<std::string, ModelState, std::less<>> activity_;
  std::map<std::string, std::int64_t, std::less<>> resumedBytes_;
  std::map<std::string, Task, std::less<>> tasks_;

  mutable std::mutex subscribersMutex_;
  std::map<int, std::shared_ptr<Subscriber>> subscribers_;
  int nextSubscriber_ = 0;
};

}  // namespace beaconry
