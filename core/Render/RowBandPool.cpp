// RowBandPool: the job queue, the workers and the caller's share of the bands.
#include "Render/RowBandPool.h"

#include <sched.h>

#include <algorithm>

#include "Base/ThreadPriority.h"

namespace zoetra {

int RowBandPool::defaultThreadCount() {
  // The cores the calling thread may run on, not the machine's: more bands than cores take turns,
  // and every extra worker woken for a picture is one more the main thread waits behind.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int usable = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0
                         ? CPU_COUNT(&allowed)
                         : static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(usable, 1, 8);
}

RowBandPool::RowBandPool(int threads, const ThreadStarter& start) {
  threads_.reserve(static_cast<size_t>(std::max(threads, 0)));
  try {
    for (int i = 0; i < threads; ++i) {
      std::function<void()> loop = [this] {
        // The bands are the preview's composition as often as an export's.
        lowerThisThread(WorkPriority::preview);
        work();
      };
      threads_.push_back(start ? start(std::move(loop)) : std::thread(std::move(loop)));
    }
  } catch (...) {
    {
      std::lock_guard guard(lock_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    throw;
  }
}

RowBandPool::~RowBandPool() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool RowBandPool::claim(Job*& job, int& band) {
  if (jobs_.empty()) return false;
  job = jobs_.front();
  band = job->claimed++;
  // A job leaves the queue as its last band is claimed, so no one reaches it once it can finish.
  if (job->claimed == job->bands) jobs_.pop_front();
  return true;
}

void RowBandPool::runBand(Job& job, int band) {
  const int first = band * job.bandRows;
  (*job.body)(first, std::min(job.rows, first + job.bandRows));
}

void RowBandPool::work() {
  std::unique_lock guard(lock_);
  for (;;) {
    wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    Job* job = nullptr;
    int band = 0;
    if (!claim(job, band)) continue;
    guard.unlock();
    runBand(*job, band);
    guard.lock();
    // The caller may return as soon as this count is complete: the job is not touched after it.
    if (++job->finished == job->bands) done_.notify_all();
  }
}

void RowBandPool::run(int rows, const std::function<void(int, int)>& body, int minimumRows) {
  if (rows <= 0) return;
  minimumRows = std::max(minimumRows, 1);
  // A few bands per thread even out uneven rows (a layer's rows differ in width).
  const int wanted = (threadCount() + 1) * 4;
  const int bandRows = std::max(minimumRows, (rows + wanted - 1) / wanted);
  Job job{&body, rows, bandRows, (rows + bandRows - 1) / bandRows};
  if (job.bands == 1 || threads_.empty()) {
    body(0, rows);
    return;
  }
  std::unique_lock guard(lock_);
  jobs_.push_back(&job);
  wake_.notify_all();
  // Work bands of this job (and only this one) until all are claimed, then wait for the others.
  while (job.claimed < job.bands) {
    const int band = job.claimed++;
    if (job.claimed == job.bands) jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
    guard.unlock();
    runBand(job, band);
    guard.lock();
    ++job.finished;
  }
  done_.wait(guard, [&job] { return job.finished == job.bands; });
}

void RowBandPool::run(RowBandPool* pool, int rows, const std::function<void(int, int)>& body) {
  if (pool) {
    pool->run(rows, body);
  } else if (rows > 0) {
    body(0, rows);
  }
}

}  // namespace zoetra
