// beaconry-relaunch PID EXE: waits up to 60 s for process PID to end, then replaces itself with EXE.
// When PID outlives the wait, nothing is launched: two copies of the app must never run at once.
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

constexpr int waitMilliseconds = 60'000;

// 0 once the process has ended, 1 when it still runs after the wait, 2 when it cannot be watched.
int awaitEnd(pid_t pid) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH ? 0 : 2;
  pollfd watched{fd, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&watched, 1, waitMilliseconds);
  } while (ready < 0 && errno == EINTR);
  ::close(fd);
  return ready > 0 ? 0 : (ready == 0 ? 1 : 2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: beaconry-relaunch PID EXE\n");
    return 64;
  }
  const char* text = argv[1];
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(text, text + std::strlen(text), pid);
  if (error != std::errc() || *end != '\0' || pid <= 0) {
    std::fprintf(stderr, "beaconry-relaunch: not a process id: %s\n", text);
    return 64;
  }
  if (const int waited = awaitEnd(pid); waited != 0) {
    std::fprintf(stderr, "beaconry-relaunch: process %d %s; nothing launched\n", static_cast<int>(pid),
                 waited == 1 ? "did not end in time" : "cannot be watched");
    return 1;
  }
  char* const arguments[] = {argv[2], nullptr};
  ::execv(argv[2], arguments);
  std::fprintf(stderr, "beaconry-relaunch: cannot start %s: %s\n", argv[2], std::strerror(errno));
  return 1;
}
