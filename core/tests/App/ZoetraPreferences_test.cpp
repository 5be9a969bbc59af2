// Tests of the preferences: defaults and mistyped values, the change step of every property, the
// welcome tour override, and the caches folder's size and clearing.
#include "App/Shell/ZoetraPreferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "Base/FolderOps.h"
#include "Base/ZoetraDefaults.h"
#include "Support/ChildProcess.h"

namespace zoetra {
namespace {

using Dither = ZoetraPreferences::Dither;
using Change = std::pair<QString, QString>;

// Creates the parent folders first; the section call drops the last path component, so
// "caches/URLCache/db" makes "caches/URLCache". The file closes on return, so its bytes are on
// disk for the caller. A failed ASSERT leaves only this helper, and the calling test runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(path.section(u'/', 0, -2));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

// Gives each test a temporary folder of its own, so no stored value passes from one to the next.
// The onboarding variable belongs to the whole process, so it is cleared both before and after
// each test.
class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    qunsetenv("ZOETRA_ONBOARDING");
  }
  void TearDown() override { qunsetenv("ZOETRA_ONBOARDING"); }

  // Only names the path. The file exists once a test passes contents to store() or a preference is
  // written.
  QString file() const { return dir_.path() + "/suite.json"; }
  // Contents are written before the store is built, so that it can find them. With no contents
  // nothing is created, which lets a test check that reading alone leaves no file.
  std::shared_ptr<DefaultsStore> store(const QByteArray& contents = {}) {
    if (!contents.isEmpty()) writeFile(file(), contents);
    return std::make_shared<DefaultsStore>(file());
  }

  QTemporaryDir dir_;
};

TEST_F(PreferencesTest, FreshStoreGivesTheDefaultsAndWritesNothing) {
  ZoetraPreferences preferences(store());
  EXPECT_EQ(preferences.newProjectFPS(), 12);
  EXPECT_EQ(preferences.newProjectColors(), 48);
  EXPECT_EQ(preferences.newProjectDither(), Dither::none);
  EXPECT_EQ(preferences.exportsFolder(), std::nullopt);
  EXPECT_EQ(preferences.defaultPresetID(), std::nullopt);
  EXPECT_TRUE(preferences.showSplash());
  EXPECT_FALSE(preferences.onboardingCompleted());
  EXPECT_EQ(ZoetraDefaults::timelineHeight(*preferences.store()), 236);
  // Reading defaults must not save them.
  EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(PreferencesTest, StoredValuesAreReadAndWrongTypesGiveTheDefaults) {
  {
    // One file's stores share their values while any of them lives: this one goes first.
    ZoetraPreferences stored(store(R"({"newProjectFPS": 24, "newProjectColors": 128,
        "newProjectDither": "floyd_steinberg", "exportsFolder": "/home/u/GIFs", "defaultPresetID": "slack",
        "showSplash": false})"));
    EXPECT_EQ(stored.newProjectFPS(), 24);
    EXPECT_EQ(stored.newProjectColors(), 128);
    EXPECT_EQ(stored.newProjectDither(), Dither::floydSteinberg);
    EXPECT_EQ(stored.exportsFolder(), QString("/home/u/GIFs"));
    EXPECT_EQ(stored.defaultPresetID(), QString("slack"));
    EXPECT_FALSE(stored.showSplash());
  }

  // Each value has the wrong JSON type or names no known mode. 24.0 is a floating-point number and
  // not an integer, so the rate falls back to 12; 0 is not a boolean, so the splash stays on.
  ZoetraPreferences mistyped(store(R"({"newProjectFPS": 24.0, "newProjectColors": "48",
      "newProjectDither": "Floyd", "exportsFolder": 7, "defaultPresetID": ["slack"], "showSplash": 0})"));
  EXPECT_EQ(mistyped.newProjectFPS(), 12);
  EXPECT_EQ(mistyped.newProjectColors(), 48);
  EXPECT_EQ(mistyped.newProjectDither(), Dither::none);  // a text naming no mode is no dithering
  EXPECT_EQ(mistyped.exportsFolder(), std::nullopt);
  EXPECT_EQ(mistyped.defaultPresetID(), std::nullopt);
  EXPECT_TRUE(mistyped.showSplash());
}

// Runs each assignment on a fresh store and checks two things: the single change it reports and
// the value it stores. The two can differ: a chosen folder is reported as "chosen" and a user's
// own preset as "custom", while the path and the identifier appear only in the store.
TEST_F(PreferencesTest, EveryAssignmentWritesItsKeyAndReportsTheChange) {
  struct Case {
    const char* name;
    std::function<void(ZoetraPreferences&)> assign;
    Change change;
    const char* key;
    std::optional<nlohmann::json> stored;  // nothing: the key is removed
  };
  const Case cases[] = {
      {"fps", [](auto& p) { p.setNewProjectFPS(15); }, {"new_project_fps", "15"}, "newProjectFPS", 15},
      {"colors",
       [](auto& p) { p.setNewProjectColors(256); },
       {"new_project_colors", "256"},
       "newProjectColors",
       256},
      {"dither",
       [](auto& p) { p.setNewProjectDither(Dither::blueNoise); },
       {"new_project_dither", "blue_noise"},
       "newProjectDither",
       "blue_noise"},
      {"folder chosen",
       [](auto& p) { p.setExportsFolder(QString("/tmp/out")); },
       {"exports_folder", "chosen"},
       "exportsFolder",
       "/tmp/out"},
      {"folder cleared",
       [](auto& p) { p.setExportsFolder(std::nullopt); },
       {"exports_folder", "ask"},
       "exportsFolder",
       {}},
      {"built-in preset",
       [](auto& p) { p.setDefaultPresetID(QString("discord")); },
       {"default_preset", "discord"},
       "defaultPresetID",
       "discord"},
      {"user preset",
       [](auto& p) { p.setDefaultPresetID(QString("3F2A-my-preset")); },
       {"default_preset", "custom"},
       "defaultPresetID",
       "3F2A-my-preset"},
      {"preset cleared",
       [](auto& p) { p.setDefaultPresetID(std::nullopt); },
       {"default_preset", "none"},
       "defaultPresetID",
       {}},
      {"splash off", [](auto& p) { p.setShowSplash(false); }, {"show_splash", "off"}, "showSplash", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both optional keys start out filled, so the "cleared" cases have something to remove. The
    // preferences and their store end with each round, before the next one writes the file again;
    // stores of one file share values while any of them lives.
    ZoetraPreferences preferences(store(R"({"exportsFolder": "/old", "defaultPresetID": "old"})"));
    std::vector<Change> changes;
    QObject::connect(
        &preferences, &ZoetraPreferences::settingChanged,
        [&](const QString& setting, const QString& value) { changes.emplace_back(setting, value); });
    c.assign(preferences);
    // Comparing the whole list also catches a change that is reported twice or under a second
    // name.
    EXPECT_EQ(changes, std::vector<Change>{c.change});
    EXPECT_EQ(DefaultsStore(file()).value(c.key), c.stored);
  }
}

// The setter does not compare with the current value: setting 15 twice gives two notifications and
// two reported changes.
TEST_F(PreferencesTest, AssigningAnUnchangedValueStillWritesAndNotifies) {
  ZoetraPreferences preferences(store());
  int notified = 0;
  std::vector<Change> changes;
  QObject::connect(&preferences, &ZoetraPreferences::newProjectFPSChanged, [&] { ++notified; });
  QObject::connect(
      &preferences, &ZoetraPreferences::settingChanged,
      [&](const QString& setting, const QString& value) { changes.emplace_back(setting, value); });
  preferences.setNewProjectFPS(15);
  // With the file gone, a value found on disk afterwards can only come from the second assignment.
  QFile::remove(file());
  preferences.setNewProjectFPS(15);
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(changes, std::vector<Change>(2, Change{"new_project_fps", "15"}));
  EXPECT_EQ(DefaultsStore(file()).integer("newProjectFPS"), 15);  // written again by the second set
}

// The variable is changed while one preferences object lives, so a value cached at construction
// would fail here. "off" counts as completed, "reset" as not completed, and other text falls
// through to the stored value.
TEST_F(PreferencesTest, OnboardingOverrideIsReadOnEveryGetAndNeverStored) {
  ZoetraPreferences preferences(store());
  qputenv("ZOETRA_ONBOARDING", "off");
  EXPECT_TRUE(preferences.onboardingCompleted());  // a fresh installation
  EXPECT_FALSE(QFile::exists(file()));

  qunsetenv("ZOETRA_ONBOARDING");
  preferences.setOnboardingCompleted(true);
  EXPECT_TRUE(preferences.onboardingCompleted());
  qputenv("ZOETRA_ONBOARDING", "reset");
  EXPECT_FALSE(preferences.onboardingCompleted());
  // The override hides the stored value without changing it: the getter says false while the store
  // still holds true.
  EXPECT_EQ(DefaultsStore(file()).boolean("zoetra.onboarding.completed"), true);
  qputenv("ZOETRA_ONBOARDING", "other");
  EXPECT_TRUE(preferences.onboardingCompleted());
}

TEST_F(PreferencesTest, SharedPreferencesUseTheSuiteAndLeaveTheStandardFileAlone) {
  // The shared preferences and the environment belong to the whole process, so this runs through
  // the child helper to keep them away from the other tests.
  testing::expectInChild([&] {
    // Both variables must be set before the first call to shared(), so that it picks the "qa"
    // suite in the temporary folder.
    qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
    qputenv("ZOETRA_DEFAULTS_SUITE", "qa");
    ZoetraPreferences& preferences = ZoetraPreferences::shared();
    ZT_CHILD_CHECK(preferences.newProjectFPS() == 12 && preferences.showSplash());
    preferences.setNewProjectFPS(20);
    preferences.setOnboardingCompleted(true);
    // No store is passed here; the height must land in the same suite file as the preferences, as
    // the last check shows.
    ZoetraDefaults::setTimelineHeight(300);
    // Flushed before the folder is listed, so that pending writes have reached the disk.
    DefaultsStore::flushAll();
    // The exact list shows that no standard defaults file was written beside the suite.
    ZT_CHILD_CHECK(folders::visibleEntries(dir_.path()) == QStringList{"qa.json"});
    DefaultsStore suite(dir_.path() + "/qa.json");
    ZT_CHILD_CHECK(suite.integer("newProjectFPS") == 20 && suite.number("timelineHeight") == 300.0);
    return true;
  });
}

TEST_F(PreferencesTest, CacheSizeCountsHiddenItemsAndNotLinkTargets) {
  const QString caches = dir_.path() + "/caches";
  ASSERT_TRUE(QDir().mkpath(caches));
  EXPECT_EQ(ZoetraPreferences::cacheBytes(caches), 0);
  // A missing folder counts as empty rather than as an error.
  EXPECT_EQ(ZoetraPreferences::cacheBytes(dir_.path() + "/missing"), 0);

  writeFile(caches + "/Clipboard/.hidden.gif", QByteArray(64 * 1024, 'x'));
  writeFile(caches + "/last-export.json", QByteArray(16 * 1024, 'y'));
  // This file lies outside the caches and is reached only through the link below. Following the
  // link would add 4 MB to the sum.
  writeFile(dir_.path() + "/big", QByteArray(4 * 1024 * 1024, 'z'));
  ASSERT_EQ(symlink(QFile::encodeName(dir_.path() + "/big").constData(),
                    QFile::encodeName(caches + "/link").constData()),
            0);
  const std::int64_t bytes = ZoetraPreferences::cacheBytes(caches);
  // The two files hold 64 + 16 = 80 KB, so skipping the hidden one would fall below this bound.
  // The upper bound of 1 MB leaves room for space taken beyond the files' contents, yet is far
  // below the link target's 4 MB.
  EXPECT_GE(bytes, 80 * 1024);
  EXPECT_LT(bytes, 1024 * 1024);
}

TEST_F(PreferencesTest, ClearCachesRemovesWhatItCanAndKeepsTheFolder) {
  // The test relies on a removal being refused, and permissions do not stop root.
  if (geteuid() == 0) GTEST_SKIP() << "root may remove from read-only folders";
  const QString caches = dir_.path() + "/caches";
  writeFile(caches + "/.hidden", "h");
  writeFile(caches + "/URLCache/db", "d");
  writeFile(caches + "/locked/inner", "i");
  // Its name sorts after "locked", so a clearing that went in name order and stopped at the first
  // failure would leave it behind.
  writeFile(caches + "/z-last", "z");
  // Without write permission on the folder, "inner" cannot be unlinked, and a folder that is not
  // empty cannot be removed either.
  ASSERT_EQ(chmod(QFile::encodeName(caches + "/locked").constData(), 0500), 0);

  ZoetraPreferences::clearCaches(caches);
  // Only the locked folder may remain. The hidden file and the nested folder are gone, and the
  // caches folder itself is still there to be listed.
  EXPECT_EQ(folders::allEntries(caches), QStringList{"locked"});
  EXPECT_EQ(folders::allEntries(caches + "/locked"), QStringList{"inner"});
  // Gives back write permission so that the temporary folder can delete itself when the test ends.
  chmod(QFile::encodeName(caches + "/locked").constData(), 0700);
}

}  // namespace
}  // namespace zoetra
