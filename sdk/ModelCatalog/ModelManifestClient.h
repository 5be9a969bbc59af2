// ModelManifestClient: fetches the model manifest from the service with an entity tag and keeps the
// last good copy on disk for when the service cannot be reached.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "ModelCatalog/ModelManifest.h"
#include "Models/ClientConfiguration.h"
#include "Transport/FeedbackTransport.h"

namespace beaconry {

// Where a fetched manifest came from: the service (sent or confirmed by a 304), or the copy on disk
// because the service's answer was missing or unusable.
enum class ManifestSource { network, cache };

struct FetchedManifest {
  ModelManifest manifest;
  ManifestSource source = ManifestSource::network;

  friend bool operator==(const FetchedManifest&, const FetchedManifest&) = default;
};

struct ManifestClientSettings {
  // Longest silence, no byte moving, before the request gives up.
  std::chrono::milliseconds timeout{20'000};
};

// Holds no state but its two files, so fetch() is safe from any thread; fetches running at once may
// both write the files, each write whole, the last one's content staying.
class ModelManifestClient {
 public:
  // `cacheFile` and `etagFile` normally lie in the catalogue's data folder ("models-manifest.json",
  // "models-manifest.etag"). `userAgent` is sent as it stands.
  ModelManifestClient(ClientConfiguration configuration, std::filesystem::path cacheFile,
                      std::filesystem::path etagFile, std::shared_ptr<FeedbackTransport> session,
                      std::string userAgent, ManifestClientSettings settings = {});

  // Asks the service for the manifest, blocking until it answers, fails or `stop` is requested. Never
  // throws: an unusable answer falls back to the cached manifest as `cache`, else to nothing. Only a
  // manifest that validates is ever answered or stored.
  std::optional<FetchedManifest> fetch(std::stop_token stop = {}) const noexcept;

  const std::filesystem::path& cacheFile() const noexcept { return cacheFile_; }
  const std::filesystem::path& etagFile() const noexcept { return etagFile_; }

  // The longest entity tag kept; a longer one is not stored.
  static constexpr std::size_t maximumTagBytes = 256;

 private:
  std::optional<ModelManifest> loadCache() const;
  std::optional<std::string> loadTag() const;
  std::optional<FetchedManifest> fetchOrThrow(std::stop_token stop,
                                              const std::optional<ModelManifest>& cached) const;

  ClientConfiguration configuration_;
  std::filesystem::path cacheFile_;
  std::filesystem::path etagFile_;
  std::shared_ptr<FeedbackTransport> session_;
  std::string userAgent_;
  ManifestClientSettings settings_;
};

}  // namespace beaconry
