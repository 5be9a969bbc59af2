// Test kit for the executable on a real X server: the windows it maps, as another process sees
// them through xdotool.
#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <functional>

namespace zoetra::testing {

// The ids of visible windows with exactly this name, as the X server reports them.
inline QStringList windowsNamed(const QString& name) {
  QProcess search;
  search.start("xdotool", {"search", "--onlyvisible", "--name", "^" + name + "$"});
  search.waitForFinished(10000);
  return QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Polls the X server (another process) until `done`, or a minute.
inline bool waitForX(const std::function<bool()>& done) {
  const QDeadlineTimer deadline(60000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(50);
  }
  return true;
}

}  // namespace zoetra::testing
