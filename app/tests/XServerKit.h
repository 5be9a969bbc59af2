// Test kit for the executable on a real X server: the windows it maps, as another process sees
// them through xdotool.
#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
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

// The ids of visible windows of process `pid` as large as the whole screen, as the X server reports
// them: full-screen overlays carry no name of their own.
inline QStringList screenSizedWindowsOf(qint64 pid) {
  const auto output = [](const QStringList& arguments) {
    QProcess tool;
    tool.start("xdotool", arguments);
    tool.waitForFinished(10000);
    return QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
  };
  const QStringList screen = output({"getdisplaygeometry"}).split(' ');
  if (screen.size() != 2) return {};
  const QString size = QStringLiteral("WIDTH=%1\nHEIGHT=%2").arg(screen[0], screen[1]);
  QStringList found;
  for (const QString& window :
       output({"search", "--onlyvisible", "--pid", QString::number(pid)}).split('\n', Qt::SkipEmptyParts)) {
    if (output({"getwindowgeometry", "--shell", window}).contains(size)) found << window;
  }
  return found;
}

// Polls the X server (another process) until `done`, or `milliseconds` (a minute).
inline bool waitForX(const std::function<bool()>& done, int milliseconds = 60000) {
  const QDeadlineTimer deadline(milliseconds);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(50);
  }
  return true;
}

// This process's environment for a run of the executable with its own home, data, cache and
// settings folders under `home`, without onboarding, splash or any file opened by the harness.
inline QProcessEnvironment ownHomeEnvironment(const QString& home) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home);
  environment.insert("XDG_DATA_HOME", QDir(home).filePath("share"));
  environment.insert("XDG_CACHE_HOME", QDir(home).filePath("cache"));
  environment.insert("XDG_CONFIG_HOME", QDir(home).filePath("config"));
  environment.insert("ZOETRA_ONBOARDING", "off");
  environment.insert("ZOETRA_SPLASH", "off");
  for (const char* name : {"ZOETRA_DATA_ROOT", "ZOETRA_MEASURE", "ZOETRA_OPEN"}) environment.remove(name);
  return environment;
}

// Runs xdotool, then leaves the application `settle` ms to take what it sent.
inline void xdotool(const QStringList& arguments, unsigned long settle = 300) {
  QProcess tool;
  tool.start("xdotool", arguments);
  tool.waitForFinished(10000);
  QThread::msleep(settle);
}

}  // namespace zoetra::testing
