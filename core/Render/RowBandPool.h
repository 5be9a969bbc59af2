// RowBandPool: the renderer's own worker threads, which split a kernel's rows into bands.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zoetra {

// Threads of its own (not Qt's global pool, which the application's other work fills), started at
// construction and joined at destruction. `run` may be called from several threads at once (a
// preview and an export draw in parallel); each caller works bands of its own job too, so a job
// always finishes even when every worker is busy elsewhere.
class RowBandPool {
 public:
  // Starts one thread; tests replace it to see a pool that cannot start.
  using ThreadStarter = std::function<std::thread(std::function<void()>)>;

  // The default size: the cores the calling thread may run on, at most 8.
  static int defaultThreadCount();

  // Starts `threads` workers (0: every band runs on the caller). Throws std::system_error when a
  // thread cannot be started, after stopping those that did.
  explicit RowBandPool(int threads, const ThreadStarter& start = {});
  ~RowBandPool();

  RowBandPool(const RowBandPool&) = delete;
  RowBandPool& operator=(const RowBandPool&) = delete;

  int threadCount() const { return static_cast<int>(threads_.size()); }

  // Runs body(first, end) over bands covering rows [0, rows), each at least `minimumRows` long
  // (but the last), on the workers and the calling thread; returns once every band has finished.
  // `body` must not throw; bands run in no fixed order.
  void run(int rows, const std::function<void(int first, int end)>& body, int minimumRows = 4);
  // run() on `pool`, or body(0, rows) on the caller when there is no pool.
  static void run(RowBandPool* pool, int rows, const std::function<void(int first, int end)>& body);

 private:
  struct Job {
    const std::function<void(int, int)>* body;
    int rows;
    int bandRows;
    int bands;
    int claimed = 0;
    int finished = 0;
  };

  void work();
  // Claims the next band of the front job; the lock is held.
  bool claim(Job*& job, int& band);
  void runBand(Job& job, int band);

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<Job*> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace zoetra
