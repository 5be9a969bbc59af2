// CameraSession: runs one camera source and hands its frames to the recorder's writer and the
// previews on the thread "zoetra.camera.frames".
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "Capture/CameraSource.h"

namespace zoetra {

// Frames reach the sinks one at a time, in capture order; a frame that arrives while the previous
// one is still being handed out replaces any other waiting one (only the newest waits), so a slow
// sink costs frames, never memory. startRunning and stopRunning block: call them off the main
// thread. Sinks may be added and removed from any thread.
class CameraSession {
 public:
  using Sink = std::function<void(const CameraFrame&)>;

  explicit CameraSession(std::unique_ptr<CameraSource> source);
  ~CameraSession();
  CameraSession(const CameraSession&) = delete;
  CameraSession& operator=(const CameraSession&) = delete;

  CameraDevice device() const { return source_->device(); }

  // Throws what the source throws; running already does nothing.
  void startRunning();
  void stopRunning();
  bool isRunning() const { return running_; }

  // Returns a token for removeSink. Once removeSink returns the sink is not called again.
  int addSink(Sink sink);
  void removeSink(int token);

  // Frames replaced before they were handed out.
  int64_t dropped() const { return dropped_; }

 private:
  void offer(CameraFrame frame);
  void deliverLoop();

  std::unique_ptr<CameraSource> source_;
  std::mutex runMutex_;
  std::atomic<bool> running_{false};

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<CameraFrame> pending_;
  bool ending_ = false;
  std::atomic<int64_t> dropped_{0};

  std::mutex sinksMutex_;  // held while sinks run, so removal waits for a delivery in progress
  std::map<int, Sink> sinks_;
  int nextToken_ = 1;

  std::thread frames_;
};

}  // namespace zoetra
