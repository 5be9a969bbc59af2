// ModelCatalog: construction, the published properties, refreshing and the lookups.
#include "ModelCatalog/ModelCatalog.h"

#include <cstdlib>
#include <system_error>

#include "Support/Text.h"
#include "Transport/URLSessionTransport.h"

namespace fs = std::filesystem;

namespace beaconry {

namespace {

// Builds the catalogue, keeps its manifest and flags current and answers lookups from the entries
// built last. loadCached, reload and refresh change state and rebuild the entries under mutex_,
// then release it before calling notify, so a subscriber can read the catalogue without deadlock.
// The manifest may come from the cache file first and from the service later; isCached_ tells
// which, and decides whether the file may still replace it. Operation states come in through
// setState and survive rebuilds in activity_.
ModelStore processStore() {
  ModelStore::Environment environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    // The split is at the first equals sign, so "A=b=c" gives name "A" and value "b=c"; text
    // without one is skipped.
    if (equals != std::string_view::npos)
      environment.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  const char* home = std::getenv("HOME");
  return ModelStore(std::nullopt, environment, home != nullptr ? fs::path(home) : fs::path("/"));
}

std::shared_ptr<FeedbackTransport> manifestSession(const TransferSettings& transfer) {
  TransportSettings settings;
  settings.connectTimeout = transfer.idleTimeout;
  settings.idleTimeout = transfer.idleTimeout;
  settings.totalTimeout = transfer.totalTimeout;
  settings.maxHostConnections = transfer.maxHostConnections;
  settings.caFile = transfer.caFile;
  return std::make_shared<URLSessionTransport>(settings);
}

}  // namespace

// Configuration and store are built together in checked() and travel on as a pair, because
// arguments of a call are evaluated in no fixed order and separate ones could change which error
// the caller sees.
ModelCatalog::ModelCatalog(std::string endpoint, std::string publicKey, std::string appName,
                           std::string appVersion, fs::path dataDirectory, Families supportedFamilies,
                           Defaults defaults, std::optional<ModelStore> store,
                           std::weak_ptr<ModelSessionLink> session, bool allowLocalhost)
    : ModelCatalog(checked(std::move(endpoint), std::move(publicKey), allowLocalhost, std::move(store)),
                   std::move(appName), std::move(appVersion), std::move(dataDirectory),
                   std::move(supportedFamilies), std::move(defaults), std::move(session)) {}

ModelCatalog::ModelCatalog(std::pair<ClientConfiguration, ModelStore> checked, std::string appName,
                           std::string appVersion, fs::path dataDirectory, Families supportedFamilies,
                           Defaults defaults, std::weak_ptr<ModelSessionLink> session)
    : ModelCatalog(std::move(checked.first), std::move(appName), std::move(appVersion),
                   std::move(dataDirectory), std::move(supportedFamilies), std::move(defaults),
                   std::move(checked.second), std::move(session), TransferSettings{},
                   ModelDownloader::volumeCapacity) {}

std::pair<ClientConfiguration, ModelStore> ModelCatalog::checked(std::string endpoint, std::string publicKey,
                                                                 bool allowLocalhost,
                                                                 std::optional<ModelStore> store) {
  // The configuration's error comes first when both are wrong.
  ClientConfiguration configuration(std::move(endpoint), std::move(publicKey), allowLocalhost);
  // The process environment is read only when no store was given.
  return {std::move(configuration), store ? std::move(*store) : processStore()};
}

// Members are initialised in the order the class declares them, so store_, the names, session_ and
// cacheFile_ are ready when manifests_, downloader_ and events_ use them; keep those declarations
// first. For app "Demo" at "2.1" the user agent is "Demo/2.1 beaconry-models/1", while the
// downloader also gets "demo/2.1", with the same lower-case prefix that rebuildLocked looks for in
// receipts.
ModelCatalog::ModelCatalog(ClientConfiguration configuration, std::string appName, std::string appVersion,
                           fs::path dataDirectory, Families supportedFamilies, Defaults defaults,
                           ModelStore store, std::weak_ptr<ModelSessionLink> session,
                           TransferSettings transfer, ModelDownloader::Capacity capacity, const Clock& clock)
    : store_(std::move(store)),
      appName_(std::move(appName)),
      appVersion_(std::move(appVersion)),
      families_(std::move(supportedFamilies)),
      defaults_(std::move(defaults)),
      session_(std::move(session)),
      cacheFile_(dataDirectory / cacheFileName),
      manifests_(std::move(configuration), cacheFile_, dataDirectory / tagFileName, manifestSession(transfer),
                 appName_ + "/" + appVersion_ + " beaconry-models/1",
                 ManifestClientSettings{transfer.idleTimeout}),
      downloader_(store_, transfer, appName_ + "/" + appVersion_ + " beaconry-models/1",
                  lowercased(appName_) + "/" + appVersion_, std::move(capacity), clock),
      events_(session_, clock) {
  // Nobody can have subscribed yet, so the notification this ends with reaches no one.
  loadCached();
}

std::vector<ModelEntry> ModelCatalog::entries() const {
  const std::lock_guard lock(mutex_);
  return entries_;
}

bool ModelCatalog::isOffline() const {
  const std::lock_guard lock(mutex_);
  return isOffline_;
}

bool ModelCatalog::isCached() const {
  const std::lock_guard lock(mutex_);
  return isCached_;
}

bool ModelCatalog::isRefreshing() const {
  const std::lock_guard lock(mutex_);
  return refreshes_ > 0;
}

bool ModelCatalog::usesBuiltInDefaults() const {
  const std::lock_guard lock(mutex_);
  return !manifest_;
}

int ModelCatalog::subscribe(Subscriber subscriber) {
  const std::lock_guard lock(subscribersMutex_);
  subscribers_.emplace(nextSubscriber_, std::make_shared<Subscriber>(std::move(subscriber)));
  return nextSubscriber_++;
}

void ModelCatalog::unsubscribe(int token) {
  const std::lock_guard lock(subscribersMutex_);
  subscribers_.erase(token);
}

// Copies the list under its own lock and calls outside it, so a callback may subscribe or
// unsubscribe. The shared pointers keep each function alive for the whole round, which means one
// unsubscribed meanwhile can still be called.
void ModelCatalog::notify(int count) const {
  std::vector<std::shared_ptr<Subscriber>> told;
  {
    const std::lock_guard lock(subscribersMutex_);
    for (const auto& [token, subscriber] : subscribers_) told.push_back(subscriber);
  }
  for (int i = 0; i < count; ++i) {
    for (const auto& subscriber : told) (*subscriber)();
  }
}

std::optional<ModelManifest> ModelCatalog::readCache() const { return ModelManifest::readFile(cacheFile_); }

void ModelCatalog::loadCached() {
  {
    const std::lock_guard lock(mutex_);
    // A manifest the service sent is newer than anything the cache can hold.
    if (!manifest_ || isCached_) {
      // An absent or rejected file leaves the held manifest and the flag as they were; the rebuild
      // below still picks up changes on disk.
      if (auto cached = readCache()) {
        manifest_ = std::move(cached);
        isCached_ = true;
      }
    }
    rebuildLocked();
  }
  notify(1);
}

void ModelCatalog::reload() {
  {
    const std::lock_guard lock(mutex_);
    rebuildLocked();
  }
  notify(1);
}

// Works in two locked steps with the fetch between them, so readers are not held up while it
// blocks. Overlapping calls are counted in refreshes_: with two started and one ended it is 1, and
// isRefreshing stays true.
void ModelCatalog::refresh(std::stop_token stop) {
  // One notification for the refreshing flag, and a second when cached entries were loaded as
  // well.
  int published = 1;
  {
    const std::lock_guard lock(mutex_);
    ++refreshes_;
    // Entries from the cache appear before the service answers.
    if (!manifest_) {
      if (auto cached = readCache()) {
        manifest_ = std::move(cached);
        isCached_ = true;
        rebuildLocked();
        ++published;
      }
    }
  }
  notify(published);

  const std::optional<FetchedManifest> answer = manifests_.fetch(std::move(stop));

  {
    const std::lock_guard lock(mutex_);
    if (answer) {
      manifest_ = answer->manifest;
      // An answer can also come from the client's cache; its manifest is used, but the catalogue
      // still counts as offline.
      const bool fromCache = answer->source == ManifestSource::cache;
      isOffline_ = fromCache;
      isCached_ = fromCache;
    } else {
      // Without an answer the held manifest stays, even one the service sent earlier, but is now
      // marked as cached, so loadCached may read the file again. With none held, isCached_ is
      // false.
      isOffline_ = true;
      isCached_ = manifest_.has_value();
    }
    rebuildLocked();
    --refreshes_;
  }
  notify(1);
}

void ModelCatalog::setState(const std::string& slug, const std::optional<ModelState>& state) {
  bool published = false;
  {
    const std::lock_guard lock(mutex_);
    published = setStateLocked(slug, state);
  }
  if (published) notify(1);
}

// The state is stored even when no entry has this slug, so a later rebuild can show it; the false
// result then spares subscribers a pointless call.
bool ModelCatalog::setStateLocked(const std::string& slug, const std::optional<ModelState>& state) {
  if (state) {
    activity_.insert_or_assign(slug, *state);
  } else {
    activity_.erase(slug);
  }
  const auto found =
      std::find_if(entries_.begin(), entries_.end(), [&](const ModelEntry& e) { return e.slug == slug; });
  if (found == entries_.end()) return false;
  if (state) {
    // Editing in place avoids the disk reads of a full rebuild.
    found->state = *state;
  } else {
    // With the operation's state gone, the state beneath it has to be worked out again from
    // manifest and disk. This replaces entries_, so found is invalid afterwards.
    rebuildLocked();
  }
  return true;
}

std::optional<ModelEntry> ModelCatalog::entry(std::string_view slug) const {
  const std::lock_guard lock(mutex_);
  for (const auto& e : entries_) {
    if (e.slug == slug) return e;
  }
  return std::nullopt;
}

// A role carried by an entry wins over the host's defaults. The second lookup matters when roles
// share a model: if "chat" and "edit" both default to "m", its fallback entry carries only "chat",
// and "edit" is found through defaults_.
std::optional<ModelEntry> ModelCatalog::entryForRole(std::string_view role) const {
  {
    const std::lock_guard lock(mutex_);
    for (const auto& e : entries_) {
      if (e.role == role) return e;
    }
  }
  // The lock is released by now because entry() takes it again and std::mutex is not recursive;
  // defaults_ is const and needs none.
  const auto wanted = defaults_.find(std::string(role));
  if (wanted == defaults_.end()) return std::nullopt;
  return entry(wanted->second);
}

std::vector<ModelEntry> ModelCatalog::variants(std::string_view group) const {
  const std::lock_guard lock(mutex_);
  std::vector<ModelEntry> out;
  for (const auto& e : entries_) {
    if (e.variantGroup == group) out.push_back(e);
  }
  return out;
}

}  // namespace beaconry
