// ThreadReaper: joins threads that were told to stop, away from the thread that let them go.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace zoetra {

// A thread asked to stop may still be inside a long step (opening a movie, decoding a 4K frame), so
// whoever lets it go hands it here instead of joining it on the main thread. Safe from any thread.
// The reaper's own thread joins them one after another; at exit the process's reaper waits for
// every thread still handed to it, so none outlives the statics it may use.
class ThreadReaper {
 public:
  // The process's reaper, made on first use. Whatever a reaped thread uses of other function
  // statics must be made before it, so that it is destroyed after it.
  static ThreadReaper& shared();

  ThreadReaper();
  ~ThreadReaper();
  ThreadReaper(const ThreadReaper&) = delete;
  ThreadReaper& operator=(const ThreadReaper&) = delete;

  // Joins `thread` soon; an unjoinable one is ignored.
  void reap(std::thread thread);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::thread> waiting_;  // under mutex_
  bool stopping_ = false;            // under mutex_
  std::thread thread_;
};

}  // namespace zoetra
