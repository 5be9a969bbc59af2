// Tests of the one-time data move in a temporary home: what moves, what stays, the record and the
// failure texts.
#include "Base/ZoetraDataMove.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "Base/FolderOps.h"
#include "Support/ChildProcess.h"

namespace zoetra {
namespace {

using ZoetraDataMove::Outcome;

// Creates the file and its missing parent folders, holding the single byte "x"; a file already
// there is truncated. ASSERT_TRUE returns from this helper only, so after a failed open the
// calling test still runs on.
void touch(const QString& path) {
  // Drops the last path segment, so "/a/b/c.json" gives "/a/b"; QFile creates no folders itself.
  QDir().mkpath(path.section(u'/', 0, -2));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write("x");
}

// A missing file reads as empty text, so an empty record() means either no record or one without
// content.
QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Builds the expected text for a move, which also begins a failure's text.
QString arrow(const QString& from, const QString& to) { return from + QString::fromUtf8(" \u2192 ") + to; }

// Gives each test its own temporary root. The old folders are only named here, not created, so a
// test has just those it fills with touch().
class DataMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    // The home is passed in as a value, so the layout does not hang on this process's environment.
    layout_ = ZoetraPaths::Layout::resolve({{"VIROVADIVIRUR_HOME", root_.path() + "/maker"}}, "/unused");
    oldData_ = root_.path() + "/share/com.virovadivirur.zoetra";
    oldCaches_ = root_.path() + "/cache/com.virovadivirur.zoetra";
  }

  // Reads the members at the time of the call, so a test may point oldData_ elsewhere first.
  Outcome run() { return ZoetraDataMove::run(layout_, oldData_, oldCaches_, now_); }
  QString record() const { return readText(layout_.appData + "/.migrated-from"); }
  QString beaconry() const { return layout_.appData + "/beaconry"; }

  QTemporaryDir root_;
  ZoetraPaths::Layout layout_;
  QString oldData_;
  QString oldCaches_;
  // Fixed, so record lines can be compared whole; the 450 ms show that the recorded time is cut to
  // seconds.
  const QDateTime now_ = QDateTime(QDate(2026, 3, 1), QTime(9, 5, 0, 450), Qt::UTC);
};

TEST_F(DataMoveTest, DataAndSdkFoldersMoveWithOneRecordLineEachAtOneTime) {
  touch(oldData_ + "/Presets.json");
  touch(oldData_ + "/Beaconry/q");
  touch(oldData_ + "/.hidden");

  const Outcome outcome = run();
  // The order matters: Beaconry lies inside the old data folder and has to leave first, or it
  // would travel along into layout_.data.
  EXPECT_EQ(outcome.moved,
            QStringList({arrow(oldData_ + "/Beaconry", beaconry()), arrow(oldData_, layout_.data)}));
  EXPECT_TRUE(outcome.failures.isEmpty());
  EXPECT_TRUE(QFile::exists(layout_.data + "/Presets.json"));
  EXPECT_TRUE(QFile::exists(layout_.data + "/.hidden"));
  EXPECT_FALSE(folders::exists(layout_.data + "/Beaconry"));
  EXPECT_TRUE(QFile::exists(beaconry() + "/q"));
  EXPECT_FALSE(folders::exists(oldData_));
  // Each line holds the old path, the kind and the UTC time, separated by tabs.
  EXPECT_EQ(record(), oldData_ + "/Beaconry\tbeaconry\t2026-03-01T09:05:00Z\n" + oldData_ +
                          "\tdata\t2026-03-01T09:05:00Z\n");

  // A second launch finds nothing left to move.
  EXPECT_EQ(run(), Outcome{});
}

TEST_F(DataMoveTest, CachesMoveAndAnExistingRecordIsAppendedTo) {
  touch(oldCaches_ + "/last-export.json");
  // Called for the folder it makes; the "x" is lost when the file is opened again below.
  touch(layout_.appData + "/.migrated-from");
  QFile earlier(layout_.appData + "/.migrated-from");
  ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
  earlier.write("/earlier\tdata\t2025-01-01T00:00:00Z\n");
  earlier.close();

  EXPECT_EQ(run().moved, QStringList{arrow(oldCaches_, layout_.caches)});
  EXPECT_TRUE(QFile::exists(layout_.caches + "/last-export.json"));
  EXPECT_EQ(record(),
            "/earlier\tdata\t2025-01-01T00:00:00Z\n" + oldCaches_ + "\tcache\t2026-03-01T09:05:00Z\n");
}

TEST_F(DataMoveTest, FoldersWithNothingVisibleToMoveAreLeftAndNothingIsRecorded) {
  // No old folders at all, then an old folder holding only a hidden item.
  EXPECT_EQ(run(), Outcome{});
  // A hidden item alone starts no move, though one beside visible data moves along, as .hidden
  // does above.
  touch(oldData_ + "/.DS_Store");
  EXPECT_EQ(run(), Outcome{});
  EXPECT_TRUE(QFile::exists(oldData_ + "/.DS_Store"));
  EXPECT_FALSE(folders::exists(layout_.appData));
}

TEST_F(DataMoveTest, DestinationHoldingDataIsNeverTouched) {
  touch(oldData_ + "/Presets.json");
  touch(layout_.data + "/Stickers");
  EXPECT_EQ(run(), Outcome{});
  EXPECT_TRUE(QFile::exists(oldData_ + "/Presets.json"));
  // The exact list shows that nothing was merged into the destination.
  EXPECT_EQ(folders::allEntries(layout_.data), QStringList{"Stickers"});
  EXPECT_TRUE(record().isEmpty());
}

TEST_F(DataMoveTest, EmptyDestinationWithHiddenItemsIsReplaced) {
  touch(oldData_ + "/Presets.json");
  // Hidden items do not count as data, so this destination is taken as empty and .lock is gone
  // after the move.
  touch(layout_.data + "/.lock");
  EXPECT_EQ(run().moved, QStringList{arrow(oldData_, layout_.data)});
  EXPECT_EQ(folders::allEntries(layout_.data), QStringList{"Presets.json"});
}

TEST_F(DataMoveTest, RefusedSdkMoveLetsTheSdkFolderTravelWithTheData) {
  touch(oldData_ + "/Presets.json");
  touch(oldData_ + "/Beaconry/q");
  // A visible item in the SDK destination blocks that move only; the data move then carries
  // Beaconry along under its old name.
  touch(beaconry() + "/queue");
  EXPECT_EQ(run().moved, QStringList{arrow(oldData_, layout_.data)});
  EXPECT_TRUE(QFile::exists(layout_.data + "/Beaconry/q"));
  EXPECT_EQ(folders::allEntries(beaconry()), QStringList{"queue"});
}

TEST_F(DataMoveTest, MoveThatCannotBeRecordedStillCountsAsMoved) {
  touch(oldData_ + "/Presets.json");
  // A folder cannot be opened for writing as a file, so the record fails even for root.
  ASSERT_TRUE(QDir().mkpath(layout_.appData + "/.migrated-from"));  // a folder where the record goes
  const Outcome outcome = run();
  EXPECT_EQ(outcome.moved, QStringList{arrow(oldData_, layout_.data)});
  EXPECT_TRUE(outcome.failures.isEmpty());
  EXPECT_TRUE(QFile::exists(layout_.data + "/Presets.json"));
}

TEST_F(DataMoveTest, CrossDeviceRenameFailsWithOneTextNamingBothPaths) {
  QTemporaryDir shm("/dev/shm/zoetra-move-XXXXXX");
  if (!shm.isValid()) GTEST_SKIP() << "no /dev/shm";
  struct stat a {
  }, b{};
  ASSERT_EQ(stat(QFile::encodeName(shm.path()).constData(), &a), 0);
  ASSERT_EQ(stat(QFile::encodeName(root_.path()).constData(), &b), 0);
  // On one device the rename would succeed and there would be no EXDEV to see.
  if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the same device as the temporary folder";

  oldData_ = shm.path() + "/com.virovadivirur.zoetra";
  touch(oldData_ + "/Presets.json");
  touch(oldCaches_ + "/c");
  const Outcome outcome = run();
  ASSERT_EQ(outcome.failures.size(), 1);
  EXPECT_EQ(outcome.failures[0],
            arrow(oldData_, layout_.data) + ": " + QString::fromLocal8Bit(strerror(EXDEV)));
  // The failure does not stop the caches move, and the old data stays where it was.
  EXPECT_EQ(outcome.moved, QStringList{arrow(oldCaches_, layout_.caches)});
  EXPECT_TRUE(QFile::exists(oldData_ + "/Presets.json"));
  // Looks for the kind column, since the caches move may have written its own line.
  EXPECT_FALSE(record().contains("\tdata\t"));
}

TEST(DataMoveLaunchTest, LaunchMovesOnlyWhenNeitherHomeNorRootIsSet) {
  struct Case {
    const char* variable;  // set to a folder in the temporary home, or nullptr
    bool moves;
  };
  for (const Case c :
       {Case{nullptr, true}, Case{"VIROVADIVIRUR_HOME", false}, Case{"ZOETRA_DATA_ROOT", false}}) {
    SCOPED_TRACE(c.variable ? c.variable : "nothing set");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    touch(home.path() + "/share/com.virovadivirur.zoetra/Presets.json");
    testing::expectInChild([&] {
      qputenv("HOME", home.path().toUtf8());
      qputenv("XDG_DATA_HOME", (home.path() + "/share").toUtf8());
      qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
      // Both are cleared first, so a value inherited from the test run cannot decide the case.
      qunsetenv("VIROVADIVIRUR_HOME");
      qunsetenv("ZOETRA_DATA_ROOT");
      if (c.variable) qputenv(c.variable, (home.path() + "/elsewhere").toUtf8());
      ZT_CHILD_CHECK(ZoetraDataMove::legacyDataFolder() == home.path() + "/share/com.virovadivirur.zoetra");
      const Outcome outcome = ZoetraDataMove::runAtLaunch(processEnvironment());
      // At most one move is possible, as only the data folder was made; a launch held back by a
      // variable reports no failure either.
      ZT_CHILD_CHECK(outcome.moved.size() == (c.moves ? 1 : 0) && outcome.failures.isEmpty());
      ZT_CHILD_CHECK(QFile::exists(home.path() + "/.virovadivirur/zoetra/data/Presets.json") == c.moves);
      return true;
    });
  }
}

}  // namespace
}  // namespace zoetra
