// The measurement runs' figures (memory, processor time, time since the process started), their
// context, how a launch starts one and how a run writes its result.
#include "Diagnostics/ZoetraMeasure.h"

#include <sys/resource.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <random>

#include "App/Document/WindowRegistry.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Base/PreciseSleep.h"
#include "Base/WriteAtomically.h"
#include "DesignSystem/Effects/GWindowRateProbe.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"
#include "Playback/PreviewController.h"

namespace zoetra::ZoetraMeasure {

namespace {

// Empty until setProcessStart() stores a value. Handing out a reference to the function's static
// lets the setter assign through the same call that the readers use.
std::optional<std::chrono::system_clock::time_point>& processStart() {
  static std::optional<std::chrono::system_clock::time_point> start;
  return start;
}

// Stays at −1 until a startIfRequested() call overwrites it, and each later call replaces the
// value again.
double& launchFinishedSeconds() {
  static double seconds = -1;
  return seconds;
}

// The kB figure of one "Name:   1234 kB" line of the status text.
std::optional<std::uint64_t> statusBytes(std::string_view status, std::string_view name) {
  std::size_t at = 0;
  while (at < status.size()) {
    std::size_t end = status.find('\n', at);
    if (end == std::string_view::npos) end = status.size();
    std::string_view line = status.substr(at, end - at);
    // Steps over the line break. On a last line without one this lands past the end, which the
    // loop's condition takes as finished.
    at = end + 1;
    // The length test comes first because it keeps line[name.size()] in range. Requiring the colon
    // right after the name stops a longer field that merely begins with it from matching.
    if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':')
      continue;
    line.remove_prefix(name.size() + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    std::uint64_t kilobytes = 0;
    // from_chars skips no white space, hence the trimming before it. It stops at the first
    // non-digit, so " kB" is left over and does no harm.
    const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), kilobytes);
    if (error != std::errc() || rest == line.data()) return std::nullopt;
    // Checked before multiplying, since an unsigned product would wrap silently to a small figure.
    // An ordinary 1234 kB passes and becomes 1,263,616 bytes.
    if (kilobytes > UINT64_MAX / 1024) return std::nullopt;
    return kilobytes * 1024;
  }
  return std::nullopt;
}

std::uint64_t allocated(const RenderDevice::Shared& device) {
  return device.device() ? device.device()->currentAllocatedSize() : 0;
}

Footprint footprintWith(const RenderDevice::Shared& device) {
  QFile file(QStringLiteral("/proc/self/status"));
  Footprint figures;
  // A sequential file: its size reads 0, so it is read to the end.
  if (file.open(QIODevice::ReadOnly)) figures = parseStatus(file.readAll().toStdString());
  // Set after parsing because parseStatus() replaces the whole struct with graphics at 0. The
  // graphics figure is therefore filled in even when the status file could not be opened.
  figures.graphics = allocated(device);
  return figures;
}

// The steady clock's zero point is arbitrary, so only the difference of two readings means
// anything.
double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Footprint parseStatus(std::string_view status) {
  const std::optional<std::uint64_t> current = statusBytes(status, "VmRSS");
  const std::optional<std::uint64_t> peak = statusBytes(status, "VmHWM");
  // One figure without the other gives all zeros, so a caller never gets a real peak beside a
  // made-up current value.
  if (!current || !peak) return {};
  return {*current, *peak, 0};
}

Footprint footprint() { return footprintWith(RenderDevice::shared()); }

// Sums the time of all the process's threads since it started, so the cost of a stretch of work is
// the difference of two calls. A reading of 1 s and 250,000 µs counts as 1.25; a failed call gives
// 0.
double cpuSeconds() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1'000'000; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void setProcessStart(std::optional<std::chrono::system_clock::time_point> start) { processStart() = start; }

double sinceProcessStart() {
  if (!processStart()) return -1;
  // Uses the wall clock because the stored start is a wall-clock time. Setting the system clock in
  // between shifts the result.
  return std::chrono::duration<double>(std::chrono::system_clock::now() - *processStart()).count();
}

double launchFinished() { return launchFinishedSeconds(); }

// The order matters: `clock` is filled before `mediaTime` and `device` before `footprint`, because
// those defaults copy the earlier fields. A replaced clock or device thus reaches them too.
Context Context::completed() const {
  Context context = *this;
  if (!context.sleep) {
    context.sleep = [](std::chrono::milliseconds wait) { return sleepPrecisely(wait); };
  }
  if (!context.quit) context.quit = [] { ZoetraEvidenceHarness::quit(); };
  if (!context.registry) context.registry = &WindowRegistry::shared();
  if (!context.clock) context.clock = steadySeconds;
  if (!context.sinceProcessStart)
    context.sinceProcessStart = [] { return ZoetraMeasure::sinceProcessStart(); };
  if (!context.cpuSeconds) context.cpuSeconds = [] { return ZoetraMeasure::cpuSeconds(); };
  if (!context.device) context.device = RenderDevice::shared();
  if (!context.footprint) {
    // The device is captured by value, as this context is a local whose copies outlive it.
    context.footprint = [device = *context.device] { return footprintWith(device); };
  }
  if (!context.onFirstFrame) {
    context.onFirstFrame = [](DocumentWindowModel& model, std::function<void(double)> told) {
      auto* controller = dynamic_cast<PreviewController*>(&model.preview());
      // On false, `told` is dropped and never called, so a caller must not wait for it.
      if (!controller) return false;
      controller->setOnFirstFrame(std::move(told));
      return true;
    };
  }
  if (!context.mediaTime) {
    context.mediaTime = [clock = context.clock](DocumentWindowModel& model) {
      const auto* controller = dynamic_cast<const PreviewController*>(&model.preview());
      return controller ? controller->hostTime() : clock();
    };
  }
  if (!context.hiddenRate) {
    context.hiddenRate = [](QWindow* window) {
      GWindowRateProbe::shared().refresh();
      return ZoetraMotion::continuousRate(window);
    };
  }
  if (context.temporaryFolder.isEmpty()) context.temporaryFolder = QDir::tempPath();
  if (!context.randomBelow) {
    // Shared, so copies of the context draw on from one sequence instead of each repeating it.
    auto generator = std::make_shared<std::mt19937_64>(std::random_device{}());
    context.randomBelow = [generator](std::int64_t bound) {
      // The distribution includes both ends, hence the −1: a bound of 40 draws 0 to 39. A bound of
      // 0 or less is treated as 1 and draws 0.
      return std::uniform_int_distribution<std::int64_t>(0, std::max<std::int64_t>(bound, 1) - 1)(*generator);
    };
  }
  return context;
}

// Only a value read from the environment is bounded: "-5" gives 0 and "100000" gives 86,400, while
// `fallback` is returned as passed.
double seconds(const Environment& environment, const char* name, double fallback) {
  const auto found = environment.find(QString::fromLatin1(name));
  if (found == environment.end()) return fallback;
  const std::optional<double> value = ZoetraEvidenceHarness::finiteDecimal(found->second);
  if (!value) return fallback;
  return ZoetraEvidenceHarness::boundedSeconds(*value);
}

void writeTo(const QString& path, const nlohmann::json& result) {
  try {
    // nlohmann::json keeps object keys sorted.
    writeAtomically(path, QByteArray::fromStdString(result.dump(2)));
  } catch (...) {
    // A run's result is only for the script that asked; the run still ends.
  }
}

void write(const Context& context, const nlohmann::json& result) {
  const auto output = context.environment.find(QStringLiteral("ZOETRA_MEASURE_OUTPUT"));
  if (output == context.environment.end()) return;
  writeTo(ZoetraEvidenceHarness::fileURL(output->second).toLocalFile(), result);
}

void startIfRequested() {
  Context context;
  context.environment = processEnvironment();
  startIfRequested(context);
}

void startIfRequested(const Context& given) {
  // Filled in first, since calling an empty std::function on the next line would throw.
  const Context context = given.completed();
  // Recorded before the scenario is looked at, so launchFinished() has its value even when no run
  // starts.
  launchFinishedSeconds() = context.sinceProcessStart();
  const QString scenario = environmentValue(context.environment, QStringLiteral("ZOETRA_MEASURE"));
  // Presence alone counts here, so a variable set to empty text still lets "open" and "footprint"
  // start.
  const bool hasClip = context.environment.contains(QStringLiteral("ZOETRA_MEASURE_CLIP"));
  if (scenario == QLatin1String("launch")) {
    // Each run takes its context by value and so keeps its own copy after this function returns.
    // Dropping the returned QCoro task does not cancel it.
    measureLaunch(context);
  } else if (scenario == QLatin1String("idle")) {
    measureIdle(context);
  } else if (scenario == QLatin1String("open") && hasClip) {
    measureOpen(context);
  } else if (scenario == QLatin1String("footprint") && hasClip) {
    measureFootprint(context);
  }
}

}  // namespace zoetra::ZoetraMeasure
