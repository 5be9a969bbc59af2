// The collection chain: failures reach the main thread, futures carry results, release cancels nothing.
#include "Analytics/CollectionChain.h"

#include <gtest/gtest.h>

#include <latch>
#include <stdexcept>

#include "AnalyticsFixture.h"

namespace beaconry::test {
namespace {

using namespace std::chrono_literals;

class CollectionChainTest : public AnalyticsTest {};

TEST_F(CollectionChainTest, AFailurePostsItsHookAndLaterWorkGoesOn) {
  int failures = 0;
  int chained = 0;
  CollectionChain chain(client, executor, {[&] { ++failures; }, [&] { ++chained; }});
  chain.chain([](TelemetryClient&) { throw std::runtime_error("disk full"); });
  chain.chain([&](TelemetryClient& c) {
    c.record(TelemetryEvent("after.failure", {}, EventCategory::usage, testContext()));
  });
  chain.barrier().get();
  // Posted, not run on the worker: the main thread sees it only when it drains.
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(executor->drain(), 1u);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(chained, 2);
  EXPECT_EQ(names(client->pending()), std::vector<std::string>{"after.failure"});
}

TEST_F(CollectionChainTest, SubmitCarriesResultsAndErrorsWithoutTheHooks) {
  int failures = 0;
  int chained = 0;
  CollectionChain chain(client, executor, {[&] { ++failures; }, [&] { ++chained; }});
  auto count = chain.submit([](TelemetryClient& c) { return c.queueStatus().pending; });
  auto failing = chain.submit([](TelemetryClient&) -> int { raise(ClientError::queueFull); });
  EXPECT_EQ(count.get(), 0);
  EXPECT_EQ(thrownCode([&] { failing.get(); }), ClientError::queueFull);
  executor->drain();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(chained, 0);
}

TEST_F(CollectionChainTest, ReleasingTheChainLetsQueuedWorkFinish) {
  std::latch started{1};
  std::latch release{1};
  int ran = 0;
  auto chain = std::make_unique<CollectionChain>(client, executor);
  chain->chain([&](TelemetryClient&) {
    started.count_down();
    release.wait();
    ++ran;
  });
  for (int i = 0; i < 3; ++i) chain->chain([&](TelemetryClient&) { ++ran; });
  started.wait();
  release.count_down();
  chain.reset();
  EXPECT_EQ(ran, 4);
}

TEST_F(CollectionChainTest, TheLastOwnerMayLetGoFromInsideTheChain) {
  auto chain = std::make_shared<CollectionChain>(client, executor);
  std::latch done{1};
  // The only owner is the work itself: the chain is destroyed on its own thread.
  chain->chain([owner = chain, &done](TelemetryClient&) mutable {
    owner.reset();
    done.count_down();
  });
  chain.reset();
  done.wait();
}

}  // namespace
}  // namespace beaconry::test
