// CameraSourceSynthetic: a camera made of numbered pictures, for tests and the harness's camera check.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "Capture/CameraSource.h"

namespace zoetra {

// 640 × 360 frames at 30 per second, in real time: frame n is the fixture movies' picture n (its code
// bar reads n modulo 256, times n / 30 s from the start), with a red marker in the 16 leftmost columns
// below the bar, so mirroring shows.
class CameraSourceSynthetic : public CameraSource {
 public:
  enum class Mode {
    normal,
    silent,  // starts, never sends a frame
    busy,    // start fails with cameraBusy
    pause,   // frames 10 to 24 are never sent: a half-second gap
  };
  static constexpr int width = 640, height = 360, fps = 30, markerColumns = 16;

  explicit CameraSourceSynthetic(Mode mode = Mode::normal, CameraDevice device = defaultDevice());
  ~CameraSourceSynthetic() override;

  static CameraDevice defaultDevice();
  // Frame n's picture.
  static QImage picture(int n);

  CameraDevice device() const override { return device_; }
  void start(FrameHandler onFrame) override;
  void stop() override;

 private:
  void run(FrameHandler onFrame);

  Mode mode_;
  CameraDevice device_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

// Lists the given synthetic devices and opens each in its mode.
class SyntheticCameraProvider : public CameraProvider {
 public:
  struct Camera {
    CameraDevice device;
    CameraSourceSynthetic::Mode mode = CameraSourceSynthetic::Mode::normal;
  };
  // One normal camera without `cameras`.
  SyntheticCameraProvider();
  explicit SyntheticCameraProvider(std::vector<Camera> cameras);
  std::vector<CameraDevice> devices() override;
  std::unique_ptr<CameraSource> open(const CameraDevice& device) override;

 private:
  std::vector<Camera> cameras_;
};

}  // namespace zoetra
