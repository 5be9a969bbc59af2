// The usage-event sink: environment gate, bounded lists, milestones, throttles and forwarding.
#include "Integration/ZoetraEventSink.h"

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <typeinfo>

#include "Base/PlatformError.h"
#include "Base/ZoetraDefaults.h"
#include "Engine/EngineError.h"

namespace zoetra {
namespace {

// Collects events and failures in two bounded lists and hands each on to a hook, if one is set.
// Throttled events and newly reached milestones pass their own check first and then go through
// note(), where the enabled gate sits. The lock is not recursive, so each path releases it before
// calling note() or a hook. Reached milestones are kept under this key in the defaults store and
// survive a restart.
const QString kMilestonesKey = QStringLiteral("events.milestones");

// Adds first, then drops from the front: a full list of 500 grows to 501 and loses its oldest
// entry.
template <class T>
void appendBounded(std::vector<T>& list, T value, std::size_t limit) {
  list.push_back(std::move(value));
  if (list.size() > limit) list.erase(list.begin(), list.begin() + std::ptrdiff_t(list.size() - limit));
}

}  // namespace

ZoetraEventSink& ZoetraEventSink::shared() {
  // Never destroyed: reports may still arrive from other threads while the process exits.
  static ZoetraEventSink* const instance = new ZoetraEventSink(processEnvironment(), ZoetraDefaults::store());
  return *instance;
}

ZoetraEventSink::ZoetraEventSink(const Environment& environment, std::shared_ptr<DefaultsStore> defaults)
    : enabled_(allowed(environment)), defaults_(std::move(defaults)) {
  for (const QString& raw : defaults_->stringArray(kMilestonesKey).value_or(QStringList()))
    reached_.insert(raw);
}

bool ZoetraEventSink::allowed(const Environment& environment) {
  const auto beaconry = environment.find(QStringLiteral("ZOETRA_BEACONRY"));
  // Tested before the other variables, so "1" wins over all of them; any other value has no
  // effect.
  if (beaconry != environment.end() && beaconry->second == u"1") return true;
  // Presence alone counts, an empty value included.
  for (const char* variable :
       {"ZOETRA_DATA_ROOT", "ZOETRA_OPEN", "ZOETRA_MEASURE", "ZOETRA_EXPORT_PROBE", "ZOETRA_SNAPSHOT_PATH",
        "ZOETRA_CAPTURE_WINDOW", "ZOETRA_RECORD_SELF", "ZOETRA_DEFAULTS_SUITE"}) {
    if (environment.count(QLatin1String(variable))) return false;
  }
  return true;
}

void ZoetraEventSink::setForward(Forward forward) {
  std::lock_guard lock(mutex_);
  forward_ = std::move(forward);
}

void ZoetraEventSink::setForwardFailure(ForwardFailure forwardFailure) {
  std::lock_guard lock(mutex_);
  forwardFailure_ = std::move(forwardFailure);
}

void ZoetraEventSink::note(const ZoetraEvent& event) {
  if (!enabled_) return;
  Forward forward;
  {
    std::lock_guard lock(mutex_);
    appendBounded(delivered_, event, kMaxDelivered);
    // The hook is copied under the lock and called after it, so it may call note() again without
    // deadlock, and setForward() may replace it meanwhile.
    forward = forward_;
  }
  if (forward) forward(event);
}

void ZoetraEventSink::noteThrottled(const ZoetraEvent& event, const QString& key, double intervalSeconds,
                                    Clock::time_point now) {
  {
    std::lock_guard lock(mutex_);
    const auto last = lastThrottled_.find(key);
    if (last != lastThrottled_.end() &&
        std::chrono::duration<double>(now - last->second).count() < intervalSeconds) {
      return;
    }
    // Only an event let through moves the time. With an interval of 2, events at 0, 1.5 and 2.1
    // seconds pass, drop and pass. The time is recorded even when the sink is disabled.
    lastThrottled_[key] = now;
  }
  note(event);
}

void ZoetraEventSink::reach(ZoetraEvent::Milestone milestone) {
  {
    std::lock_guard lock(mutex_);
    // insert() tells whether the name was new, so of two threads reaching the same milestone only
    // one goes on to note it.
    if (!reached_.insert(ZoetraEvent::rawValue(milestone)).second) return;
    writeReached();
  }
  note(ZoetraEvent::milestone(milestone));
}

// Must run before the first reach(): that call writes the key, and this one would then return
// without marking the rest.
void ZoetraEventSink::adoptExisting(bool alreadyInUse) {
  std::lock_guard lock(mutex_);
  // Any stored value, even one of the wrong type, means the adoption already happened.
  if (defaults_->contains(kMilestonesKey)) return;
  if (alreadyInUse) {
    for (const auto milestone : ZoetraEvent::allMilestones) reached_.insert(ZoetraEvent::rawValue(milestone));
  }
  // Written even when the set is empty, so that the key exists and later launches leave the
  // milestones alone.
  writeReached();
}

void ZoetraEventSink::writeReached() {
  // std::set keeps the raw values in ascending order already.
  defaults_->setStringArray(kMilestonesKey, QStringList(reached_.begin(), reached_.end()));
}

void ZoetraEventSink::noteFailure(const QString& operation, const QString& domain, std::int64_t code) {
  if (!enabled_) return;
  // The domain is cut to length but not turned into a token, so its capitals and punctuation stay.
  Failure failure{ZoetraEvent::token(operation), domain.left(kMaxDomainLength), code};
  ForwardFailure forward;
  {
    std::lock_guard lock(mutex_);
    appendBounded(failures_, failure, kMaxFailures);
    forward = forwardFailure_;
  }
  if (forward) forward(failure.operation, failure.domain, failure.code);
}

// Reduces the error to its domain and code, so its message text goes into neither the list nor the
// hook.
void ZoetraEventSink::noteFailure(const QString& operation, const std::exception& error) {
  const PlatformError platform = PlatformError::of(error);
  noteFailure(operation, platform.domain, platform.code);
}

void ZoetraEventSink::noteFailure(const QString& operation, const std::exception_ptr& error) {
  const PlatformError platform = PlatformError::of(error);
  noteFailure(operation, platform.domain, platform.code);
}

void ZoetraEventSink::command(const QString& commandID, const QString& via) {
  shared().note(ZoetraEvent::command(commandID, via));
}

void ZoetraEventSink::clearDelivered() {
  std::lock_guard lock(mutex_);
  delivered_.clear();
  failures_.clear();
}

std::vector<ZoetraEvent> ZoetraEventSink::delivered() const {
  // The copy is made while the lock is still held, so the caller can walk it while other threads
  // go on noting.
  std::lock_guard lock(mutex_);
  return delivered_;
}

std::vector<ZoetraEventSink::Failure> ZoetraEventSink::failures() const {
  std::lock_guard lock(mutex_);
  return failures_;
}

}  // namespace zoetra
