// The device profile sent where the options say, the GPU working-set measurement, the spool drain and
// its session resolver.
#include <thread>

#include "Analytics/SessionAnalytics.h"

namespace beaconry {

namespace {

// Builds the device profile on first use and publishes it as the configured mode says. At start
// the person properties are sent at once; if no GPU figure was configured, a separate thread
// measures one, and the result returns through the executor to be stored and, for modes that
// attach to events, handed to the client. Separately, the spool is drained on the client's chain,
// with each moment matched to a session from a copy of the session history.
bool sendsPersonProperties(DeviceProfileMode mode) {
  return mode == DeviceProfileMode::personProperties || mode == DeviceProfileMode::attachToEventsAndPerson;
}

bool attachesToEvents(DeviceProfileMode mode) {
  return mode == DeviceProfileMode::attachToEvents || mode == DeviceProfileMode::attachToEventsAndPerson;
}

}  // namespace

const DeviceProfile& SessionAnalytics::deviceProfile() {
  // Built once and then kept; callers get a reference to the kept profile, which
  // applyGpuWorkingSet later changes in place.
  if (!deviceProfile_) {
    deviceProfile_ = DeviceProfile::current();
    deviceProfile_->gpuWorkingSetGB = setup_.options.gpuWorkingSetGB;
  }
  return *deviceProfile_;
}

void SessionAnalytics::startDeviceProfile() {
  const auto mode = setup_.options.deviceProfile;
  if (mode == DeviceProfileMode::off || !client()) return;
  if (sendsPersonProperties(mode)) setPersonProperties(deviceProfile().properties(), {}, {});
  if (deviceProfile().gpuWorkingSetGB || !setup_.gpuWorkingSetProbe || !setup_.executor) return;

  // Detached: a measurement that outlives the session finds it gone and changes nothing.
  std::thread([probe = setup_.gpuWorkingSetProbe, executor = setup_.executor,
               weak = std::weak_ptr<SessionAnalytics>(weak_from_this())] {
    std::optional<std::uint64_t> bytes;
    // An exception leaving a thread's function would end the process, so it has to stop here.
    try {
      bytes = probe();
    } catch (...) {
      // A probe that fails has measured nothing.
    }
    if (!bytes) return;
    executor->post([weak, gigabytes = DeviceProfile::tenthsOfGibibytes(*bytes)] {
      if (const auto self = weak.lock()) self->applyGpuWorkingSet(gigabytes);
    });
  }).detach();
}

void SessionAnalytics::applyGpuWorkingSet(double gigabytes) {
  // Called for its effect: it makes sure deviceProfile_ holds a value before the next line
  // dereferences it.
  deviceProfile();
  deviceProfile_->gpuWorkingSetGB = gigabytes;
  if (!attachesToEvents(setup_.options.deviceProfile)) return;
  chain_->chain([properties = deviceProfile_->properties()](TelemetryClient& client) {
    client.setDeviceProperties(properties);
  });
}

std::future<SpoolReader::Result> SessionAnalytics::drainSpool() {
  if (!client()) {
    // Without a client the caller still gets a future that is already fulfilled, so waiting on it
    // does not block.
    std::promise<SpoolReader::Result> nothing;
    nothing.set_value({});
    return nothing.get_future();
  }
  return chain_->submit([dataDirectory = setup_.dataDirectory, context = setup_.context,
                         history = sessionHistory_, clock = setup_.clock,
                         sources = EventSources{setup_.random, setup_.host}](TelemetryClient& client) {
    const SpoolReader reader(dataDirectory, *clock, sources);
    return reader.drain(client, context, [&history](Date at) { return resolveSession(history, at); });
  });
}

std::optional<Uuid> resolveSession(const std::vector<SessionAnalytics::SessionStart>& history, Date at) {
  if (history.empty()) return std::nullopt;
  // Searches from the back, which relies on the history being ordered by start. With starts at 10,
  // 20 and 30, a moment of 25 gives the session of 20; a moment of 5 precedes them all and falls
  // back to the first.
  for (auto entry = history.rbegin(); entry != history.rend(); ++entry) {
    if (entry->startedAt <= at) return entry->id;
  }
  return history.front().id;
}

}  // namespace beaconry
