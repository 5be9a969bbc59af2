// DownloadKit: a store in a temporary folder, files of known bytes and digests, and a downloader
// whose retry pauses are recorded instead of slept.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ModelCatalog/ModelDownloader.h"
#include "Support/Encoding.h"
#include "support/FileServer.h"
#include "support/TestSupport.h"

namespace beaconry::test {

// `size` bytes that differ from file to file, so a byte spliced from elsewhere shows in the digest.
inline std::string fileBytes(std::size_t size, char seed = 'a') {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + (i * 7 + i / 251) % 26);
  return bytes;
}

inline std::string digestOf(const std::string& bytes) { return hexEncode(sha256(bytes)); }

inline ModelManifest::File manifestFile(std::string path, const std::string& bytes, std::string url) {
  return {std::move(path), static_cast<std::int64_t>(bytes.size()), digestOf(bytes), std::move(url)};
}

inline ModelManifest::Model modelOf(std::string slug, std::vector<ModelManifest::File> files,
                                    std::string version = "1.0") {
  ModelManifest::Model model;
  model.slug = std::move(slug);
  model.name = "Tiny";
  model.version.version = std::move(version);
  model.files = std::move(files);
  return model;
}

inline void writeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Everything one install test needs; pauses between attempts are recorded and return at once.
struct DownloadBench {
  TemporaryFolder folder;
  ModelStore store{folder.path() / "models", folder.path()};
  ModelDownloader downloader;
  std::mutex mutex;
  std::vector<std::chrono::milliseconds> pauses;
  std::vector<ModelInstallProgress> reports;

  explicit DownloadBench(ModelDownloader::Capacity capacity = nullptr)
      : downloader(store, settings(), "Zoetra/1.4 beaconry-models/1", "zoetra/1.4", std::move(capacity)) {
    downloader.setRetryPause([this](std::chrono::milliseconds pause, std::stop_token stop) {
      const std::lock_guard lock(mutex);
      pauses.push_back(pause);
      return !stop.stop_requested();
    });
  }

  static TransferSettings settings() {
    TransferSettings settings;
    settings.idleTimeout = std::chrono::seconds(60);
    settings.progressInterval = std::chrono::milliseconds(0);
    return settings;
  }

  ModelReceipt install(const ModelManifest::Model& model, ModelDownloader::Refresh refresh = nullptr,
                       std::optional<std::string> installationId = "install-1", std::stop_token stop = {}) {
    return downloader.install(
        model, installationId, refresh,
        [this](const ModelInstallProgress& progress) {
          const std::lock_guard lock(mutex);
          reports.push_back(progress);
        },
        stop);
  }

  std::filesystem::path staged(const ModelManifest::Model& model, const std::string& path) const {
    return downloader.stagingFolder(model) / path;
  }
  std::filesystem::path installed(const ModelManifest::Model& model, const std::string& path) const {
    return store.modelsRoot() / model.slug / path;
  }
};

// The install error `call` throws; nothing when it throws none (anything else escapes).
template <class Call>
inline std::optional<ModelInstallError> installError(Call&& call) {
  try {
    call();
  } catch (const ModelInstallError& e) {
    return e;
  }
  return std::nullopt;
}

// The Range header of each request, "" for none.
inline std::vector<std::string> ranges(const FileServer& server) {
  std::vector<std::string> out;
  for (const auto& request : server.requests()) out.push_back(request.header("Range").value_or(""));
  return out;
}

// Waits (bounded) until `file` holds at least `bytes`; what a held answer uses to know the client
// has written what it was sent.
inline bool waitForSize(const std::filesystem::path& file, std::int64_t bytes) {
  for (int i = 0; i < 1000; ++i) {
    if (ModelDownloader::size(file) >= bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace beaconry::test
