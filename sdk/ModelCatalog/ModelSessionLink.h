// ModelSessionLink: what the model catalogue and its download events need of the SDK's session facade.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Models/BeaconryValue.h"
#include "Support/Clock.h"

namespace beaconry {

// The session facade implements it; the catalogue holds it weakly and records nothing once it is gone.
class ModelSessionLink {
 public:
  virtual ~ModelSessionLink() = default;

  // Runs `work` on the session's own thread (its main-thread executor). Safe from any thread.
  virtual void post(std::function<void()> work) = 0;
  // Queues a usage event at `at` without sampling, as the session's own capture does (context
  // properties, session id and sequence number added there, the person's usage choice applied).
  // Called on the session's thread.
  virtual void captureUsage(const std::string& name, PropertyMap properties, Date at) = 0;
  // The installation's identifier from the session's telemetry client; nothing without one. May block
  // while the client loads it.
  virtual std::optional<std::string> installationIdentifier() = 0;
};

}  // namespace beaconry
