// ZoetraEvidenceHarness: drives the application from environment variables, without a person:
// opening a file, adding media and overlays, recording, exporting through the probe, and quitting.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <QWindow>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Base/Environment.h"
#include "Capture/CaptureSettings.h"
#include "Capture/Recorder.h"
#include "Diagnostics/ZoetraMeasure.h"
#include "Engine/ProjectSnapshot.h"
#include "Integration/HarnessHooks.h"

namespace zoetra {

class CaptureCoordinator;
class DocumentWindowModel;

// Every operation runs on the main thread.
namespace ZoetraEvidenceHarness {

// The variable-reading rules beside the number rule of HarnessHooks.h: a path becomes a file URL,
// relative to the current folder; an on/off variable counts only as exactly "1".
QUrl fileURL(const QString& path);
bool isOne(const Environment& environment, const QString& name);

// A length a run waits or records: negative and not-a-number lengths are 0, longer ones a day
// (86,400 s), so every length fits a timer and a flick count.
double boundedSeconds(double seconds);

// Seconds as flicks, rounded half away from zero; nothing when not finite or outside 64 bits.
std::optional<std::int64_t> flicks(double seconds);

struct MediaRequest {
  QString path;
  std::int64_t start = 0;  // flicks
};
// ZOETRA_ADD_MEDIA's pieces: "|" separated, empty pieces dropped, nothing trimmed, each split at its
// first "@". A start that is not a decimal number, or whose flicks do not fit, starts at 0.
std::vector<MediaRequest> mediaRequests(const QString& value);

struct CaptionRequest {
  ProjectSnapshot::TextPreset preset = ProjectSnapshot::TextPreset::none;
  QString text;
};
// ZOETRA_ADD_TEXT's pieces, each "placement:text" split at its first ":"; pieces without two
// non-empty parts are dropped. "title" and "bottom" choose their preset, other words none.
std::vector<CaptionRequest> captionRequests(const QString& value);

// ZOETRA_EXPORT_RANGE: exactly two decimal numbers after dropping empty and unreadable pieces,
// as flicks; otherwise nothing.
std::optional<std::pair<std::int64_t, std::int64_t>> exportRange(const QString& value);

// Adds ZOETRA_ADD_MEDIA's files to `model`, once per process: a later call, for any document,
// waits for the first one's adding and adds nothing.
QCoro::Task<> addRequestedMedia(DocumentWindowModel& model);
// Adds ZOETRA_ADD_TEXT's captions (styled by ZOETRA_TEXT_STYLE) and ZOETRA_ADD_STICKER's stickers,
// once per process.
QCoro::Task<> addRequestedOverlays(DocumentWindowModel& model);

#ifdef ZT_TEST_HOOKS
// For tests: forgets that media and overlays were added in this process.
void resetRequestsForTesting();
#endif

// The first ready document model, scanning every 50 ms at most `scans` times; nothing after that.
QCoro::Task<DocumentWindowModel*> waitForReadyDocument(int scans = 600);

// Ends the process: a forced exit with status 0 is scheduled 0.2 s on, then the application is
// asked to terminate through its normal path (the update and telemetry state saved first).
void quit();
// How quit() asks the application to terminate; the application installs its own quit. Without
// one, the event loop is left.
void setTerminationRequest(std::function<void()> request);

// Reads the process environment once and starts what its variables ask, in a fixed order. Does
// nothing visible when no harness variable is set.
void installIfRequested();
void installIfRequested(const Environment& environment);

// The wait before a window snapshot, from ZOETRA_SNAPSHOT_DELAY in seconds: 2 s when absent or no
// number, 0 when negative, at most a day.
std::chrono::milliseconds snapshotDelay(const Environment& environment);

// Runs `then` once no motion of the windows runs and no canvas is composing its picture, or once
// `waited` and the wait here come to 5 s: a motion still running then never ends.
void whenWindowsSettle(std::function<void()> then, std::chrono::milliseconds waited = {});

// The snapshot step itself, its delay counted from when a file is at ZOETRA_SNAPSHOT_CUE when that
// variable names one (a test's driver then says when its input is in): once the documents' size estimates
// (or after a bounded wait) and the windows' motions and pictures have settled (or after a bounded wait),
// every document's canvas frozen on a still copy of its last drawn frame, and 0.4 s later, motions settled
// again, the writer, after which the canvases are live again. `quit` is how the writer ends the process.
void scheduleSnapshot(const QUrl& url, const Environment& environment, std::chrono::milliseconds delay,
                      std::function<void()> quit);

// The "scrub" or "timeline-playback" measurement of a ready document: brought to the front, its size
// estimate waited for, then forty random seeks or playback for ZOETRA_MEASURE_SECONDS (30 s), under a
// main-thread watchdog (its count of blocks over 8 ms leaves out the run's first second). Writes the
// result to `output` (a failure ignored), then quits through the
// context. The context's environment, sleep, quit and random draw are used; its empty fields are the
// process's own.
QCoro::Task<> measure(QString scenario, DocumentWindowModel& model, QUrl output,
                      ZoetraMeasure::Context context = {});
// The element at count / 2 of the sorted values (the upper middle); −1 for none.
double median(std::vector<double> values);
// Of values sorted ascending: the element at p × (count − 1) truncated; −1 for none.
double pct(const std::vector<double>& sorted, double p);

// What a self-recording uses of the process; each empty field takes the process's own.
struct SelfRecordingContext {
  // The recorder of `window`'s inside, writing `output`: a screen recorder of the window's X window
  // (off the X platform there is none, and its start fails).
  std::function<std::shared_ptr<Recorder>(QWindow& window, const CaptureSettings& settings,
                                          const QString& output)>
      makeRecorder;
  std::function<QString()> recordings;  // CapturePaths::recordings
  std::function<void()> quit;           // quit
};
// The settings a self-recording records with: 15 frames a second, the pointer shown.
CaptureSettings selfRecordingSettings();
// Records the window of the first document ready within about 10 s for `seconds` (bounded) while
// that document plays, measures the movie, deletes it and writes the receipt to `receipt`
// ({"error": "no window"} without a window; "ok" false with the error's sentence when recording or
// reading fails, the movie then kept), then quits. Starts a task of its own and returns.
void recordSelf(double seconds, const QUrl& receipt);
QCoro::Task<> recordSelfTask(double seconds, QUrl receipt, SelfRecordingContext context = {});

// What the camera check uses of the process; each empty field takes the process's own.
struct CameraCheckContext {
  CaptureCoordinator* coordinator = nullptr;  // CaptureCoordinator::shared()
  // Every wait of the check; resumes on the main thread. sleepPrecisely.
  std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep;
};
// After 2 s: the previewed camera, else the first listed one, previewed and recorded through the
// coordinator for `seconds` (bounded), the New Recording window closed, then stopped as from the
// menu, which opens the movie. Without a camera nothing happens. Never quits. Starts a task of its
// own and returns.
void recordCameraSmoke(double seconds);
QCoro::Task<> cameraCheckTask(double seconds, CameraCheckContext context = {});

// Exports the first document that opens as a GIF to `probe`, and writes the receipt, or a failure
// object, beside it as probe + ".json".
void runExportProbe(const QUrl& probe);

}  // namespace ZoetraEvidenceHarness

}  // namespace zoetra
