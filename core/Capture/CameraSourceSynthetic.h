// CameraSourceSynthetic: a camera made of numbered pictures, for tests and the harness's camera check.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "Capture/CameraSource.h"

namespace zoetra {

// Where a camera in CameraSourceSynthetic::Mode::pause pauses, when its driver wants the frames on
// both sides of the gap whatever the machine's speed: from pause() it sends no frame until resume(),
// and then goes on at least half a second of frames later. Any thread.
class CameraPauseGate {
 public:
  void pause() { paused_ = true; }
  void resume() { paused_ = false; }
  bool paused() const { return paused_; }
  // Whether the camera has come to the pause and waits there.
  bool holding() const { return holding_; }
  void setHolding(bool holding) { holding_ = holding; }

 private:
  std::atomic<bool> paused_{false};
  std::atomic<bool> holding_{false};
};

// 640 × 360 frames at 30 per second, in real time: frame n is the fixture movies' picture n (its code
// bar reads n modulo 256, times n / 30 s from the start), with a red marker in the 16 leftmost columns
// below the bar, so mirroring shows.
class CameraSourceSynthetic : public CameraSource {
 public:
  enum class Mode {
    normal,
    silent,  // starts, never sends a frame
    busy,    // start fails with cameraBusy
    pause,   // frames 10 to 24 are never sent: a half-second gap; with a gate, where it says
  };
  static constexpr int width = 640, height = 360, fps = 30, markerColumns = 16;

  explicit CameraSourceSynthetic(Mode mode = Mode::normal, CameraDevice device = defaultDevice(),
                                 std::shared_ptr<CameraPauseGate> gate = nullptr);
  ~CameraSourceSynthetic() override;

  static CameraDevice defaultDevice();
  // Frame n's picture.
  static QImage picture(int n);

  CameraDevice device() const override { return device_; }
  void start(FrameHandler onFrame) override;
  void stop() override;

 private:
  void run(FrameHandler onFrame);
  // The frame to go on at once the gate lets the camera on; nullopt when it was stopped meanwhile.
  std::optional<int> waitOutPause(int frame, std::chrono::steady_clock::time_point first);

  Mode mode_;
  CameraDevice device_;
  std::shared_ptr<CameraPauseGate> gate_;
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
    std::shared_ptr<CameraPauseGate> gate = nullptr;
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
