// The harness's snapshot step: its wait, the canvases frozen for the capture, the writer's seam, and
// the application's windows as the snapshot and the measurements list them.
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "App/Document/WindowRegistry.h"
#include "App/Model/CanvasTools/DocumentCanvasTools.h"
#include "App/Model/Exports/ExportJobs.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Base/PreciseSleep.h"
#include "DesignSystem/Motion/MotionAnimation.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"

namespace zoetra::ZoetraEvidenceHarness {

namespace {

constexpr std::chrono::milliseconds defaultSnapshotDelay{2000};
constexpr double longestSnapshotDelaySeconds = 86'400;
// Time for the frozen canvases to be drawn before the window is captured.
constexpr std::chrono::milliseconds canvasSettle{400};
// A picture taken during a fade or a slide shows neither of its ends, and one taken while a canvas's
// picture is still being sought or composed shows the one before (on a busy machine the movie's first
// frame can come seconds after the window), so the capture waits for the windows'
// motions and pictures to settle; the longest motion lasts well under a second, so one still running
// after this wait never will, and the picture is taken anyway.
constexpr std::chrono::milliseconds longestMotionWait{5000};
// A document's size estimate takes longer than any motion (seconds for a movie on a busy machine),
// and a picture taken meanwhile shows "Estimating…" where its figure goes. One still building after
// this wait (held while its preview plays) is pictured as it is.
constexpr std::chrono::milliseconds longestEstimateWait{60000};
constexpr std::chrono::milliseconds motionPoll{20};
constexpr std::chrono::milliseconds cuePoll{50};

// The timers below take the application as their context, whatever its kind: a headless run has no
// QGuiApplication.
bool windowsSettled() {
  if (MotionAnimation::running() > 0) return false;
  const std::vector<DocumentWindowModel*> models = WindowRegistry::shared().all();
  return std::none_of(models.begin(), models.end(),
                      [](DocumentWindowModel* model) { return model->preview().pictureDue(); });
}

bool estimatesSettled() {
  const std::vector<DocumentWindowModel*> models = WindowRegistry::shared().all();
  return std::none_of(models.begin(), models.end(), [](DocumentWindowModel* model) {
    return model->exportJobs().estimate().kind == DocumentEstimateState::Kind::computing;
  });
}

// Runs `then` once `settled` holds, or once `waited` and the wait here come to `longest`.
void whenSettled(bool (*settled)(), std::chrono::milliseconds longest, std::function<void()> then,
                 std::chrono::milliseconds waited = {}) {
  if (settled() || waited >= longest) {
    then();
    return;
  }
  QTimer::singleShot(motionPoll, QCoreApplication::instance(),
                     [settled, longest, then = std::move(then), waited]() mutable {
                       whenSettled(settled, longest, std::move(then), waited + motionPoll);
                     });
}

void setEvidenceCanvases(bool frozen) {
  for (DocumentWindowModel* model : WindowRegistry::shared().all()) {
    model->canvasToolState().setEvidenceCanvas(frozen ? model->preview().snapshotCanvas() : std::nullopt);
  }
}

// Runs `then` once a file is at `cue`.
void whenCued(const QString& cue, std::function<void()> then) {
  if (QFileInfo::exists(cue)) {
    then();
    return;
  }
  QTimer::singleShot(cuePoll, QCoreApplication::instance(),
                     [cue, then = std::move(then)]() mutable { whenCued(cue, std::move(then)); });
}

}  // namespace

void whenWindowsSettle(std::function<void()> then, std::chrono::milliseconds waited) {
  whenSettled(windowsSettled, longestMotionWait, std::move(then), waited);
}

std::chrono::milliseconds snapshotDelay(const Environment& environment) {
  const auto found = environment.find(QStringLiteral("ZOETRA_SNAPSHOT_DELAY"));
  if (found == environment.end()) return defaultSnapshotDelay;
  const std::optional<double> seconds = finiteDecimal(found->second);
  if (!seconds) return defaultSnapshotDelay;
  const double clamped = std::clamp(*seconds, 0.0, longestSnapshotDelaySeconds);
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(clamped * 1000)));
}

void scheduleSnapshot(const QUrl& url, const Environment& environment, std::chrono::milliseconds delay,
                      std::function<void()> quit) {
  // A run driven from outside takes its picture when its driver says, however long its input took.
  if (const QString cue = environmentValue(environment, QStringLiteral("ZOETRA_SNAPSHOT_CUE"));
      !cue.isEmpty()) {
    Environment uncued = environment;
    uncued.erase(QStringLiteral("ZOETRA_SNAPSHOT_CUE"));
    whenCued(fileURL(cue).toLocalFile(),
             [url, uncued, delay, quit = std::move(quit)] { scheduleSnapshot(url, uncued, delay, quit); });
    return;
  }
  // The delay and the settle are waits a driver counts on: precise, where a coarse timer of two
  // seconds or more may end a twentieth early.
  runAfterPrecisely(delay, QCoreApplication::instance(), [url, environment, quit = std::move(quit)] {
    whenSettled(estimatesSettled, longestEstimateWait, [url, environment, quit] {
      whenWindowsSettle([url, environment, quit] {
        setEvidenceCanvases(true);
        runAfterPrecisely(canvasSettle, QCoreApplication::instance(), [url, environment, quit] {
          whenWindowsSettle([url, environment, quit] {
            if (const SnapshotWriter& writer = snapshotWriter()) {
              writer(url, environment, quit);
            } else {
              quit();
            }
            // A run that keeps going must not leave every canvas showing a still.
            setEvidenceCanvases(false);
          });
        });
      });
    });
  });
}

}  // namespace zoetra::ZoetraEvidenceHarness
