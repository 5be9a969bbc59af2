// The crash record and the death that follows it, seen from outside a probe process that crashes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sstream>
#include <tuple>
#include <vector>

#include "crash_test_support.h"

extern char** environ;

namespace crash_test {
namespace {

const std::string kHeader =
    "beaconry-crash-v1\nsession 0f8e3a52-6c1d-4b7e-9a20-5d4c3b2a1908\nversion 2.4.1\nbuild 2411\n";

// A handler that keeps re-raising its own signal never lets the process die; the run must still end.
bool exits_within_a_minute(pid_t pid) {
  const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (process < 0) return true;
  pollfd ready{process, POLLIN, 0};
  int polled = 0;
  do {
    polled = poll(&ready, 1, 60'000);
  } while (polled < 0 && errno == EINTR);
  close(process);
  return polled != 0;
}

// How a probe run ended: "signal N", "exit N", or why it could not run.
std::string run_probe(const std::vector<std::string>& args, bool trap_allocations = false) {
  std::vector<char*> argv{const_cast<char*>(CRASH_PROBE)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "LD_PRELOAD=", 11) != 0) environment.emplace_back(*entry);
  }
  if (trap_allocations) environment.push_back(std::string("LD_PRELOAD=") + CRASH_ALLOC_TRAP);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // The probe must start from default actions and an empty mask whatever the runner uses, so
  // that "the previous action" is the default one.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal_number : kHandledSignals) sigaddset(&defaults, signal_number);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int spawned = posix_spawn(&pid, CRASH_PROBE, nullptr, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return std::string("spawn failed: ") + std::strerror(spawned);
  if (!exits_within_a_minute(pid)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return "hung";
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::string("wait failed: ") + std::strerror(errno);
  }
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "exit " + std::to_string(WEXITSTATUS(status));
}

std::string death_by(int signal_number) { return "signal " + std::to_string(signal_number); }

bool is_hex_number(const std::string& text) {
  if (text.size() < 3 || text.size() > 18 || text.compare(0, 2, "0x") != 0) return false;
  if (text.size() > 3 && text[2] == '0') return false;
  for (size_t i = 2; i < text.size(); ++i) {
    if (std::strchr("0123456789abcdef", text[i]) == nullptr) return false;
  }
  return true;
}

// Empty when `content` is the header followed by a well-formed record of `signal_number` (with
// `fault`, when given); otherwise the first deviation. An incomplete record may stop anywhere after
// the header, in the middle of a line too, but what is there must be in order.
std::string record_problem(const std::string& content, const std::string& header, int signal_number,
                           std::optional<std::string> fault, bool complete = true) {
  if (!complete && content.size() <= header.size() && header.compare(0, content.size(), content) == 0) {
    return "";
  }
  if (content.compare(0, header.size(), header) != 0) return "the record does not start with the header";
  std::istringstream lines(content.substr(header.size()));
  enum class Next { kSignal, kFault, kFrameOrEnd, kNothing } next = Next::kSignal;
  int frames = 0;
  std::string line;
  while (std::getline(lines, line)) {
    if (lines.eof()) {
      if (complete) return "the last line has no line feed: '" + line + "'";
      break;
    }
    switch (next) {
      case Next::kSignal:
        if (line != death_by(signal_number)) return "expected the signal line, got '" + line + "'";
        next = Next::kFault;
        break;
      case Next::kFault:
        if (line.compare(0, 6, "fault ") != 0 || !is_hex_number(line.substr(6))) {
          return "expected a fault line, got '" + line + "'";
        }
        if (fault && line.substr(6) != *fault) return "fault " + *fault + " expected, got '" + line + "'";
        next = Next::kFrameOrEnd;
        break;
      case Next::kFrameOrEnd:
        if (line == "end") {
          next = Next::kNothing;
        } else if (line.compare(0, 6, "frame ") == 0 && is_hex_number(line.substr(6))) {
          ++frames;
        } else {
          return "expected a frame or the end, got '" + line + "'";
        }
        break;
      case Next::kNothing:
        return "text after the end: '" + line + "'";
    }
  }
  if (!complete) return "";
  if (next != Next::kNothing) return "the record has no end line";
  if (frames < 3 || frames > 128) return std::to_string(frames) + " frames";
  return "";
}

unsigned permissions_of(const std::filesystem::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

struct Kind {
  const char* name;
  int signal;
  std::optional<std::string> fault;  // none: any well-formed address
};

const Kind kKinds[] = {
    {"segv-0x10", SIGSEGV, "0x10"},
    {"segv-0xff", SIGSEGV, "0xff"},
    {"segv-top", SIGSEGV, "0xfffffffffffff000"},
    {"abort", SIGABRT, "0x0"},
    {"trap", SIGILL, std::nullopt},
    {"divide", SIGFPE, std::nullopt},
    {"int3", SIGTRAP, std::nullopt},
    {"bus", SIGBUS, std::nullopt},
    // Recorded from the alternate stack: the thread's own stack is used up.
    {"overflow", SIGSEGV, std::nullopt},
};

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

// With the allocation trap armed right before the fault, an allocation anywhere in the handler
// would end the probe with status 97 instead of the signal.
class CrashKinds : public testing::TestWithParam<std::tuple<Kind, bool>> {};

TEST_P(CrashKinds, WriteACompleteRecordAndDieByTheirSignal) {
  const auto& [kind, trap_allocations] = GetParam();
  ScratchFolder folder;
  const auto path = folder / "crash-v1.log";
  EXPECT_EQ(run_probe({kind.name, path, kHeader}, trap_allocations), death_by(kind.signal));
  EXPECT_EQ(permissions_of(path), 0600u);
  EXPECT_EQ(record_problem(read_file(path), kHeader, kind.signal, kind.fault), "");
}

INSTANTIATE_TEST_SUITE_P(All, CrashKinds, testing::Combine(testing::ValuesIn(kKinds), testing::Bool()),
                         [](const testing::TestParamInfo<CrashKinds::ParamType>& info) {
                           std::string name = std::get<0>(info.param).name;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name + (std::get<1>(info.param) ? "_allocations_trapped" : "");
                         });

TEST(AllocationTrap, CatchesAnAllocationInsideTheCLibrary) {
  ScratchFolder folder;
  const auto path = folder / "unused";
  EXPECT_EQ(run_probe({"allocate-in-libc", path}, false), "exit 0");
  EXPECT_EQ(run_probe({"allocate-in-libc", path}, true), "exit 97")
      << "the trap proves nothing if it misses this allocation";
}

TEST(CrashHeader, IsCutAfter1023Bytes) {
  std::string header;
  for (int i = 0; i < 2000; ++i) header.push_back(static_cast<char>('a' + i % 26));
  ScratchFolder folder;
  const auto path = folder / "crash-v1.log";
  EXPECT_EQ(run_probe({"segv-0x10", path, header}), death_by(SIGSEGV));
  EXPECT_EQ(record_problem(read_file(path), header.substr(0, 1023), SIGSEGV, "0x10"), "");
}

TEST(CrashHeader, EmptyOrNullStartsTheRecordAtTheSignalLine) {
  ScratchFolder folder;
  const auto path = folder / "crash-v1.log";
  for (const auto& args : {std::vector<std::string>{"segv-0x10", path, ""}, {"segv-0x10", path}}) {
    SCOPED_TRACE(args.size() == 3 ? "empty header" : "null header");
    EXPECT_EQ(run_probe(args), death_by(SIGSEGV));
    const std::string content = read_file(path);
    EXPECT_EQ(content.compare(0, 10, "signal 11\n"), 0) << content;
    EXPECT_EQ(record_problem(content, "", SIGSEGV, "0x10"), "");
  }
}

TEST(CrashRecordFile, FailingWritesStillPassTheSignalOn) {
  EXPECT_EQ(run_probe({"segv-0x10", "/dev/full", kHeader}), death_by(SIGSEGV));
  EXPECT_EQ(run_probe({"abort", "/dev/full", kHeader}), death_by(SIGABRT));
}

TEST(CrashRecordFile, InAMissingFolderIsRefusedAndTheDefaultActionStays) {
  ScratchFolder folder;
  const auto path = folder / "missing" / "crash-v1.log";
  // The probe exits 3 unless the installation returned -1.
  EXPECT_EQ(run_probe({"uninstallable", path, kHeader}), death_by(SIGSEGV));
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST(CrashRecordFile, ReinstallingMovesTheRecordToTheNewFile) {
  ScratchFolder folder;
  const auto path = folder / "crash-v1.log";
  EXPECT_EQ(run_probe({"reinstall", path, kHeader}), death_by(SIGSEGV));
  EXPECT_EQ(read_file(path.string() + ".first"), "");
  EXPECT_EQ(record_problem(read_file(path), kHeader, SIGSEGV, "0x10"), "");
}

TEST(CrashRecordFile, OnlyTheFirstSignalOfAProcessIsRecorded) {
  ScratchFolder folder;
  const auto path = folder / "crash-v1.log";
  // A first SIGTRAP passes to the probe's own handler, which returns; the probe then installs on a
  // second file and faults.
  EXPECT_EQ(run_probe({"chain", path, kHeader}), death_by(SIGSEGV));
  EXPECT_EQ(record_problem(read_file(path), kHeader, SIGTRAP, "0x0"), "");
  const auto second = path.string() + ".second";
  EXPECT_TRUE(std::filesystem::exists(second));
  EXPECT_EQ(read_file(second), "");
}

TEST(CrashRecordFile, ThreadsFaultingTogetherLeaveOneRecord) {
  ScratchFolder folder;
  const auto path = folder / "crash-v1.log";
  for (int run = 0; run < 5; ++run) {
    EXPECT_EQ(run_probe({"threads", path, kHeader}), death_by(SIGSEGV));
    // The other threads pass their signals on at once, so the process may die before the end line.
    EXPECT_EQ(record_problem(read_file(path), kHeader, SIGSEGV, "0x10", false), "");
  }
}

}  // namespace
}  // namespace crash_test
