// QuitSignals: SIGINT and SIGTERM turned into a quit request on the main thread, through a pipe
// the handler writes one byte to (the only thing a signal handler may safely do).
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
  ~QuitSignals() override;

 signals:
  void quitRequested();

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace zoetra
