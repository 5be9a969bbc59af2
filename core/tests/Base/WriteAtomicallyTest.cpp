// writeAtomically: the file holds the old or the new contents, never a mixture or nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryDir>
#include <stdexcept>
#include <system_error>

#include "Base/WriteAtomically.h"

namespace zoetra {
namespace {

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(WriteAtomicallyTest, CreatesAndReplacesWithoutLeavingTemporaryFiles) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("doc.json"));
  writeAtomically(path, QByteArray("first"));
  EXPECT_EQ(readAll(path), "first");
  writeAtomically(path, QByteArray("second, longer"));
  writeAtomically(path, QByteArray("3rd"));
  EXPECT_EQ(readAll(path), "3rd");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.json"});
}

TEST(WriteAtomicallyTest, AWriterThatThrowsLeavesTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("doc.json"));
  writeAtomically(path, QByteArray("kept"));
  EXPECT_THROW(writeAtomically(path,
                               [](QIODevice& device) {
                                 device.write("half of the new");
                                 throw std::runtime_error("interrupted");
                               }),
               std::runtime_error);
  EXPECT_EQ(readAll(path), "kept");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.json"});
}

TEST(WriteAtomicallyTest, FailureThrowsSystemErrorNamingThePath) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("no/such/folder/doc.json"));
  try {
    writeAtomically(path, QByteArray("x"));
    FAIL() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_NE(QString::fromUtf8(error.what()).indexOf(path), -1) << error.what();
  }
  EXPECT_FALSE(QFile::exists(path));
}

TEST(WriteAtomicallyTest, ReadOnlyFolderRefusesInsteadOfWritingInPlace) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("doc.json"));
  writeAtomically(path, QByteArray("kept"));
  QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  EXPECT_THROW(writeAtomically(path, QByteArray("new")), std::system_error);
  QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(readAll(path), "kept");
}

// In a folder others may write to, the partial file's name can be swapped for a link while the
// content goes in: the write must neither follow it nor move the link over the destination.
TEST(WriteAtomicallyTest, APartialFileSwappedForALinkIsNeverMovedIntoPlace) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("doc.json"));
  const QString victim = dir.filePath(QStringLiteral("victim.txt"));
  writeAtomically(path, QByteArray("kept"));
  writeAtomically(victim, QByteArray("victim"));
  EXPECT_THROW(writeAtomically(path,
                               [&](QIODevice& device) {
                                 const QStringList partials =
                                     QDir(dir.path())
                                         .entryList({QStringLiteral(".doc.json.*.partial")},
                                                    QDir::Files | QDir::Hidden);
                                 ASSERT_EQ(partials.size(), 1);
                                 const QString partial = dir.filePath(partials.first());
                                 ASSERT_TRUE(QFile::remove(partial));
                                 ASSERT_TRUE(QFile::link(victim, partial));
                                 device.write("new");
                               }),
               std::system_error);
  EXPECT_FALSE(QFileInfo(path).isSymLink());
  EXPECT_EQ(readAll(path), "kept");
  EXPECT_EQ(readAll(victim), "victim");
}

// Limits the size of files this process may write, so a write runs out of room partway the way it
// does on a full disk, even for root.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  sighandler_t oldHandler_;
};

TEST(WriteAtomicallyTest, RunningOutOfRoomThrowsAndKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("doc.json"));
  writeAtomically(path, QByteArray("kept"));
  // 200 bytes stay in the write buffer until the final flush; 1 MB goes to the file at once.
  const QByteArray small(200, 'x');
  const QByteArray large(1'000'000, 'x');
  {
    const FileSizeLimit limit(64);
    EXPECT_THROW(writeAtomically(path, small), std::system_error);
    EXPECT_THROW(writeAtomically(path, large), std::system_error);
    EXPECT_THROW(writeAtomically(path, [&](QIODevice& device) { device.write(small); }), std::system_error);
  }
  EXPECT_EQ(readAll(path), "kept");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.json"});
}

// A copy takes its name whole or not at all, and never over a file already there.
TEST(WriteAtomicallyTest, CopiesTakeAFreeNameOnlyAndLeaveNothingBehind) {
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("source.png"));
  writeAtomically(source, QByteArray("picture"));
  struct Case {
    const char* name;
    QString from;
    QString to;
    bool copied;
    QByteArray target;  // what the target holds afterwards
  };
  const QString taken = dir.filePath(QStringLiteral("taken.png"));
  writeAtomically(taken, QByteArray("kept"));
  const Case cases[] = {
      {"free name", source, dir.filePath(QStringLiteral("copy.png")), true, "picture"},
      {"name taken", source, taken, false, "kept"},
      {"no source", dir.filePath(QStringLiteral("none.png")), dir.filePath(QStringLiteral("other.png")),
       false, "<missing>"},
      {"no folder", source, dir.filePath(QStringLiteral("no/such/copy.png")), false, "<missing>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(copyAtomically(c.from, c.to), c.copied) << c.name;
    EXPECT_EQ(readAll(c.to), c.target) << c.name;
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"copy.png", "source.png", "taken.png"}));
}

}  // namespace
}  // namespace zoetra
