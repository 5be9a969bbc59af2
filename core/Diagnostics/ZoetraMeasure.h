// ZoetraMeasure: the measurement runs a harness launch may ask for with ZOETRA_MEASURE (launch,
// opening a clip, the memory an export needs, the cost of an idle document), their figures and how
// a run writes its result.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "Base/Environment.h"
#include "Render/RenderDevice.h"

class QWindow;

namespace zoetra {

class DocumentWindowModel;
class WindowRegistry;

namespace ZoetraMeasure {

// Byte counts of the process's memory.
struct Footprint {
  std::uint64_t current = 0;   // resident now
  std::uint64_t peak = 0;      // the most ever resident
  std::uint64_t graphics = 0;  // pixels the render device holds
};

// Current and peak from the text of /proc/<pid>/status (VmRSS and VmHWM, kB); all zero unless both
// are there. Graphics stays 0.
Footprint parseStatus(std::string_view status);
// This process's figures, graphics from the process's render device (0 without one); zeros when
// the status cannot be read.
Footprint footprint();
// User plus system processor seconds of the process.
double cpuSeconds();

// When the process started, as the shell reads it from the kernel; nothing when it could not.
void setProcessStart(std::optional<std::chrono::system_clock::time_point> start);
// Wall-clock seconds since the process started; −1 without a start.
double sinceProcessStart();
// sinceProcessStart() as the last startIfRequested() found it; −1 before one.
double launchFinished();

// What a run uses of the process. Each empty field takes the process's own; tests replace them.
// Everything is used on the main thread.
struct Context {
  Environment environment;  // processEnvironment()
  // Every wait of a run; resumes on the main thread, never before the wait has passed. sleepPrecisely.
  std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep;
  std::function<void()> quit;          // ZoetraEvidenceHarness::quit
  WindowRegistry* registry = nullptr;  // WindowRegistry::shared()
  // Steady seconds: elapsed times, deadlines and footprint sample times. The steady clock.
  std::function<double()> clock;
  std::function<double()> sinceProcessStart;  // ZoetraMeasure::sinceProcessStart
  std::function<double()> cpuSeconds;         // ZoetraMeasure::cpuSeconds
  // Graphics from `device` by default.
  std::function<Footprint()> footprint;
  // The render device or why there is none; the process's by default.
  std::optional<RenderDevice::Shared> device;
  // Asks for a one-shot call with the presentation time of the next frame the model's canvas
  // shows; false when its preview presents nothing (no PreviewController).
  std::function<bool(DocumentWindowModel&, std::function<void(double)>)> onFirstFrame;
  // The clock the first frame's time is on: the preview controller's host clock, else `clock`.
  std::function<double(DocumentWindowModel&)> mediaTime;
  // The decoration rate of a window after it was ordered out (null: no window).
  std::function<double(QWindow*)> hiddenRate;
  QString temporaryFolder;  // QDir::tempPath()
  // A uniform draw from 0 up to, not including, `bound` (at least 1): a generator seeded from
  // std::random_device.
  std::function<std::int64_t(std::int64_t bound)> randomBelow;

  // A copy with every empty field filled.
  Context completed() const;
};

// Stores the launch-finished time, then starts the run ZOETRA_MEASURE names: "launch" and "idle"
// at once, "open" and "footprint" only when ZOETRA_MEASURE_CLIP is present. Any other name starts
// nothing. Returns at once; the run goes on in a task of its own.
void startIfRequested();
void startIfRequested(const Context& context);

// The runs themselves, each ending in the context's quit.
QCoro::Task<> measureLaunch(Context context);
QCoro::Task<> measureOpen(Context context);
QCoro::Task<> measureFootprint(Context context);
QCoro::Task<> measureIdle(Context context);

// Writes `result` to ZOETRA_MEASURE_OUTPUT, indented with sorted keys, replacing the file at once;
// nothing without the variable, and a failure is ignored.
void write(const Context& context, const nlohmann::json& result);
// The same to a file of the caller's.
void writeTo(const QString& path, const nlohmann::json& result);

// ZOETRA_MEASURE_SECONDS (`fallback` when absent or no finite number) and ZOETRA_MEASURE_HOLD
// (0 then): seconds within 0 ... 86,400, so every length fits a timer and a flick count.
double seconds(const Environment& environment, const char* name, double fallback);

}  // namespace ZoetraMeasure
}  // namespace zoetra
