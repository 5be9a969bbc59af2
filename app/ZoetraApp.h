// ZoetraApp: the application object: installs the delegate, moves the data folders before anything
// else reads them, and sets aside the SDK's HTTP cache.
#pragma once

#include <QApplication>
#include <functional>
#include <memory>

#include "Base/Environment.h"
#include "Base/ZoetraDataMove.h"
#include "ZoetraApplicationDelegate.h"

namespace zoetra {

class ZoetraApp {
 public:
  // What the SDK's HTTP code may keep: sizes in bytes and its folder.
  struct URLCache {
    qint64 memoryBytes = 4 * 1024 * 1024;
    qint64 diskBytes = 32 * 1024 * 1024;
    QString folder;
  };

  using DataMove = std::function<ZoetraDataMove::Outcome(const Environment&)>;

  // Step by step: the delegate, the data move (its outcome kept for the launch), the URL cache.
  explicit ZoetraApp(const Environment& environment, DataMove move = ZoetraDataMove::runAtLaunch);

  ZoetraApplicationDelegate& delegate() { return *delegate_; }
  // The process's URL cache; nothing before an application object was made.
  static const std::optional<URLCache>& urlCache();

  // Qt's quit after the last window is off (the executable's own takes its place); the files panels, the
  // project windows and the window snapshots become the process's own.
  static void configure(QApplication& application);

 private:
  std::unique_ptr<ZoetraApplicationDelegate> delegate_;
};

}  // namespace zoetra
