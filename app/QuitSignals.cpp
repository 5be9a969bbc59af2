// The signal pipe.
#include "QuitSignals.h"

#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

namespace zoetra {

namespace {

int gPipe[2] = {-1, -1};

// Who answers the signals: nobody yet, the main thread, or the watch for a main thread that did not.
enum Taker : int { nobody, mainThread, watch, ending };
std::atomic<int> gTaker{nobody};
// Posted at each signal (sem_post is safe in a handler) and once more to end the watch.
sem_t gSignalled;

std::vector<int>& handled() {
  static std::vector<int> caught;
  return caught;
}

void setHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, nullptr);
}

// A hang-up ignored from the start (nohup) is the person's wish to outlive the terminal; an
// interrupt ignored from the start is a shell's background job's, which the terminal's Ctrl+C is
// not meant for.
bool ignoredAtStart(int signal) {
  struct sigaction current {};
  return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void onSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
  ::sem_post(&gSignalled);
  errno = saved;
}

// The main thread takes the request unless the watch took it first.
bool mainThreadTakes() {
  int expected = nobody;
  return gTaker.compare_exchange_strong(expected, mainThread) || expected == mainThread;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gPipe) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
  ::sem_init(&gSignalled, 0, 0);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    while (::read(gPipe[0], buffer, sizeof buffer) > 0) {
    }
    if (mainThreadTakes()) emit quitRequested();
  });
  handled() = {SIGTERM};
  for (const int signal : {SIGINT, SIGHUP}) {
    if (!ignoredAtStart(signal)) handled().push_back(signal);
  }
  for (const int signal : handled()) setHandler(signal, onSignal);
}

void QuitSignals::whenUnanswered(std::chrono::milliseconds bound, std::function<void()> unanswered) {
  if (watch_.joinable() || gPipe[0] < 0) return;
  watch_ = std::thread([bound, unanswered = std::move(unanswered)] {
    while (::sem_wait(&gSignalled) != 0) {
    }
    if (gTaker.load() == ending) return;
    // The main thread's loop normally reads the pipe at once; one that has not within the bound
    // is busy with something that may last much longer.
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(bound);
    deadline.tv_sec += seconds.count();
    deadline.tv_nsec += std::chrono::duration_cast<std::chrono::nanoseconds>(bound - seconds).count();
    if (deadline.tv_nsec >= 1'000'000'000) {
      ++deadline.tv_sec;
      deadline.tv_nsec -= 1'000'000'000;
    }
    while (gTaker.load() == nobody) {
      timespec now{};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      if (now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec))
        break;
      // Later signals (or the end of the watch) wake it early; it only looks again.
      ::sem_clockwait(&gSignalled, CLOCK_MONOTONIC, &deadline);
    }
    int expected = nobody;
    if (gTaker.compare_exchange_strong(expected, watch)) unanswered();
  });
}

QuitSignals::~QuitSignals() {
  // Not the default action: the session's SIGHUP that follows its SIGTERM would kill the process
  // while its last writes drain, and the pipe is about to close.
  for (const int signal : handled()) setHandler(signal, SIG_IGN);
  if (watch_.joinable()) {
    // A watch still waiting, for a signal or for the main thread, stops at its next look.
    gTaker.store(ending);
    ::sem_post(&gSignalled);
    watch_.join();
  }
  notifier_.reset();
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

}  // namespace zoetra
