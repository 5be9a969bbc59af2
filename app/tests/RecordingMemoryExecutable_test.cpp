// Recordings one after another in one zoetra process on a real X server, each of the whole screen
// and each opening its movie, the one before closed: what each recording took is given back, so
// the process's memory stays where the first left it. Skips without DISPLAY.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "XServerKit.h"

namespace zoetra {
namespace {

using testing::waitForX;
using testing::windowsOf;
using testing::xdotool;

// Hangs only: a 3 s recording of the whole screen, finished and opened, takes seconds; a sanitized
// build beside a busy machine's other work may take a minute or two.
constexpr int hangBoundMs = 40000;

// The process's resident memory now, in MiB, as the kernel counts it; -1 when unread.
qint64 residentMiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
  return -1;
}

class RecordingMemoryExecutable : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
    // A returning person whose recordings last 3 s, start at once and show no clicks.
    ASSERT_TRUE(QDir().mkpath(home.filePath("config")));
    QFile settings(home.filePath("config/com.virovadivirur.zoetra.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"showSplash": false, "zoetra.onboarding.completed": true,
      "captureSettings": {"fps": 30, "showsCursor": true, "highlightsClicks": false, "countdown": false,
                          "maxDuration": 3, "mirrorCamera": false}})");
  }
  void TearDown() override {
    if (zoetra.state() != QProcess::NotRunning) {
      zoetra.kill();
      zoetra.waitForFinished(10000);
    }
  }

  // From the New Recording window on screen: Select Area…, the whole screen (Ctrl+A), Return; waits
  // for the movie's window; its id.
  QString recordTheScreen() {
    QStringList window;
    if (!waitForX([&] { return !(window = windowsOf(zoetra.processId(), "New Recording")).isEmpty(); },
                  hangBoundMs)) {
      ADD_FAILURE() << "no New Recording window";
      return {};
    }
    const auto hasTheKeys = [] {
      QProcess focus;
      focus.start("xdotool", {"getwindowfocus", "getwindowname"});
      return focus.waitForFinished(10000) && focus.readAllStandardOutput().trimmed() == "New Recording";
    };
    // Without a window manager the focus given may not have reached the window when the key goes:
    // pressed again while the window stays.
    const auto gone = [&] { return windowsOf(zoetra.processId(), "New Recording").isEmpty(); };
    for (int attempt = 0; attempt < 5 && !gone(); ++attempt) {
      xdotool({"windowfocus", "--sync", window.first()});
      if (!waitForX(hasTheKeys, 5000)) continue;
      xdotool({"key", "Return"});
      waitForX(gone, 5000);
    }
    if (!gone()) {
      ADD_FAILURE() << "the New Recording window stayed";
      return {};
    }
    if (!waitForX([&] { return !testing::screenSizedWindowsOf(zoetra.processId()).isEmpty(); },
                  hangBoundMs)) {
      ADD_FAILURE() << "no area overlay";
      return {};
    }
    // The overlay takes the keyboard just after it is mapped: the keys again while it stays.
    for (int attempt = 0; attempt < 5 && !testing::screenSizedWindowsOf(zoetra.processId()).isEmpty();
         ++attempt) {
      xdotool({"key", "ctrl+a"});
      xdotool({"key", "Return"});
      waitForX([&] { return testing::screenSizedWindowsOf(zoetra.processId()).isEmpty(); }, 5000);
    }
    QString movie;
    if (!waitForX(
            [&] {
              for (const QString& window : windowsOf(zoetra.processId(), "Screen Recording.*"))
                if (!opened.contains(window)) movie = window;
              return !movie.isEmpty();
            },
            hangBoundMs)) {
      ADD_FAILURE() << "the movie did not open";
      return {};
    }
    opened.append(movie);
    return movie;
  }

  QTemporaryDir home;
  QTemporaryDir runtime;
  QProcess zoetra;
  QStringList opened;
  testing::TakenInput taken{home.filePath("taken.log")};
};

TEST_F(RecordingMemoryExecutable, RecordingsOneAfterAnotherGiveTheirMemoryBack) {
  // The C library's allocator is what keeps or gives back; the sanitized executable has another.
  const QString shipping = qEnvironmentVariable("ZOETRA_SHIPPING_EXECUTABLE");
  if (shipping.isEmpty()) GTEST_SKIP() << "ZOETRA_SHIPPING_EXECUTABLE does not name the shipping executable";
  QProcessEnvironment environment = testing::personEnvironment(home.path());
  environment.insert("XDG_RUNTIME_DIR", runtime.path());
  environment.insert("ZOETRA_CAPTURE_WINDOW", "area");
  taken.logIn(environment);
  zoetra.setProcessEnvironment(environment);
  zoetra.setProcessChannelMode(QProcess::ForwardedChannels);
  zoetra.start(shipping, {});
  ASSERT_TRUE(zoetra.waitForStarted(10000));

  // Read with one movie open and one closed: from the second recording on, the same state.
  constexpr int recordings = 6;
  std::vector<qint64> resident;
  QString previous;
  for (int i = 1; i <= recordings; ++i) {
    const QString movie = recordTheScreen();
    ASSERT_FALSE(movie.isEmpty()) << "recording " << i;
    if (!previous.isEmpty()) {
      xdotool({"windowfocus", "--sync", previous});
      xdotool({"key", "ctrl+w"});
      ASSERT_TRUE(taken.waitFor({"key-release W"}));
      // Whether to keep the new document: Delete (from Save…, which has the focus).
      xdotool({"key", "Tab"});
      ASSERT_TRUE(taken.waitFor({"key-release Tab"}));
      xdotool({"key", "Return"});
      waitForX([&] { return !windowsOf(zoetra.processId()).contains(previous); }, hangBoundMs);
      ASSERT_FALSE(windowsOf(zoetra.processId()).contains(previous)) << "the movie before stayed";
      resident.push_back(residentMiB(zoetra.processId()));
      std::printf("[ memory ] after recording %d: %lld MiB\n", i, static_cast<long long>(resident.back()));
      std::fflush(stdout);
    }
    previous = movie;
    if (i == recordings) break;
    // New Screen Recording… from the movie's window, again while no New Recording window came.
    for (int attempt = 0; attempt < 5 && windowsOf(zoetra.processId(), "New Recording").isEmpty();
         ++attempt) {
      xdotool({"windowfocus", "--sync", movie});
      xdotool({"key", "ctrl+alt+r"});
      waitForX([&] { return !windowsOf(zoetra.processId(), "New Recording").isEmpty(); }, 5000);
    }
  }
  // A recording of the whole screen and its open movie take some 250 MiB; each recording kept
  // 50 to 70 MiB more of it when the threads' heaps kept what the recorder and the movie's decoders
  // freed. What the editor's caches may still grow by is well under one recording's share.
  ASSERT_EQ(resident.size(), size_t(recordings - 1));
  EXPECT_LE(resident.back(), resident.front() + 100)
      << "after " << recordings << " recordings, against the second's reading";
}

}  // namespace
}  // namespace zoetra
