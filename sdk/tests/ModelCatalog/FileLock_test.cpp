// Install locks within one process and across processes, and the probe that must not refuse installs.
#include "ModelCatalog/FileLock.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>

#include "support/TestSupport.h"

namespace beaconry {
namespace {

namespace fs = std::filesystem;

// A pipe whose ends close with the object.
struct Pipe {
  std::array<int, 2> fds{-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fds.data()), 0); }
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  void signal() const {
    const char byte = 1;
    EXPECT_EQ(::write(fds[1], &byte, 1), 1);
  }
  // Sleeps until the other side signals: false when it did not within a bound that only catches a
  // hang (both processes hold both ends, so a side that died without signalling closes nothing).
  bool wait() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    pollfd readable{fds[0], POLLIN, 0};
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      const int ready = ::poll(&readable, 1, int(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      char byte = 0;
      ssize_t got = 0;
      do {
        got = ::read(fds[0], &byte, 1);
      } while (got < 0 && errno == EINTR);
      return got == 1;
    }
  }
};

// Ends a child that a failed wait left running.
void stopChild(pid_t child) {
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST(FileLock, OneHolderInTheSameProcessUntilReleased) {
  test::TemporaryFolder root;
  const fs::path file = root.path() / ".locks" / "deep" / "m.lock";
  EXPECT_FALSE(FileLock::isHeld(file));
  EXPECT_FALSE(fs::exists(file)) << "the probe must not create the lock file";

  auto first = FileLock::tryAcquire(file);
  ASSERT_TRUE(first);
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_GE(first->descriptor(), 0);
  EXPECT_EQ(first->url(), file);
  EXPECT_TRUE(FileLock::isHeld(file));
  EXPECT_FALSE(FileLock::tryAcquire(file));

  FileLock moved = std::move(*first);
  first.reset();
  EXPECT_TRUE(FileLock::isHeld(file)) << "moving the lock keeps it held";
  moved.release();
  EXPECT_EQ(moved.descriptor(), -1);
  moved.release();
  EXPECT_FALSE(FileLock::isHeld(file));
  {
    const auto again = FileLock::tryAcquire(file);
    EXPECT_TRUE(again);
  }
  EXPECT_TRUE(FileLock::tryAcquire(file)) << "the destructor released it";
  EXPECT_TRUE(fs::exists(file)) << "the lock file stays";
}

TEST(FileLock, AChildProcessHoldsTheLockUntilItExits) {
  test::TemporaryFolder root;
  const fs::path file = root.path() / "m.lock";
  Pipe held;
  Pipe done;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const auto lock = FileLock::tryAcquire(file);
    if (lock) held.signal();
    const bool told = done.wait();
    ::_exit(lock && told ? 0 : 1);
  }
  if (!held.wait()) {
    stopChild(child);
    FAIL() << "the child never took the lock";
  }
  EXPECT_FALSE(FileLock::tryAcquire(file));
  EXPECT_TRUE(FileLock::isHeld(file));
  done.signal();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(FileLock::isHeld(file));
  EXPECT_TRUE(FileLock::tryAcquire(file));
}

// isHeld takes a free lock for a moment. A probe in another process (a catalogue rebuilding) must not
// make a concurrent install fail as busy.
TEST(FileLock, ProbesElsewhereNeverRefuseAnInstall) {
  test::TemporaryFolder root;
  const fs::path file = root.path() / "m.lock";
  { FileLock::tryAcquire(file); }
  Pipe probing;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileLock::isHeld(file);
    probing.signal();
    while (true) FileLock::isHeld(file);
  }
  if (!probing.wait()) {
    stopChild(child);
    FAIL() << "the child never probed";
  }
  int refusals = 0;
  for (int i = 0; i < 1000; ++i) {
    auto lock = FileLock::tryAcquire(file);
    if (!lock) ++refusals;
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(refusals, 0);
}

TEST(FileLock, FailuresOtherThanContentionAreThrown) {
  test::TemporaryFolder root;
  const fs::path plain = root.path() / "plain";
  { std::ofstream(plain) << "x"; }
  EXPECT_THROW(FileLock::tryAcquire(plain / "m.lock"), fs::filesystem_error);
  const fs::path folder = root.path() / "folder.lock";
  fs::create_directory(folder);
  EXPECT_EQ(test::thrownCode([&] { FileLock::tryAcquire(folder); }), std::errc::is_a_directory);
  EXPECT_FALSE(FileLock::isHeld(plain / "m.lock"));
}

}  // namespace
}  // namespace beaconry
