// Task<T>: the facade's flows as C++20 coroutines that start at once and resume only on the main
// executor; offload, futures and sleeps as the points where they wait.
//
// Under GCC 12 a temporary with a destructor made in the same full expression as a `co_await` (a
// lambda, a braced list, the copy a call takes by value, a TaskContext say) is destroyed twice (clang
// is right), which releases what it holds once too often. In a coroutine, name such a value or the
// task in a local first and await with the local: `auto call = [c] { ... }; co_await offload(call);`,
// `Task<> step = reload(context); co_await std::move(step);`. `offload` takes its call by lvalue so
// the faulty form does not compile; scripts/check-coroutine-temporaries.py finds the others.
#pragma once

#include <atomic>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Analytics/MainExecutor.h"
#include "Host/BlockingPool.h"
#include "Support/Errors.h"

namespace beaconry {

// Where a task runs and what ends it: the main executor it resumes on, the pool its blocking calls run
// on, its stop, and optionally the owner whose release ends it at its next resumption.
struct TaskContext {
  MainExecutor* executor = nullptr;
  BlockingPool* pool = nullptr;
  std::stop_token stop;
  std::optional<std::weak_ptr<const void>> owner;
};

namespace task_detail {

// Thrown into a task whose owner is gone; the task ends quietly.
struct OwnerGone {};

// Owns a suspended coroutine until it is resumed; destroyed unresumed, it destroys the frame, so work
// dropped by an executor or a pool frees the tasks waiting on it.
class Resumption {
 public:
  explicit Resumption(std::coroutine_handle<> handle) : handle_(handle) {}
  Resumption(Resumption&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Resumption& operator=(Resumption&&) = delete;
  ~Resumption() {
    if (handle_) handle_.destroy();
  }
  void resume() { std::exchange(handle_, {}).resume(); }

 private:
  std::coroutine_handle<> handle_;
};

inline void resumeOn(MainExecutor& executor, std::shared_ptr<Resumption> resumption,
                     std::shared_ptr<void> keepAlive = nullptr) {
  executor.post(
      [resumption = std::move(resumption), keepAlive = std::move(keepAlive)] { resumption->resume(); });
}

struct PromiseBase {
  TaskContext context;

  template <class... Args>
  explicit PromiseBase(const Args&... args) {
    (take(args), ...);
  }
  void take(const TaskContext& given) { context = given; }
  template <class A>
  void take(const A&) {}

  // At every resumption: an owner gone ends the task.
  void checkOwner() const {
    if (context.owner && context.owner->expired()) throw OwnerGone{};
  }
};

template <class T>
struct State {
  std::mutex mutex;
  bool finished = false;
  bool abandoned = false;
  std::conditional_t<std::is_void_v<T>, std::monostate, std::optional<T>> value;
  std::exception_ptr error;
  // The tasks awaiting this one; they are owned by this task's frame until handed to the executor.
  std::vector<std::coroutine_handle<>> continuations;
  MainExecutor* executor = nullptr;
};

// Something finished elsewhere (a pool job, a timer, a stop) resumes the task exactly once.
template <class R>
struct Waiting {
  std::mutex mutex;
  std::shared_ptr<Resumption> resumption;
  std::conditional_t<std::is_void_v<R>, std::monostate, std::optional<R>> value;
  std::exception_ptr error;
  bool stopped = false;
  MainExecutor* executor = nullptr;

  // The resumption when nobody took it yet.
  std::shared_ptr<Resumption> take() {
    const std::lock_guard lock(mutex);
    return std::exchange(resumption, nullptr);
  }
};

template <class T>
struct TaskAwaiter {
  std::shared_ptr<State<T>> state;
  const PromiseBase* awaiting = nullptr;
  bool await_ready() const {
    const std::lock_guard lock(state->mutex);
    return state->finished;
  }
  template <class P>
  bool await_suspend(std::coroutine_handle<P> handle) {
    awaiting = &handle.promise();
    const std::lock_guard lock(state->mutex);
    if (state->finished) return false;
    state->continuations.push_back(handle);
    return true;
  }
  // A task may be awaited by several others and read with get() afterwards, so a copyable result is
  // copied out; only a move-only one is handed over (to its one reader).
  T await_resume() const {
    if (awaiting != nullptr) awaiting->checkOwner();
    const std::lock_guard lock(state->mutex);
    // A task that ended because its owner went away has no result for anyone waiting on it.
    if (state->abandoned) throw OwnerGone{};
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (std::is_copy_constructible_v<T>) {
      return *state->value;
    } else if constexpr (!std::is_void_v<T>) {
      return std::move(*state->value);
    }
  }
};

}  // namespace task_detail

template <class T = void>
class Task {
 public:
  struct promise_type;
  using State = task_detail::State<T>;

  bool done() const {
    const std::lock_guard lock(state_->mutex);
    return state_->finished;
  }
  // The result once done (rethrows the task's error); for tests and callers that drained the executor.
  // A task that has not finished, or ended with its owner, has no result: that throws.
  T get() const {
    const std::lock_guard lock(state_->mutex);
    if (!state_->finished) throw std::logic_error("task has not finished");
    if (state_->abandoned) raise(CancellationError::cancelled, "task ended with its owner");
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (!std::is_void_v<T>) return *state_->value;
  }
  bool abandoned() const {
    const std::lock_guard lock(state_->mutex);
    return state_->abandoned;
  }

  auto operator co_await() const { return task_detail::TaskAwaiter<T>{state_}; }

  struct PromiseResult {
    std::shared_ptr<State> state;
    template <class V>
    void return_value(V&& value) {
      const std::lock_guard lock(state->mutex);
      state->value = std::forward<V>(value);
    }
  };
  struct PromiseVoid {
    std::shared_ptr<State> state;
    void return_void() {}
  };

  struct promise_type : task_detail::PromiseBase,
                        std::conditional_t<std::is_void_v<T>, PromiseVoid, PromiseResult> {
    template <class... Args>
    explicit promise_type(const Args&... args) : task_detail::PromiseBase(args...) {
      // Every task names its executor: it is where the task resumes.
      if (context.executor == nullptr) std::terminate();
      this->state = std::make_shared<State>();
      this->state->executor = context.executor;
    }
    ~promise_type() {
      // Destroyed before it finished (its executor or pool dropped it): the tasks awaiting it would
      // never be resumed, so they go too.
      std::vector<std::coroutine_handle<>> orphans;
      {
        const std::lock_guard lock(this->state->mutex);
        if (!this->state->finished) orphans.swap(this->state->continuations);
      }
      for (const auto orphan : orphans) orphan.destroy();
    }

    Task get_return_object() { return Task(this->state); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    auto final_suspend() noexcept {
      struct Final {
        std::shared_ptr<State> state;
        bool await_ready() noexcept {
          std::vector<std::coroutine_handle<>> continuations;
          {
            const std::lock_guard lock(state->mutex);
            state->finished = true;
            continuations.swap(state->continuations);
          }
          for (const auto continuation : continuations) {
            task_detail::resumeOn(*state->executor, std::make_shared<task_detail::Resumption>(continuation));
          }
          return true;
        }
        void await_suspend(std::coroutine_handle<>) noexcept {}
        void await_resume() noexcept {}
      };
      return Final{this->state};
    }
    void unhandled_exception() {
      const std::lock_guard lock(this->state->mutex);
      try {
        throw;
      } catch (const task_detail::OwnerGone&) {
        this->state->abandoned = true;
      } catch (...) {
        this->state->error = std::current_exception();
      }
    }
  };

 private:
  explicit Task(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

namespace task_detail {

// Waits for a `Waiting` that something else fills (a pool job, a timer); a stop resumes at once with
// the cancellation error. The awaiter keeps only a plain pointer: the shared state belongs to whatever
// will resume the task, so work dropped unrun frees the task instead of keeping it in a cycle.
template <class R>
struct WaitingAwaiter {
  Waiting<R>* waiting = nullptr;
  const PromiseBase* promise = nullptr;
  std::optional<std::stop_callback<std::function<void()>>> onStop;

  template <class P, class Begin>
  void suspend(std::coroutine_handle<P> handle, Begin&& begin) {
    promise = &handle.promise();
    auto shared = std::make_shared<Waiting<R>>();
    waiting = shared.get();
    shared->executor = promise->context.executor;
    shared->resumption = std::make_shared<Resumption>(handle);
    std::weak_ptr<Waiting<R>> weak = shared;
    onStop.emplace(promise->context.stop, std::function<void()>([weak] {
                     const auto live = weak.lock();
                     if (!live) return;
                     auto resumption = live->take();
                     if (!resumption) return;
                     {
                       const std::lock_guard lock(live->mutex);
                       live->stopped = true;
                     }
                     resumeOn(*live->executor, std::move(resumption), live);
                   }));
    begin(std::move(shared));
    // Nothing of this frame may be touched from here: when `begin` kept nothing (a pool shutting
    // down), the frame has just been destroyed with the state.
  }
  R resume() {
    onStop.reset();
    promise->checkOwner();
    const std::lock_guard lock(waiting->mutex);
    if (waiting->stopped) raise(CancellationError::cancelled);
    if (waiting->error) std::rethrow_exception(waiting->error);
    if constexpr (!std::is_void_v<R>) return std::move(*waiting->value);
  }
};

template <class R, class F>
void complete(Waiting<R>& waiting, F& call) {
  try {
    if constexpr (std::is_void_v<R>) {
      call();
    } else {
      auto result = call();
      const std::lock_guard lock(waiting.mutex);
      waiting.value = std::move(result);
    }
  } catch (...) {
    const std::lock_guard lock(waiting.mutex);
    waiting.error = std::current_exception();
  }
}

template <class F>
struct OffloadAwaiter {
  using R = std::invoke_result_t<F&>;
  F call;
  WaitingAwaiter<R> awaiter;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> handle) {
    BlockingPool* pool = handle.promise().context.pool;
    awaiter.suspend(handle, [pool, call = std::move(call)](std::shared_ptr<Waiting<R>> waiting) mutable {
      // Shared, as the pool keeps jobs in copyable functions and calls may be move-only.
      auto shared = std::make_shared<F>(std::move(call));
      pool->run([waiting = std::move(waiting), shared]() mutable {
        complete<R>(*waiting, *shared);
        // The call's captures go before the task goes on, so what they hold is released by then.
        shared.reset();
        if (auto resumption = waiting->take()) resumeOn(*waiting->executor, std::move(resumption), waiting);
      });
    });
  }
  R await_resume() { return awaiter.resume(); }
};

struct SleepAwaiter {
  std::chrono::nanoseconds duration;
  WaitingAwaiter<void> awaiter;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> handle) {
    MainExecutor* executor = handle.promise().context.executor;
    awaiter.suspend(handle, [executor, wait = duration](std::shared_ptr<Waiting<void>> waiting) {
      executor->postAfter(wait, [waiting = std::move(waiting)] {
        if (auto resumption = waiting->take()) resumption->resume();
      });
    });
  }
  void await_resume() { awaiter.resume(); }
};

}  // namespace task_detail

// Runs the blocking `call` on the task's pool and resumes on the main executor with its value or its
// exception. A stop resumes at once with the cancellation error; the call still finishes on the pool
// and its result is dropped. The call is moved out of the named local it is given (see the top of this
// file for why it cannot be a temporary).
template <class F>
auto offload(F& call) {
  return task_detail::OffloadAwaiter<F>{std::move(call), {}};
}
template <class F>
auto offload(F&& call) = delete;

// Waits for `future` on the pool, never on the main thread.
template <class R>
auto operator co_await(std::future<R>&& future) {
  auto wait = [future = std::move(future)]() mutable { return future.get(); };
  return offload(wait);
}

// Sleeps on the executor's timers; a stop ends the sleep at once with the cancellation error.
inline auto sleepFor(std::chrono::nanoseconds duration) { return task_detail::SleepAwaiter{duration, {}}; }

}  // namespace beaconry
