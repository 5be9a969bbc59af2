// The manual and the loop executors.
#include "Analytics/MainExecutor.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace beaconry {

namespace {

// The cancelled timer's work, destroyed by the caller outside its lock: it may own a suspended task.
template <class Timers>
std::function<void()> cancelIn(Timers& timers, MainExecutor::TimerId id) {
  // The map is ordered by due time first, so finding a timer by its id alone takes a walk through
  // the entries.
  const auto found =
      std::find_if(timers.begin(), timers.end(), [id](const auto& t) { return t.first.second == id; });
  if (found == timers.end()) return nullptr;
  std::function<void()> work = std::move(found->second);
  timers.erase(found);
  return work;
}

// `now` + `delay`, a negative delay counting as none; a delay past the end of the clock's range is
// due at that end instead of wrapping round into the past.
template <class Point>
Point dueAfter(Point now, std::chrono::nanoseconds delay) {
  if (delay <= std::chrono::nanoseconds{0}) return now;
  // Comparing the delay with the room left, before adding, keeps the sum from overflowing. With 5
  // ns left, a delay of 4 is added, while 5 or more gives the end of the range.
  const auto room = Point::max() - now;
  using Duration = std::remove_const_t<decltype(room)>;
  if (std::chrono::duration_cast<std::chrono::nanoseconds>(room) <= delay) return Point::max();
  return now + std::chrono::duration_cast<Duration>(delay);
}

}  // namespace

ManualExecutor::ManualExecutor(ManualClock* clock) : clock_(clock) {}

ManualExecutor::~ManualExecutor() {
  // Destroyed outside the lock: destroying waiting work may end suspended tasks, whose clean-up must
  // not find the executor locked.
  std::deque<std::function<void()>> work;
  std::map<std::pair<std::chrono::nanoseconds, TimerId>, std::function<void()>> timers;
  {
    const std::lock_guard lock(mutex_);
    work.swap(work_);
    timers.swap(timers_);
  }
}

void ManualExecutor::post(std::function<void()> work) {
  {
    const std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }
  // Wakes runUntil, which may be waiting for work from another thread.
  posted_.notify_all();
}

MainExecutor::TimerId ManualExecutor::postAfter(std::chrono::nanoseconds delay, std::function<void()> work) {
  const std::lock_guard lock(mutex_);
  const TimerId id = nextTimer_++;
  timers_.emplace(std::make_pair(dueAfter(now_, delay), id), std::move(work));
  return id;
}

void ManualExecutor::cancel(TimerId id) {
  // Declared before the lock so that it is destroyed after it: locals go in reverse order, and the
  // cancelled work's clean-up may call back into this executor.
  std::function<void()> dropped;
  const std::lock_guard lock(mutex_);
  dropped = cancelIn(timers_, id);
}

// Needs no lock, since the owner is fixed at construction.
bool ManualExecutor::isCurrent() const { return std::this_thread::get_id() == owner_; }

std::size_t ManualExecutor::drain() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> next;
    {
      const std::lock_guard lock(mutex_);
      if (work_.empty()) return ran;
      next = std::move(work_.front());
      work_.pop_front();
    }
    // Run without the lock: the work may post more.
    next();
    ++ran;
  }
}

std::size_t ManualExecutor::waiting() const {
  const std::lock_guard lock(mutex_);
  return work_.size();
}

std::size_t ManualExecutor::timers() const {
  const std::lock_guard lock(mutex_);
  return timers_.size();
}

std::chrono::nanoseconds ManualExecutor::now() const {
  const std::lock_guard lock(mutex_);
  return now_;
}

void ManualExecutor::advance(std::chrono::nanoseconds step) {
  // Work already posted runs at the old time, so a timer it sets counts from there and can still
  // fall due within this step.
  drain();
  std::chrono::nanoseconds target;
  {
    const std::lock_guard lock(mutex_);
    target = now_ + step;
  }
  for (;;) {
    std::function<void()> due;
    {
      const std::lock_guard lock(mutex_);
      // The earliest timer is looked up afresh each round, because the work just run may have
      // added or cancelled some. From time 0 with a step of 10 and timers at 3 and 12, the first
      // runs at 3 and the second stays.
      if (timers_.empty() || timers_.begin()->first.first > target) break;
      const auto first = timers_.begin();
      // The clock moves by the difference, so this must come before now_ is changed. Both already
      // show the due time when the timer's work runs.
      if (clock_ != nullptr) clock_->advance(first->first.first - now_);
      now_ = first->first.first;
      due = std::move(first->second);
      timers_.erase(first);
    }
    due();
    drain();
  }
  {
    const std::lock_guard lock(mutex_);
    // Covers the stretch after the last timer that ran: 7 in a step of 10 whose only due timer was
    // at 3.
    if (clock_ != nullptr) clock_->advance(target - now_);
    now_ = target;
  }
}

bool ManualExecutor::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    drain();
    if (done()) return true;
    std::unique_lock lock(mutex_);
    // Only posted work ends this wait early. Timers do not, since virtual time stands still here.
    if (!posted_.wait_until(lock, deadline, [this] { return !work_.empty(); })) {
      // The limit has passed. The lock is released first because drain() takes the same mutex;
      // then work that arrived at the last moment gets its chance before the final answer.
      lock.unlock();
      drain();
      return done();
    }
  }
}

LoopExecutor::~LoopExecutor() {
  std::deque<std::function<void()>> work;
  std::map<std::pair<Due, TimerId>, std::function<void()>> timers;
  {
    // Swapped out under the lock and destroyed after it is released, so clean-up of waiting work
    // can still call this executor.
    const std::lock_guard lock(mutex_);
    work.swap(work_);
    timers.swap(timers_);
  }
}

void LoopExecutor::post(std::function<void()> work) {
  {
    const std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }
  changed_.notify_all();
}

MainExecutor::TimerId LoopExecutor::postAfter(std::chrono::nanoseconds delay, std::function<void()> work) {
  TimerId id = 0;
  {
    const std::lock_guard lock(mutex_);
    id = nextTimer_++;
    timers_.emplace(std::make_pair(dueAfter(std::chrono::steady_clock::now(), delay), id), std::move(work));
  }
  // The loop may be sleeping until a later timer, so it is woken to work out its wait again.
  changed_.notify_all();
  return id;
}

void LoopExecutor::cancel(TimerId id) {
  std::function<void()> dropped;
  const std::lock_guard lock(mutex_);
  dropped = cancelIn(timers_, id);
}

bool LoopExecutor::isCurrent() const {
  // Unlike the manual executor's owner, the runner changes as run() starts and ends, so it is read
  // under the lock. Outside run() it is the empty id, which matches no running thread.
  const std::lock_guard lock(mutex_);
  return runner_ == std::this_thread::get_id();
}

void LoopExecutor::run() {
  std::unique_lock lock(mutex_);
  runner_ = std::this_thread::get_id();
  while (!stopped_) {
    std::function<void()> next;
    // Posted work goes ahead of due timers: a timer runs only when the queue is empty, however
    // long it has been due.
    if (!work_.empty()) {
      next = std::move(work_.front());
      work_.pop_front();
    } else if (!timers_.empty() && timers_.begin()->first.first <= std::chrono::steady_clock::now()) {
      next = std::move(timers_.begin()->second);
      timers_.erase(timers_.begin());
    } else if (!timers_.empty()) {
      // Waking proves nothing by itself: it may be new work, an earlier timer, stop() or a
      // spurious wake-up, so the loop starts over and checks everything again.
      changed_.wait_until(lock, timers_.begin()->first.first);
      continue;
    } else {
      changed_.wait(lock);
      continue;
    }
    lock.unlock();
    next();
    // Destroys the finished work while the lock is still released, since its clean-up may post or
    // cancel and would otherwise block on this mutex.
    next = nullptr;
    lock.lock();
  }
  runner_ = {};
}

void LoopExecutor::stop() {
  {
    const std::lock_guard lock(mutex_);
    // Nothing sets this back, so a later run() returns without running anything, and work still
    // queued waits for the destructor to discard it.
    stopped_ = true;
  }
  changed_.notify_all();
}

}  // namespace beaconry
