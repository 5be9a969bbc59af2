// A package someone else made, whose media entry is a symbolic link to the recipient's files (their
// private key, one of their pictures) or whose asset names one of their files outright, opened by
// the zoetra executable, saved elsewhere and exported as its harness does: nothing of the
// recipient's is read, shown or carried into the saved package, on the package's own disk (where a
// save links media) or another (where it copies them); and the package's own media file is carried
// with no permission it lacked. A package the person made with a movie of theirs outside it still
// opens after the movie was touched or moved.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "Support/FixtureMovies.h"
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

// Sets the file's modification time `seconds` later, as touch does, leaving its bytes alone.
bool touchLater(const QString& path, int seconds) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return false;
  timespec times[2] = {info.st_atim, info.st_mtim};
  times[1].tv_sec += seconds;
  return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Whether any frame of the GIF at `path` has a pixel near `colour`.
bool gifShows(const QString& path, const QColor& colour) {
  QImageReader reader(path);
  for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read()) {
    frame = frame.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
      for (int x = 0; x < frame.width(); ++x) {
        if (std::abs(qRed(line[x]) - colour.red()) + std::abs(qGreen(line[x]) - colour.green()) +
                std::abs(qBlue(line[x]) - colour.blue()) <
            40)
          return true;
      }
    }
  }
  return false;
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
    lastProbe = probe;
    return readJSON(probe + ".json");
  }

  static void writeProject(const QString& package, const QJsonObject& project) {
    QFile file(package + "/project.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(project).toJson());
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
  QString lastProbe;  // the GIF of the last harness run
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

// A package whose clip shows an asset that names a picture of the recipient's, by its path or by a
// bookmark of it (the package's own entry absent), with no fingerprint to say it is the file the
// package was made with: the picture is neither shown in the export nor carried into the package
// saved elsewhere. The same package with the picture's fingerprint is the sender's own file found
// again, and shows it.
TEST_F(ReceivedPackageExecutable, APictureOutsideThePackageWithoutItsFingerprintIsNeitherExportedNorCarried) {
  const QString picture = home.filePath("Pictures/private.png");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(picture).path()));
  const QColor privateColour(250, 20, 200);
  QImage still(320, 180, QImage::Format_RGB32);
  still.fill(privateColour);
  ASSERT_TRUE(still.save(picture));
  ASSERT_EQ(::chmod(QFile::encodeName(picture).constData(), 0600), 0);
  QFile pictureFile(picture);
  ASSERT_TRUE(pictureFile.open(QIODevice::ReadOnly));
  const QByteArray pictureBytes = pictureFile.readAll();
  // What the application records for the picture, from a package made of it.
  const QString own = home.filePath("own.zoetra");
  ASSERT_TRUE(harness(picture, own).value("ok").toBool(true));
  const QString fingerprint =
      readJSON(own + "/project.json")["assets"].toArray().first().toObject()["fingerprint"].toString();
  ASSERT_FALSE(fingerprint.isEmpty());

  const QString bookmark =
      QString::fromLatin1(QJsonDocument(QJsonObject{{"path", picture}, {"dev", 0}, {"ino", 0}})
                              .toJson(QJsonDocument::Compact)
                              .toBase64());
  struct Case {
    const char* name;
    QString path;
    QString bookmark;
    QString fingerprint;
    bool shown;
  };
  const Case cases[] = {
      {"its path", picture, "", "", false},
      {"a bookmark, the package's entry absent", "media/private.png", bookmark, "", false},
      {"its path and its fingerprint", picture, "", fingerprint, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString package = home.filePath(QStringLiteral("named-%1.zoetra").arg(++n));
    ASSERT_TRUE(harness(home.filePath("still.png"), package).value("ok").toBool(true));
    QJsonObject project = readJSON(package + "/project.json");
    QJsonArray assets = project["assets"].toArray();
    QJsonObject asset = assets.first().toObject();
    asset["id"] = "received";
    asset["name"] = "private.png";
    asset["path"] = c.path;
    asset["bookmark"] = c.bookmark;
    asset["fingerprint"] = c.fingerprint;
    assets.append(asset);
    project["assets"] = assets;
    // The project's one clip shows the received asset.
    QJsonArray tracks = project["tracks"].toArray();
    QJsonObject track = tracks.first().toObject();
    QJsonArray clips = track["clips"].toArray();
    QJsonObject clip = clips.first().toObject();
    clip["asset"] = "received";
    clips[0] = clip;
    track["clips"] = clips;
    tracks[0] = track;
    project["tracks"] = tracks;
    ASSERT_NO_FATAL_FAILURE(writeProject(package, project));

    const QString saved = otherDisk.filePath(QStringLiteral("saved-named-%1.zoetra").arg(n));
    const QJsonObject result = harness(package, saved);
    std::printf("[ %s ] export: %s\n", c.name,
                QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    EXPECT_EQ(gifShows(lastProbe, privateColour), c.shown) << "the recipient's picture in the export";
    if (!c.shown) {
      EXPECT_FALSE(anyFileHolds(saved, pictureBytes)) << "the recipient's picture was copied";
      EXPECT_TRUE(listing(saved).filter("private.png").isEmpty()) << listing(saved).join(", ").toStdString();
    }
  }
}

// A package the person made of a movie of theirs that stays outside it: touched (only its time
// changed), then moved into a renamed folder and touched again, the movie is still the project's
// and the package opens and exports.
TEST_F(ReceivedPackageExecutable, AMovieOutsideTheOwnPackageIsFoundAfterATouchAndAMove) {
  const QString movie = home.filePath("clips/city.mp4");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(movie).path()));
  ASSERT_TRUE(
      QFile::copy(QString::fromStdString(
                      testing::fixtureMovie({.width = 160, .height = 90, .fps = 10, .frames = 10}).string()),
                  movie));
  const QString package = home.filePath("Trip.zoetra");
  ASSERT_TRUE(harness(movie, package).value("ok").toBool(true));
  ASSERT_TRUE(readJSON(package + "/project.json")["assets"].toArray().first().toObject()["path"].toString() ==
              movie);

  struct Step {
    const char* name;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"touched", [&] { ASSERT_TRUE(touchLater(movie, 3600)); }},
      {"its folder renamed, then touched",
       [&] {
         ASSERT_TRUE(QDir(home.path()).rename("clips", "clips 2026"));
         ASSERT_TRUE(touchLater(home.filePath("clips 2026/city.mp4"), 7200));
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_NO_FATAL_FAILURE(step.change());
    const QJsonObject result = harness(package, home.filePath(QStringLiteral("again-%1.zoetra").arg(runs)));
    EXPECT_TRUE(result.value("ok").toBool(true)) << result.value("error").toString().toStdString();
    EXPECT_GT(result.value("frames").toInt(), 0) << QJsonDocument(result).toJson().toStdString();
  }
}

}  // namespace
}  // namespace zoetra
