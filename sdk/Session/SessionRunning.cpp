// The session's running life: start, the periodic loop, flushes, stop and the queue counters.
//
// Coroutines here never build a temporary with a destructor in a co_await expression (see
// Host/Task.h): calls and futures are named first. They catch std::exception only, so an owner gone
// (which is no std::exception) always ends the task before it touches this object again.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

#include "Session/FeedbackSession.h"
#include "Support/Errors.h"

namespace beaconry {

namespace {

constexpr std::string_view deliveryFailedText =
    "Automatic delivery could not finish. Local app work is unaffected.";
constexpr std::string_view deletionPendingText =
    "Deletion is pending. Retry deletion to finish; automatic collection is blocked.";

bool cancelled(const std::stop_token& stop) { return stop.stop_requested(); }

}  // namespace

TaskContext FeedbackSession::taskContext(std::stop_token stop) {
  return TaskContext{executor_.get(), pool_.get(), std::move(stop),
                     std::weak_ptr<const void>(std::static_pointer_cast<const void>(shared_from_this()))};
}

std::int64_t FeedbackSession::millisecondsSince(Date since) const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(host_.clock->now() - since).count();
}

void FeedbackSession::start(std::optional<Date> launchedAt) {
  if (retryTask_) return;
  if (launchedAt) {
    analytics_->setLaunchedAt(*launchedAt);
    const auto& history = analytics_->sessionHistory();
    if (!history.empty()) analytics_->setFirstSessionStart(std::min(history.front().startedAt, *launchedAt));
  }
  startupMilliseconds_ =
      std::clamp<std::int64_t>(millisecondsSince(analytics_->launchedAt()), 0, startupLimitMs);
  updateCollection();
  analytics_->setAnalyticsStarted(true);
  if (lifecycle_.contains(LifecycleOptions::installs)) analytics_->recordInstallOrUpdate();
  if (lifecycle_.contains(LifecycleOptions::crashes)) analytics_->startCrashReporting();
  if (lifecycle_.contains(LifecycleOptions::foreground)) analytics_->observeForeground();
  if (lifecycle_.contains(LifecycleOptions::metrics)) analytics_->startMetrics();
  analytics_->startDeviceProfile();

  retryTask_ = Running{{}, ++generations_};
  loop(taskContext(retryTask_->stop.get_token()));
}

Task<> FeedbackSession::loop(TaskContext context) {
  for (;;) {
    if (cancelled(context.stop)) co_return;
    Task<> retrying = retryOnce(context, false);
    co_await std::move(retrying);
    Task<> flushing = flushCollection(context);
    co_await std::move(flushing);
    try {
      co_await sleepFor(loopInterval);
    } catch (const std::system_error&) {
      co_return;
    }
  }
}

Task<> FeedbackSession::retry(bool manual) { return retryOnce(taskContext(), manual); }

Task<> FeedbackSession::retryOnce(TaskContext context, bool manual) {
  if (!client_ || busy.get()) co_return;
  busy.set(true);
  auto feedback = client_;
  auto pass = [feedback, manual] { return feedback->retry(manual); };
  std::vector<FeedbackDelivery> results;
  try {
    results = co_await offload(pass);
  } catch (const std::exception& error) {
    busy.set(false);
    if (cancelled(context.stop)) throw;
    showError(error);
    co_return;
  }
  if (!results.empty()) show(results.back());
  Task<> reloading = reload(context);
  co_await std::move(reloading);
  busy.set(false);
}

Task<> FeedbackSession::reload(TaskContext) {
  if (!client_) co_return;
  auto feedback = client_;
  auto read = [feedback] { return feedback->pending(); };
  try {
    auto queue = co_await offload(read);
    pending.set(std::move(queue));
  } catch (const std::exception& error) {
    showError(error);
  }
}

Task<> FeedbackSession::flushCollection() { return flushCollection(taskContext()); }

Task<> FeedbackSession::flushCollection(TaskContext context) {
  analytics_->emitAggregates();
  auto chained = analytics_->chain().barrier();
  co_await std::move(chained);
  if (collector_) {
    auto drained = analytics_->drainSpool();
    co_await std::move(drained);
  }
  Task<> refreshingFirst = refreshQueueStatus(context);
  co_await std::move(refreshingFirst);

  bool owed = false;
  if (collector_) {
    auto collector = collector_;
    auto check = [collector] { return collector->deletionPending(); };
    owed = co_await offload(check);
  }
  deletionPending.set(owed);
  if (owed) {
    privacyStatus.set(std::string(deletionPendingText));
    co_return;
  }
  if (collector_) {
    auto collector = collector_;
    auto deliver = [collector] { return collector->flush(false); };
    try {
      co_await offload(deliver);
    } catch (const std::system_error& error) {
      if (cancelled(context.stop)) throw;
      // A new sharing choice or a privacy action stops a delivery in flight and sets its own text,
      // which a failure text arriving after it would contradict; the next flush delivers.
      if (!isCancellation(error)) collectionStatus.set(std::string(deliveryFailedText));
    } catch (const std::exception&) {
      if (cancelled(context.stop)) throw;
      collectionStatus.set(std::string(deliveryFailedText));
    }
  }
  Task<> refreshing = refreshQueueStatus(context);
  co_await std::move(refreshing);
}

Task<> FeedbackSession::refreshQueueStatus() { return refreshQueueStatus(taskContext()); }

Task<> FeedbackSession::refreshQueueStatus(TaskContext context) {
  if (!collector_) {
    queueStatus.set(std::nullopt);
    co_return;
  }
  auto collector = collector_;
  auto read = [collector] { return collector->queueStatus(); };
  std::optional<QueueStatus> counted;
  try {
    counted = co_await offload(read);
  } catch (const std::exception&) {
    if (cancelled(context.stop)) throw;
  }
  queueStatus.set(counted);
}

std::string FeedbackSession::queueStatusDescription() const {
  const auto& counts = queueStatus.get();
  if (!counts) return "Automatic queue: status unavailable.";
  const std::string separator = " \u00B7 ";
  return "Automatic queue: " + std::to_string(counts->pending) + " pending" + separator +
         std::to_string(counts->expired) + " expired" + separator + std::to_string(counts->dropped) +
         " dropped" + separator + std::to_string(counts->rejected) + " rejected";
}

void FeedbackSession::scheduleBurstFlush() {
  if (!retryTask_ || burstFlush_) return;
  burstFlush_ = Running{{}, ++generations_};
  burst(taskContext(burstFlush_->stop.get_token()), burstFlush_->generation);
}

Task<> FeedbackSession::burst(TaskContext context, std::uint64_t generation) {
  try {
    co_await sleepFor(burstDelay);
  } catch (const std::system_error&) {
    co_return;
  }
  if (cancelled(context.stop)) co_return;
  Task<> flushing = flushCollection(context);
  co_await std::move(flushing);
  // A stop and a later start may have arranged another burst meanwhile; only this one's place is freed.
  if (burstFlush_ && burstFlush_->generation == generation) burstFlush_.reset();
}

void FeedbackSession::stop() {
  analytics_->emitAggregates();
  record(NativeEvent(NativeEvent::SessionEnded{millisecondsSince(startedAt_)}));
  analytics_->stopAnalytics();
  if (burstFlush_) burstFlush_->stop.request_stop();
  burstFlush_.reset();
  if (retryTask_) retryTask_->stop.request_stop();
  retryTask_.reset();
  if (client_) {
    auto feedback = client_;
    pool_->run([feedback] { feedback->stopDelivery(); });
  }
}

Task<> FeedbackSession::stopAndPersist(double flushTimeout) { return persist(taskContext(), flushTimeout); }

namespace {

// The children of a persisting stop: whichever ends first stops the other.
Task<> flushChild(TaskContext, std::stop_source group, Task<> flush) {
  try {
    co_await flush;
  } catch (const std::exception&) {
    // The flush was best effort; either way its end stops the wait.
  }
  group.request_stop();
}

Task<> sleepChild(TaskContext, std::stop_source group, std::chrono::nanoseconds wait) {
  try {
    co_await sleepFor(wait);
  } catch (const std::exception&) {
    // A sleep cut short counts as slept.
  }
  group.request_stop();
}

}  // namespace

Task<> FeedbackSession::persist(TaskContext context, double flushTimeout) {
  stop();
  auto chained = analytics_->chain().barrier();
  co_await std::move(chained);
  // NaN and values of 0 or less mean no flush; a huge timeout would overflow the nanosecond count.
  if (flushTimeout > 0) {
    const double seconds = std::min(flushTimeout, maximumFlushTimeout);
    const auto wait = std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9));
    std::stop_source group;
    TaskContext child = context;
    child.stop = group.get_token();
    Task<> flush = flushCollection(child);
    Task<> flushing = flushChild(child, group, flush);
    Task<> sleeping = sleepChild(child, group, wait);
    co_await flushing;
    co_await sleeping;
  }
  if (client_) {
    auto feedback = client_;
    auto halt = [feedback] { feedback->stopDelivery(); };
    co_await offload(halt);
  }
}

}  // namespace beaconry
