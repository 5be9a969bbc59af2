// Sessions, the application's lifecycle events, the install record, aggregates and timings.
#include <algorithm>
#include <chrono>

#include "Analytics/SessionAnalytics.h"

namespace beaconry {

SessionAnalytics::~SessionAnalytics() {
  // After stopAnalytics the list is empty, so no token is removed twice.
  for (const auto token : lifecycleObservers_) activity().remove(token);
}

ApplicationActivity& SessionAnalytics::activity() const {
  return setup_.activity != nullptr ? *setup_.activity : ApplicationActivity::shared();
}

void SessionAnalytics::setFirstSessionStart(Date startedAt) {
  if (!sessionHistory_.empty()) sessionHistory_.front().startedAt = startedAt;
}

void SessionAnalytics::observeForeground() {
  // weak_from_this is empty until a shared_ptr owns the object, so this cannot be done in the
  // constructor.
  const std::weak_ptr<SessionAnalytics> weak = weak_from_this();
  lifecycleObservers_.push_back(activity().observe(
      [weak] {
        if (const auto self = weak.lock()) self->becameActive();
      },
      [weak] {
        if (const auto self = weak.lock()) self->resignedActive();
      }));
}

void SessionAnalytics::becameActive() {
  const Date now = setup_.clock->now();
  // Rotation comes before the event is queued, so that "$app_opened" already belongs to the new
  // session and takes its first number.
  rotateSessionIfIdle(now);
  activeSince_ = now;
  enqueueNow("$app_opened", {}, EventCategory::usage);
}

void SessionAnalytics::resignedActive() {
  // Both events are queued before the idle time starts, and "$app_backgrounded" gets the lower
  // sequence number.
  enqueueNow("$app_backgrounded", {}, EventCategory::usage);
  endForegroundSession();
  inactiveSince_ = setup_.clock->now();
}

void SessionAnalytics::rotateSessionIfIdle(Date now) {
  const auto minutes = setup_.options.sessionPolicy.minutes();
  if (!minutes || !inactiveSince_) return;
  const Date since = *inactiveSince_;
  // Cleared before the idle time is judged, so each resign is weighed once. A second activation
  // without a resign in between returns above and cannot rotate.
  inactiveSince_.reset();
  const double idle = std::chrono::duration<double>(now - since).count();
  // Reaching the limit is enough: with 30 minutes, 1799 s idle keeps the session and 1800 s starts
  // a new one.
  if (static_cast<double>(*minutes) * 60.0 > idle) return;

  sessionId_ = Uuid::random(*setup_.random);
  // Numbering restarts with the new id, so the next numbered event gets 1.
  sessionSequence_ = 0;
  sessionHistory_.push_back({sessionId_, now});
  // Drops the oldest entries from the front. With 51 entries, end minus 50 is the second one, so
  // exactly one is erased.
  if (sessionHistory_.size() > sessionHistoryLimit) {
    sessionHistory_.erase(sessionHistory_.begin(),
                          sessionHistory_.end() - static_cast<std::ptrdiff_t>(sessionHistoryLimit));
  }
  // The crash record has to follow the new id, or a later crash would be attributed to the session
  // that just ended.
  if (setup_.lifecycle.contains(LifecycleOptions::crashes) && client() && setup_.rearmCrashes) {
    setup_.rearmCrashes(setup_.dataDirectory / "crashes", sessionId_, setup_.context);
  }
}

void SessionAnalytics::endForegroundSession() {
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(setup_.clock->now() - activeSince_);
  PropertyMap properties;
  properties.emplace("durationMs", BeaconryValue::duration(static_cast<std::int64_t>(elapsed.count())));
  enqueueNow("$session_end", std::move(properties), EventCategory::usage);
}

void SessionAnalytics::stopAnalytics() {
  for (const auto token : lifecycleObservers_) activity().remove(token);
  // Cleared so the destructor does not remove the same tokens again.
  lifecycleObservers_.clear();
  if (setup_.lifecycle.contains(LifecycleOptions::foreground)) endForegroundSession();
}

void SessionAnalytics::recordInstallOrUpdate() {
  const auto preferences = currentPreferences();
  // Returning here leaves the stored record untouched, so an install or update seen before usage
  // is chosen can still be reported by a later call.
  if (!analyticsStarted_ || !setup_.lifecycle.contains(LifecycleOptions::installs) ||
      !preferences.hasChosen || !preferences.usage || !client() || !setup_.defaults) {
    return;
  }
  const DefaultsDictionary current{{"version", setup_.context.appVersion},
                                   {"build", setup_.context.appBuild}};
  const auto stored = setup_.defaults->dictionary(installRecordKey);
  // An absent record never equals `current`, so a first install passes on to the write below.
  if (stored == current) return;
  // Written before the event exists, so a refused event is not retried on every launch.
  setup_.defaults->set(installRecordKey, current);
  if (!stored) {
    enqueueNow("$app_installed", {}, EventCategory::usage);
    return;
  }
  const auto previous = [&](const char* key) {
    const auto found = stored->find(key);
    // A record lacking one of the keys reports an empty string for it, and the event is still
    // sent.
    return found == stored->end() ? std::string() : found->second;
  };
  PropertyMap properties;
  properties.emplace("previous_version", previous("version"));
  properties.emplace("previous_build", previous("build"));
  enqueueNow("$app_updated", std::move(properties), EventCategory::usage);
}

void SessionAnalytics::aggregate(std::string_view name, double value, PropertyMap properties,
                                 EventCategory category) {
  aggregator_.add(value, Aggregator::Key(name, std::move(properties), category));
}

void SessionAnalytics::emitAggregates() {
  // Each summary is timed at this call, not when its samples were added, and is numbered and
  // buffered like other events of the SDK's own.
  for (auto& [key, summary] : aggregator_.drain()) enqueueNow(key.name, std::move(summary), key.category);
}

void SessionAnalytics::recordTiming(std::string_view name, PropertyMap properties, EventCategory category,
                                    const BeaconryTimer& timer, std::string_view outcome) {
  // Assigned and not emplaced, so the measured duration and outcome win over caller properties
  // with the same names.
  properties.insert_or_assign("durationMs", timer.elapsedMs());
  properties.insert_or_assign("outcome", outcome);
  enqueueNow(name, std::move(properties), category);
}

bool SessionAnalytics::isCancellation(const std::exception_ptr& error) {
  try {
    // An exception_ptr reveals its type only when rethrown. `error` must not be null; timed meets
    // this by calling from inside its catch block.
    std::rethrow_exception(error);
  } catch (const std::system_error& e) {
    // Qualified because the plain name would find this member function and not the free one.
    return beaconry::isCancellation(e);
  } catch (...) {
    // Only a system error can name a cancellation.
    return false;
  }
}

}  // namespace beaconry
