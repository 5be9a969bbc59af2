// The process-wide worker pool shared by every encoder: task queue, wait groups, worker count.
//
// How to use it (histograms, palette refinement, LZW compression):
//
//   struct Ctx { ... };                       // read-only inputs, one output slot per task
//   static void run(void* ctx, size_t task);  // task numbers 0 .. count-1
//   zt::base::runTasks(count, &run, &ctx);    // returns when every task has run
//
// runTasks queues the tasks on the pool and lets the calling thread run queued tasks (of any
// caller) while it waits; for a single task, or when no pool could be created, the caller runs
// them all itself. Tasks must not wait on each other and must not throw. Each task should write only
// its own outputs; the caller reads them after runTasks returns (the wait gives the needed
// happens-before ordering).
//
// The lower-level spawn / waitAndWork pair is there for callers that queue tasks in pieces.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

namespace zt::base {

using TaskFn = void (*)(void* context, size_t task);

// Counts unfinished tasks; one thread waits on it. Not copyable; must outlive its tasks.
class WaitGroup {
 public:
  WaitGroup() = default;
  WaitGroup(const WaitGroup&) = delete;
  WaitGroup& operator=(const WaitGroup&) = delete;

  void add() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++pending_;
  }
  void done();
  bool finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_ == 0;
  }
  // Blocks until every counted task has signalled.
  void wait();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  size_t pending_ = 0;
};

class WorkerPool {
 public:
  // base.pool.get: the pool, created on the first call (thread-safe); null when neither the
  // detected worker count nor a single worker could be started. The pool is never destroyed.
  static WorkerPool* get();

  // Counts the task in the group and queues it; an idle worker wakes. When the task record
  // cannot be allocated the task runs at once on the calling thread.
  void spawn(WaitGroup& group, TaskFn fn, void* context, size_t task);

  // Runs queued tasks (of any caller) on the calling thread until the group is done; blocks
  // when the queue is empty but some of the group's tasks still run elsewhere.
  void waitAndWork(WaitGroup& group);

  unsigned threads() const { return threads_; }

  struct Task;

 private:
  WorkerPool() = default;
  bool start(unsigned count);
  static void* workerMain(void* self);
  static void runTask(Task* task);  // runs it, frees the record, signals its group
  Task* pop();                      // with mutex_ held

  std::mutex mutex_;
  std::condition_variable idle_;
  Task* head_ = nullptr;
  Task* tail_ = nullptr;
  unsigned threads_ = 0;    // 0 until start() has decided
  bool abandoned_ = false;  // start() failed: its threads leave
};

// base.pool.pool_threads: worker threads of the pool; 1 before it exists and after a failed
// creation. Creating the pool is what fixes it, so callers sizing work call WorkerPool::get first.
unsigned poolThreads();

// Worker count used when the pool is created; 0 (the default) means detect. Only takes effect
// before the first WorkerPool::get of the process (tests set it in their own process).
void setPresetWorkerCount(unsigned count);

// What the operating system told about the processor; an absent value means the reading failed.
struct CpuCounts {
  std::optional<unsigned> performance_cores;
  std::optional<unsigned> logical_processors;
};

// The worker count the pool would start with: the preset when not 0, else the performance cores
// when above 0, else the logical processors, else 4; never below 1.
unsigned workerCountFor(unsigned preset, const CpuCounts& counts);

// Reads the counts of this machine for this process: physical performance cores of a hybrid
// processor within the affinity mask (absent on processors with one kind of core), and the
// logical processors the process may run on.
CpuCounts readCpuCounts();

// Runs fn(context, 0 .. count-1) on the pool and the calling thread; returns when all are done.
// Everything runs on the calling thread when count is at most 1 or no pool exists.
void runTasks(size_t count, TaskFn fn, void* context);

}  // namespace zt::base
