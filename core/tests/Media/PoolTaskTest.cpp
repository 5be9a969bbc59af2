// Work handed to pools and calls posted back: values and errors come back whole, a dropped task
// ends its awaiter, posted calls run on the main thread in the order they were posted, and the end
// leaves a stuck probe behind. Also run under ThreadSanitizer, where every hand-off below would read
// as a race if it were unseen.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <chrono>
#include <memory>
#include <semaphore>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "../Support/LoweredNiceness.h"
#include "Base/PoolTask.h"
#include "Base/ProcessPool.h"
#include "Base/ThreadPriority.h"
#include "Media/AwaitTask.h"
#include "Media/ProbePool.h"

namespace zoetra {
namespace {

using testing::awaitTask;

TEST(PoolTask, AwaitedWorkSeesWhatTheCallerWroteAndHandsBackItsValueOrItsOwnError) {
  QThreadPool pool;
  pool.setMaxThreadCount(1);
  // Plain data, no lock: only the hand-off orders the two threads' accesses.
  auto numbers = std::make_shared<std::vector<int>>(std::vector<int>{1, 2, 3});
  const QThread* caller = QThread::currentThread();

  std::unique_ptr<std::string> summed = awaitTask(awaitOnPool(&pool, [numbers, caller] {
    EXPECT_NE(QThread::currentThread(), caller);
    int sum = 0;
    for (const int each : *numbers) sum += each;
    numbers->push_back(sum);
    return std::make_unique<std::string>(std::to_string(sum));
  }));
  ASSERT_TRUE(summed);
  EXPECT_EQ(*summed, "6");
  EXPECT_EQ(numbers->back(), 6);

  // Many at once on one thread, which takes each from Qt's queue without waiting in between.
  std::vector<QCoro::Task<std::size_t>> running;
  for (std::size_t each = 0; each < 64; ++each) {
    auto text = std::make_shared<std::string>(each, 'x');
    running.push_back(awaitOnPool(&pool, [text] {
      text->push_back('!');
      return text->size();
    }));
  }
  for (std::size_t each = 0; each < running.size(); ++each)
    EXPECT_EQ(awaitTask(std::move(running[each])), each + 1);

  // The task's own error, not a wrapper of Qt's, so callers can tell errors apart.
  try {
    awaitTask(awaitOnPool(nullptr, []() -> int {
      throw std::system_error(std::make_error_code(std::errc::no_space_on_device));
    }));
    ADD_FAILURE() << "the task's error was not handed back";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_space_on_device);
  }
}

TEST(PoolTask, ATaskDroppedBeforeItRanEndsItsAwaiterWithAnError) {
  QThreadPool pool;
  pool.setMaxThreadCount(1);
  std::binary_semaphore started{0}, release{0};
  runOnPool(&pool, [&] {
    started.release();
    release.acquire();
  });
  started.acquire();
  bool ran = false;
  QCoro::Task<int> queued = awaitOnPool(&pool, [&ran] {
    ran = true;
    return 1;
  });
  pool.clear();
  release.release();
  EXPECT_THROW(awaitTask(std::move(queued)), std::runtime_error);
  // Bounds only a hang, which ends the executable, naming it.
  if (!pool.waitForDone(300'000)) qFatal("the pool's work did not end within 5 minutes");
  EXPECT_FALSE(ran);
}

// The process's end waits for the probes in flight, but not for one stuck where nothing can end it
// (a read from a network mount that stopped answering): it goes on, leaving that one behind.
TEST(PoolTask, TheEndGoesOnWithoutAProbeThatNeverReturns) {
  std::binary_semaphore started{0}, release{0}, drained{0};
  QCoro::Task<int> probe = awaitOnPool(probePool(), [&] {
    started.release();
    release.acquire();
    return 1;
  });
  started.acquire();
  // Only a hang trips this: it frees the probe, so that the test ends, failing, instead of hanging.
  bool freedByTheWatch = false;
  std::thread watch([&] {
    if (drained.try_acquire_for(std::chrono::minutes(2))) return;
    freedByTheWatch = true;
    release.release();
  });
  finishBackgroundWork();
  drained.release();
  watch.join();
  EXPECT_FALSE(freedByTheWatch) << "the end waited for the stuck probe";
  if (!freedByTheWatch) release.release();
  EXPECT_EQ(awaitTask(std::move(probe)), 1) << "the probe left behind still ends its awaiter";
}

// Work a pool was made to do in the background (thumbnails, estimates) runs below the main thread,
// whose turn on few cores would otherwise wait for it; a normal pool's and the global pool's do not.
TEST(PoolTask, ALowPriorityProcessPoolRunsBelowTheMainThreadAndOthersDoNot) {
  struct Case {
    const char* name;
    QThreadPool* pool;
    bool below;
  };
  const Case cases[] = {
      {"low", makeProcessPool(1, QThread::LowPriority, QueuedAtExit::run), true},
      {"normal", makeProcessPool(1, QThread::NormalPriority, QueuedAtExit::run), false},
      {"global", nullptr, false},
  };
  const int mainNice = thisThreadNiceness();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int task = 0; task < 2; ++task) {
      const int nice = awaitTask(awaitOnPool(c.pool, [] { return thisThreadNiceness(); }));
      if (c.below) {
        EXPECT_TRUE(testing::sitsBelowTheMainThread(nice, mainNice, WorkPriority::background))
            << "task " << task;
      } else {
        EXPECT_EQ(nice, mainNice) << "task " << task;
      }
    }
  }
}

TEST(PoolTask, CallsPostedFromAnotherThreadRunOnTheMainThreadInTheirOrder) {
  const QThread* main = QCoreApplication::instance()->thread();
  std::vector<std::string> seen;
  runOnPool(nullptr, [&seen, main] {
    for (const char* word : {"one", "two", "three"}) {
      std::string made = std::string(word) + "!";
      postToMainThread([&seen, main, made] {
        EXPECT_EQ(QThread::currentThread(), main);
        seen.push_back(made);
      });
    }
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 3; }, 60'000));
  EXPECT_EQ(seen, (std::vector<std::string>{"one!", "two!", "three!"}));
}

}  // namespace
}  // namespace zoetra
