// Crash reports of earlier runs and of the system turned into events, hangs and metrics.
#include <cmath>
#include <limits>

#include "Analytics/SessionAnalytics.h"
#include "Crash/CrashReporter.h"

namespace beaconry {

namespace {

// Crash reports of one moment, from the crash reporter and from the system, within this of each other
// are one crash.
constexpr double sameCrashSeconds = 600;

// Keeps fractions of a second. Remembered times and the times compared with them both come from
// here, so they share one unit.
double unixSeconds(Date date) { return std::chrono::duration<double>(date.time_since_epoch()).count(); }

// Whole milliseconds toward zero; 0 for a duration that is not finite, clamped to 64 bits.
std::int64_t wholeMilliseconds(double milliseconds) {
  // NaN would pass through std::clamp unchanged, and casting it to an integer is undefined, so it
  // is turned away first. Infinities also give 0 here rather than a limit. 1999.7 becomes 1999.
  if (!std::isfinite(milliseconds)) return 0;
  constexpr double limit = 9'223'372'036'854'774'784.0;  // the largest double below 2^63
  return static_cast<std::int64_t>(std::clamp(std::trunc(milliseconds), -limit, limit));
}

}  // namespace

// Crash and metric reporting and the hang detector all ask here, so they are given the same
// source: the one from the setup, or the shared one when none is set.
DiagnosticSource& SessionAnalytics::diagnostics() const {
  return setup_.diagnostics != nullptr ? *setup_.diagnostics : DiagnosticSource::shared();
}

void SessionAnalytics::startCrashReporting() {
  if (!client()) return;
  const auto reports = CrashReporter::start(crashDirectory(), sessionId_, setup_.context);
  // Must come before the subscription below: deliverSystemCrashes compares the system's reports
  // with these times to drop crashes already known.
  rememberCrashes(reports);
  deliverCrashes(reports);
  // The callback holds the session weakly, because the session owns this object and a strong
  // reference would keep both alive. Delivery is posted to the executor, and the session is looked
  // up only when that work runs, so a session that has ended by then is left alone.
  metricKit_ = std::make_unique<MetricKitCrashes>(
      [weak = weak_from_this(), executor = setup_.executor](std::vector<CrashReport> reports) {
        if (!executor) return;
        executor->post([weak, reports = std::move(reports)]() mutable {
          if (const auto self = weak.lock()) self->deliverSystemCrashes(std::move(reports));
        });
      },
      diagnostics());
}

void SessionAnalytics::deliverSystemCrashes(std::vector<CrashReport> reports) {
  const auto remembered = setup_.defaults
                              ? setup_.defaults->numbers(crashTimesKey).value_or(DefaultsNumbers{})
                              : DefaultsNumbers{};
  // Drops a system report that lies less than 600 seconds before or after a remembered crash. With
  // 1000 remembered, reports at 401 and 1599 are dropped, while one at 1600 stays because the
  // comparison is strict.
  std::erase_if(reports, [&](const CrashReport& report) {
    const double at = unixSeconds(report.occurredAt);
    return std::any_of(remembered.begin(), remembered.end(),
                       [&](double time) { return std::abs(time - at) < sameCrashSeconds; });
  });
  deliverCrashes(reports);
}

void SessionAnalytics::rememberCrashes(const std::vector<CrashReport>& reports) {
  // Without a settings store no times are kept, so deliverSystemCrashes then drops nothing.
  if (!setup_.defaults) return;
  auto times = setup_.defaults->numbers(crashTimesKey).value_or(DefaultsNumbers{});
  for (const auto& report : reports) times.push_back(unixSeconds(report.occurredAt));
  // New times are appended, so cutting from the front removes those stored first. The size check
  // also keeps the iterator arithmetic inside the vector.
  if (times.size() > rememberedCrashLimit) {
    times.erase(times.begin(), times.end() - static_cast<std::ptrdiff_t>(rememberedCrashLimit));
  }
  setup_.defaults->set(crashTimesKey, std::move(times));
}

void SessionAnalytics::deliverCrashes(const std::vector<CrashReport>& reports) {
  if (reports.empty()) return;
  const auto preferences = currentPreferences();
  // Both the reporter's and the system's reports pass this gate. With the option on, they go back
  // to disk unless a choice was made and it has diagnostics on; with it off, they go on whatever
  // the choice.
  if (setup_.options.keepCrashesUntilChoice && (!preferences.hasChosen || !preferences.diagnostics)) {
    CrashReporter::keep(reports, crashDirectory(), setup_.clock->now());
    return;
  }
  for (const auto& report : reports) enqueueCrash(report);
}

void SessionAnalytics::enqueueCrash(const CrashReport& report) {
  // Version and build are those of the application that crashed, which may have been updated
  // since; architecture and system version come from the present run.
  const AppContext crashContext(report.appVersion, report.appBuild, setup_.context.architecture,
                                setup_.context.osVersion);
  PropertyMap structured;
  structured.emplace("$exception_list", report.exceptions);
  structured.emplace("$exception_level", "fatal");
  // The event carries the session and time of the crash, not the current ones. Everything is
  // captured by value, so the builder does not depend on the caller's vector.
  enqueue([crashContext, structured = std::move(structured), sessionId = report.sessionId,
           at = report.occurredAt, sources = EventSources{setup_.random, setup_.host}] {
    return TelemetryEvent("$exception", {}, EventCategory::diagnostics, crashContext, sessionId, std::nullopt,
                          structured, at, sources);
  });
}

void SessionAnalytics::startMetrics() {
  // A repeated call stops here, so it neither replaces the subscriber nor starts another hang
  // detector.
  if (!client() || metricKitMetrics_) return;
  const std::weak_ptr<SessionAnalytics> weak = weak_from_this();
  auto executor = setup_.executor;
  metricKitMetrics_ = std::make_unique<MetricKitMetrics>(
      [weak, executor](MetricSummary summary) {
        if (!executor) return;
        executor->post([weak, summary] {
          if (const auto self = weak.lock()) {
            self->enqueueNow("app.metrics", summary.properties(), EventCategory::diagnostics);
          }
        });
      },
      [weak, executor](double milliseconds, BeaconryValue::Array frames) {
        if (!executor) return;
        executor->post([weak, milliseconds, frames = std::move(frames)]() mutable {
          if (const auto self = weak.lock()) self->enqueueHang(milliseconds, std::move(frames));
        });
      },
      diagnostics());
  // The detector measures how long the executor takes to answer, so without an executor there is
  // nothing to start.
  if (executor) hangDetector_ = std::make_unique<HangDetector>(executor, diagnostics(), setup_.hangDetection);
}

void SessionAnalytics::enqueueHang(double milliseconds, BeaconryValue::Array frames) {
  // The text carries whole milliseconds, so 2345.6 reads "Hang 2345 ms", while durationMs below is
  // built from the unrounded value.
  const auto value = "Hang " + std::to_string(wholeMilliseconds(milliseconds)) + " ms";
  BeaconryValue::Array list{crashException("Hang", "metrickit", true, value, std::move(frames))};
  PropertyMap properties;
  properties.emplace("durationMs", BeaconryValue::duration(milliseconds));
  PropertyMap structured;
  structured.emplace("$exception_list", std::move(list));
  structured.emplace("$exception_level", "warning");
  enqueue(builderTimedAtBuild("$exception", std::move(properties), EventCategory::diagnostics,
                              std::move(structured)));
}

}  // namespace beaconry
