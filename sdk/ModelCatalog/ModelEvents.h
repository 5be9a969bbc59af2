// ModelEvents: the usage events of model downloads, handed to the session facade.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ModelCatalog/ModelManifest.h"
#include "ModelCatalog/ModelSessionLink.h"
#include "Support/Clock.h"

namespace beaconry {

// Holds the session weakly; with the session gone, events are dropped without an error.
class ModelEvents {
 public:
  static constexpr std::string_view startedName = "$model_download_started";
  static constexpr std::string_view completedName = "$model_download_completed";
  static constexpr std::string_view failedName = "$model_download_failed";

  ModelEvents(std::weak_ptr<ModelSessionLink> session, const Clock& clock);

  // "slug" and the first 200 characters of the version text, then `properties` over them; queued on
  // the session's thread at the time of this call.
  void capture(std::string_view name, const ModelManifest::Model& model, PropertyMap properties) const;
  // "$model_download_completed" with "bytes" and "duration_ms" since `start` (the clock's continuous
  // time when the install began).
  void completed(const ModelManifest::Model& model, std::int64_t bytes, std::chrono::nanoseconds start) const;
  // "$model_download_failed" with "bytes", "duration_ms" and "error_code".
  void failed(const ModelManifest::Model& model, std::int64_t bytes, std::chrono::nanoseconds start,
              const std::string& code) const;

  const Clock& clock() const noexcept { return *clock_; }

 private:
  BeaconryValue durationSince(std::chrono::nanoseconds start) const;

  std::weak_ptr<ModelSessionLink> session_;
  const Clock* clock_;
};

}  // namespace beaconry
