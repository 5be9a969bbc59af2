// CatalogKit: a models root and data folder for catalogue tests, manifests written as the cache,
// compact listings of the entries, and the peer that reaches the catalogue's private steps.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DownloadKit.h"
#include "ModelCatalog/ModelCatalog.h"

namespace beaconry {

// The catalogue's private steps that its operations use.
class ModelCatalogTestPeer {
 public:
  static void setState(ModelCatalog& catalog, const std::string& slug,
                       const std::optional<ModelState>& state) {
    catalog.setState(slug, state);
  }
  static void progressed(ModelCatalog& catalog, const std::string& slug,
                         const ModelInstallProgress& progress) {
    catalog.progressed(slug, progress);
  }
  static int joinedInstalls(ModelCatalog& catalog) {
    const std::lock_guard lock(catalog.mutex_);
    return catalog.joinedInstalls_;
  }
  // Pretends an install of `slug` runs, so progress reports count.
  static void pretendInstalling(ModelCatalog& catalog, const std::string& slug) {
    const std::lock_guard lock(catalog.mutex_);
    catalog.tasks_.insert_or_assign(slug, ModelCatalog::Task{});
  }
};

}  // namespace beaconry

namespace beaconry::test {

namespace fs = std::filesystem;

inline const std::string& catalogBytes() {
  static const std::string bytes = fileBytes(1000);
  return bytes;
}

inline ModelManifest::Model offered(std::string slug, std::string version = "1.0", std::string family = "") {
  ModelManifest::Model model =
      modelOf(std::move(slug), {manifestFile("weights.bin", catalogBytes(), "https://files.example/w")},
              std::move(version));
  model.family = std::move(family);
  model.name = "Name of " + model.slug;
  model.category = "chat";
  return model;
}

inline std::string manifestJson(std::vector<ModelManifest::Model> models) {
  ModelManifest manifest;
  manifest.models = std::move(models);
  return manifest.encode();
}

// A models root, a data folder and what the test puts in them.
struct CatalogBench {
  TemporaryFolder folder;
  ModelStore store{folder.path() / "models", folder.path()};
  fs::path data = folder.path() / "data";

  CatalogBench() { fs::create_directories(data); }

  void cache(const std::string& json) const { writeFile(data / "models-manifest.json", json); }

  void install(const std::string& slug, std::optional<ModelReceipt::Source> source,
               std::optional<std::string> version = "1.0", std::string installedBy = "other/1.0") const {
    const fs::path model = store.modelsRoot() / slug;
    writeFile(model / "weights.bin", catalogBytes());
    if (!source) return;
    ModelReceipt::make(slug, std::move(version), std::nullopt, *source, std::nullopt, Date{},
                       std::move(installedBy), {{"weights.bin", 1000, digestOf(catalogBytes())}})
        .write(model);
  }

  std::unique_ptr<ModelCatalog> catalog(ModelCatalog::Defaults defaults = {},
                                        ModelCatalog::Families families = {},
                                        std::string endpoint = "http://127.0.0.1:9",
                                        std::weak_ptr<ModelSessionLink> session = {},
                                        const Clock& clock = Clock::system()) const {
    TransferSettings transfer;
    transfer.progressInterval = std::chrono::milliseconds(0);
    // Long enough that a loaded machine never times out a held request before the test lets it go.
    transfer.idleTimeout = std::chrono::seconds(60);
    transfer.totalTimeout = std::chrono::seconds(120);
    return std::make_unique<ModelCatalog>(
        ClientConfiguration(std::move(endpoint), "key", true), "Zoetra", "1.4.0", data, std::move(families),
        std::move(defaults), store, std::move(session), transfer,
        [](const fs::path&) -> std::int64_t { return INT64_MAX; }, clock);
  }
};

// A session facade that records the events it is handed and can hold the installation id back.
class RecordingSession final : public ModelSessionLink {
 public:
  struct Event {
    std::string name;
    PropertyMap properties;
  };

  void post(std::function<void()> work) override { work(); }
  void captureUsage(const std::string& name, PropertyMap properties, Date) override {
    const std::lock_guard lock(mutex_);
    events_.push_back({name, std::move(properties)});
  }
  std::optional<std::string> installationIdentifier() override {
    asked_ = true;
    while (holding_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return "4d3c2b1a-0000-4000-8000-000000000001";
  }

  std::vector<Event> events() const {
    const std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& event : events()) out.push_back(event.name);
    return out;
  }
  void hold() { holding_ = true; }
  void release() { holding_ = false; }
  bool asked() const { return asked_; }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
  std::atomic<bool> holding_{false};
  std::atomic<bool> asked_{false};
};

// slug:token, with the progress of downloading, paused and resuming, for compact expectations.
inline std::vector<std::string> listed(const ModelCatalog& catalog) {
  std::vector<std::string> out;
  for (const auto& entry : catalog.entries()) {
    std::string text = entry.slug + ":" + std::string(entry.state.token());
    if (entry.state.progress()) text += "@" + std::to_string(*entry.state.progress()).substr(0, 4);
    out.push_back(text);
  }
  return out;
}

}  // namespace beaconry::test
