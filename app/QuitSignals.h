// QuitSignals: the signals that end a session (SIGTERM, then at once SIGHUP from the session's end;
// SIGHUP alone from a closed terminal; SIGINT) turned into one request on the main thread, through
// a pipe the handler writes one byte to (the only thing a signal handler may safely do). SIGHUP and
// SIGINT ignored when the process starts stay ignored.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace zoetra {

class QuitSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; one instance per process.
  explicit QuitSignals(QObject* parent = nullptr);
  // Leaves the signals ignored: the process is ending by then.
  ~QuitSignals() override;

 signals:
  // Once for every batch of signals; a later one while the process ends asks for what is under way.
  void quitRequested();

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace zoetra
