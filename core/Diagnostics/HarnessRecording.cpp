// The harness's two recordings: the document window recording itself while it plays, with a receipt
// of the movie it made, and one camera recording through the recording coordinator.
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <variant>

#include "App/Model/Transport/TransportSlice.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Base/PlatformError.h"
#include "Base/PreciseSleep.h"
#include "Capture/CameraRecorder.h"
#include "Capture/CaptureCoordinator.h"
#include "Capture/CapturePaths.h"
#include "Capture/ScreenRecorder.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"
#include "Diagnostics/ZoetraMeasure.h"
#include "Engine/EngineError.h"
#include "Media/MediaAsset.h"

namespace zoetra::ZoetraEvidenceHarness {

namespace {

using std::chrono::milliseconds;

// About 10 s of 50 ms scans, for the ready document and for the recording to begin.
constexpr int scans = 200;
constexpr milliseconds scanInterval{50};
constexpr milliseconds cameraSettle{2000};

milliseconds asWait(double seconds) {
  return milliseconds(static_cast<milliseconds::rep>(std::llround(boundedSeconds(seconds) * 1000)));
}

// The window's own X window. Other platforms' window ids name nothing on an X server, and one of
// them could even equal a real window there, so they give none.
std::shared_ptr<Recorder> screenRecorderOf(QWindow& window, const CaptureSettings& settings,
                                           const QString& output) {
  const bool onX = QGuiApplication::platformName() == QLatin1String("xcb");
  const auto id = onX ? static_cast<uint32_t>(window.winId()) : 0u;
  return std::make_shared<ScreenRecorder>(ScreenRecorder::OwnWindow{id}, settings, std::vector<uint32_t>{},
                                          output);
}

SelfRecordingContext completed(SelfRecordingContext context) {
  if (!context.makeRecorder) context.makeRecorder = screenRecorderOf;
  if (!context.recordings) context.recordings = [] { return CapturePaths::recordings(); };
  if (!context.quit) context.quit = [] { quit(); };
  return context;
}

CameraCheckContext completed(CameraCheckContext context) {
  if (!context.coordinator) context.coordinator = &CaptureCoordinator::shared();
  if (!context.sleep) context.sleep = [](milliseconds wait) { return sleepPrecisely(wait); };
  return context;
}

// Records `window` while `model` plays and measures the movie; the movie is deleted once measured
// and kept when anything failed after it was begun.
QCoro::Task<nlohmann::json> recordWindow(QPointer<DocumentWindowModel> model, QPointer<QWindow> window,
                                         double seconds, SelfRecordingContext context) {
  const QSize points = window->size();
  const QString output = CapturePaths::newRecording(QStringLiteral("Evidence Recording"),
                                                    context.recordings(), QDateTime::currentDateTime());
  try {
    const std::shared_ptr<Recorder> recorder = context.makeRecorder(*window, selfRecordingSettings(), output);
    co_await recorder->start();
    // The recorded window's own document, which may not be the first one listed.
    if (model) model->transport().play();
    co_await sleepPrecisely(asWait(seconds));
    co_await recorder->stop();
    QCoro::Task<MediaAsset> loading = MediaAsset::load(QUrl::fromLocalFile(output));
    const MediaAsset movie = co_await std::move(loading);
    QFile::remove(output);
    co_return nlohmann::json{{"ok", true},
                             {"duration_s", Flicks::seconds(movie.duration)},
                             {"width", movie.width},
                             {"height", movie.height},
                             {"window_points", {points.width(), points.height()}}};
  } catch (...) {
    co_return nlohmann::json{{"ok", false}, {"error", userText(std::current_exception()).toStdString()}};
  }
}

}  // namespace

CaptureSettings selfRecordingSettings() {
  // The rest as a fresh value has them: clicks highlighted, countdown on (the recorder is driven
  // directly, so none runs), 60 s at most, camera mirrored, no camera chosen.
  CaptureSettings settings;
  settings.fps = 15;
  settings.showsCursor = true;
  return settings;
}

QCoro::Task<> recordSelfTask(double seconds, QUrl receipt, SelfRecordingContext context) {
  context = completed(std::move(context));
  QPointer<DocumentWindowModel> model(co_await waitForReadyDocument(scans));
  QPointer<QWindow> window(model ? model->window() : nullptr);
  nlohmann::json result = {{"error", "no window"}};
  if (window) {
    QCoro::Task<nlohmann::json> recording = recordWindow(model, window, seconds, context);
    result = co_await std::move(recording);
  }
  ZoetraMeasure::writeTo(receipt.toLocalFile(), result);
  context.quit();
}

void recordSelf(double seconds, const QUrl& receipt) { recordSelfTask(seconds, receipt); }

QCoro::Task<> cameraCheckTask(double seconds, CameraCheckContext context) {
  context = completed(std::move(context));
  QPointer<CaptureCoordinator> coordinator(context.coordinator);
  co_await context.sleep(cameraSettle);
  if (!coordinator) co_return;

  std::optional<CameraDevice> device;
  if (const CameraRecorder* live = coordinator->camera()) {
    device = live->device();
  } else if (const std::vector<CameraDevice> found = CameraRecorder::devices(); !found.empty()) {
    device = found.front();
  }
  if (!device) co_return;

  coordinator->previewCamera(*device);
  if (coordinator->camera()) coordinator->recordCamera(*device);
  if (const CaptureWindowCloser& close = captureWindowCloser()) close();

  const auto recording = [&coordinator] {
    return coordinator && std::holds_alternative<CaptureCoordinator::Recording>(coordinator->state());
  };
  for (int scan = 0; scan < scans && !recording(); ++scan) co_await context.sleep(scanInterval);
  co_await context.sleep(asWait(seconds));
  if (coordinator) coordinator->stop(QStringLiteral("menu"));
}

void recordCameraSmoke(double seconds) { cameraCheckTask(seconds); }

}  // namespace zoetra::ZoetraEvidenceHarness
