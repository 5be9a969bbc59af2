// Capture, numbering, the choice buffer and the chain's failure text.
#include "Analytics/SessionAnalytics.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "Crash/CrashReporter.h"
#include "Models/Measurements.h"

namespace beaconry {

namespace {

constexpr std::string_view sequenceKey = "$session_seq";
constexpr std::string_view sampleRateKey = "$sample_rate";

AnalyticsSetup withDefaults(AnalyticsSetup setup) {
  // Filled in before the setup is stored, since `setup_` is const from then on.
  if (!setup.rearmCrashes) setup.rearmCrashes = &CrashReporter::rearm;
  return setup;
}

}  // namespace

// `setup` is moved away by the first initializer, so the later ones read `setup_`. That relies on
// `setup_` being declared before the members built from it.
SessionAnalytics::SessionAnalytics(AnalyticsSetup setup)
    : setup_(withDefaults(std::move(setup))),
      sessionId_(Uuid::random(*setup_.random)),
      launchedAt_(setup_.launchedAt),
      sessionHistory_{{sessionId_, setup_.launchedAt}},
      activeSince_(setup_.clock->now()) {
  CollectionChain::Hooks hooks;
  // The text is set on the main thread, and only while this object (the owner of the text) lives.
  hooks.failed = [alive = std::weak_ptr<bool>(alive_), status = setup_.setCollectionStatus] {
    if (alive.lock() && status) status(std::string(queueingFailureText));
  };
  hooks.chained = setup_.burstFlush;
  chain_ = std::make_unique<CollectionChain>(setup_.client, setup_.executor, std::move(hooks));
}

CollectionPreferences SessionAnalytics::currentPreferences() const {
  return setup_.preferences ? setup_.preferences() : CollectionPreferences{};
}

EventBuilder SessionAnalytics::builder(std::string_view name, PropertyMap properties, EventCategory category,
                                       Date at, PropertyMap structured) const {
  // The session id is copied now, so an event still waiting on the chain keeps its session even if
  // a rotation replaces `sessionId_` first. The random source and host are held as plain pointers.
  return [name = std::string(name), properties = std::move(properties), category, context = setup_.context,
          sessionId = sessionId_, at, structured = std::move(structured),
          sources = EventSources{setup_.random, setup_.host}] {
    return TelemetryEvent(name, properties, category, context, sessionId, std::nullopt, structured, at,
                          sources);
  };
}

void SessionAnalytics::capture(std::string_view name, PropertyMap properties, EventCategory category,
                               std::optional<Date> at, double sampleRate) {
  const Date now = setup_.clock->now();
  const auto accepted = EventTime::accepted(at.value_or(now), now);
  if (!accepted) return;
  // Sampling comes after the time check and before enqueue, so a stale event uses no draw and a
  // sampled-out event uses no sequence number.
  if (!keepSample(properties, sampleRate)) return;
  enqueue(builder(name, std::move(properties), category, *accepted, {}));
}

bool SessionAnalytics::keepSample(PropertyMap& properties, double sampleRate) {
  // NaN compares false here, so a rate that is not a number keeps every event untouched.
  if (!(sampleRate < 1.0)) return true;
  // A negative rate becomes 0, and no draw in [0, 1) is below 0, so every such event is dropped.
  // With a rate of 0.25, a draw of 0.1 keeps the event and a draw of exactly 0.25 drops it.
  const double rate = std::max(sampleRate, 0.0);
  const double draw = setup_.draw ? setup_.draw() : setup_.random->uniform();
  if (!(draw < rate)) return false;
  // Replaces a value the caller put under the same key. Events at a rate of 1 or more return
  // earlier and are not stamped.
  properties.insert_or_assign(std::string(sampleRateKey), rate);
  return true;
}

void SessionAnalytics::enqueueNow(std::string_view name, PropertyMap properties, EventCategory category,
                                  PropertyMap structured) {
  const Date now = setup_.clock->now();
  const auto accepted = EventTime::accepted(now, now);
  if (!accepted) return;
  enqueue(builder(name, std::move(properties), category, *accepted, std::move(structured)));
}

void SessionAnalytics::markReady(std::string_view stage) {
  // Measured from `launchedAt_` and not `setup_.launchedAt`, because setLaunchedAt may have moved
  // the origin since construction.
  const double ms = std::chrono::duration<double, std::milli>(setup_.clock->now() - launchedAt_).count();
  PropertyMap properties;
  properties.emplace("stage", BeaconryValue::token(stage));
  properties.emplace("durationMs", BeaconryValue::duration(ms));
  enqueueNow("app.ready", std::move(properties), EventCategory::diagnostics);
}

void SessionAnalytics::enqueue(EventBuilder build) {
  std::optional<std::int64_t> sequence;
  // Numbered here, before the paths split, so buffered and chained events share one order starting
  // at 1. The number is spent even if the event later fails to build or finds the buffer full, so
  // gaps can occur.
  if (!setup_.options.sessionPolicy.isPerProcess()) sequence = ++sessionSequence_;

  if (setup_.options.bufferBeforeChoice && !currentPreferences().hasChosen && client()) {
    try {
      // Built on the calling thread, unlike the chained path, so that replay can read the finished
      // event's category. `build` is called and not moved, which leaves it usable by the chain
      // below if it throws.
      TelemetryEvent event = build();
      if (sequence) event.properties.insert_or_assign(std::string(sequenceKey), *sequence);
      bufferBeforeChoice(std::move(event));
      return;
    } catch (...) {
      // An invalid event goes down the chain, where its failure sets the text as any other would.
    }
  }

  chain_->chain([build = std::move(build), sequence](TelemetryClient& client) {
    TelemetryEvent event = build();
    if (sequence) event.properties.insert_or_assign(std::string(sequenceKey), *sequence);
    client.record(std::move(event));
  });
}

bool SessionAnalytics::bufferedYoungEnough(const BufferedEvent& entry, Date now) const {
  // The limit is inclusive: an entry exactly 600 s old still counts, one of 601 s does not. If the
  // clock was set back, the age is negative and the entry counts as young.
  return now - entry.at <= choiceBufferAge;
}

void SessionAnalytics::bufferBeforeChoice(TelemetryEvent event) {
  const Date now = setup_.clock->now();
  // Expired entries go first, so they free their places before the limit is checked.
  std::erase_if(choiceBuffer_, [&](const BufferedEvent& entry) { return !bufferedYoungEnough(entry, now); });
  // With 100 young entries held, the new event is the one dropped; the earliest ones stay.
  if (choiceBuffer_.size() >= choiceBufferLimit) return;
  choiceBuffer_.push_back({std::move(event), now});
}

void SessionAnalytics::replayChoiceBuffer(const CollectionPreferences& preferences) {
  const Date now = setup_.clock->now();
  std::deque<BufferedEvent> taken;
  // The member is emptied before anything is chained, so no entry can be replayed twice.
  taken.swap(choiceBuffer_);
  for (auto& entry : taken) {
    // Checked again here, since old entries are otherwise removed only when another event enters
    // the buffer.
    if (!bufferedYoungEnough(entry, now)) continue;
    // Every category other than usage follows the diagnostics switch.
    const bool enabled =
        entry.event.category == EventCategory::usage ? preferences.usage : preferences.diagnostics;
    if (!enabled) continue;
    // Goes straight to the chain: the event already carries its sequence number, and enqueue would
    // give it a second one.
    chain_->chain([event = std::move(entry.event)](TelemetryClient& client) { client.record(event); });
  }
}

}  // namespace beaconry
