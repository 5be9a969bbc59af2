// Tests of the data layout: resolution from the environment, the fatal stop and folder creation.
#include "Base/ZoetraPaths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "Base/FolderOps.h"
#include "Support/ChildProcess.h"

namespace zoetra {
namespace {

using ZoetraPaths::Layout;

// Gives the mode bits without the file type. A path that can't be examined gives 0, which equals
// none of the modes expected below, so a missing folder fails its comparison.
mode_t permissionsOf(const QString& path) {
  struct stat info {};
  if (stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

TEST(ZoetraPathsTest, LayoutFollowsTheEnvironment) {
  struct Case {
    const char* name;
    Environment environment;
    Layout expected;
  };
  const QString base = QStringLiteral("/u/.virovadivirur/zoetra");
  const Case cases[] = {
      {"nothing set", {}, {"/u/.virovadivirur", base, base + "/data", base + "/cache", false}},
      {"empty home counts as unset",
       {{"VIROVADIVIRUR_HOME", ""}, {"ZOETRA_DATA_ROOT", ""}},
       {"/u/.virovadivirur", base, base + "/data", base + "/cache", false}},
      {"home is standardised",
       {{"VIROVADIVIRUR_HOME", "/a/b/../c"}},
       {"/a/c", "/a/c/zoetra", "/a/c/zoetra/data", "/a/c/zoetra/cache", false}},
      {"root without home",
       {{"ZOETRA_DATA_ROOT", "/r"}},
       {"/u/.virovadivirur", base, "/r/Application Support", "/r/Caches", true}},
      {"root with home",
       {{"ZOETRA_DATA_ROOT", "/r"}, {"VIROVADIVIRUR_HOME", "/h"}},
       {"/h", "/h/zoetra", "/r/Application Support", "/r/Caches", true}},
      {"relative root is kept as written",
       {{"ZOETRA_DATA_ROOT", "rel/../root"}},
       {"/u/.virovadivirur", base, "rel/../root/Application Support", "rel/../root/Caches", true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // "/u" stands in for the user's home folder, so the results depend on the case and not on the
    // machine.
    const Layout layout = Layout::resolve(c.environment, "/u");
    // The fields are compared singly first so that a failure names the field; the last check also
    // exercises Layout's own equality.
    EXPECT_EQ(layout.home, c.expected.home);
    EXPECT_EQ(layout.appData, c.expected.appData);
    EXPECT_EQ(layout.data, c.expected.data);
    EXPECT_EQ(layout.caches, c.expected.caches);
    EXPECT_EQ(layout.isEvidenceRoot, c.expected.isEvidenceRoot);
    EXPECT_EQ(layout, c.expected);
  }
}

TEST(ZoetraPathsTest, RelativeHomeIsRefusedWithTheVariableAndValue) {
  // "~/x" counts as relative too: no shell expands the tilde here, and the value doesn't begin
  // with a slash.
  for (const QString& value : {QStringLiteral("rel/x"), QStringLiteral("~/x")}) {
    try {
      Layout::resolve({{"VIROVADIVIRUR_HOME", value}}, "/u");
      // Reached only when resolve() didn't throw. ADD_FAILURE lets the loop go on to the other
      // value.
      ADD_FAILURE() << "resolved " << value.toStdString();
    } catch (const ZoetraPaths::PathError& error) {
      EXPECT_EQ(error.variable(), "VIROVADIVIRUR_HOME");
      EXPECT_EQ(error.value(), value);
      EXPECT_EQ(error.description(), "VIROVADIVIRUR_HOME must be an absolute path, not \"" + value + "\"");
    }
  }
}

TEST(ZoetraPathsDeathTest, UnresolvableProcessLayoutStopsWithTheMessage) {
  // This style runs the statement in a freshly started copy of the program, so a layout that an
  // earlier test resolved can't be handed back in place of the failure.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        qputenv("VIROVADIVIRUR_HOME", "rel/x");
        ZoetraPaths::layout();
      },
      "Zoetra can't resolve its data folder: VIROVADIVIRUR_HOME must be an absolute path, not \"rel/x\"");
}

TEST(ZoetraPathsTest, ProcessLayoutIsResolvedOnceAndFoldersAppearOnlyWhenAsked) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  // The layout is kept for the life of the process, so the check needs a process of its own, whose
  // environment can be changed without touching the other tests.
  testing::expectInChild([&] {
    qputenv("VIROVADIVIRUR_HOME", home.path().toUtf8());
    // A root inherited from outside would move the data to its "Application Support" and break the
    // next check.
    qunsetenv("ZOETRA_DATA_ROOT");
    const Layout& layout = ZoetraPaths::layout();
    ZT_CHILD_CHECK(layout.data == home.path() + "/zoetra/data");
    ZT_CHILD_CHECK(!folders::exists(layout.appData));
    // A later change of the environment has no effect.
    qputenv("VIROVADIVIRUR_HOME", "/elsewhere");
    ZT_CHILD_CHECK(&ZoetraPaths::layout() == &layout && ZoetraPaths::layout().home == home.path());
    ZT_CHILD_CHECK(ZoetraPaths::caches() == layout.caches);
    ZT_CHILD_CHECK(permissionsOf(layout.caches) == 0700);
    // Making the caches made their parent as well, but not the sibling data folder.
    ZT_CHILD_CHECK(!folders::exists(layout.data));
    // The order matters: dataRoot() makes the folder that isFolder() then looks for.
    ZT_CHILD_CHECK(ZoetraPaths::dataRoot() == layout.data && folders::isFolder(layout.data));
    return true;
  });
}

TEST(ZoetraPathsTest, EnsureMakesPrivateChainsAndLeavesExistingFoldersAlone) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString chain = root.path() + "/a/b/c";
  EXPECT_EQ(ZoetraPaths::ensure(chain), chain);
  for (const QString& folder : {root.path() + "/a", root.path() + "/a/b", chain}) {
    EXPECT_EQ(permissionsOf(folder), 0700u) << folder.toStdString();
  }

  const QString open = root.path() + "/open";
  ASSERT_EQ(mkdir(QFile::encodeName(open).constData(), 0755), 0);
  // mkdir's mode is cut by the umask: under 077 the folder would already be 0700, and a change
  // made by ensure() would go unseen.
  ASSERT_EQ(chmod(QFile::encodeName(open).constData(), 0755), 0);
  // The path comes back as given, trailing slash included.
  EXPECT_EQ(ZoetraPaths::ensure(open + "/"), open + "/");
  EXPECT_EQ(permissionsOf(open), 0755u);

  // A file in the way is the caller's problem: the path comes back and nothing is thrown.
  QFile blocker(root.path() + "/file");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_EQ(ZoetraPaths::ensure(blocker.fileName() + "/below"), blocker.fileName() + "/below");
  EXPECT_FALSE(folders::exists(blocker.fileName() + "/below"));
}

}  // namespace
}  // namespace zoetra
