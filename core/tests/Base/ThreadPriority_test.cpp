// Worker placement: a lowered thread's nice value and batch policy, what threads it starts inherit,
// and the caller left as it was, in a run started at any nice value.
#include "Base/ThreadPriority.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>
#include <vector>

#include "../Support/LoweredNiceness.h"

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
    WorkPriority place;
  };
  const Case cases[] = {
      {"preview", {WorkPriority::preview}, WorkPriority::preview},
      {"background", {WorkPriority::background}, WorkPriority::background},
      // Never raised again: a later, higher kind leaves the thread where it is.
      {"background, then preview",
       {WorkPriority::background, WorkPriority::preview},
       WorkPriority::background},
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
    EXPECT_TRUE(testing::sitsBelowTheMainThread(worker.nice, caller.nice, c.place));
    EXPECT_TRUE(worker.batch);
    EXPECT_EQ(started.nice, worker.nice);
    EXPECT_TRUE(started.batch);
  }
  EXPECT_EQ(here().nice, caller.nice);
  EXPECT_FALSE(here().batch) << "the caller stays as it was";
}

// A process started under nice (a build server's) keeps its workers that far below its main thread,
// down to the lowest place: counted from nothing, a preview worker of a process at nice 5 and up sat
// level with the main thread. A forked child lowers its own main thread first, so the case holds
// whatever the test run was started at; forked rather than started afresh, which under the address
// checks takes seconds a case.
TEST(ThreadPriority, WorkersOfAProcessStartedLowStayBelowItsMainThread) {
  for (const int lowered : {2, 12}) {
    SCOPED_TRACE(lowered);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      errno = 0;
      ::nice(lowered);
      int failed = errno == 0 ? 0 : 1;
      const int mainNice = thisThreadNiceness();
      if (mainNice != mainThreadNiceness()) failed |= 2;
      for (const WorkPriority priority : {WorkPriority::preview, WorkPriority::background}) {
        int worker = -100;
        std::thread([&] {
          lowerThisThread(priority);
          worker = thisThreadNiceness();
        }).join();
        if (!testing::sitsBelowTheMainThread(worker, mainNice, priority)) {
          std::fprintf(stderr, "worker at nice %d, main thread at %d\n", worker, mainNice);
          failed |= 4;
        }
      }
      ::_exit(failed);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: nice refused, 2: the main thread misread, 4: a worker misplaced";
  }
}

}  // namespace
}  // namespace zoetra
