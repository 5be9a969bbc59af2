// Executors and their timers, the blocking pool, published values, the defaults store, the bundle and
// the host's facts.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "Analytics/DefaultsStore.h"
#include "Analytics/MainExecutor.h"
#include "Host/BlockingPool.h"
#include "Host/BundleInfo.h"
#include "Host/Published.h"
#include "Support/HostEnvironment.h"
#include "Support/JsonRecord.h"

namespace beaconry {
namespace {

using namespace std::chrono_literals;

// Time moves only when advance is called, so each due moment is exact and the test never sleeps.
// Two timers with the same due time run in the order they were posted, and work posted by a
// running timer runs within the same advance.
TEST(ManualExecutor, RunsTimersInTimeThenPostingOrderOnVirtualTime) {
  ManualClock clock;
  ManualExecutor executor(&clock);
  std::vector<std::string> ran;
  executor.postAfter(8s, [&] { ran.push_back("eight"); });
  executor.postAfter(3s, [&] { ran.push_back("three-a"); });
  executor.postAfter(3s, [&] {
    ran.push_back("three-b");
    executor.post([&] { ran.push_back("posted by three-b"); });
  });
  // The cancelled timer would fall due at 5 s, inside the first advance, so a cancel that did
  // nothing would add its entry after those of three-b.
  const auto cancelled = executor.postAfter(5s, [&] { ran.push_back("cancelled"); });
  executor.cancel(cancelled);

  // One millisecond short of the 8 s timer: at 7999 ms it must still wait, and the next
  // millisecond brings the clock to exactly its due time, which is enough to run it.
  executor.advance(7999ms);
  EXPECT_EQ(ran, (std::vector<std::string>{"three-a", "three-b", "posted by three-b"}));
  EXPECT_EQ(clock.continuous(), 7999ms);
  executor.advance(1ms);
  EXPECT_EQ(ran.back(), "eight");
  // A delay past the clock's range waits for ever; it must not wrap round to a time already past.
  executor.postAfter(std::chrono::nanoseconds::max(), [&] { ran.push_back("never"); });
  executor.advance(1h);
  EXPECT_EQ(ran.back(), "eight");
  EXPECT_TRUE(executor.isCurrent());
  // std::launch::async forces a second thread, where the executor is not current; get() waits for
  // that thread before the locals it refers to can go.
  EXPECT_FALSE(std::async(std::launch::async, [&] { return executor.isCurrent(); }).get());
}

TEST(ManualExecutor, RunUntilTakesWorkPostedByOtherThreads) {
  ManualExecutor executor;
  std::atomic<int> done{0};
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) executor.post([&] { ++done; });
  });
  // The posts may arrive before or during the wait. Ten seconds is only the upper limit for a slow
  // machine.
  EXPECT_TRUE(executor.runUntil([&] { return done == 3; }, 10s));
  worker.join();
  // A condition that never holds ends the wait with false after the timeout instead of hanging.
  EXPECT_FALSE(executor.runUntil([] { return false; }, 20ms));
}

// run() keeps the calling thread until stop() is called, so the 20 ms timer is what lets this test
// end.
TEST(LoopExecutor, RunsWorkAndTimersUntilStopped) {
  LoopExecutor loop;
  std::vector<int> ran;
  loop.postAfter(20ms, [&] {
    ran.push_back(2);
    loop.stop();
  });
  loop.post([&] { ran.push_back(1); });
  // Due before the timer that stops the loop, so a failed cancel would put a 3 into the list.
  const auto never = loop.postAfter(10ms, [&] { ran.push_back(3); });
  loop.cancel(never);
  // If this delay wrapped round to a past time, 4 would be recorded before the stop.
  loop.postAfter(std::chrono::nanoseconds::max(), [&] { ran.push_back(4); });
  loop.run();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(BlockingPool, AJobRunsWhileAnotherWaits) {
  BlockingPool pool;
  std::promise<void> cancelled;
  std::promise<void> submitted;
  // The first job waits for the second, as a submit waits for the cancel that ends it.
  pool.run([&] {
    cancelled.get_future().wait();
    submitted.set_value();
  });
  // With a single worker this job would queue behind the blocked one and the wait below would time
  // out, so the pool has to bring in a second thread.
  pool.run([&] { cancelled.set_value(); });
  EXPECT_EQ(submitted.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_GE(pool.workers(), 2u);
}

TEST(Published, TellsSubscribersBeforeStoringAndStopsWithTheHandle) {
  Published<int> value(1);
  std::vector<std::pair<int, int>> told;  // (new value, getter during the call)
  // The callback records the getter as well: during set(2) it still answers 1, hence the expected
  // pair {2, 1}.
  auto subscription = value.subscribe([&](const int& next) { told.emplace_back(next, value.get()); });
  int other = 0;
  auto released = value.subscribe([&](const int&) { ++other; });
  released.reset();
  value.set(2);
  // Assigning an empty handle ends the subscription just as reset() does above, so 3 is stored but
  // told to nobody.
  subscription = {};
  value.set(3);
  EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{2, 1}}));
  EXPECT_EQ(other, 0);
  EXPECT_EQ(value.get(), 3);
}

TEST(DefaultsStore, ReadsOnlyTheKindStoredAndReportsAFailingFlush) {
  MemoryDefaultsStore store;
  store.setText("channel", "beta");
  store.setBoolean("automatic", true);
  EXPECT_EQ(store.text("channel"), "beta");
  // Asking for a stored text as another kind gives no value; nothing is converted.
  EXPECT_FALSE(store.boolean("channel"));
  EXPECT_FALSE(store.data("channel"));
  EXPECT_EQ(store.boolean("automatic"), true);
  EXPECT_FALSE(store.text("automatic"));
  EXPECT_TRUE(store.flush());
  // A failing flush is only reported: the values already set stay readable.
  store.failFlushes(true);
  EXPECT_FALSE(store.flush());
  EXPECT_EQ(store.text("channel"), "beta");
}

TEST(DefaultsStore, IsSafeFromManyThreads) {
  MemoryDefaultsStore store;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 200; ++i) {
        store.setBoolean("flag" + std::to_string(t), i % 2 == 0);
        store.setText("shared", std::to_string(i));
        [[maybe_unused]] auto read = store.text("shared");
        // Each thread removes the flag its neighbour sets, thread 3 that of thread 0, so sets and
        // removals of one key collide. Which flags remain is left to chance; only "shared", which
        // is never removed, can be checked at the end.
        store.remove("flag" + std::to_string((t + 1) % 4));
        store.flush();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(store.text("shared"));
}

TEST(BundleInfo, AnswersStringsOnly) {
  const MemoryBundleInfo bundle({{"CFBundleShortVersionString", "2.1.0"}, {"CFBundleVersion", 210}},
                                "com.example.zoetra");
  EXPECT_EQ(bundle.identifier(), "com.example.zoetra");
  EXPECT_EQ(bundle.string("CFBundleShortVersionString"), "2.1.0");
  // The number 210 is not turned into text, while value() hands it out as the JSON it was stored
  // as.
  EXPECT_FALSE(bundle.string("CFBundleVersion"));
  EXPECT_EQ(bundle.value("CFBundleVersion"), nlohmann::json(210));
  EXPECT_FALSE(bundle.value("BeaconryURL"));
}

TEST(HostEnvironment, FindsTheDataHome) {
  struct Case {
    std::map<std::string, std::string> variables;
    std::filesystem::path dataHome;
  };
  // XDG_DATA_HOME counts only when it is an absolute path; a relative or empty one falls back to
  // .local/share under HOME. Without HOME the result starts at the root.
  const Case cases[] = {
      {{{"XDG_DATA_HOME", "/data/x"}, {"HOME", "/home/a"}}, "/data/x"},
      {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/a"}}, "/home/a/.local/share"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/a"}}, "/home/a/.local/share"},
      {{}, "/.local/share"},
  };
  for (const Case& c : cases) EXPECT_EQ(HostEnvironment::withVariables(c.variables).dataHome, c.dataHome);
  EXPECT_TRUE(HostEnvironment::process().processStart);
}

}  // namespace
}  // namespace beaconry
