// Lease folders: which names count, which holders live, and what a sweep removes.
#include "ModelCatalog/ModelLeases.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "support/TestSupport.h"

namespace beaconry {
namespace {

namespace fs = std::filesystem;

TEST(ModelLeases, LiveHoldersAndStaleFilesFromTheNamesAlone) {
  test::TemporaryFolder root;
  for (const char* name :
       {"41.lease", "999999.lease", "0.lease", "-5.lease", "abc.lease", ".lease", "notes.txt", "7.lease",
        "+12.lease", "2147483648.lease", "4 .lease", "3.lease.bak"}) {
    std::ofstream(root.path() / name);
  }
  // 41 and 12 run, 7 runs under another user; everything else is gone.
  const auto probe = [](pid_t pid) { return pid == 41 || pid == 12 ? 0 : (pid == 7 ? EPERM : ESRCH); };
  const auto leases = ModelLeases::scan(root.path(), probe);
  EXPECT_EQ(leases.live, (std::vector<pid_t>{7, 12, 41}));
  EXPECT_EQ(leases.stale, std::vector<fs::path>{root.path() / "999999.lease"});
  EXPECT_TRUE(leases.inUse());

  leases.sweep();
  EXPECT_FALSE(fs::exists(root.path() / "999999.lease"));
  std::size_t left = 0;
  for (const auto& entry : fs::directory_iterator(root.path())) {
    (void)entry;
    ++left;
  }
  EXPECT_EQ(left, 11u);
  leases.sweep();  // a file already gone is passed over
}

TEST(ModelLeases, TheNullSignalTellsRunningFromEndedProcesses) {
  test::TemporaryFolder root;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);  // reaped: no process has that id now
  std::ofstream(root.path() / (std::to_string(::getpid()) + ".lease"));
  std::ofstream(root.path() / (std::to_string(child) + ".lease"));
  const auto leases = ModelLeases::scan(root.path());
  EXPECT_EQ(leases.live, std::vector<pid_t>{::getpid()});
  EXPECT_EQ(leases.stale, std::vector<fs::path>{root.path() / (std::to_string(child) + ".lease")});

  const auto none = ModelLeases::scan(root.path() / "missing");
  EXPECT_EQ(none, ModelLeases{});
  EXPECT_FALSE(none.inUse());
}

}  // namespace
}  // namespace beaconry
