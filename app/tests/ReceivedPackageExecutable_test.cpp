// A package someone else made, whose media entry is a symbolic link to the recipient's files (their
// private key, one of their pictures), opened by the zoetra executable, saved elsewhere and exported
// as its harness does: nothing the link points at is read, shown or carried into the saved package,
// on the package's own disk (where a save links media) or another (where it copies them); and the
// package's own media file is carried with no permission it lacked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "XServerKit.h"

namespace zoetra {
namespace {

constexpr int hangBoundMs = 120000;
constexpr char keyBytes[] = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n";

QJsonObject readJSON(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

mode_t permissions(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// The package's listing as `ls -l` would show its kinds and modes: "media/clip.png l777".
QStringList listing(const QString& package) {
  QStringList lines;
  QDirIterator it(package, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    const char kind = S_ISLNK(info.st_mode) ? 'l' : S_ISDIR(info.st_mode) ? 'd' : '-';
    lines << QStringLiteral("%1 %2%3")
                 .arg(QDir(package).relativeFilePath(path))
                 .arg(kind)
                 .arg(info.st_mode & 0777, 3, 8, QLatin1Char('0'));
  }
  lines.sort();
  return lines;
}

bool anyFileHolds(const QString& folder, const QByteArray& bytes) {
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(bytes)) return true;
  }
  return false;
}

class ReceivedPackageExecutable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(otherDisk.isValid());
    environment = testing::ownHomeEnvironment(home.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    ASSERT_TRUE(testing::writeStill(home.filePath("still.png")));
  }

  // Runs the harness: opens `open`, saves it as `saveAs`, exports it; the probe's result.
  QJsonObject harness(const QString& open, const QString& saveAs) {
    QProcessEnvironment with = environment;
    const QString probe = home.filePath(QStringLiteral("probe-%1.gif").arg(++runs));
    with.insert("ZOETRA_OPEN", open);
    with.insert("ZOETRA_SAVE_PROJECT", saveAs);
    with.insert("ZOETRA_EXPORT_PROBE", probe);
    QProcess run;
    run.setProcessEnvironment(with);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(ZT_ZOETRA_EXECUTABLE, {});
    EXPECT_TRUE(run.waitForFinished(hangBoundMs));
    EXPECT_EQ(run.exitCode(), 0);
    return readJSON(probe + ".json");
  }

  // A package of the still made by the executable, then given a second asset, "clip.png", kept in
  // its media folder and made by `plant`, as a package from someone else could hold it: no
  // fingerprint or bookmark tells its file from another.
  QString received(const QString& name, const std::function<void(const QString& clip)>& plant) {
    const QString package = home.filePath(name + ".zoetra");
    EXPECT_TRUE(harness(home.filePath("still.png"), package).value("ok").toBool(true));
    QJsonObject project = readJSON(package + "/project.json");
    QJsonArray assets = project["assets"].toArray();
    EXPECT_EQ(assets.size(), 1);
    QJsonObject clip = assets.first().toObject();
    clip["id"] = "received";
    clip["name"] = "clip.png";
    clip["path"] = "media/clip.png";
    clip["fingerprint"] = "";
    clip["bookmark"] = "";
    assets.append(clip);
    project["assets"] = assets;
    QFile file(package + "/project.json");
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(project).toJson());
    file.close();
    EXPECT_TRUE(QDir().mkpath(package + "/media"));
    plant(package + "/media/clip.png");
    return package;
  }

  QTemporaryDir home;
  QTemporaryDir otherDisk{QStringLiteral("/dev/shm/zoetra-received-XXXXXX")};
  QProcessEnvironment environment;
  int runs = 0;
};

TEST_F(ReceivedPackageExecutable, MediaLinkedOutOfThePackageIsNeverCopiedAndItsOwnKeepTheirMode) {
  // The recipient's key, and a picture of theirs that only they may read.
  const QString key = home.filePath(".ssh/id_rsa");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(key).path()));
  QFile keyFile(key);
  ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
  keyFile.write(keyBytes);
  keyFile.close();
  ASSERT_EQ(::chmod(QFile::encodeName(key).constData(), 0600), 0);
  const QString picture = home.filePath("Pictures/party.png");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(picture).path()));
  ASSERT_TRUE(testing::writeStill(picture));
  ASSERT_EQ(::chmod(QFile::encodeName(picture).constData(), 0600), 0);
  QFile pictureFile(picture);
  ASSERT_TRUE(pictureFile.open(QIODevice::ReadOnly));
  const QByteArray pictureBytes = pictureFile.readAll();

  const auto linkTo = [](const QString& target) {
    return [target](const QString& clip) {
      ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(clip).constData()), 0);
    };
  };
  struct Case {
    const char* name;
    std::function<void(const QString& clip)> plant;
    QByteArray secret;  // bytes the saved package must not hold; empty: the package's own
  };
  const Case cases[] = {
      {"a link to the key", linkTo(key), keyBytes},
      {"a link to a picture", linkTo(picture), pictureBytes},
      {"its own picture, mode 0600",
       [&](const QString& clip) {
         ASSERT_TRUE(QFile::copy(picture, clip));
         ASSERT_EQ(::chmod(QFile::encodeName(clip).constData(), 0600), 0);
       },
       {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    for (const QString& disk : {home.path(), otherDisk.path()}) {
      const bool same = disk == home.path();
      SCOPED_TRACE(std::string(c.name) + (same ? ", saved on its own disk" : ", saved on another disk"));
      const QString package = received(QStringLiteral("received-%1").arg(++n), c.plant);
      const QString saved = QDir(disk).filePath(QStringLiteral("saved-%1.zoetra").arg(n));
      const QJsonObject result = harness(package, saved);
      EXPECT_TRUE(result.value("ok").toBool(true)) << result.value("error").toString().toStdString();
      const QStringList lines = listing(saved);
      std::printf("[ %s, %s ] saved package:\n  %s\n", c.name, same ? "same disk" : "other disk",
                  qPrintable(lines.join("\n  ")));
      if (!c.secret.isEmpty()) {
        EXPECT_TRUE(lines.filter("media/clip.png").isEmpty()) << lines.join(", ").toStdString();
        EXPECT_FALSE(anyFileHolds(saved, c.secret)) << "what the link points at was copied";
      } else {
        EXPECT_EQ(permissions(saved + "/media/clip.png"), 0600u) << lines.join(", ").toStdString();
        EXPECT_TRUE(anyFileHolds(saved, pictureBytes)) << "the package's own media were left out";
      }
    }
  }
}

}  // namespace
}  // namespace zoetra
