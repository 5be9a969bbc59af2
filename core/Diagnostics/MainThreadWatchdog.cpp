// The main-thread watchdog: its stretches, and the poll function of the main GLib context that sees
// the main loop wait.
#include "Diagnostics/MainThreadWatchdog.h"

#include <glib.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>
#include <algorithm>
#include <chrono>

namespace zoetra {

namespace {

// start() puts a wrapper around the poll function of the default GLib context, and stop() puts the
// earlier function back. The wrapper reports to the observing watchdog just before and just after
// a poll that may sleep. observe() turns these reports into stretches: a wake stores its time, and
// the next wait closes the stretch and updates the longest and the count. The poll function is a
// plain C callback without user data, so it finds the watchdog and its clock through file-level
// pointers.
Q_LOGGING_CATEGORY(lcWatchdog, "com.virovadivirur.zoetra.watchdog")

// The one watchdog the poll reports to, and the poll function it wraps; main thread only.
MainThreadWatchdog* observing = nullptr;
GPollFunc wrapped = nullptr;
MainThreadWatchdog::Clock* observingClock = nullptr;

MainThreadWatchdog::TimePoint steadyNow() { return std::chrono::steady_clock::now(); }

bool onMainThread() {
  const QCoreApplication* application = QCoreApplication::instance();
  return application && QThread::currentThread() == application->thread();
}

// A poll with a timeout of 0 only looks and returns; any other one may sleep.
gint watchedPoll(GPollFD* descriptors, guint count, gint timeout) {
  const bool waits = timeout != 0 && onMainThread();
  if (waits && observing)
    observing->observe(MainThreadWatchdog::Activity::beforeWaiting, (*observingClock)());
  const gint ready = wrapped(descriptors, count, timeout);
  if (waits && observing) observing->observe(MainThreadWatchdog::Activity::afterWaiting, (*observingClock)());
  return ready;
}

// Matched by class name up the inheritance chain, so a dispatcher derived from Qt's GLib one
// passes too.
bool hasGlibDispatcher() {
  const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(
      QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr);
  return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

}  // namespace

MainThreadWatchdog::MainThreadWatchdog(Clock clock) : clock_(clock ? std::move(clock) : Clock(steadyNow)) {}

MainThreadWatchdog::~MainThreadWatchdog() {
  if (running_) stop();
}

void MainThreadWatchdog::start(std::chrono::milliseconds settling) {
  maxBlockMs_ = 0;
  blocksOver8ms_ = 0;
  blocks_.clear();
  blocks_.reserve(keptBlocks);
  awakeSince_ = clock_();
  startedAt_ = *awakeSince_;
  countedFrom_ = *awakeSince_ + settling;
  running_ = true;
  if (!hasGlibDispatcher()) {
    static bool told = false;
    if (!std::exchange(told, true))
      qCInfo(lcWatchdog) << "the main loop runs without GLib: no stretches are measured";
    return;
  }
  // The watchdog taken over from keeps its totals, and its later stop() leaves the poll alone
  // because it is no longer the observing one.
  if (observing && observing != this) observing->running_ = false;
  observing = this;
  observingClock = &clock_;
  GMainContext* context = g_main_context_default();
  // Installed once: after a takeover the wrapper is already in place, and wrapping it again would
  // make it call itself without end.
  if (!wrapped) {
    wrapped = g_main_context_get_poll_func(context);
    g_main_context_set_poll_func(context, watchedPoll);
  }
}

std::pair<double, std::int64_t> MainThreadWatchdog::stop() {
  if (running_ && observing == this) {
    observing = nullptr;
    observingClock = nullptr;
    g_main_context_set_poll_func(g_main_context_default(), wrapped);
    wrapped = nullptr;
  }
  running_ = false;
  return {maxBlockMs_, blocksOver8ms_};
}

void MainThreadWatchdog::observe(Activity activity, TimePoint now) {
  switch (activity) {
    case Activity::afterWaiting:
      awakeSince_ = now;
      return;
    case Activity::beforeWaiting: {
      if (!awakeSince_) return;
      // Taking the start leaves it empty, so a second wait without a wake between them ends no
      // stretch.
      const TimePoint begin = *std::exchange(awakeSince_, std::nullopt);
      const double ms = std::chrono::duration<double, std::milli>(now - begin).count();
      maxBlockMs_ = std::max(maxBlockMs_, ms);
      // Both limits are strict: exactly 8 ms is not counted, nor is a stretch ending exactly at
      // the end of the settling time.
      if (ms > thresholdMs && now > countedFrom_) {
        ++blocksOver8ms_;
        if (blocks_.size() < keptBlocks) blocks_.push_back({begin, now});
      }
      return;
    }
  }
}

}  // namespace zoetra
