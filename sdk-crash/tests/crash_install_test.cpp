// Installing and uninstalling in this process: the signal actions and the record descriptor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "crash.h"
#include "crash_test_support.h"

namespace crash_test {
namespace {

// Compares what the kernel reports about this process, its signal actions and open descriptors,
// before and after install and uninstall calls; the tests raise no signal. The fixture plants
// known actions and keeps their snapshot in prior_, which the tests compare with later snapshots
// from handled_actions. Open record files are found by resolving the links under /proc/self/fd.
// Signal actions belong to the whole process, so each test's changes are undone in TearDown.
void prior_handler(int) {}
void prior_info_handler(int, siginfo_t*, void*) {}

// What sigaction reports for one signal, comparable as a whole.
struct Action {
  std::uintptr_t handler = 0;
  int flags = 0;
  std::vector<int> mask;
  bool operator==(const Action&) const = default;
};

Action action_of(int signal_number) {
  struct sigaction raw {};
  sigaction(signal_number, nullptr, &raw);
  Action action;
  action.flags = raw.sa_flags;
  // The two handler fields may share storage, and only SA_SIGINFO tells which one was set.
  action.handler = (raw.sa_flags & SA_SIGINFO) != 0 ? reinterpret_cast<std::uintptr_t>(raw.sa_sigaction)
                                                    : reinterpret_cast<std::uintptr_t>(raw.sa_handler);
  // sigset_t has no comparison operator, so the mask becomes an ascending list of its members.
  // Comparing with 1 also skips numbers for which sigismember reports an error.
  for (int member = 1; member < NSIG; ++member) {
    if (sigismember(&raw.sa_mask, member) == 1) action.mask.push_back(member);
  }
  return action;
}

std::vector<Action> handled_actions() {
  std::vector<Action> actions;
  for (int signal_number : kHandledSignals) actions.push_back(action_of(signal_number));
  return actions;
}

// Descriptors of this process that are open on `path`.
std::vector<int> descriptors_on(const std::filesystem::path& path) {
  std::vector<int> found;
  std::error_code error;
  // The links in /proc/self/fd hold resolved paths, so a scratch folder reached through a symbolic
  // link would otherwise not match. The weak form also accepts a path whose last parts do not
  // exist.
  const auto target = std::filesystem::weakly_canonical(path, error);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const auto link = std::filesystem::read_symlink(entry.path(), error);
    if (!error && link == target) found.push_back(std::stoi(entry.path().filename().string()));
  }
  return found;
}

// Gives every handled signal a distinct action of its own beforehand, so that "restored" cannot
// pass by chance, and puts the runner's own actions back afterwards.
class CrashInstall : public testing::Test {
 protected:
  void SetUp() override {
    for (size_t i = 0; i < kHandledSignals.size(); ++i) {
      struct sigaction prior {};
      sigemptyset(&prior.sa_mask);
      // The three shapes differ in handler, flags and mask, so losing any of these shows up. Index
      // 4, for example, gives 4 % 3 = 1: the three-argument handler with SA_NODEFER.
      if (i % 3 == 0) {
        prior.sa_handler = prior_handler;
        prior.sa_flags = SA_RESTART;
        sigaddset(&prior.sa_mask, SIGUSR1);
      } else if (i % 3 == 1) {
        prior.sa_sigaction = prior_info_handler;
        prior.sa_flags = SA_SIGINFO | SA_NODEFER;
      } else {
        prior.sa_handler = SIG_IGN;
      }
      sigaction(kHandledSignals[i], &prior, &runner_actions_[i]);
    }
    // Read back through sigaction rather than built from the values above, because the reported
    // flags may include bits the C library adds.
    prior_ = handled_actions();
  }

  void TearDown() override {
    // Must come before the loop: an uninstall afterwards would put the planted actions back over
    // the runner's. It does nothing when the test has already uninstalled.
    beaconry_crash_uninstall();
    for (size_t i = 0; i < kHandledSignals.size(); ++i) {
      sigaction(kHandledSignals[i], &runner_actions_[i], nullptr);
    }
  }

  ScratchFolder folder_;
  std::vector<Action> prior_;

 private:
  struct sigaction runner_actions_[kHandledSignals.size()]{};
};

TEST_F(CrashInstall, InstallsItsActionOnceAndRestoresThePriorOnes) {
  const auto first = folder_ / "first.log";
  const auto second = folder_ / "second.log";
  std::ofstream(second) << "the record of an earlier run";

  ASSERT_EQ(beaconry_crash_install(first.c_str(), "h\n"), 0);
  const std::vector<Action> installed = handled_actions();
  ASSERT_EQ(beaconry_crash_install(second.c_str(), "h\n"), 0);
  EXPECT_EQ(handled_actions(), installed);
  EXPECT_EQ(std::filesystem::file_size(second), 0u) << "installing truncates the record file";

  for (size_t i = 0; i < kHandledSignals.size(); ++i) {
    SCOPED_TRACE("signal " + std::to_string(kHandledSignals[i]));
    const Action& action = installed[i];
    EXPECT_NE(action.handler, prior_[i].handler);
    EXPECT_EQ(action.flags & 0x08000004, 0x08000004);
    // The handler raises its signal again before it returns and relies on that signal staying
    // blocked until then, which SA_NODEFER would prevent.
    EXPECT_EQ(action.flags & (SA_NODEFER | SA_RESETHAND), 0);
    EXPECT_TRUE(action.mask.empty());
  }

  beaconry_crash_uninstall();
  // Two installations came before this single uninstall. Had the second one saved the actions
  // again, the module's own handler would be reinstated here.
  EXPECT_EQ(handled_actions(), prior_);
  EXPECT_TRUE(descriptors_on(second).empty());
  beaconry_crash_uninstall();
  EXPECT_EQ(handled_actions(), prior_) << "a second uninstall has nothing to undo";
}

TEST_F(CrashInstall, AFailedInstallLeavesNothingInForce) {
  const auto installed_file = folder_ / "crash.log";
  const auto missing = folder_ / "missing" / "crash.log";
  const struct {
    const char* name;
    const char* path;
  } kFailures[] = {{"null path", nullptr}, {"missing folder", missing.c_str()}};

  for (const auto& failure : kFailures) {
    // Each failed call must itself undo the installation before it, so no uninstall is needed
    // between rounds and the next one starts with nothing installed.
    for (bool installed_before : {false, true}) {
      SCOPED_TRACE(std::string(failure.name) + (installed_before ? " after an installation" : ""));
      if (installed_before) {
        ASSERT_EQ(beaconry_crash_install(installed_file.c_str(), ""), 0);
      }
      EXPECT_EQ(beaconry_crash_install(failure.path, "h\n"), -1);
      EXPECT_EQ(handled_actions(), prior_);
      EXPECT_TRUE(descriptors_on(installed_file).empty());
    }
  }
}

// A handler on another thread may have read the descriptor number just before a new installation;
// the number must keep naming a record file, never a file the process opens later.
TEST_F(CrashInstall, ReinstallingKeepsTheDescriptorNumber) {
  const auto first = folder_ / "first.log";
  const auto second = folder_ / "second.log";
  ASSERT_EQ(beaconry_crash_install(first.c_str(), ""), 0);
  const std::vector<int> on_first = descriptors_on(first);
  ASSERT_EQ(on_first.size(), 1u);

  ASSERT_EQ(beaconry_crash_install(second.c_str(), ""), 0);
  EXPECT_TRUE(descriptors_on(first).empty());
  // Equal lists show both that the number was kept and that the temporary descriptor was closed.
  // If the first file was on 5 and the second opened on 6, dup3 moves it onto 5 and 6 is closed,
  // leaving just 5.
  EXPECT_EQ(descriptors_on(second), on_first);
  EXPECT_NE(fcntl(on_first[0], F_GETFD) & FD_CLOEXEC, 0) << "the record file must not leak into children";

  beaconry_crash_uninstall();
  EXPECT_TRUE(descriptors_on(second).empty());
}

}  // namespace
}  // namespace crash_test
