// CameraSession: the newest-frame slot and the delivering thread.
#include "Capture/CameraSession.h"

#include <pthread.h>

namespace zoetra {

// Passes frames from the camera source to the sinks through a slot that holds one frame. The
// source's handler fills the slot under one mutex and wakes a thread that lives as long as the
// object; that thread empties it and runs the sinks under a second mutex, so a slow sink does not
// hold up the source. A third mutex orders starting and stopping.
CameraSession::CameraSession(std::unique_ptr<CameraSource> source) : source_(std::move(source)) {
  frames_ = std::thread([this] { deliverLoop(); });
}

CameraSession::~CameraSession() {
  // The source stops first, so nothing calls offer() while the thread is being joined.
  stopRunning();
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  frames_.join();
}

void CameraSession::startRunning() {
  std::lock_guard lock(runMutex_);
  if (running_) return;
  source_->start([this](CameraFrame frame) { offer(std::move(frame)); });
  // Set after the source has started: a throw leaves it false.
  running_ = true;
}

void CameraSession::stopRunning() {
  std::lock_guard lock(runMutex_);
  if (!running_) return;
  source_->stop();
  running_ = false;
}

int CameraSession::addSink(Sink sink) {
  std::lock_guard lock(sinksMutex_);
  const int token = nextToken_++;
  sinks_.emplace(token, std::move(sink));
  return token;
}

void CameraSession::removeSink(int token) {
  std::lock_guard lock(sinksMutex_);
  sinks_.erase(token);
}

void CameraSession::offer(CameraFrame frame) {
  {
    std::lock_guard lock(mutex_);
    if (pending_) ++dropped_;
    pending_ = std::move(frame);
  }
  wake_.notify_one();
}

void CameraSession::deliverLoop() {
  // The frames queue of the design; Linux keeps 15 bytes of a thread's name.
  pthread_setname_np(pthread_self(), "camera.frames");
  for (;;) {
    CameraFrame frame;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return pending_ || ending_; });
      // Checked before the slot, so a frame still waiting at the end is discarded.
      if (ending_) return;
      frame = std::move(*pending_);
      pending_.reset();
    }
    std::lock_guard lock(sinksMutex_);
    for (auto& [token, sink] : sinks_) sink(frame);
  }
}

}  // namespace zoetra
