// QuitSignals: the signals that end a session (SIGTERM, then at once SIGHUP from the session's end;
// SIGHUP alone from a closed terminal; SIGINT) turned into one request on the main thread, through
// a pipe the handler writes one byte to (the only thing a signal handler may safely do). SIGHUP and
// SIGINT ignored when the process starts stay ignored. A thread of its own answers for a main
// thread that does not take the request in time.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace zoetra {

class QuitSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; one instance per process.
  explicit QuitSignals(QObject* parent = nullptr);
  // Leaves the signals ignored: the process is ending by then.
  ~QuitSignals() override;

  // When the main thread has not taken a signal's request within `bound` (it is stuck in some
  // work), `unanswered` runs on a thread of its own instead, once, and is meant to end the process;
  // the main thread then never gets the request. Set once, before any signal matters.
  void whenUnanswered(std::chrono::milliseconds bound, std::function<void()> unanswered);

 signals:
  // Once for every batch of signals; a later one while the process ends asks for what is under way.
  void quitRequested();

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
  std::thread watch_;
};

}  // namespace zoetra
