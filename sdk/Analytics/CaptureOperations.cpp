// The capture operations of particular kinds (screens, failures, AI records), the person actions and
// durable capture.
#include "Analytics/SessionAnalytics.h"
#include "Models/DeviceState.h"
#include "Models/EventRules.h"
#include "Models/Measurements.h"
#include "Support/Text.h"

namespace beaconry {

namespace {

// Turns capture calls into event builders passed to enqueue, and user changes into operations for
// the collection chain. Session id, context and arguments are copied at the call, while the event
// is put together later, when the builder or operation runs. Most captures also read their time
// then; captureInference fixes it at the call. captureDurably goes through the chain's submit
// instead, so its caller learns the outcome from a future.
constexpr std::size_t screenNameCharacters = 200;

PropertyMap exceptionProperties(BeaconryValue::Array entries) {
  PropertyMap structured;
  structured.emplace("$exception_list", std::move(entries));
  structured.emplace("$exception_level", "error");
  return structured;
}

// Throws from inside a builder, so illegal properties fail the build rather than the call that
// supplied them.
void requireLegal(const PropertyMap& properties) {
  if (!EventRules::legalProperties(properties)) raise(ClientError::invalidReport);
}

}  // namespace

// The returned builder holds copies and no pointer to this object, so it can run after the call
// has returned and keeps the session id of the call. The name becomes an owned string because the
// view may point at a buffer that is gone by then. The clock is read when the builder runs.
EventBuilder SessionAnalytics::builderTimedAtBuild(std::string_view name, PropertyMap properties,
                                                   EventCategory category, PropertyMap structured) const {
  return [name = std::string(name), properties = std::move(properties), category, context = setup_.context,
          sessionId = sessionId_, structured = std::move(structured), clock = setup_.clock,
          sources = EventSources{setup_.random, setup_.host}] {
    return TelemetryEvent(name, properties, category, context, sessionId, std::nullopt, structured,
                          clock->now(), sources);
  };
}

void SessionAnalytics::screen(std::string_view name, PropertyMap properties) {
  PropertyMap structured;
  structured.emplace("$screen_name", std::string(graphemePrefix(name, screenNameCharacters)));
  enqueue(builderTimedAtBuild("$screen", std::move(properties), EventCategory::usage, std::move(structured)));
}

void SessionAnalytics::captureFailure(std::string_view operation, const CapturedError& error,
                                      PropertyMap properties) {
  // The exception entries are built here, during the call; only the event around them waits for
  // the builder.
  auto entries = ExceptionBuilder::failure(operation, error, true);
  // Replaces an "operation" the caller put in the properties, so the argument wins.
  properties.insert_or_assign("operation", BeaconryValue::token(operation));
  enqueue(builderTimedAtBuild("$exception", std::move(properties), EventCategory::diagnostics,
                              exceptionProperties(std::move(entries))));
}

void SessionAnalytics::captureError(const CapturedError& error, PropertyMap properties) {
  auto entries = ExceptionBuilder::swiftError(error, true);
  enqueue(builderTimedAtBuild("$exception", std::move(properties), EventCategory::diagnostics,
                              exceptionProperties(std::move(entries))));
}

void SessionAnalytics::captureAIGeneration(const AIGeneration& generation, PropertyMap properties,
                                           EventCategory category) {
  // The generation is checked when the event is built, so an invalid one fails like any invalid event.
  enqueue([properties = std::move(properties), category, context = setup_.context, sessionId = sessionId_,
           generation, clock = setup_.clock, sources = EventSources{setup_.random, setup_.host}] {
    return TelemetryEvent("$ai_generation", properties, category, context, sessionId, std::nullopt,
                          generation.properties(), clock->now(), sources);
  });
}

void SessionAnalytics::captureInference(const InferenceRun& run, PropertyMap properties,
                                        EventCategory category, bool includeDeviceState,
                                        std::optional<Date> at, double sampleRate) {
  const Date now = setup_.clock->now();
  // The time is settled at the call: a missing `at` becomes now, and a time that is not accepted
  // drops the run without an error.
  const auto accepted = EventTime::accepted(at.value_or(now), now);
  if (!accepted) return;
  // Sampling comes before the device state is read, so a run that is sampled out costs no device
  // read.
  if (!keepSample(properties, sampleRate)) return;
  PropertyMap deviceState;
  // Read at the call and not in the builder, so it describes the device when the run was reported.
  if (includeDeviceState) deviceState = DeviceState::current(setup_.deviceRoot).properties();
  enqueue([name = std::string("$ai_generation"), properties = std::move(properties), category,
           context = setup_.context, sessionId = sessionId_, time = *accepted, run,
           deviceState = std::move(deviceState), sources = EventSources{setup_.random, setup_.host}] {
    // The captured map is const inside the lambda, so the run's values are merged into a copy.
    // Where both hold the same key, the run's value replaces the device's.
    PropertyMap structured = deviceState;
    for (auto& [key, value] : run.properties()) structured.insert_or_assign(key, std::move(value));
    return TelemetryEvent(name, properties, category, context, sessionId, std::nullopt, structured, time,
                          sources);
  });
}

void SessionAnalytics::alias(std::string_view alias) {
  PropertyMap properties;
  properties.emplace("alias", std::string(alias));
  enqueue(builderTimedAtBuild("$create_alias", std::move(properties), EventCategory::usage, {}));
}

void SessionAnalytics::setPersonProperties(PropertyMap set, PropertyMap setOnce,
                                           std::vector<std::string> unset) {
  auto base = builderTimedAtBuild("$set", {}, EventCategory::usage, {});
  enqueue(
      [base = std::move(base), set = std::move(set), setOnce = std::move(setOnce), unset = std::move(unset)] {
        // These collections are put on the event after it is constructed, so they are checked here
        // first; one illegal key raises and no event is built.
        requireLegal(set);
        requireLegal(setOnce);
        for (const auto& key : unset) {
          if (!EventRules::legalKey(key)) raise(ClientError::invalidReport);
        }
        TelemetryEvent event = base();
        // Empty collections leave their field untouched: with one entry in `set` and nothing in
        // the other two, only event.set is assigned.
        if (!set.empty()) event.set = set;
        if (!setOnce.empty()) event.setOnce = setOnce;
        if (!unset.empty()) event.unset = unset;
        return event;
      });
}

void SessionAnalytics::identify(std::string distinctId, PropertyMap set, PropertyMap setOnce) {
  // Runs on the chain's worker with the context and session id of this call. An exception from the
  // client does not reach the caller; it only triggers the chain's failed hook.
  chain_->chain([distinctId = std::move(distinctId), set = std::move(set), setOnce = std::move(setOnce),
                 context = setup_.context, sessionId = sessionId_](TelemetryClient& client) {
    client.identify(distinctId, set, setOnce, context, sessionId);
  });
}

void SessionAnalytics::registerProperties(PropertyMap properties, bool once) {
  chain_->chain([properties = std::move(properties), once](TelemetryClient& client) {
    client.registerProperties(properties, once);
  });
}

void SessionAnalytics::unregister(std::string key) {
  chain_->chain([key = std::move(key)](TelemetryClient& client) { client.unregister(key); });
}

void SessionAnalytics::resetUser() {
  // Queued like other client work, so operations chained earlier from the same thread run before
  // the reset.
  chain_->chain([](TelemetryClient& client) { client.resetUser(); });
}

std::future<bool> SessionAnalytics::captureDurably(std::string_view name, PropertyMap properties,
                                                   EventCategory category, std::optional<Date> at) {
  // Answers with a ready false; submit on a chain without a client would instead return a future
  // holding ClientError::invalidEndpoint.
  if (!client()) {
    std::promise<bool> declined;
    declined.set_value(false);
    return declined.get_future();
  }
  // An exception thrown while building or recording the event comes out of the future's get(), and
  // the chain's failed and chained hooks are not run.
  return chain_->submit([name = std::string(name), properties = std::move(properties), category, at,
                         context = setup_.context, sessionId = sessionId_, clock = setup_.clock,
                         sources = EventSources{setup_.random, setup_.host}](TelemetryClient& client) {
    // Unlike in captureInference, now is read on the worker, so `at` is judged against the moment
    // this work runs, and a missing `at` takes that moment as the event's time.
    const Date now = clock->now();
    const auto accepted = EventTime::accepted(at.value_or(now), now);
    if (!accepted) return false;
    return client.record(
        TelemetryEvent(name, properties, category, context, sessionId, std::nullopt, {}, *accepted, sources));
  });
}

}  // namespace beaconry
