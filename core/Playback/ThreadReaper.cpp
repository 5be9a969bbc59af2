// ThreadReaper: its thread and the process's reaper.
#include "Playback/ThreadReaper.h"

namespace zoetra {

ThreadReaper& ThreadReaper::shared() {
  static ThreadReaper reaper;
  return reaper;
}

ThreadReaper::ThreadReaper() : thread_([this] { run(); }) {}

ThreadReaper::~ThreadReaper() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ThreadReaper::reap(std::thread thread) {
  if (!thread.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(thread));
  }
  wake_.notify_all();
}

void ThreadReaper::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    // Stopping, it still joins everything handed to it first.
    if (waiting_.empty()) return;
    std::thread next = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    next.join();
    lock.lock();
  }
}

}  // namespace zoetra
