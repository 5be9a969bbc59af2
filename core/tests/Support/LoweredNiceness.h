// Where a worker lowered below the main thread must sit, whatever nice value the test run itself was
// started with (a build server's `nice`): its step below the main thread, or the lowest place there is.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "Base/ThreadPriority.h"

namespace zoetra::testing {

inline int loweredNiceness(int mainNice, WorkPriority priority) {
  return std::min(lowestNiceness, mainNice + int(priority));
}

// The worker at `workerNice` sits `priority` below the main thread at `mainNice`; a run started at
// the lowest place leaves it level, and says so.
inline ::testing::AssertionResult sitsBelowTheMainThread(int workerNice, int mainNice,
                                                         WorkPriority priority) {
  const int wanted = loweredNiceness(mainNice, priority);
  if (workerNice == wanted) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "worker at nice " << workerNice << ", main thread at " << mainNice << ": wanted " << wanted;
}

}  // namespace zoetra::testing
