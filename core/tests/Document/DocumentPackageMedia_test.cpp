// Tests of the media a received package holds: only its own regular files, and files outside it
// that the fingerprint recorded for them confirms, are read, played or carried into another package
// by Collect Media, Save As and Duplicate; and copies never open a file wider than its source was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDirIterator>
#include <QTemporaryDir>
#include <functional>

#include "DocumentPackageKit.h"

namespace zoetra {
namespace {

using namespace zoetra::testing;

mode_t permissions(const QString& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
  return info.st_mode & 07777;
}

// Whether any file below `folder` holds `secret`, whatever its name or kind.
bool holdsBytes(const QString& folder, const QByteArray& secret) {
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret)) return true;
  }
  return false;
}

// A package as someone else could send it: the project's asset names `path` (and `bookmark`), with no
// fingerprint that would tell its file from another.
void rewriteAsset(const QString& package, const QString& path, const QString& bookmark = {}) {
  QFile file(package + "/project.json");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  nlohmann::json project = nlohmann::json::parse(file.readAll().toStdString());
  file.close();
  for (nlohmann::json& asset : project["assets"]) {
    asset["path"] = path.toStdString();
    asset["fingerprint"] = "";
    asset["bookmark"] = bookmark.toStdString();
  }
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(QByteArray::fromStdString(project.dump()));
}

bool link(const QString& target, const QString& path) {
  return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0;
}

TEST(PackageMedia, ALinkOrAPathOutOfThePackageIsNeitherReadNorCopied) {
  Harness h;
  // The recipient's own files: a picture only they may read, which the package must not reach.
  const QString secret = writeImage(h.kit.folder.filePath("home/private/holiday.png"), 44, 33);
  ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
  QFile secretFile(secret);
  ASSERT_TRUE(secretFile.open(QIODevice::ReadOnly));
  const QByteArray secretBytes = secretFile.readAll();

  ZoetraProjectDocument* made = h.imported(writeImage(h.kit.folder.filePath("walk.png")));
  made->model().collectMedia();
  const QString sent = h.kit.folder.filePath("sent.zoetra");
  ASSERT_FALSE(h.save(*made, SaveOperation::save, sent));
  made->close();

  struct Case {
    const char* name;
    std::function<void(const QString& package)> plant;
  };
  const Case cases[] = {
      {"a media file that is a link out",
       [&](const QString& package) {
         ASSERT_TRUE(QFile::remove(package + "/media/walk.png"));
         ASSERT_TRUE(link(secret, package + "/media/walk.png"));
       }},
      {"a media folder that is a link out",
       [&](const QString& package) {
         ASSERT_TRUE(QDir(package + "/media").removeRecursively());
         ASSERT_TRUE(QFile::copy(secret, QFileInfo(secret).path() + "/walk.png"));
         ASSERT_TRUE(link(QFileInfo(secret).path(), package + "/media"));
       }},
      {"an asset path that climbs out",
       [&](const QString& package) {
         ASSERT_TRUE(QFile::remove(package + "/media/walk.png"));
         rewriteAsset(package, "media/../../../home/private/holiday.png");
       }},
      {"an asset path naming their file",
       [&](const QString& package) {
         ASSERT_TRUE(QFile::remove(package + "/media/walk.png"));
         rewriteAsset(package, secret);
       }},
      {"a bookmark of their file, the package's entry absent",
       [&](const QString& package) {
         ASSERT_TRUE(QFile::remove(package + "/media/walk.png"));
         const nlohmann::json bookmark = {{"path", secret.toStdString()}, {"dev", 0}, {"ino", 0}};
         rewriteAsset(package, "media/walk.png", QByteArray::fromStdString(bookmark.dump()).toBase64());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir received(h.kit.folder.filePath("XXXXXX"));
    const QString package = received.filePath("received.zoetra");
    ASSERT_TRUE(QDir().mkpath(package + "/media"));
    ASSERT_TRUE(QFile::copy(sent + "/project.json", package + "/project.json"));
    ASSERT_TRUE(QFile::copy(sent + "/media/walk.png", package + "/media/walk.png"));
    rewriteAsset(package, "media/walk.png");
    c.plant(package);

    auto* opened = qobject_cast<ZoetraProjectDocument*>(h.open(package).document);
    ASSERT_NE(opened, nullptr);
    waitUntil([&] { return opened->model().phase().kind != Kind::loading; });
    EXPECT_EQ(opened->model().phase().kind, Kind::missingMedia)
        << "the picture outside was shown: " << opened->model().phase().text.toStdString();
    EXPECT_TRUE(opened->model().media().empty());

    ZoetraProjectDocument* copy = opened->duplicate(h.controller);
    h.controller.addDocument(copy);
    copy->makeWindowControllers();
    waitUntil([&] { return copy->model().phase().kind != Kind::loading; });
    const QString duplicated = received.filePath("copy.zoetra");
    ASSERT_FALSE(h.save(*copy, SaveOperation::save, duplicated));
    opened->model().collectMedia();
    const QString savedAs = received.filePath("saved as.zoetra");
    ASSERT_FALSE(h.save(*opened, SaveOperation::saveAs, savedAs));
    for (const QString& written : {savedAs, duplicated}) {
      SCOPED_TRACE(written.toStdString());
      EXPECT_FALSE(entries(written).contains("media/walk.png")) << entries(written).join(", ").toStdString();
      EXPECT_FALSE(holdsBytes(written, secretBytes));
    }
    copy->close();
    opened->close();
  }
}

// A copy on another file system (no hard link there) of a file only its owner reads stays one only
// its owner reads, whatever the umask; and so does a collected file copied into a package.
TEST(PackageMedia, CopiesTakeNoPermissionTheirSourceLacks) {
  Harness h;
  QTemporaryDir otherVolume(QStringLiteral("/dev/shm/zoetra-media-XXXXXX"));
  ASSERT_TRUE(otherVolume.isValid());
  const QString picture = writeImage(h.kit.folder.filePath("walk.png"));
  ASSERT_EQ(::chmod(QFile::encodeName(picture).constData(), 0600), 0);
  const mode_t umask = ::umask(022);

  ZoetraProjectDocument* document = h.imported(picture);
  document->model().collectMedia();
  const QString collected = h.kit.folder.filePath("walk.zoetra");
  const std::exception_ptr saved = h.save(*document, SaveOperation::save, collected);
  const QString elsewhere = otherVolume.filePath("walk.zoetra");
  const std::exception_ptr savedAs = h.save(*document, SaveOperation::saveAs, elsewhere);
  ::umask(umask);
  ASSERT_FALSE(saved) << messageOf(saved);
  ASSERT_FALSE(savedAs) << messageOf(savedAs);
  EXPECT_EQ(permissions(collected + "/media/walk.png"), 0600u) << "collected";
  EXPECT_EQ(permissions(elsewhere + "/media/walk.png"), 0600u) << "copied by Save As";
  document->close();
}

// The missing-media screen names where the person last had the file, not its place in the package.
TEST(PackageMedia, AMissingFileCollectedIntoThePackageIsNamedByWhereItCameFrom) {
  Harness h;
  const QString original = writeImage(h.kit.folder.filePath("Videos/walk.png"));
  ZoetraProjectDocument* made = h.imported(original);
  made->model().collectMedia();
  const QString package = h.kit.folder.filePath("walk.zoetra");
  ASSERT_FALSE(h.save(*made, SaveOperation::save, package));
  made->close();
  ASSERT_TRUE(QFile::remove(original));
  ASSERT_TRUE(QFile::remove(package + "/media/walk.png"));

  auto* reopened = qobject_cast<ZoetraProjectDocument*>(h.open(package).document);
  ASSERT_NE(reopened, nullptr);
  waitUntil([&] { return reopened->model().phase().kind != Kind::loading; });
  EXPECT_EQ(reopened->model().phase().kind, Kind::missingMedia);
  EXPECT_EQ(reopened->model().phase().lastPath.toStdString(), original.toStdString());
}

}  // namespace
}  // namespace zoetra
