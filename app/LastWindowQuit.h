// LastWindowQuit: a desktop without a dock has no way back to a process without windows, so the
// process quits once its last window is gone and nothing it does needs it any longer.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace zoetra {

// Main thread only. Watches the application's top-level windows through an event filter on the
// application object; `busy` (a recording, an open document) holds the quit back, `quit` asks for it.
class LastWindowQuit : public QObject {
  Q_OBJECT

 public:
  LastWindowQuit(std::function<bool()> busy, std::function<void()> quit, QObject* parent = nullptr);
  ~LastWindowQuit() override;

  // Looks again on the next turn: for a busy state that ended without a window closing.
  void recheck();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void check();

  std::function<bool()> busy_;
  std::function<void()> quit_;
  QTimer pending_;
  // Nothing quits before a first window has shown: the launch has none for a while.
  bool sawWindow_ = false;
};

}  // namespace zoetra
