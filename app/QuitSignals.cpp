// The signal pipe.
#include "QuitSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace zoetra {

namespace {

int gPipe[2] = {-1, -1};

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
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gPipe) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    while (::read(gPipe[0], buffer, sizeof buffer) > 0) {
    }
    emit quitRequested();
  });
  handled() = {SIGTERM};
  for (const int signal : {SIGINT, SIGHUP}) {
    if (!ignoredAtStart(signal)) handled().push_back(signal);
  }
  for (const int signal : handled()) setHandler(signal, onSignal);
}

QuitSignals::~QuitSignals() {
  // Not the default action: the session's SIGHUP that follows its SIGTERM would kill the process
  // while its last writes drain, and the pipe is about to close.
  for (const int signal : handled()) setHandler(signal, SIG_IGN);
  notifier_.reset();
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

}  // namespace zoetra
