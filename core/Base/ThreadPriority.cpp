// ThreadPriority: nice values and scheduling policies of single threads, which Linux keeps per thread.
#include "Base/ThreadPriority.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace zoetra {

namespace {

id_t thisThreadID() { return id_t(::syscall(SYS_gettid)); }

}  // namespace

int thisThreadNiceness() {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, thisThreadID());
  return errno == 0 ? nice : 0;
}

bool thisThreadWakesWithoutPreempting() { return ::sched_getscheduler(0) == SCHED_BATCH; }

// A nice value alone does not keep workers off the main thread's processor: the main thread wakes
// the composing thread or the bands for each frame, and a woken worker took the processor from it
// at once; others woken meanwhile ran their turns ahead of it, and the main thread stood ready for
// 8 to 14 ms. A woken batch thread waits for the running one to end its turn or sleep. Linux keeps
// the policy per thread (pid 0 is the caller) and leaves the nice value as it was.
bool lowerThisThread(WorkPriority priority) {
  bool placed = thisThreadWakesWithoutPreempting();
  if (!placed) {
    const sched_param none{};
    placed = ::sched_setscheduler(0, SCHED_BATCH, &none) == 0;
  }
  const int wanted = int(priority);
  if (thisThreadNiceness() >= wanted) return placed;
  return ::setpriority(PRIO_PROCESS, thisThreadID(), wanted) == 0 && placed;
}

}  // namespace zoetra
