// CameraRecorder: a camera's session, previewed and recorded into a QuickTime movie.
#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "Capture/CameraDevice.h"
#include "Capture/CameraSource.h"
#include "Capture/Recorder.h"

namespace zoetra {

class CameraFileWriter;
class CameraSession;

// Belongs to the main thread: made (session ready, not running) → previewing → recording → stopped.
// The session starts and stops on a pool thread; its frames go to the file writer and the previews.
class CameraRecorder final : public Recorder {
 public:
  // The cameras the provider lists (V4L2 unless set otherwise).
  static std::vector<CameraDevice> devices();
  // Replaces the process's provider (tests and the harness's camera check use a synthetic one);
  // none restores V4L2. Main thread.
  static void setProvider(std::shared_ptr<CameraProvider> provider);
  static std::shared_ptr<CameraProvider> provider();

  // Opens `device` through the provider; CaptureError noCamera when it is not there.
  explicit CameraRecorder(const CameraDevice& device);
  ~CameraRecorder() override;

  QString output() const override { return output_; }
  void setOutput(const QString& path) { output_ = path; }
  bool mirrored() const { return mirrored_; }
  void setMirrored(bool mirrored) { mirrored_ = mirrored; }
  void setMaximumLength(std::chrono::nanoseconds length) override { limit_ = length; }

  CameraSession& session() { return *session_; }
  // The session for a preview to hold.
  const std::shared_ptr<CameraSession>& sharedSession() const { return session_; }
  const CameraDevice& device() const { return device_; }

  // Starts the session for the preview; a failure to start is thrown.
  QCoro::Task<> startPreview();
  // Stops the session; returns at once, the session stops on a pool thread.
  void stopPreview();

  // Starts the session when it is not running, arms the writer and returns once the first frame has
  // opened the movie. A camera that sends nothing for 5 s fails with cameraBusy.
  QCoro::Task<> start() override;
  // Finishes the movie and stops the session; CaptureError failed when nothing usable was written.
  QCoro::Task<> stop() override;
  QCoro::Task<> cancel() override;
  void hold() override;
  void resume() override;

  int64_t written() const;

 private:
  CameraDevice device_;
  std::shared_ptr<CameraSession> session_;
  std::shared_ptr<CameraFileWriter> writer_;
  int sink_ = 0;
  QString output_;
  bool mirrored_ = true;
  std::optional<std::chrono::nanoseconds> limit_;
};

}  // namespace zoetra
