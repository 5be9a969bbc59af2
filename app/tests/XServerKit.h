// Test kit for the executable on a real X server: the windows it maps, as another process sees
// them through xdotool.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>
#include <functional>
#include <utility>

namespace zoetra::testing {

// The pattern of a window named `name`, with or without the "*" a document window's title carries
// while it holds unsaved changes: a project made from a file is unsaved until its first save.
inline QString titlePattern(const QString& name) { return "^\\*?" + name + "$"; }

// The ids of visible windows with exactly this name (a document's edited mark aside), as the X
// server reports them.
inline QStringList windowsNamed(const QString& name) {
  QProcess search;
  search.start("xdotool", {"search", "--onlyvisible", "--name", titlePattern(name)});
  search.waitForFinished(10000);
  return QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The ids of visible windows of process `pid` (its _NET_WM_PID) with exactly this name (a document's
// edited mark aside), or with any name when `name` is empty: a window another run left on the server, a
// killed one's before the server has let it go, is not among them.
inline QStringList windowsOf(qint64 pid, const QString& name = {}) {
  QStringList arguments = {"search", "--all", "--onlyvisible", "--pid", QString::number(pid)};
  if (!name.isEmpty()) arguments << "--name" << titlePattern(name);
  QProcess search;
  search.start("xdotool", arguments);
  search.waitForFinished(10000);
  return QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The name the X server holds for window `id` (a document window's carries its edited mark).
inline QString windowName(const QString& id) {
  QProcess tool;
  tool.start("xdotool", {"getwindowname", id});
  tool.waitForFinished(10000);
  return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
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

// A person's launch in `home` on the X server: ownHomeEnvironment without any automation variable or
// session bus, on the xcb platform.
inline QProcessEnvironment personEnvironment(const QString& home) {
  QProcessEnvironment environment = ownHomeEnvironment(home);
  for (const QString& name : environment.keys()) {
    if (name.startsWith("ZOETRA_")) environment.remove(name);
  }
  environment.remove("DBUS_SESSION_BUS_ADDRESS");
  environment.insert("QT_QPA_PLATFORM", "xcb");
  return environment;
}

// A picture of 320 × 180 in one colour at `path`, for a launch to open.
inline bool writeStill(const QString& path) {
  QImage picture(320, 180, QImage::Format_RGB32);
  picture.fill(QColor(40, 160, 120));
  return picture.save(path);
}

// The settings of a person who has seen the welcome tour and turned the splash off, in the settings
// folder of ownHomeEnvironment's `home`.
inline void writeReturningPersonSettings(const QString& home) {
  QDir().mkpath(QDir(home).filePath("config"));
  QFile settings(QDir(home).filePath("config/com.virovadivirur.zoetra.json"));
  ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
  settings.write(R"({"showSplash": false, "zoetra.onboarding.completed": true})");
}

// Starts a session bus of a test's own in `bus`, as dbus-run-session starts one; its address, or
// empty (with a failure) when it did not start.
inline QString startSessionBus(QProcess& bus) {
  bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
  if (!bus.waitForStarted(10000)) {
    ADD_FAILURE() << "dbus-daemon (Debian's dbus-daemon package) is missing";
    return {};
  }
  QByteArray address;
  const QDeadlineTimer deadline(60000);
  while (!address.contains('\n') && !deadline.hasExpired()) {
    bus.waitForReadyRead(1000);
    address += bus.readAllStandardOutput();
  }
  if (!address.contains('\n')) {
    ADD_FAILURE() << "dbus-daemon never told its address";
    return {};
  }
  return QString::fromUtf8(address.trimmed());
}

// Runs xdotool and waits for it to end; what it sent may still be on its way to the application.
inline void xdotool(const QStringList& arguments) {
  QProcess tool;
  tool.start("xdotool", arguments);
  tool.waitForFinished(10000);
}

// Starts an area recording of process `pid` as a person does once its New Recording window shows
// on the area source: Return in that window, a drag from (100, 100) to (400, 300) over the area
// overlay, Return again. True once the overlay has gone with the area taken; a failure says why.
// Unless `othersSettled` (the caller has already seen the window that opens after New Recording,
// and perhaps closed it), the keys wait for that window to open.
inline bool recordAreaThroughTheWindow(qint64 pid, bool othersSettled = false) {
  QStringList window;
  if (!waitForX([&] { return !(window = windowsNamed("New Recording")).isEmpty(); })) {
    ADD_FAILURE() << "no New Recording window";
    return false;
  }
  // A turn after the harness's New Recording another window opens and may take the keys: the start
  // window, whose first card a Return presses (and the Open dialog that opens then holds every later
  // key), or the window of a file handed over. The keys go to New Recording once that one is there.
  if (!othersSettled && !waitForX([&] { return windowsOf(pid).size() >= 2; })) {
    ADD_FAILURE() << "no window opened beside New Recording";
    return false;
  }
  const auto hasTheKeys = [] {
    QProcess focus;
    focus.start("xdotool", {"getwindowfocus", "getwindowname"});
    return focus.waitForFinished(10000) && focus.readAllStandardOutput().trimmed() == "New Recording";
  };
  // Without a window manager the focus given may not have reached the window when the key goes:
  // press again while the window stays.
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    xdotool({"windowfocus", "--sync", window.first()});
    if (!waitForX(hasTheKeys, 5000)) continue;
    xdotool({"key", "Return"});
    started = waitForX([&] { return windowsNamed("New Recording").isEmpty(); }, 5000);
  }
  if (!started) {
    ADD_FAILURE() << "the New Recording window stayed";
    return false;
  }
  // The overlay first takes a still of the whole screen, which a sanitized build on a busy machine
  // can take seconds over: the drag waits for it to be mapped.
  if (!waitForX([&] { return !screenSizedWindowsOf(pid).isEmpty(); })) {
    ADD_FAILURE() << "no area overlay";
    return false;
  }
  // The X server hands the overlay the drag in order. It takes the keyboard just after it is mapped,
  // and a Return sent before then goes elsewhere: Return again while the overlay stays.
  xdotool({"mousemove", "--sync", "100", "100", "mousedown", "1"});
  xdotool({"mousemove", "--sync", "250", "200"});
  xdotool({"mousemove", "--sync", "400", "300", "mouseup", "1"});
  bool closed = false;
  for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
    xdotool({"key", "Return"});
    closed = waitForX([&] { return screenSizedWindowsOf(pid).isEmpty(); }, 5000);
  }
  if (!closed) ADD_FAILURE() << "the overlay stayed: the drag or the Return did not reach it";
  return closed;
}

// Tells a run started with ZOETRA_SNAPSHOT_CUE at `cue` to write its picture.
inline void cueSnapshot(const QString& cue) {
  QFile file(cue);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << cue.toStdString();
}

// The input the executable has handled, as its harness writes it to ZOETRA_INPUT_LOG: a test waits
// here for each input to be taken instead of pausing after it.
class TakenInput {
 public:
  explicit TakenInput(QString path) : path_(std::move(path)) {}

  // Adds the log to a run's environment.
  void logIn(QProcessEnvironment& environment) const { environment.insert("ZOETRA_INPUT_LOG", path_); }

  // Waits, a minute at most to catch a hang, for each of `lines` in turn among the lines written
  // after the last one waited for; false when one never came.
  bool waitFor(const QStringList& lines) {
    for (const QString& line : lines) {
      if (!waitForX([&] { return take(line); })) {
        ADD_FAILURE() << "never taken: " << line.toStdString() << "\n" << written().join('\n').toStdString();
        return false;
      }
    }
    return true;
  }

  // Waits, a minute (or `milliseconds`) at most, for the document window titled `title` (with or
  // without the edited mark) to be ready for input: keys and clicks sent before then are dropped, as a
  // person's are.
  bool waitForReady(const QString& title, int milliseconds = 60000) {
    const QString line = QStringLiteral("ready ") + title;
    const QString edited = QStringLiteral("ready *") + title;
    // Documents opened together come to be ready in any order.
    if (waitForX(
            [&] {
              const QStringList lines = written();
              return lines.contains(line) || lines.contains(edited);
            },
            milliseconds))
      return true;
    ADD_FAILURE() << "never ready: " << title.toStdString();
    return false;
  }

  // The X window of the ready document window titled `title`, focused, with the pointer parked in
  // the screen's corner so the first move over the window is one it sees, wherever the last run
  // left the pointer; empty when there is none after a minute (or `milliseconds`).
  QString focusedWindow(const QString& title, int milliseconds = 60000) {
    if (!waitForReady(title, milliseconds) ||
        !waitForX([&] { return !windowsNamed(title).isEmpty(); }, milliseconds))
      return {};
    const QString window = windowsNamed(title).first();
    xdotool({"mousemove", "--sync", "0", "0"});
    xdotool({"windowfocus", "--sync", window});
    return window;
  }

  // Moves the pointer to `inWindow` of the X window `window` and waits for the move to be taken.
  bool pointAt(const QString& window, QPoint inWindow) {
    xdotool({"mousemove", "--sync", "--window", window, QString::number(inWindow.x()),
             QString::number(inWindow.y())});
    const QPoint global = origin(window) + inWindow;
    return waitFor({QStringLiteral("move %1 %2").arg(global.x()).arg(global.y())});
  }

 private:
  // The complete lines written so far.
  QStringList written() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(file.readAll());
    return text.left(text.lastIndexOf('\n') + 1).split('\n', Qt::SkipEmptyParts);
  }
  bool take(const QString& line) {
    const QStringList lines = written();
    const qsizetype found = lines.indexOf(line, seen_);
    if (found < 0) return false;
    seen_ = found + 1;
    return true;
  }
  // Where the X window's inside starts on the screen.
  static QPoint origin(const QString& window) {
    QProcess tool;
    tool.start("xdotool", {"getwindowgeometry", "--shell", window});
    tool.waitForFinished(10000);
    QPoint at;
    for (const QString& entry : QString::fromLatin1(tool.readAllStandardOutput()).split('\n')) {
      if (entry.startsWith("X=")) at.setX(entry.mid(2).toInt());
      if (entry.startsWith("Y=")) at.setY(entry.mid(2).toInt());
    }
    return at;
  }

  QString path_;
  qsizetype seen_ = 0;
};

}  // namespace zoetra::testing
