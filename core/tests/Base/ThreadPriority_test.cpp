// Worker placement: a lowered thread's nice value and batch policy, what threads it starts inherit,
// and the caller left as it was.
#include "Base/ThreadPriority.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zoetra {
namespace {

struct Placement {
  int nice = 0;
  bool batch = false;
};

Placement here() { return {thisThreadNiceness(), thisThreadWakesWithoutPreempting()}; }

TEST(ThreadPriority, ALoweredWorkerNeitherRunsBeforeNorWakesOverTheThreadThatStartedIt) {
  const Placement caller = here();
  ASSERT_FALSE(caller.batch) << "the test runs on an ordinary thread";
  struct Case {
    const char* name;
    std::vector<WorkPriority> lowerings;
    int nice;
  };
  const Case cases[] = {
      {"preview", {WorkPriority::preview}, int(WorkPriority::preview)},
      {"background", {WorkPriority::background}, int(WorkPriority::background)},
      // Never raised again: a later, higher kind leaves the thread where it is.
      {"background, then preview",
       {WorkPriority::background, WorkPriority::preview},
       int(WorkPriority::background)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Placement worker;
    Placement started;
    bool lowered = true;
    std::thread([&] {
      for (WorkPriority priority : c.lowerings) lowered = lowerThisThread(priority) && lowered;
      worker = here();
      // A thread it starts later (a decoder's own) is placed alike.
      std::thread([&] { started = here(); }).join();
    }).join();
    EXPECT_TRUE(lowered);
    EXPECT_EQ(worker.nice, caller.nice + c.nice);
    EXPECT_TRUE(worker.batch);
    EXPECT_EQ(started.nice, worker.nice);
    EXPECT_TRUE(started.batch);
  }
  EXPECT_EQ(here().nice, caller.nice);
  EXPECT_FALSE(here().batch) << "the caller stays as it was";
}

}  // namespace
}  // namespace zoetra
