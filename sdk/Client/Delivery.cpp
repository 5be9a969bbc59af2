// TelemetryClient: delivering the journal in signed batches, removing what the service answered, and
// the back-off between failed attempts.
#include <algorithm>
#include <cmath>
#include <set>
#include <system_error>

#include "Client/ServiceReplies.h"
#include "Client/TelemetryClient.h"
#include "Client/Unlocked.h"
#include "Models/BeaconrySDK.h"
#include "Support/Errors.h"
#include "Support/Iso8601.h"
#include "Support/JsonRecord.h"

namespace beaconry {
namespace {

// Sends the journal's events to the service and removes them once they are answered. A flush joins
// the delivery already running or starts one, which prunes the journal, gets the identity, then
// alternates between picking a batch and sending it until nothing is left, the time budget is
// spent or it is stopped. The lock can be released on the way, so the epoch and the stop token are
// checked again before results are used. Failures push back the next automatic attempt.
constexpr std::chrono::seconds maximumAge{604'800};
constexpr std::size_t batchEvents = 100;
constexpr std::int64_t batchBytes = 900'000;
constexpr int failureCap = 10;
constexpr double longestWaitSeconds = 3'600;

// Only the full timestamp form that events are written in counts; anything else cannot be dated and
// is treated as too old to send.
std::optional<Date> eventTime(const std::string& timestamp) { return parseIso8601WithFraction(timestamp); }

std::string stringProperty(const PropertyMap& properties, std::string_view key, std::string fallback) {
  const auto found = properties.find(key);
  if (found == properties.end()) return fallback;
  if (const auto* text = found->second.get<std::string>()) return *text;
  return fallback;
}

}  // namespace

int TelemetryClient::flush(bool manual) {
  Lock lock(mutex_);
  persistSurveyCounts();
  if (privacyBusy_ || deletionOwed()) return 0;
  if (delivery_) {
    // The future is copied while the lock is held, because the running delivery resets delivery_
    // when it ends. Waiters get the same count, or the same exception, as the flush that started
    // it.
    const std::shared_future<int> running = delivery_->result;
    deliveryWaiters_ += 1;
    struct Done {
      int& waiters;
      // Declared after the lock and so destroyed before it; the count also falls when the shared
      // result throws.
      ~Done() { waiters -= 1; }
    } done{deliveryWaiters_};
    return unlocked(lock, [&] { return running.get(); });
  }
  // Only automatic calls respect the back-off. This comes after the join above, so an automatic
  // call still shares a delivery that is already running.
  if (!manual && environment_.clock->now() < nextAttempt_) return 0;

  std::promise<int> outcome;
  delivery_ = Delivery{outcome.get_future().share(), std::stop_source{}};
  const std::stop_token stop = delivery_->stop.get_token();
  try {
    const int delivered = deliver(lock, epoch_, stop);
    outcome.set_value(delivered);
    delivery_.reset();
    return delivered;
  } catch (...) {
    // Both paths settle the promise before clearing delivery_, so a waiter is never left without a
    // result.
    outcome.set_exception(std::current_exception());
    delivery_.reset();
    throw;
  }
}

int TelemetryClient::deliver(Lock& lock, std::int64_t generation, std::stop_token stop) {
  migrateLegacyQueue();
  migrateV2Queue();
  std::vector<TelemetryEvent> events = readJournal();
  const Date now = environment_.clock->now();
  const auto before = events.size();
  std::erase_if(events, [&](const TelemetryEvent& event) {
    const auto at = eventTime(event.timestamp);
    // An event exactly 604,800 seconds old is still kept. Events whose category is no longer
    // allowed go too, and all three cases add to the same expired counter.
    return !at || now - *at > maximumAge || !allowed(event.category);
  });
  if (events.size() != before) {
    increment(&QueueStatus::expired, static_cast<std::int64_t>(before - events.size()));
    save(events);
  }
  if (events.empty()) return 0;

  InstallationIdentity acting;
  try {
    acting = identity(lock, context(events.front()), generation, stop);
  } catch (...) {
    backOff();
    throw;
  }

  // The budget starts only once the identity is ready and is looked at after a batch, so a slow
  // enrolment does not use it up. Running out is not a failure: the back-off is cleared and the
  // rest waits for a later flush.
  const auto deadline = environment_.clock->continuous() + deliveryBudget;
  const std::string installation = acting.id.lowercaseText();
  int total = 0;
  while (true) {
    if (stop.stop_requested()) {
      backOff();
      raise(CancellationError::cancelled, "delivery stopped");
    }
    // A changed epoch ends the delivery quietly with what was sent so far and leaves the back-off
    // as it is.
    if (epoch_ != generation) return total;
    try {
      const std::vector<TelemetryEvent> batch = nextBatch(installation);
      if (batch.empty()) {
        resetBackOff();
        return total;
      }
      total += send(lock, batch, acting, generation, stop);
    } catch (...) {
      backOff();
      throw;
    }
    if (environment_.clock->continuous() >= deadline) {
      resetBackOff();
      return total;
    }
  }
}

AppContext TelemetryClient::context(const TelemetryEvent& event) const {
  AppContext context(stringProperty(event.properties, "$app_version", "development"),
                     stringProperty(event.properties, "$app_build", "0"),
                     stringProperty(event.properties, "$arch", AppContext::hostArchitecture()),
                     stringProperty(event.properties, "$os_version", "0.0"));
  return context;
}

std::vector<TelemetryEvent> TelemetryClient::nextBatch(const std::string& installation) {
  migrateLegacyQueue();
  migrateV2Queue();
  std::vector<TelemetryEvent> batch;
  std::int64_t bytes = 0;
  for (TelemetryEvent& event : readJournal()) {
    if (!allowed(event.category)) continue;
    // These ids are filled in only on the copies read for this batch. The journal on disk keeps
    // its events without them until they are removed by uuid.
    if (!event.distinctId) event.distinctId = installation;
    if (const auto anonymous = event.properties.find("$anon_distinct_id");
        anonymous != event.properties.end() && anonymous->second.isNull())
      anonymous->second = installation;
    std::int64_t length = batchBytes;
    try {
      length = static_cast<std::int64_t>(event.encode().size());
    } catch (const std::system_error&) {
      // An event that does not encode counts as a full batch: it goes alone, and its failure is met there.
    }
    // Stopping at the first event that does not fit keeps the journal's order. After 600,000
    // bytes, an event of 300,000 still fits exactly, but one of 400,000 ends the batch even if a
    // smaller one follows.
    if (batch.size() >= batchEvents || bytes + length > batchBytes) break;
    bytes += length;
    batch.push_back(std::move(event));
  }
  return batch;
}

int TelemetryClient::send(Lock& lock, const std::vector<TelemetryEvent>& batch,
                          const InstallationIdentity& identity, std::int64_t generation,
                          std::stop_token stop) {
  Json body = Json::object();
  body["schemaVersion"] = 2;
  body["source"] = "native";
  body["subjectId"] = identity.id.lowercaseText();
  body["sdk"] = Json{{"name", BeaconrySDK::familyToken}, {"version", BeaconrySDK::version}};
  Json events = Json::array();
  for (const auto& event : batch) events.push_back(event.toJson());
  body["events"] = std::move(events);
  if (allowed(EventCategory::diagnostics)) body["queue"] = currentQueueStatus().toJson();

  const TransportResponse response = send(lock, "api/v2/batch", body, &identity, stop);
  if (response.status != 200)
    raise(ClientError::storageUnavailable, "batch answered " + std::to_string(response.status));
  const auto results = decodeReceipt(response.body);
  if (results.size() != batch.size()) raise(ClientError::invalidReport, "receipt count");
  // An equal count, indices in range and no repeats together prove that each event of the batch is
  // answered exactly once, which is what allows the whole batch to be removed below.
  std::vector<bool> named(batch.size(), false);
  std::int64_t rejected = 0;
  for (const auto& result : results) {
    if (result.index < 0 || result.index >= static_cast<std::int64_t>(batch.size()))
      raise(ClientError::invalidReport, "receipt index");
    if (result.status == BatchResult::Status::unknown) raise(ClientError::invalidReport, "receipt status");
    const auto index = static_cast<std::size_t>(result.index);
    // A rejected event is counted without comparing its uuid, and leaves the journal like the
    // others, so it is not sent again.
    if (result.status == BatchResult::Status::rejected)
      rejected += 1;
    else if (result.uuid != batch[index].uuid)
      raise(ClientError::invalidReport, "receipt uuid");
    if (named[index]) raise(ClientError::invalidReport, "receipt repeats an event");
    named[index] = true;
  }
  if (stop.stop_requested()) raise(CancellationError::cancelled, "delivery stopped");
  // The journal and the counters are still untouched here, so a reply that arrives after sharing
  // changed alters neither.
  if (epoch_ != generation) raise(CancellationError::cancelled, "sharing changed during delivery");

  increment(&QueueStatus::rejected, rejected);
  migrateLegacyQueue();
  migrateV2Queue();
  std::set<Uuid> answered;
  for (const auto& event : batch) answered.insert(event.uuid);
  // The journal is read again because events may have been added while the request was out. Only
  // the uuids of this batch are taken away.
  std::vector<TelemetryEvent> remaining = readJournal();
  std::erase_if(remaining, [&](const TelemetryEvent& event) { return answered.contains(event.uuid); });
  save(remaining);
  return static_cast<int>(batch.size());
}

void TelemetryClient::backOff() {
  failures_ = std::min(failures_ + 1, failureCap);
  double factor = 1.0;
  try {
    factor = 0.75 + 0.5 * environment_.random->uniform();
  } catch (const std::system_error&) {
    // A failing source leaves the factor at 1: a back-off without spread still backs off.
  }
  // The first failure gives 5 × 2 = 10 seconds, spread to between 7.5 and 12.5 for a uniform value
  // from 0 to 1. The tenth gives 5,120, cut to 3,600 before the spread, so the real wait can reach
  // 4,500.
  const double wait = std::min(5.0 * std::exp2(failures_), longestWaitSeconds) * factor;
  nextAttempt_ = environment_.clock->now() +
                 std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(wait));
}

void TelemetryClient::resetBackOff() {
  failures_ = 0;
  // The earliest possible date lies behind any clock reading, so the next automatic flush is not
  // held back.
  nextAttempt_ = Date::min();
}

}  // namespace beaconry
