// ZoetraRun: one run of the real zoetra executable in a home folder of its own, for the end-to-end
// tests of the automation harness.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "Support/FixtureMovies.h"

namespace zoetra::testing {

// One run of the executable in a home folder of its own.
struct ZoetraRun {
  QTemporaryDir home;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  QProcess zoetra;
  // Where the process's standard error goes; the test's own when empty.
  QString errorLog;

  ZoetraRun() {
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.filePath("share"));
    environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    // A fresh home would open the welcome tour over every run; the runs that want it say so.
    environment.insert("ZOETRA_ONBOARDING", "off");
  }
  QString path(const QString& name) const { return home.filePath(name); }
  QString movie(const QString& name) {
    const QString target = path(name);
    QFile::copy(
        QString::fromStdString(fixtureMovie({.width = 64, .height = 48, .fps = 10, .frames = 20}).string()),
        target);
    return target;
  }
  // A package `name` made by the executable itself from a fixture movie (saved before its export
  // probe quits); empty when that run failed.
  QString package(const QString& name) {
    const QString made = path(name);
    QProcessEnvironment before = environment;
    environment.insert("ZOETRA_OPEN", movie("clip.mov"));
    environment.insert("ZOETRA_SAVE_PROJECT", made);
    environment.insert("ZOETRA_EXPORT_PROBE", path("made.gif"));
    const int status = finish();
    environment = before;
    return status == 0 ? made : QString();
  }
  QString write(const QString& name, const QByteArray& bytes) {
    QFile file(path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  }
  void start() {
    zoetra.setProcessEnvironment(environment);
    if (errorLog.isEmpty()) {
      zoetra.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    } else {
      zoetra.setProcessChannelMode(QProcess::ForwardedOutputChannel);
      zoetra.setStandardErrorFile(errorLog);
    }
    zoetra.start(ZT_ZOETRA_EXECUTABLE, {});
    ASSERT_TRUE(zoetra.waitForStarted(10000));
  }
  // Runs to the end; the exit code, or -1 when it had to be killed. The bound only catches a hang: a
  // three-second recording under the sanitizers took 38 s beside a parallel build and over 90 s
  // with the test command's other lanes running as well.
  int finish(int seconds = 300) {
    start();
    if (!zoetra.waitForFinished(seconds * 1000)) {
      zoetra.kill();
      zoetra.waitForFinished();
      return -1;
    }
    return zoetra.exitStatus() == QProcess::NormalExit ? zoetra.exitCode() : -1;
  }
  nlohmann::json result(const QString& probe) const {
    QFile file(probe + ".json");
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
  }
};

}  // namespace zoetra::testing
