// runOnPool, awaitOnPool and postToMainThread: work handed to another thread in a way ThreadSanitizer can
// follow.
#pragma once

#include <qcoro/qcorotask.h>

#include <QEvent>
#include <QRunnable>
#include <QThreadPool>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define ZT_TSAN_HANDOFFS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZT_TSAN_HANDOFFS 1
#endif
#endif

#ifdef ZT_TSAN_HANDOFFS
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace zoetra {

namespace handoff {

// Qt's thread pool, futures and event queue order their threads with locks and atomics inside Qt,
// which is not built with ThreadSanitizer, so it cannot see that ordering: whatever one thread
// wrote before handing work over and the other reads after taking it would read as a race. Each
// hand-off therefore also releases on an address that the taking side acquires, one address per
// hand-off (an object both sides hold), so unrelated work stays unordered. Elsewhere these are
// nothing.
#ifdef ZT_TSAN_HANDOFFS
inline void give(const void* at) { __tsan_release(const_cast<void*>(at)); }
inline void take(const void* at) { __tsan_acquire(const_cast<void*>(at)); }
#else
inline void give(const void*) {}
inline void take(const void*) {}
#endif

// The runnables enqueue() takes: the pool they go to is noted first, so they can place their thread.
class PoolRunnable : public QRunnable {
 public:
  QThreadPool* pool = nullptr;

 protected:
  // Takes the hand-off, then lowers the thread when its pool does background work.
  void begin();
};

// A runnable that takes the hand-off on itself before it runs anything: the pool passes it in,
// so nothing the giving thread wrote is read before.
template <class Work>
class Runnable final : public PoolRunnable {
 public:
  explicit Runnable(Work work) : work_(std::move(work)) {}
  void run() override {
    begin();
    work_();
  }

 private:
  Work work_;
};

// A call posted to the main thread. Qt's event queue reads nothing of it before the courier takes
// the hand-off on the event itself; a call never run (the queue dropped) is taken before it goes.
class PostedCall : public QEvent {
 public:
  PostedCall();
  virtual void run() = 0;
};

template <class Call>
class PostedCallOf final : public PostedCall {
 public:
  explicit PostedCallOf(Call call) : call_(std::move(call)) {}
  ~PostedCallOf() override { take(this); }
  void run() override { call_(); }

 private:
  Call call_;
};

// Gives `call` and posts it to the main thread's courier, which owns it from then on.
void post(PostedCall* call);

// What the task hands back, and the coroutine that waits for it on the main thread.
template <class Result>
struct Outcome {
  std::conditional_t<std::is_void_v<Result>, std::optional<bool>, std::optional<Result>> value;
  std::exception_ptr error;
  std::coroutine_handle<> awaiting;
};

// Gives `runnable` and queues it on `pool` (the global pool when null).
void enqueue(QThreadPool* pool, PoolRunnable* runnable);

// Owned by the task: when the task goes, run or dropped unrun, the awaiting coroutine is resumed
// on the main thread, after all the task wrote.
template <class Result>
class Resumer {
 public:
  explicit Resumer(std::shared_ptr<Outcome<Result>> outcome) : outcome_(std::move(outcome)) {}
  Resumer(Resumer&& other) noexcept = default;
  Resumer(const Resumer&) = delete;
  Resumer& operator=(const Resumer&) = delete;
  Resumer& operator=(Resumer&&) = delete;
  ~Resumer();
  Outcome<Result>& operator*() const { return *outcome_; }

 private:
  std::shared_ptr<Outcome<Result>> outcome_;
};

// Awaits `work` run on `pool`: suspends first, so the task can never finish before the coroutine
// it resumes has been recorded.
template <class Work>
struct AwaitedWork {
  using Result = std::invoke_result_t<Work&>;
  QThreadPool* pool;
  Work work;
  std::shared_ptr<Outcome<Result>> outcome = std::make_shared<Outcome<Result>>();

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> awaiting) {
    outcome->awaiting = awaiting;
    enqueue(pool, new Runnable([resumer = Resumer<Result>(outcome), work = std::move(work)]() mutable {
              try {
                if constexpr (std::is_void_v<Result>) {
                  work();
                  (*resumer).value = true;
                } else {
                  (*resumer).value.emplace(work());
                }
              } catch (...) {
                (*resumer).error = std::current_exception();
              }
            }));
  }
  void await_resume() const noexcept {}
};

}  // namespace handoff

// Runs `work` on `pool` (the global pool when null). What this thread did before is seen by it.
template <class Work>
void runOnPool(QThreadPool* pool, Work work) {
  handoff::enqueue(pool, new handoff::Runnable<Work>(std::move(work)));
}

// Runs `work` on `pool` (the global pool when null) and resumes the awaiting coroutine on the main
// thread with what it returned or threw; only the main thread awaits these. A task the pool
// dropped before it ran (a pool cleared as the process ends) throws std::runtime_error.
template <class Work>
QCoro::Task<std::invoke_result_t<Work&>> awaitOnPool(QThreadPool* pool, Work work) {
  using Result = std::invoke_result_t<Work&>;
  handoff::AwaitedWork<Work> running{pool, std::move(work)};
  co_await running;
  const handoff::Outcome<Result>& outcome = *running.outcome;
  if (outcome.error) std::rethrow_exception(outcome.error);
  if (!outcome.value) throw std::runtime_error("The task was dropped before it ran");
  if constexpr (!std::is_void_v<Result>) co_return std::move(*running.outcome->value);
}

// Calls `call` on the main thread on its next turn. Callable from any thread; what the calling
// thread did before is seen by the call.
template <class Call>
void postToMainThread(Call call) {
  handoff::post(new handoff::PostedCallOf<Call>(std::move(call)));
}

template <class Result>
handoff::Resumer<Result>::~Resumer() {
  if (outcome_) postToMainThread([outcome = std::move(outcome_)] { outcome->awaiting.resume(); });
}

}  // namespace zoetra
