// The reduce-motion override read by animations on several threads while it is being set (run
// under ThreadSanitizer by scripts/test.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/SystemAppearance.h"

namespace zoetra {
namespace {

TEST(MotionThreads, OverrideAndSystemValueChangeWhileOtherThreadsAsk) {
  SystemAppearance system;
  std::atomic<bool> stop{false};
  std::atomic<int> badFades{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        // The flag is read once and passed on, so a change between the two calls cannot matter; a
        // duration other than the two fades would mean a torn or stray value.
        const bool reduced = ZoetraMotion::reduceMotion(system);
        const double fade = ZoetraMotion::fade(reduced).duration;
        if (fade != 0.1 && fade != 0.2) ++badFades;
        (void)ZoetraMotion::interaction();
      }
    });
  }
  const std::optional<bool> states[] = {std::nullopt, true, false};
  // Three override states against two system values run through all six pairs every six rounds.
  for (int round = 0; round < 3000; ++round) {
    ZoetraMotion::setOverrideReduceMotion(states[round % 3]);
    system.setReduceMotion(round % 2 == 0);
  }
  stop = true;
  for (std::thread& reader : readers) reader.join();
  // The override is shared by the whole process, so it is cleared once no reader is left.
  ZoetraMotion::setOverrideReduceMotion(std::nullopt);
  EXPECT_EQ(badFades.load(), 0);
  EXPECT_EQ(ZoetraMotion::overrideReduceMotion(), std::nullopt);
}

}  // namespace
}  // namespace zoetra
