// The synthetic camera's pictures and its real-time frame thread.
#include "Capture/CameraSourceSynthetic.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>

#include "Capture/CaptureError.h"
#include "Media/FixtureVideoPainter.h"

namespace zoetra {

// Plays a camera by painting numbered pictures on a thread of its own and handing each to the
// handler at its due time. The mode decides what goes wrong: start() throws, the thread runs
// without sending, or it leaves a gap, either fixed or ruled by a gate shared with the driver.
// stop() raises a flag and wakes the thread from whichever wait it is in, then joins it. The
// provider builds such sources from a fixed list of cameras.
CameraSourceSynthetic::CameraSourceSynthetic(Mode mode, CameraDevice device,
                                             std::shared_ptr<CameraPauseGate> gate)
    : mode_(mode), device_(std::move(device)), gate_(std::move(gate)) {}

CameraSourceSynthetic::~CameraSourceSynthetic() { stop(); }

CameraDevice CameraSourceSynthetic::defaultDevice() {
  return {QStringLiteral("synthetic-camera"), QStringLiteral("Synthetic Camera"), QSize(width, height)};
}

QImage CameraSourceSynthetic::picture(int n) {
  QImage image(width, height, QImage::Format_RGB32);
  FixtureVideoWriter::Spec spec;
  spec.width = width;
  spec.height = height;
  FixtureVideoWriter::paint(image.bits(), image.bytesPerLine(), n, spec);
  // Below the code bar, so the bar still reads the number.
  for (int y = height / 6; y < height; ++y) {
    // 360 / 6 is 60, so the marker covers rows 60 to 359.
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < markerColumns; ++x) row[x] = qRgb(255, 0, 0);
  }
  return image;
}

void CameraSourceSynthetic::start(FrameHandler onFrame) {
  if (mode_ == Mode::busy) throw CaptureError::cameraBusy();
  if (thread_.joinable()) return;
  // Cleared before the thread exists, so no lock is needed; without it a restarted camera would
  // quit at its first wait.
  stopping_ = false;
  thread_ = std::thread([this, onFrame = std::move(onFrame)] { run(onFrame); });
}

void CameraSourceSynthetic::stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so the thread cannot check the flag, miss the wake-up and then go to
    // sleep.
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void CameraSourceSynthetic::run(FrameHandler onFrame) {
  pthread_setname_np(pthread_self(), "zoetra.camera");
  using Clock = std::chrono::steady_clock;
  const Clock::time_point first = Clock::now();
  for (int n = 0;; ++n) {
    // Reckoned from the frame number rather than added up, so rounding does not build up: frame 1
    // is due at 33,333,333 ns and frame 30 at exactly 1 s.
    const auto due = std::chrono::nanoseconds(int64_t{n} * 1'000'000'000 / fps);
    {
      std::unique_lock lock(mutex_);
      // True means stopped, false that the frame is due. A thread running late finds the time
      // already past and goes straight on.
      if (wake_.wait_until(lock, first + due, [this] { return stopping_; })) return;
    }
    if (mode_ == Mode::silent) continue;
    if (mode_ == Mode::pause && gate_) {
      if (gate_->paused()) {
        const std::optional<int> next = waitOutPause(n, first);
        if (!next) return;
        // One less, because continue still runs the loop's ++n.
        n = *next - 1;
        continue;
      }
    } else if (mode_ == Mode::pause && n >= 10 && n < 25) {
      continue;
    }
    // Stamped with the due time, not the time of sending, so a late thread does not disturb the
    // spacing.
    onFrame(CameraFrame{picture(n), first.time_since_epoch() + due});
  }
}

std::optional<int> CameraSourceSynthetic::waitOutPause(int frame,
                                                       std::chrono::steady_clock::time_point first) {
  using namespace std::chrono;
  // Looked at now and then: the gate belongs to the driver, which has no way to wake this thread.
  constexpr milliseconds look{5};
  gate_->setHolding(true);
  while (gate_->paused()) {
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, look, [this] { return stopping_; })) return std::nullopt;
  }
  gate_->setHolding(false);
  const auto dueNow =
      int(duration_cast<nanoseconds>(steady_clock::now() - first).count() * fps / 1'000'000'000);
  // The gap is at least 15 frames, and no overdue frames are sent in a burst. Paused at frame 40,
  // a camera let go at 1.5 s (45 due) goes on at 55; let go at 3.4 s, it goes on at 102.
  return std::max(frame + 15, dueNow);
}

SyntheticCameraProvider::SyntheticCameraProvider()
    : cameras_{Camera{CameraSourceSynthetic::defaultDevice(), CameraSourceSynthetic::Mode::normal}} {}

SyntheticCameraProvider::SyntheticCameraProvider(std::vector<Camera> cameras)
    : cameras_(std::move(cameras)) {}

std::vector<CameraDevice> SyntheticCameraProvider::devices() {
  std::vector<CameraDevice> devices;
  for (const Camera& camera : cameras_) devices.push_back(camera.device);
  return devices;
}

std::unique_ptr<CameraSource> SyntheticCameraProvider::open(const CameraDevice& device) {
  for (const Camera& camera : cameras_)
    if (camera.device.uniqueID == device.uniqueID)
      return std::make_unique<CameraSourceSynthetic>(camera.mode, camera.device, camera.gate);
  throw CaptureError::noCamera();
}

}  // namespace zoetra
