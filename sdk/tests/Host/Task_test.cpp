// Coroutine tasks on the main executor: chaining, errors from the pool, stops at every kind of wait,
// owners that go away, and executors destroyed with tasks still waiting.
#include "Host/Task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

namespace beaconry {
namespace {

using namespace std::chrono_literals;

// The main thread of a test: a manual executor, a pool behind it, and a stop for the tasks.
struct Loop {
  ManualExecutor executor;
  BlockingPool pool;
  std::stop_source stop;

  TaskContext context() { return {&executor, &pool, stop.get_token(), std::nullopt}; }
  template <class T>
  bool finish(const Task<T>& task) {
    return executor.runUntil([&] { return task.done(); }, 10s);
  }
};

// The case's own record, which outlives every task it starts.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
Task<int> slowThenValue(TaskContext, std::vector<int>& order, std::optional<Task<int>> previous, int n,
                        std::chrono::milliseconds work) {
  if (previous) co_await *previous;
  auto call = [work, n] {
    std::this_thread::sleep_for(work);
    return n;
  };
  const int value = co_await offload(call);
  order.push_back(value);
  co_return value;
}

TEST(Task, ChainedTasksFinishInCallOrder) {
  Loop loop;
  std::vector<int> order;
  const Task<int> first = slowThenValue(loop.context(), order, std::nullopt, 1, 60ms);
  const Task<int> second = slowThenValue(loop.context(), order, first, 2, 1ms);
  const Task<int> third = slowThenValue(loop.context(), order, second, 3, 0ms);
  ASSERT_TRUE(loop.finish(third));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(third.get(), 3);
}

Task<std::string> awaitFailure(TaskContext, bool fromFuture, std::shared_ptr<int> held) {
  if (fromFuture) {
    std::promise<int> promise;
    promise.set_exception(std::make_exception_ptr(std::runtime_error("future")));
    co_await promise.get_future();
  } else {
    auto call = [held]() -> int { throw std::runtime_error("offloaded"); };
    co_await offload(call);
  }
  co_return "not reached";
}

TEST(Task, ErrorsOfOffloadedCallsAndFuturesReachTheTask) {
  for (const bool fromFuture : {false, true}) {
    Loop loop;
    auto held = std::make_shared<int>(0);
    const auto task = awaitFailure(loop.context(), fromFuture, held);
    ASSERT_TRUE(loop.finish(task));
    EXPECT_THROW(task.get(), std::runtime_error) << fromFuture;
    // The call's captures are released once, not more: a double release shows as a count below one
    // (or as a use after free under the address sanitizer).
    EXPECT_EQ(held.use_count(), 1);
  }
}

Task<std::string> word(TaskContext, std::string text) {
  auto call = [text] { return text; };
  co_return co_await offload(call);
}

Task<std::string> twice(TaskContext, Task<std::string> shared) {
  const std::string first = co_await shared;
  const std::string second = co_await shared;
  co_return first + second;
}

TEST(Task, SeveralTasksAwaitingOneAllGetItsValue) {
  Loop loop;
  const auto shared = word(loop.context(), "long enough not to fit in a short string");
  const auto a = twice(loop.context(), shared);
  const auto b = twice(loop.context(), shared);
  ASSERT_TRUE(loop.finish(a));
  ASSERT_TRUE(loop.finish(b));
  const std::string expected = test::repeated("long enough not to fit in a short string", 2);
  EXPECT_EQ(a.get(), expected);
  EXPECT_EQ(b.get(), expected);
  EXPECT_EQ(shared.get(), "long enough not to fit in a short string");
}

enum class Wait { sleep, offload, future };

Task<> waitLong(TaskContext, Wait wait, std::shared_future<void> released) {
  switch (wait) {
    case Wait::sleep:
      co_await sleepFor(1h);
      break;
    case Wait::offload: {
      auto call = [released] { released.wait(); };
      co_await offload(call);
      break;
    }
    case Wait::future: {
      auto call = [released] { released.wait(); };
      co_await std::async(std::launch::async, call);
      break;
    }
  }
}

TEST(Task, AStopEndsEveryKindOfWaitAtOnce) {
  for (const Wait wait : {Wait::sleep, Wait::offload, Wait::future}) {
    std::promise<void> release;
    Loop loop;
    const auto task = waitLong(loop.context(), wait, release.get_future().share());
    loop.executor.drain();
    EXPECT_FALSE(task.done());
    loop.stop.request_stop();
    ASSERT_TRUE(loop.finish(task));
    EXPECT_EQ(test::thrownCode([&] { task.get(); }), CancellationError::cancelled);
    // The call itself ends on the pool; its result is dropped.
    release.set_value();
  }
}

// The case's own count, which outlives the task.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
Task<> tick(TaskContext, int& ticks) {
  for (;;) {
    co_await sleepFor(1s);
    ++ticks;
  }
}

Task<int> awaitTicking(TaskContext, Task<> ticking) {
  co_await ticking;
  co_return 1;
}

TEST(Task, EndsAtItsNextResumptionOnceItsOwnerIsGone) {
  Loop loop;
  auto owner = std::make_shared<int>(0);
  int ticks = 0;
  TaskContext context = loop.context();
  context.owner = std::weak_ptr<const void>(owner);
  const auto task = tick(context, ticks);
  // Has no owner of its own, so only the awaited task's end reaches it.
  const auto waiting = awaitTicking(loop.context(), task);
  loop.executor.advance(2s);
  EXPECT_EQ(ticks, 2);
  owner.reset();
  loop.executor.advance(5s);
  EXPECT_EQ(ticks, 2);
  EXPECT_TRUE(task.done());
  EXPECT_TRUE(task.abandoned());
  // The task awaiting it has no value to go on with, so it ends the same way.
  EXPECT_TRUE(waiting.done());
  EXPECT_TRUE(waiting.abandoned());
  EXPECT_EQ(test::thrownCode([&] { waiting.get(); }), CancellationError::cancelled);
}

Task<> holdWhileSleeping(TaskContext, std::shared_ptr<int> held) {
  co_await sleepFor(1h);
  ++*held;
}

Task<> awaitOther(TaskContext, Task<> other, std::shared_ptr<int> held) {
  co_await other;
  ++*held;
}

TEST(Task, AnExecutorDestroyedWithWaitingTasksFreesThem) {
  auto held = std::make_shared<int>(0);
  {
    BlockingPool pool;
    ManualExecutor executor;
    const TaskContext context{&executor, &pool, {}, std::nullopt};
    const auto sleeping = holdWhileSleeping(context, held);
    awaitOther(context, sleeping, held);
    executor.drain();
    EXPECT_EQ(held.use_count(), 3);
  }
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(*held, 0);
}

}  // namespace
}  // namespace beaconry
