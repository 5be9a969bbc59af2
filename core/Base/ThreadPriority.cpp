// ThreadPriority: nice values and scheduling policies of single threads, which Linux keeps per thread.
#include "Base/ThreadPriority.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zoetra {

namespace {

id_t thisThreadID() { return id_t(::syscall(SYS_gettid)); }

int nicenessOf(id_t thread) {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, thread);
  return errno == 0 ? nice : 0;
}

}  // namespace

int thisThreadNiceness() { return nicenessOf(thisThreadID()); }

// Linux reads PRIO_PROCESS per thread, and the main thread's id is the process's.
int mainThreadNiceness() { return nicenessOf(id_t(::getpid())); }

bool thisThreadWakesWithoutPreempting() { return ::sched_getscheduler(0) == SCHED_BATCH; }

// A nice value alone does not keep workers off the main thread's processor: the main thread wakes
// the composing thread or the bands for each frame, and a woken worker took the processor from it
// at once; others woken meanwhile ran their turns ahead of it, and the main thread stood ready for
// 8 to 14 ms. A woken batch thread waits for the running one to end its turn or sleep. Linux keeps
// the policy per thread (pid 0 is the caller) and leaves the nice value as it was. The step counts
// from the main thread's place: a process started under nice would otherwise have its workers level
// with the thread a person waits on.
bool lowerThisThread(WorkPriority priority) {
  bool placed = thisThreadWakesWithoutPreempting();
  if (!placed) {
    const sched_param none{};
    placed = ::sched_setscheduler(0, SCHED_BATCH, &none) == 0;
  }
  const int wanted = std::min(lowestNiceness, mainThreadNiceness() + int(priority));
  if (thisThreadNiceness() >= wanted) return placed;
  return ::setpriority(PRIO_PROCESS, thisThreadID(), wanted) == 0 && placed;
}

}  // namespace zoetra
