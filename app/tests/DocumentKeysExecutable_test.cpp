// The zoetra executable on a real X server, driven by real key presses: the document keys and the
// menu bar's key equivalents reach a project window, its package is saved with what they did, and
// Ctrl+Q ends the process cleanly. Skips without DISPLAY.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "XServerKit.h"

namespace zoetra {
namespace {

using testing::waitForX;
using testing::windowsNamed;
using testing::xdotool;

class DocumentKeysExecutable : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
  }
  void TearDown() override {
    if (zoetra.state() != QProcess::NotRunning) {
      zoetra.kill();
      zoetra.waitForFinished(10000);
    }
  }

  void start(const QProcessEnvironment& with) {
    zoetra.setProcessEnvironment(with);
    zoetra.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    zoetra.start(ZT_ZOETRA_EXECUTABLE, {});
    ASSERT_TRUE(zoetra.waitForStarted(10000));
  }

  static QJsonObject readJSON(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
  }

  QTemporaryDir home;
  QProcessEnvironment environment = testing::ownHomeEnvironment(home.path());
  QProcess zoetra;
};

TEST_F(DocumentKeysExecutable, KeysEditSaveAndQuitAPackagesWindow) {
  // A package the executable makes itself from a still, saved before its export probe quits.
  const QString still = home.filePath("still.png");
  QImage picture(320, 180, QImage::Format_RGB32);
  picture.fill(QColor(40, 160, 120));
  ASSERT_TRUE(picture.save(still));
  const QString package = home.filePath("Trip.zoetra");
  QProcessEnvironment making = environment;
  making.insert("QT_QPA_PLATFORM", "offscreen");
  making.insert("ZOETRA_OPEN", still);
  making.insert("ZOETRA_SAVE_PROJECT", package);
  making.insert("ZOETRA_EXPORT_PROBE", home.filePath("made.gif"));
  start(making);
  ASSERT_TRUE(zoetra.waitForFinished(90000));
  ASSERT_EQ(zoetra.exitCode(), 0);
  const QJsonObject before = readJSON(package + "/project.json");
  ASSERT_TRUE(before.contains("output"));
  ASSERT_EQ(before["output"]["range_start"].toInteger(-1), 0);

  // The package's window, whose picture is written once the keys are in and which then stays open.
  const QString png = home.filePath("window.png");
  const QString cue = home.filePath("take-picture");
  testing::TakenInput taken(home.filePath("taken.log"));
  QProcessEnvironment opening = environment;
  opening.insert("QT_QPA_PLATFORM", "xcb");
  opening.insert("ZOETRA_OPEN", package);
  opening.insert("ZOETRA_SNAPSHOT_PATH", png);
  opening.insert("ZOETRA_SNAPSHOT_DELAY", "0");
  opening.insert("ZOETRA_SNAPSHOT_CUE", cue);
  opening.insert("ZOETRA_SNAPSHOT_QUIT", "0");
  taken.logIn(opening);
  start(opening);
  ASSERT_FALSE(taken.focusedWindow("Trip").isEmpty());
  // To the range's end, the start there, saved; the inspector, shown at first, hidden.
  struct Press {
    const char* keys;
    const char* released;
  };
  for (const Press& press :
       {Press{"shift+o", "O"}, Press{"i", "I"}, Press{"ctrl+s", "S"}, Press{"ctrl+alt+i", "I"}}) {
    xdotool({"key", press.keys});
    ASSERT_TRUE(taken.waitFor({QStringLiteral("key-release ") + press.released}));
  }
  const auto output = [&] { return readJSON(package + "/project.json")["output"].toObject(); };
  ASSERT_TRUE(waitForX([&] { return output()["range_start"].toInteger() > 0; }))
      << "saved with its new start";
  EXPECT_LT(output()["range_start"].toInteger(), output()["range_end"].toInteger());
  testing::cueSnapshot(cue);
  ASSERT_TRUE(waitForX([&] { return QFile::exists(png + ".json"); }));

  const QJsonObject sidecar = readJSON(png + ".json");
  EXPECT_EQ(sidecar["captured"].toString(), "Trip");
  EXPECT_TRUE(sidecar["scroll_views"].toArray().isEmpty()) << "the inspector's column is gone";
  EXPECT_FALSE(QImage(png).isNull());

  xdotool({"key", "ctrl+q"});
  ASSERT_TRUE(zoetra.waitForFinished(30000));
  EXPECT_EQ(zoetra.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(zoetra.exitCode(), 0);
}

}  // namespace
}  // namespace zoetra
