// What the zoetra executable says when the place a save or an export goes to refuses it, as its
// harness reports it: Save As onto a full disk is the probe's failed save, the window's words on
// standard error saying the disk is full; an export over another account's file in a shared folder
// with the sticky bit says the name is someone else's. The full disk is a small tmpfs in a mount namespace of
// the run's own; the other account is the run's, started as nobody. Each skips where the machine cannot make
// its setting.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "XServerKit.h"

namespace zoetra {
namespace {

constexpr int hangBoundMs = 120000;
constexpr uid_t nobody = 65534;

QJsonObject readJSON(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

class RefusedWritesExecutable : public ::testing::Test {
 protected:
  void SetUp() override {
    environment = testing::ownHomeEnvironment(home.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("ZOETRA_OPEN", home.filePath("still.png"));
    ASSERT_TRUE(testing::writeStill(home.filePath("still.png")));
  }

  // Runs `program` with `arguments` and the harness's environment; false when it did not end well.
  bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.setStandardErrorFile(errorLog());
    process.start(program, arguments);
    if (!process.waitForFinished(hangBoundMs)) return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  }

  QString errorLog() const { return home.filePath("stderr.log"); }
  QString errorsSaid() const {
    QFile log(errorLog());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  }

  QTemporaryDir home;
  QProcessEnvironment environment;
};

TEST_F(RefusedWritesExecutable, SaveAsOntoAFullDiskSaysTheDiskIsFull) {
  QProcess probe;
  probe.start("unshare", {"-r", "-m", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$0\"", home.path()});
  if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
    GTEST_SKIP() << "no mount namespace to be had here";

  const QString volume = home.filePath("volume");
  ASSERT_TRUE(QDir().mkpath(volume));
  const QString result = home.filePath("exported.gif");
  environment.insert("ZOETRA_SAVE_PROJECT", volume + "/Trip.zoetra");
  environment.insert("ZOETRA_EXPORT_PROBE", result);
  // The volume is filled to its last block before the run starts.
  ASSERT_TRUE(
      run("unshare", {"-r", "-m", "sh", "-c",
                      "mount -t tmpfs -o size=64k tmpfs \"$0\" && { head -c 1048576 /dev/zero > \"$0/fill\" "
                      "2>/dev/null; exec \"$1\"; }",
                      volume, ZT_ZOETRA_EXECUTABLE}));
  const QJsonObject said = readJSON(result + ".json");
  EXPECT_EQ(said.value("error").toString().toStdString(), "project save failed");
  EXPECT_TRUE(errorsSaid().contains("The disk is full.")) << errorsSaid().toStdString();
}

TEST_F(RefusedWritesExecutable, AnExportOverAnotherAccountsFileInAStickyFolderSaysTheNameIsTaken) {
  if (::geteuid() != 0) GTEST_SKIP() << "starting the run as another account needs root";
  // The run's account owns its home; the shared folder is open to all, with the sticky bit, and
  // holds a file of ours (root's) under the name the export takes.
  ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0755), 0);
  for (const QString& path : {home.path(), home.filePath("still.png")})
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), nobody, nobody), 0);
  const QString shared = home.filePath("shared");
  ASSERT_TRUE(QDir().mkpath(shared));
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
  const QString theirs = shared + "/clip.gif";
  QFile file(theirs);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("their GIF");
  file.close();

  environment.insert("ZOETRA_EXPORT_PROBE", theirs);
  ASSERT_TRUE(run("setpriv", {"--reuid", QString::number(nobody), "--regid", QString::number(nobody),
                              "--clear-groups", ZT_ZOETRA_EXECUTABLE}));
  const QJsonObject said = readJSON(theirs + ".json");
  EXPECT_EQ(said.value("error").toString().toStdString(),
            "The name “clip.gif” belongs to someone else's file in “shared”. Choose another name.");
  QFile kept(theirs);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "their GIF");
}

}  // namespace
}  // namespace zoetra
