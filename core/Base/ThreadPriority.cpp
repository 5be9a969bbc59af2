// ThreadPriority: nice values of single threads, which Linux keeps per thread.
#include "Base/ThreadPriority.h"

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

bool lowerThisThread(WorkPriority priority) {
  const int wanted = int(priority);
  if (thisThreadNiceness() >= wanted) return true;
  return ::setpriority(PRIO_PROCESS, thisThreadID(), wanted) == 0;
}

}  // namespace zoetra
