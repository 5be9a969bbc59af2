// ModelEvents: properties of the download events.
#include "ModelCatalog/ModelEvents.h"

#include "Support/Text.h"

namespace beaconry {

// Turns the stages of a model download into usage events for the session. completed and failed add
// their figures and go through capture, which builds the properties and posts the event to the
// session. Without a live session the event is dropped.
ModelEvents::ModelEvents(std::weak_ptr<ModelSessionLink> session, const Clock& clock)
    : session_(std::move(session)), clock_(&clock) {}

void ModelEvents::capture(std::string_view name, const ModelManifest::Model& model,
                          PropertyMap properties) const {
  const std::shared_ptr<ModelSessionLink> session = session_.lock();
  if (!session) return;
  PropertyMap all{{"slug", model.slug}, {"version", std::string(graphemePrefix(model.version.version, 200))}};
  // The caller's properties win over the slug and version set above when keys match.
  for (auto& [key, value] : properties) all.insert_or_assign(key, std::move(value));
  // Read now rather than in the posted task, so time spent in the queue does not shift the event.
  const Date at = clock_->now();
  // The posted task holds the session weakly, so a queued event does not keep it alive.
  std::weak_ptr<ModelSessionLink> weak = session;
  session->post([weak, name = std::string(name), all = std::move(all), at]() mutable {
    if (const auto live = weak.lock()) live->captureUsage(name, std::move(all), at);
  });
}

BeaconryValue ModelEvents::durationSince(std::chrono::nanoseconds start) const {
  // Fractions of a millisecond survive: 1,500,000 ns becomes 1.5.
  const std::chrono::duration<double, std::milli> elapsed = clock_->continuous() - start;
  return BeaconryValue::duration(elapsed.count());
}

void ModelEvents::completed(const ModelManifest::Model& model, std::int64_t bytes,
                            std::chrono::nanoseconds start) const {
  capture(completedName, model, {{"bytes", bytes}, {"duration_ms", durationSince(start)}});
}

void ModelEvents::failed(const ModelManifest::Model& model, std::int64_t bytes,
                         std::chrono::nanoseconds start, const std::string& code) const {
  capture(failedName, model, {{"bytes", bytes}, {"duration_ms", durationSince(start)}, {"error_code", code}});
}

}  // namespace beaconry
