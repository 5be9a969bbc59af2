// The process-wide worker pool: creation with its worker count, queue, workers and waiting.
#include "base/worker_pool.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <utility>

namespace zt::base {

// Runs indexed tasks on a process-wide set of detached threads. runTasks() gets the pool, queues
// one Task record per index on a linked first-in, first-out list guarded by the pool's mutex, then
// helps drain that list before sleeping on the WaitGroup. The first get() creates the pool, sized
// from the preset or the CPU counts, so a preset must be stored before then. Whichever thread runs
// a record also frees it.
struct WorkerPool::Task {
  TaskFn fn;
  void* context;
  size_t task;
  WaitGroup* group;
  Task* next;
};

namespace {

constexpr size_t kWorkerStack = size_t{16} << 20;

// Guards g_pool and g_pool_failed; the atomics below are read without it.
std::mutex g_pool_lock;
WorkerPool* g_pool = nullptr;
// Stays set once creation has failed, so later calls do not try to start threads again.
bool g_pool_failed = false;
std::atomic<unsigned> g_pool_threads{1};
std::atomic<unsigned> g_preset{0};

bool readFile(const std::string& path, std::string* out) {
  FILE* f = std::fopen(path.c_str(), "re");
  if (f == nullptr) return false;
  char buf[4096];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  out->assign(buf, n);
  return true;
}

// Parses a kernel CPU list such as "0-7,16,18-19".
bool parseCpuList(const std::string& text, std::set<unsigned>* cpus) {
  size_t i = 0;
  auto number = [&](unsigned* v) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    unsigned long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      // Keeps the multiplication far from overflow and bounds the ranges expanded below.
      if (value > 1u << 20) return false;
      ++i;
    }
    *v = static_cast<unsigned>(value);
    return true;
  };
  while (i < text.size() && text[i] != '\n') {
    unsigned lo = 0, hi = 0;
    if (!number(&lo)) return false;
    // A lone number is a range of one, so "0-2,5" yields 0, 1, 2 and 5.
    hi = lo;
    if (i < text.size() && text[i] == '-') {
      ++i;
      if (!number(&hi) || hi < lo) return false;
    }
    for (unsigned c = lo; c <= hi; ++c) cpus->insert(c);
    if (i < text.size() && text[i] == ',') ++i;
  }
  return !cpus->empty();
}

}  // namespace

void WaitGroup::done() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Notifying under the lock means a thread in wait() cannot return and destroy the group before
  // notify_all has run.
  if (--pending_ == 0) cv_.notify_all();
}

void WaitGroup::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [this] { return pending_ == 0; });
}

unsigned poolThreads() { return g_pool_threads.load(std::memory_order_acquire); }

void setPresetWorkerCount(unsigned count) { g_preset.store(count, std::memory_order_relaxed); }

// The first known source wins: preset, performance cores, logical processors, then 4. Without a
// preset, 8 performance cores and 24 logical processors give 8.
unsigned workerCountFor(unsigned preset, const CpuCounts& counts) {
  unsigned n = 4;
  if (preset != 0) {
    n = preset;
  } else if (counts.performance_cores && *counts.performance_cores > 0) {
    n = *counts.performance_cores;
  } else if (counts.logical_processors) {
    n = *counts.logical_processors;
  }
  return n < 1 ? 1 : n;
}

CpuCounts readCpuCounts() {
  CpuCounts counts;
  cpu_set_t mask;
  CPU_ZERO(&mask);
  bool have_mask = sched_getaffinity(0, sizeof mask, &mask) == 0;
  // Counts the CPUs this process may run on, not all those in the machine.
  if (have_mask) counts.logical_processors = static_cast<unsigned>(CPU_COUNT(&mask));

  // Hybrid processors list their performance cores here; a machine with one kind of core has no
  // such list, and then every core counts through the logical processors.
  std::string list;
  std::set<unsigned> perf_cpus;
  if (have_mask && readFile("/sys/devices/cpu_core/cpus", &list) && parseCpuList(list, &perf_cpus)) {
    std::set<std::pair<std::string, std::string>> cores;  // (package, core) of each usable CPU
    for (unsigned cpu : perf_cpus) {
      // The bound comes first because the parser admits numbers larger than the mask can hold.
      if (cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &mask)) continue;
      std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
      std::string package, core;
      // Hardware threads of one core share this pair and count once. If either file cannot be
      // read, the partial count is dropped and the logical processors decide.
      if (!readFile(base + "physical_package_id", &package) || !readFile(base + "core_id", &core)) {
        cores.clear();
        break;
      }
      cores.emplace(package, core);
    }
    if (!cores.empty()) counts.performance_cores = static_cast<unsigned>(cores.size());
  }
  return counts;
}

WorkerPool* WorkerPool::get() {
  // Held through creation, so concurrent first callers wait for one pool instead of each building
  // their own.
  std::lock_guard<std::mutex> lock(g_pool_lock);
  if (g_pool != nullptr) return g_pool;
  if (g_pool_failed) return nullptr;

  unsigned count = workerCountFor(g_preset.load(std::memory_order_relaxed), readCpuCounts());
  // If the full count cannot be started, a single worker is tried before giving up.
  for (unsigned attempt : {count, 1u}) {
    WorkerPool* pool = new (std::nothrow) WorkerPool();
    if (pool == nullptr) continue;
    if (pool->start(attempt)) {
      g_pool_threads.store(attempt, std::memory_order_release);
      g_pool = pool;
      return pool;
    }
    // start() stopped and joined whatever it had started, so nothing refers to the pool.
    delete pool;
    if (attempt == 1) break;
  }
  g_pool_threads.store(1, std::memory_order_release);
  g_pool_failed = true;
  return nullptr;
}

// All or nothing: either count threads run and are detached, or those already started are told to
// quit and are joined.
bool WorkerPool::start(unsigned count) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  bool ok = pthread_attr_setstacksize(&attr, kWorkerStack) == 0;
  pthread_t* ids = static_cast<pthread_t*>(std::calloc(count, sizeof(pthread_t)));
  ok = ok && ids != nullptr;
  unsigned started = 0;
  while (ok && started < count) {
    if (pthread_create(&ids[started], &attr, &WorkerPool::workerMain, this) != 0) {
      ok = false;
    } else {
      ++started;
    }
  }
  pthread_attr_destroy(&attr);
  {
    // Workers wait for this decision before touching the queue.
    std::lock_guard<std::mutex> lock(mutex_);
    if (ok) {
      threads_ = count;
    } else {
      abandoned_ = true;
    }
    idle_.notify_all();
  }
  // An abandoned attempt's threads must be gone before its pool is deleted.
  for (unsigned i = 0; i < started; ++i) ok ? pthread_detach(ids[i]) : pthread_join(ids[i], nullptr);
  std::free(ids);
  return ok;
}

void* WorkerPool::workerMain(void* arg) {
  WorkerPool* pool = static_cast<WorkerPool*>(arg);
  std::unique_lock<std::mutex> lock(pool->mutex_);
  pool->idle_.wait(lock, [&] { return pool->threads_ != 0 || pool->abandoned_; });
  if (pool->abandoned_) return nullptr;
  for (;;) {
    Task* task = pool->pop();
    if (task == nullptr) {
      // Needs no predicate, since the loop calls pop() again after any wakeup. The lock is held
      // from pop() to the wait, so a task queued in between is not missed.
      pool->idle_.wait(lock);
      continue;
    }
    // Released while the task runs, so that other threads can queue and take tasks.
    lock.unlock();
    runTask(task);
    lock.lock();
  }
}

void WorkerPool::runTask(Task* task) {
  // Read before the record is freed. done() comes last because the waiter may destroy the group as
  // soon as the count reaches zero.
  WaitGroup* group = task->group;
  task->fn(task->context, task->task);
  std::free(task);
  group->done();
}

// The caller must hold mutex_. Clearing tail_ with the last record keeps spawn() from linking onto
// one that has been freed.
WorkerPool::Task* WorkerPool::pop() {
  Task* task = head_;
  if (task != nullptr) {
    head_ = task->next;
    if (head_ == nullptr) tail_ = nullptr;
  }
  return task;
}

void WorkerPool::spawn(WaitGroup& group, TaskFn fn, void* context, size_t task) {
  Task* record = static_cast<Task*>(std::malloc(sizeof(Task)));
  // Without memory for a record the task runs here at once, and the group never counts it.
  if (record == nullptr) {
    fn(context, task);
    return;
  }
  *record = Task{fn, context, task, &group, nullptr};
  // Counted before it is queued, or a worker could finish the task before the group knew of it.
  group.add();
  std::lock_guard<std::mutex> lock(mutex_);
  if (tail_ != nullptr) {
    tail_->next = record;
  } else {
    head_ = record;
  }
  tail_ = record;
  idle_.notify_one();
}

void WorkerPool::waitAndWork(WaitGroup& group) {
  for (;;) {
    Task* task = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (group.finished()) return;
      // Takes the oldest task of any group, so the caller may run another group's work while its
      // own is unfinished.
      task = pop();
    }
    if (task == nullptr) {
      // Everything of this group is already running on other threads.
      group.wait();
      return;
    }
    runTask(task);
  }
}

void runTasks(size_t count, TaskFn fn, void* context) {
  // Zero or one task never creates the pool; without one, tasks run in index order on the caller.
  WorkerPool* pool = count > 1 ? WorkerPool::get() : nullptr;
  if (pool == nullptr) {
    for (size_t i = 0; i < count; ++i) fn(context, i);
    return;
  }
  WaitGroup group;
  for (size_t i = 0; i < count; ++i) pool->spawn(group, fn, context, i);
  // Must return before group leaves scope, because queued records point to it.
  pool->waitAndWork(group);
}

}  // namespace zt::base
