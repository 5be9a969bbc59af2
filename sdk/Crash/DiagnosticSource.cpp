// The diagnostic source's subscriber list.
#include "Crash/DiagnosticSource.h"

#include <algorithm>

namespace beaconry {

// Keeps a list of subscribers and passes each batch of payloads to them in turn. One mutex covers
// changes to the list and whole deliveries, so the list cannot change under a running loop. The
// mutex is not recursive, so a callback must not call back into the same source. Adding a
// subscriber twice still gives it one call per delivery.
void DiagnosticSource::add(DiagnosticSubscriber* subscriber) {
  const std::lock_guard lock(mutex_);
  if (std::find(subscribers_.begin(), subscribers_.end(), subscriber) == subscribers_.end()) {
    subscribers_.push_back(subscriber);
  }
}

void DiagnosticSource::remove(DiagnosticSubscriber* subscriber) {
  // Deliveries hold the same lock throughout, so none is using the subscriber after this.
  const std::lock_guard lock(mutex_);
  std::erase(subscribers_, subscriber);
}

void DiagnosticSource::deliver(const std::vector<DiagnosticPayload>& payloads) {
  const std::lock_guard lock(mutex_);
  for (auto* subscriber : subscribers_) subscriber->didReceive(payloads);
}

void DiagnosticSource::deliver(const std::vector<MetricPayload>& payloads) {
  const std::lock_guard lock(mutex_);
  for (auto* subscriber : subscribers_) subscriber->didReceive(payloads);
}

std::size_t DiagnosticSource::subscriberCount() const {
  const std::lock_guard lock(mutex_);
  return subscribers_.size();
}

DiagnosticSource& DiagnosticSource::shared() {
  // Created on first use; the language makes that initialisation happen once even when threads
  // race.
  static DiagnosticSource source;
  return source;
}

}  // namespace beaconry
