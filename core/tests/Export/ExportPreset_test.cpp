// Tests of export presets: the strict file format, loading with its fallbacks in a data folder of
// the test's own, the scale rule, and the shared store's refresh and restore.
#include "Export/ExportPreset.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstdlib>

#include "Base/FileError.h"
#include "Base/ZoetraPaths.h"
#include "Export/ExportPresetStore.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {
namespace {

// Checks presets first in memory, where they are decoded, encoded and turned into a scale, and
// then through a real Presets.json that is loaded, saved, refreshed and restored. main points the
// data root at a temporary folder before anything asks for the layout, and the file tests empty
// that folder before each run. The preset store and the event sink are shared by the whole
// process, so a test that uses the store sets its list first.
const QByteArray slackObject =
    R"({"id": "slack", "name": "Slack", "format": "gif", "notes": "n", "verified": false)";

// The shared object is left without its closing brace so that more fields can follow; extra must
// be empty or begin with a comma.
QByteArray presetFile(const QByteArray& extra) { return "[" + slackObject + extra + "}]"; }

TEST(ExportPresetTest, DecodingIsStrictAboutTypesAndLenientAboutAbsence) {
  struct Case {
    const char* name;
    QByteArray json;
    bool accepted;
    // Left empty for rejected rows, which never reach the call; an accepted row must supply one,
    // since calling an empty std::function throws.
    std::function<void(const ExportPreset&)> check = {};
  };
  const std::vector<Case> cases{
      {"null and missing optionals are none", presetFile(R"(, "maxBytes": null, "lastChecked": null)"), true,
       [](const ExportPreset& p) {
         EXPECT_FALSE(p.maxBytes);
         EXPECT_FALSE(p.maxWidth);
         EXPECT_FALSE(p.lastChecked);
       }},
      {"unknown keys ignored, all optionals set",
       presetFile(R"(, "future": [1, {}], "maxBytes": 18446744073709551615, "maxWidth": 9223372036854775807,
                     "maxHeight": -1, "maxFPS": 0, "lastChecked": "2024")"),
       true,
       [](const ExportPreset& p) {
         // This is 2^64 - 1, which a double would round to 2^64, so the number has to be read as
         // an integer from its digits.
         EXPECT_EQ(p.maxBytes, std::numeric_limits<uint64_t>::max());
         // The largest signed value, 2^63 - 1; a row below adds one and must be rejected.
         EXPECT_EQ(p.maxWidth, std::numeric_limits<int64_t>::max());
         // Only the type is checked, not the sense: a height limit of -1 decodes, while maxBytes
         // is unsigned and refuses -1.
         EXPECT_EQ(p.maxHeight, -1);
         EXPECT_EQ(p.maxFPS, 0);
         EXPECT_EQ(p.lastChecked, QStringLiteral("2024"));
       }},
      {"hevc_alpha is a format",
       R"([{"id": "a", "name": "A", "format": "hevc_alpha", "notes": "", "verified": true}])", true,
       [](const ExportPreset& p) { EXPECT_EQ(p.format, ExportFormat::hevcAlpha); }},
      {"mov is not", R"([{"id": "a", "name": "A", "format": "mov", "notes": "", "verified": true}])", false},
      {"notes missing", R"([{"id": "a", "name": "A", "format": "gif", "verified": true}])", false},
      {"verified as text", R"([{"id": "a", "name": "A", "format": "gif", "notes": "", "verified": "true"}])",
       false},
      {"maxBytes negative", presetFile(R"(, "maxBytes": -1)"), false},
      {"maxBytes as a fraction", presetFile(R"(, "maxBytes": 1.5)"), false},
      {"maxWidth written as a float", presetFile(R"(, "maxWidth": 800.0)"), false},
      {"maxWidth beyond 64 bits signed", presetFile(R"(, "maxWidth": 9223372036854775808)"), false},
      {"maxFPS as text", presetFile(R"(, "maxFPS": "15")"), false},
      {"one bad preset of two", "[" + slackObject + "}, {\"id\": 1}]", false},
      {"not an array", slackObject + "}", false},
      {"not JSON", "[{", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.accepted) {
      try {
        ExportPresets::decode(c.json);
        // Reached only if decode did not throw. It records a failure and throws nothing, so the
        // catch below cannot hide it.
        ADD_FAILURE() << "accepted";
      } catch (const std::system_error& error) {
        // Broken JSON, a wrong type, a missing field and an unknown format all end in this one
        // code.
        EXPECT_EQ(error.code(), make_error_code(FileError::corruptData));
      }
      continue;
    }
    const std::vector<ExportPreset> presets = ExportPresets::decode(c.json);
    ASSERT_EQ(presets.size(), 1u);
    c.check(presets[0]);
    // Compares the presets rather than the bytes, because encoding drops null and unknown keys.
    EXPECT_EQ(ExportPresets::decode(ExportPresets::encode(presets)), presets);
  }
  // Hashing sees every field: the six defaults and a copy differing only in an unset limit.
  QSet<ExportPreset> distinct(ExportPreset::defaults().begin(), ExportPreset::defaults().end());
  ExportPreset video = ExportPreset::defaults()[5];
  // A limit of 0 is not the same as no limit, so this copy must count as a different preset.
  video.maxFPS = 0;
  distinct.insert(video);
  distinct.insert(ExportPreset::defaults()[0]);
  // Six defaults and the changed copy make 7; the default inserted a second time adds nothing.
  EXPECT_EQ(distinct.size(), 7);
}

TEST(ExportPresetTest, WritesSortedKeysWithoutNones) {
  const QByteArray written =
      ExportPresets::encode({ExportPreset::defaults()[4], ExportPreset::defaults()[5]});
  // Compared byte for byte: keys in alphabetical order, two spaces per level, unset limits left
  // out and no line break after the last bracket.
  const QByteArray expected = R"json([
  {
    "format": "gif",
    "id": "x",
    "maxBytes": 15728640,
    "maxFPS": 30,
    "maxHeight": 1080,
    "maxWidth": 1280,
    "name": "X",
    "notes": "Within X's GIF limits.",
    "verified": false
  },
  {
    "format": "mp4",
    "id": "video",
    "maxHeight": 1080,
    "maxWidth": 1920,
    "name": "Video (MP4)",
    "notes": "For places that take video instead of GIFs.",
    "verified": true
  }
])json";
  EXPECT_EQ(written, expected);
}

TEST(ExportPresetTest, ScaleKeepsTheCanvasWithinTheLimits) {
  // Finds a default by its id, so the rows don't depend on list order. An unknown id gives an
  // empty preset with no limits, which would scale to 1.
  const auto preset = [](const char* id) {
    for (const ExportPreset& p : ExportPreset::defaults())
      if (p.id == QLatin1String(id)) return p;
    return ExportPreset();
  };
  struct Case {
    ExportPreset preset;
    QSize canvas;
    double scale;
  };
  ExportPreset heightOnly;
  heightOnly.maxHeight = 100;
  // The tighter limit wins, and a canvas is never enlarged. For "x", 1920 by 1080 is bound by
  // width, 1280 / 1920, and 1280 by 2160 by height, 1080 / 2160 = 0.5. A zero side gives 1 instead
  // of a division by zero.
  for (const Case& c : {
           Case{preset("x"), {1920, 1080}, 1280.0 / 1920},
           Case{preset("video"), {3840, 2160}, 0.5},
           Case{preset("x"), {1280, 2160}, 0.5},
           Case{preset("slack"), {640, 480}, 1},
           Case{preset("slack"), {0, 0}, 1},
           Case{heightOnly, {10, 0}, 1},
           Case{ExportPreset(), {100'000, 100'000}, 1},
       }) {
    SCOPED_TRACE(c.preset.id.toStdString() + " " + std::to_string(c.canvas.width()));
    EXPECT_DOUBLE_EQ(c.preset.scale(c.canvas), c.scale);
  }
}

// Each test starts from an empty data folder (the process's, redirected in main).
class PresetsFileTest : public ::testing::Test {
 protected:
  // Recreates the folder as well as emptying it, because QFile does not make missing folders. It
  // can be called again in the middle of a test.
  void SetUp() override {
    QDir(data).removeRecursively();
    QDir().mkpath(data);
    ZoetraEventSink::shared().clearDelivered();
  }
  void TearDown() override { QDir(data).removeRecursively(); }

  static void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // The marker stands for anything that can't be opened, so a missing file is told apart from an
  // empty one.
  static QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
  }
  // Lists the operation names in the order the shared sink holds them.
  static std::vector<QString> failures() {
    std::vector<QString> operations;
    for (const auto& failure : ZoetraEventSink::shared().failures()) operations.push_back(failure.operation);
    return operations;
  }

  // Must stay declared before path and backup, which are built from it in declaration order.
  const QString data = ZoetraPaths::layout().data;
  const QString path = QDir(data).filePath(QStringLiteral("Presets.json"));
  const QString backup = QDir(data).filePath(QStringLiteral("Presets.json.bak"));
};

TEST_F(PresetsFileTest, LoadFallsBackToTheDefaultsWithoutLosingTheUsersFile) {
  const QByteArray defaults = ExportPresets::encode(ExportPreset::defaults());
  // Valid JSON without notes, which decoding requires, so the file counts as undecodable.
  const QByteArray typo = R"([{"id": "mine", "name": "Mine", "format": "gif", "verified": true}])";
  const QByteArray mov =
      R"([{"id": "mine", "name": "Mine", "format": "mov", "notes": "", "verified": true}])";
  const QByteArray nullBytes =
      R"([{"id": "mine", "name": "Mine", "format": "gif", "notes": "", "verified": true, "maxBytes": null}])";
  // Format and notes are left at their defaults, which must equal the "gif" and empty notes in the
  // file for the comparison to hold.
  ExportPreset mine;
  mine.id = QStringLiteral("mine");
  mine.name = QStringLiteral("Mine");
  mine.verified = true;
  struct Case {
    const char* name;
    std::optional<QByteArray> file;  // none: no file
    std::vector<ExportPreset> loaded;
    QByteArray left;  // the file afterwards
    QByteArray backedUp;
  };
  for (const Case& c : std::vector<Case>{
           {"missing", std::nullopt, ExportPreset::defaults(), defaults, "<none>"},
           {"empty array", QByteArray("[ ]"), ExportPreset::defaults(), defaults, "<none>"},
           {"a preset without notes", typo, ExportPreset::defaults(), defaults, typo},
           {"an unknown format", mov, ExportPreset::defaults(), defaults, mov},
           {"a null maxBytes", nullBytes, {mine}, nullBytes, "<none>"},
       }) {
    SCOPED_TRACE(c.name);
    // Clears what the previous row left; otherwise its backup would still be there for a row that
    // expects none.
    SetUp();
    if (c.file) write(path, *c.file);
    EXPECT_EQ(ExportPresets::load(), c.loaded);
    // A file that decodes is left byte for byte as the user wrote it, even with a null in it; only
    // a missing, empty or undecodable one is replaced by the defaults.
    EXPECT_EQ(read(path), c.left);
    EXPECT_EQ(read(backup), c.backedUp);
  }
  // Saved back, the none is left out rather than written as null.
  ExportPresets::save({mine});
  EXPECT_FALSE(read(path).contains("maxBytes"));
  EXPECT_FALSE(read(path).contains("null"));
}

TEST_F(PresetsFileTest, UnreadableFileOrBackupWritesNothing) {
  // A folder in the file's place cannot be read: a fault that may pass, so nothing is replaced.
  QDir(data).mkpath(QStringLiteral("Presets.json/keep"));
  EXPECT_EQ(ExportPresets::load(), ExportPreset::defaults());
  EXPECT_TRUE(QFileInfo(path).isDir());
  EXPECT_FALSE(QFileInfo::exists(backup));
  QDir(path).removeRecursively();

  // An undecodable file that cannot be set aside stays as it was; the failure is noted from the loop.
  write(path, "[{");
  // The folder inside keeps the backup's place from being cleared by a plain file removal.
  QDir(data).mkpath(QStringLiteral("Presets.json.bak/keep"));
  EXPECT_EQ(ExportPresets::load(), ExportPreset::defaults());
  EXPECT_EQ(read(path), "[{");
  // Nothing is noted until the event loop runs, so the list is empty here and filled after
  // processEvents.
  EXPECT_TRUE(failures().empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(failures(), std::vector<QString>{QStringLiteral("presets.save")});
}

TEST_F(PresetsFileTest, StorePublishesOnlyChangedLists) {
  ExportPresetStore& store = ExportPresetStore::shared();
  // Set before the spy is attached, so that this change isn't counted.
  store.setPresets(ExportPreset::defaults());
  QSignalSpy changed(&store, &ExportPresetStore::presetsChanged);

  ExportPreset mine = ExportPreset::defaults()[0];
  mine.name = QStringLiteral("Mine");
  ExportPresets::save({mine});
  // refresh is a coroutine; waitFor runs the event loop until it has finished, so the list can be
  // checked right after.
  QCoro::waitFor(store.refresh());
  EXPECT_EQ(store.presets(), std::vector<ExportPreset>{mine});
  EXPECT_EQ(changed.count(), 1);
  QCoro::waitFor(store.refresh());
  EXPECT_EQ(changed.count(), 1);

  // Restoring writes the file even when the list already matches, and publishes only a change.
  const auto restore = ExportPresets::restoreConfirmation({}).action;
  restore();
  EXPECT_EQ(store.presets(), ExportPreset::defaults());
  EXPECT_EQ(changed.count(), 2);
  // The file now differs from the list while the store already holds the defaults, so the restore
  // has to write without emitting a signal.
  write(path, "[]");
  restore();
  EXPECT_EQ(read(path), ExportPresets::encode(ExportPreset::defaults()));
  EXPECT_EQ(changed.count(), 2);
}

TEST_F(PresetsFileTest, FailedRestoreChangesNothingAndReportsTheError) {
  ExportPresetStore& store = ExportPresetStore::shared();
  ExportPreset mine = ExportPreset::defaults()[0];
  mine.name = QStringLiteral("Mine");
  store.setPresets({mine});
  // The store's first use may have written the file.
  QFile::remove(path);
  // A folder in the file's place makes the write fail.
  QDir(data).mkpath(QStringLiteral("Presets.json/keep"));

  const ExportPresets::RestoreConfirmation request = ExportPresets::restoreConfirmation(
      [&](const std::exception& error) { EXPECT_NE(std::string(error.what()), ""); });
  EXPECT_EQ(request.title, QStringLiteral("Restore the default presets?"));
  EXPECT_EQ(request.message,
            QStringLiteral("Your presets in Presets.json are replaced by Zoetra's defaults. Any presets you "
                           "added or edited are lost; this can't be undone."));
  EXPECT_EQ(request.confirm, QStringLiteral("Restore Defaults"));
  int failed = 0;
  ExportPresets::restoreConfirmation([&](const std::exception&) { ++failed; }).action();
  EXPECT_EQ(failed, 1);
  // The store keeps its list when the write fails, so the list on screen and the one on disk don't
  // part.
  EXPECT_EQ(store.presets(), std::vector<ExportPreset>{mine});
  EXPECT_TRUE(QFileInfo(path).isDir());
  EXPECT_EQ(failures(), std::vector<QString>{QStringLiteral("presets.restore")});
  const auto events = ZoetraEventSink::shared().delivered();
  // Fatal, since back() on an empty list is undefined.
  ASSERT_FALSE(events.empty());
  // Use of the command is reported even when the restore itself fails.
  EXPECT_EQ(events.back().name(), QStringLiteral("command.used"));
}

}  // namespace
}  // namespace zoetra

int main(int argc, char** argv) {
  // Before anything resolves the layout or makes the sink: a data folder of the test's own, and
  // reporting kept on despite the redirection.
  static QTemporaryDir root;
  // The last argument replaces a value inherited from the environment, so the tests can't reach a
  // real data folder set there.
  setenv("ZOETRA_DATA_ROOT", QFile::encodeName(root.path()).constData(), 1);
  setenv("ZOETRA_BEACONRY", "1", 1);
  // Needed by processEvents and by waiting on the store's refresh.
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
