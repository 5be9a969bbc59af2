// Tests of opening a document window: projects made from media files, saved projects loaded, their
// media found again or missing, locating a missing file and collecting media into the package.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <filesystem>

#include "App/Model/Panels/DocumentPanels.h"
#include "DocumentTestKit.h"
#include "EditSliceKit.h"
#include "Support/FixtureMovies.h"

namespace zoetra {
namespace {

using testing::DocumentKit;
using testing::waitUntil;
using PhaseKind = DocumentPhase::Kind;

// Media is read while the event loop runs, so a test has to wait before it checks the result. The
// wait ends on failed, missingMedia or empty as well as on ready, which is why callers still
// assert the phase. When the phase has already left loading it returns at once, so it can't be
// used to wait for work done in a ready window.
void settle(const DocumentWindowModel& model) {
  waitUntil([&] { return model.phase().kind != PhaseKind::loading; });
}

// The size is what tells one test image from another, since the colour is fixed: equal sizes stand
// for the same content, different sizes for another file. The folder must exist already, because
// QImage::save makes none. The path comes back so that calls can be nested.
QString writeImage(const QString& path, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(200, 40, 40));
  EXPECT_TRUE(image.save(path, "PNG"));
  return path;
}

// Works on a copy so that the clip has a name and folder of the test's choosing and the shared
// fixture stays as it is. QFile::copy refuses to overwrite, so an existing file at `path` fails
// the test.
QString copyMovie(const FixtureVideoWriter::Spec& spec, const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  EXPECT_TRUE(QFile::copy(QString::fromStdString(testing::fixtureMovie(spec).string()), path));
  return path;
}

// Tests check the JSON that would be written, not the model's inner state. It throws when the
// window holds no project, so call it after a load that succeeded.
nlohmann::json savedJSON(const DocumentWindowModel& model) {
  return nlohmann::json::parse(model.projectJSONForSaving().toStdString());
}

// A missing key or a value of another type throws here and so fails the test, instead of passing
// as a zero.
std::int64_t eventInt(const ZoetraEvent& event, const QString& key) {
  return std::get<std::int64_t>(event.properties().at(key));
}

TEST(DocumentOpening, CanvasOfANewProjectKeepsTheAspectWithinLimits) {
  struct Case {
    int width, height, canvasWidth, canvasHeight;
  };
  // The width is capped at 480 and the height follows: 1080/4 = 270, and 1920 × 480/1080 = 853.3,
  // which becomes the even 854. Smaller images are not enlarged, but an odd side still goes up to
  // an even one, 301 to 302. A side below 16 is raised to 16, as 10×10 shows.
  for (const Case& c : {Case{1920, 1080, 480, 270}, Case{1080, 1920, 480, 854}, Case{300, 301, 300, 302},
                        Case{10, 10, 16, 16}}) {
    // A new kit and model for each case, so that no project of the case before is still open in
    // the window.
    DocumentKit kit;
    auto model = kit.model();
    model->open(QUrl::fromLocalFile(writeImage(kit.folder.filePath("still.png"), c.width, c.height)));
    settle(*model);
    ASSERT_EQ(model->phase().kind, PhaseKind::ready) << model->phase().text.toStdString();
    const nlohmann::json saved = savedJSON(*model);
    EXPECT_EQ(saved["canvas"]["width"], c.canvasWidth) << c.width << "×" << c.height;
    EXPECT_EQ(saved["canvas"]["height"], c.canvasHeight) << c.width << "×" << c.height;
    // Tracks are named after the kind of media; a movie gives "Video 1" in the next test.
    EXPECT_EQ(saved["tracks"][0]["name"], "Image 1");
  }
}

TEST(DocumentOpening, NewProjectFromAMovie) {
  struct Case {
    int frames;
    std::int64_t rangeEnd;
  };
  // At 1 fps the frame count is the length in seconds. Three frames end at 2,116,800,000, so a
  // second is 705,600,000 units; the 60-second movie ends at 3,528,000,000, which is 5 seconds. A
  // long movie thus starts with its first 5 seconds as the output range, a shorter one with its
  // whole length.
  for (const Case& c : {Case{60, 3'528'000'000}, Case{3, 2'116'800'000}}) {
    DocumentKit kit;
    Document document;
    auto model = kit.model();
    model->setDocument(&document);
    const QString path =
        copyMovie({.width = 64, .height = 36, .fps = 1, .frames = c.frames}, kit.folder.filePath("clip.mov"));
    model->open(QUrl::fromLocalFile(path));
    // Checked before the event loop runs: open() itself must switch to loading and show the file
    // name.
    EXPECT_EQ(model->phase().kind, PhaseKind::loading);
    EXPECT_EQ(model->phase().text, "clip.mov");
    // Moves the kit's clock while the file is still loading. It has to stand between open() and
    // settle() for the event to report exactly 250 ms.
    kit.advance(0.25);
    settle(*model);
    ASSERT_EQ(model->phase().kind, PhaseKind::ready) << model->phase().text.toStdString();

    const nlohmann::json saved = savedJSON(*model);
    EXPECT_EQ(saved["output"]["range_end"], c.rangeEnd);
    EXPECT_EQ(saved["assets"][0]["id"], "a1");
    EXPECT_EQ(saved["tracks"][0]["id"], "t1");
    EXPECT_EQ(saved["tracks"][0]["name"], "Video 1");
    EXPECT_EQ(saved["tracks"][0]["clips"][0]["id"], "c1");
    EXPECT_EQ(saved["output"]["fps_num"], 12);
    EXPECT_EQ(saved["output"]["colors"], 48);
    EXPECT_EQ(saved["output"]["dither"], "none");
    // The new clip is selected without any action by the user.
    EXPECT_EQ(model->selectedClipID(), QString("c1"));
    EXPECT_EQ(model->title(), "clip.mov");
    EXPECT_FALSE(model->isReplaceable());
    // Unsaved, yet nothing to undo.
    EXPECT_TRUE(document.isEdited());
    EXPECT_EQ(document.undoStack().count(), 0);

    // Held in a local so that the reference to its first event stays valid below.
    const std::vector<ZoetraEvent> delivered = kit.sink.delivered();
    ASSERT_FALSE(delivered.empty());
    const ZoetraEvent& opened = delivered.front();
    EXPECT_EQ(opened.name(), "project.open.completed");
    EXPECT_EQ(eventInt(opened, "durationMs"), 250);
    EXPECT_EQ(std::get<QString>(opened.properties().at("kind")), "video");
  }
}

TEST(DocumentOpening, UnusableMediaFailsWithItsSentence) {
  DocumentKit kit;
  auto model = kit.model();
  QFile bad(kit.folder.filePath("broken.png"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not an image");
  // The bytes must be on disk before the model reads them; until then they may sit in QFile's
  // buffer.
  bad.close();
  model->open(QUrl::fromLocalFile(bad.fileName()));
  settle(*model);
  EXPECT_EQ(model->phase().kind, PhaseKind::failed);
  EXPECT_EQ(model->phase().text,
            "Zoetra can't read this file. It may be damaged or in an unsupported format.");
  // A failed open leaves no project behind, so the window may still be replaced, unlike one that
  // loaded a project without assets.
  EXPECT_TRUE(model->isReplaceable());
  ASSERT_EQ(kit.sink.failures().size(), 1u);
  EXPECT_EQ(kit.sink.failures()[0].operation, "media.open");
  EXPECT_EQ(kit.sink.failures()[0].domain, "media");
  // Comparing the whole list also proves that no completed event follows the failed one.
  EXPECT_EQ(kit.events(), std::vector<std::string>{"project.open.failed outcome=operation_failed"});
}

TEST(DocumentOpening, DamagedOrNewerProjectsFail) {
  struct Case {
    QByteArray json;
    std::string message;
  };
  // Asks the engine itself for its sentence about a newer schema, so the test doesn't repeat that
  // wording. The window must then show it unchanged.
  const std::string future = [] {
    try {
      EngineProject(QByteArray(R"({"schema_version": 11, "tracks": []})"));
    } catch (const EngineError& error) {
      return error.description().toStdString();
    }
    // Reached if the engine accepts version 11. The last case then fails, because no phase text
    // equals "loaded".
    return std::string("loaded");
  }();
  // The engine's sentence that already names the project file is not preceded by its own start.
  for (const Case& c : {Case{"{", "The project file is damaged: it is not valid JSON"},
                        Case{R"({"tracks": []})", "The project file is damaged: it has no schema version"},
                        Case{QByteArray(100'000, '[') + QByteArray(100'000, ']'),
                             "The project file is damaged: it nests too deeply (more than 512 levels)"},
                        Case{R"({"schema_version": 10, "tracks": [], "stray": 1})",
                             "The project file is damaged (UnknownField)"},
                        Case{R"({"schema_version": 11, "tracks": []})", future}}) {
    SCOPED_TRACE(c.json.toStdString());
    DocumentKit kit;
    auto model = kit.model();
    // No settle() here: the JSON is checked inside load(), so the phase is failed as soon as it
    // returns.
    model->load(c.json, std::nullopt);
    EXPECT_EQ(model->phase().kind, PhaseKind::failed);
    EXPECT_EQ(model->phase().text.toStdString(), c.message);
    ASSERT_EQ(kit.sink.failures().size(), 1u);
    EXPECT_EQ(kit.sink.failures()[0].operation, "project.open");
  }
  // A project from a newer version is intact, and the user must not be told that it is damaged.
  EXPECT_EQ(future.find("damaged"), std::string::npos);
}

TEST(DocumentOpening, ProjectWithoutAssetsIsEmptyButNotReplaceable) {
  DocumentKit kit;
  auto model = kit.model();
  // With no media to read, load() reaches its final phase before it returns, so nothing is waited
  // for.
  model->load(R"({"schema_version": 10, "tracks": []})", std::nullopt);
  EXPECT_EQ(model->phase().kind, PhaseKind::empty);
  // The phase is empty, yet a project is held. That snapshot is what sets this window apart from
  // one whose open failed, and replacing the window would lose the project.
  EXPECT_TRUE(model->snapshot().has_value());
  EXPECT_FALSE(model->isReplaceable());
  EXPECT_TRUE(model->isEmpty());
  EXPECT_EQ(model->title(), "Zoetra");
}

TEST(DocumentOpening, SavingWithoutAProjectThrows) {
  DocumentKit kit;
  auto model = kit.model();
  EXPECT_THROW(model->projectJSONForSaving(), std::system_error);
}

// A saved project of the given images, each asset's record as a freshly opened file would store it.
struct SavedProject {
  QByteArray json;
  std::vector<QString> fingerprints;
};

// Reads each file as it is now, so the files must exist at this call; tests remove, rename or
// change them afterwards. Assets get the ids a1, a2 and so on in list order. The single clip uses
// a1, so the list can't be empty and later assets have no clip.
SavedProject projectOf(const std::vector<std::pair<QString, QString>>& files /* path, stored path */) {
  EngineProject project(64, 64);
  nlohmann::json ops = nlohmann::json::array();
  SavedProject saved;
  int n = 0;
  for (const auto& [path, stored] : files) {
    const QString id = QStringLiteral("a%1").arg(++n);
    nlohmann::json record = MediaAsset::loadImage(QUrl::fromLocalFile(path)).engineAsset(id);
    // Replaces the path alone. The rest of the record, bookmark included, still describes the file
    // that was read, so a test can make the two disagree.
    record["path"] = stored.toStdString();
    saved.fingerprints.push_back(QString::fromStdString(record["fingerprint"].get<std::string>()));
    ops.push_back({{"op", "asset.add"}, {"asset", record}});
  }
  ops.push_back({{"op", "track.add"}, {"id", "t1"}, {"name", "Image 1"}});
  // Comes after the asset and the track it names, as the batch is built in the order of use. The
  // clip lasts 3 seconds: 2,116,800,000 / 705,600,000.
  ops.push_back({{"op", "clip.add"},
                 {"track", "t1"},
                 {"clip", {{"id", "c1"}, {"asset", "a1"}, {"source_out", 2'116'800'000}}}});
  project.apply(nlohmann::json{{"op", "batch"}, {"ops", ops}});
  saved.json = project.save();
  return saved;
}

TEST(DocumentOpening, MediaIsFoundInAMovedPackageBeforeTheBookmark) {
  DocumentKit kit;
  QDir(kit.folder.path()).mkpath("moved.zoetra/media");
  // The bookmark still finds the original, equal file: the copy inside the package must win.
  const QString original = writeImage(kit.folder.filePath("a.png"), 40, 30);
  const QString inside = kit.folder.filePath("moved.zoetra/media/a.png");
  ASSERT_TRUE(QFile::copy(original, inside));
  // A relative path is resolved against the package given to load(), so it survives a move of the
  // package. The asset record is taken from the original outside.
  const SavedProject saved = projectOf({{original, "media/a.png"}});
  auto model = kit.model();
  model->load(saved.json, QUrl::fromLocalFile(kit.folder.filePath("moved.zoetra")));
  settle(*model);
  ASSERT_EQ(model->phase().kind, PhaseKind::ready);
  EXPECT_EQ(model->media().at("a1").url.toLocalFile(), inside);
  EXPECT_EQ(model->selectedClipID(), QString("c1"));
  EXPECT_FALSE(model->panelState().banner().has_value());
  EXPECT_TRUE(model->mediaIsCollected());
}

TEST(DocumentOpening, OneOfTwoMissingOpensWithABannerAndAllMissingShowsTheFirst) {
  DocumentKit kit;
  const QString a = writeImage(kit.folder.filePath("a.png"), 40, 30);
  const QString b = writeImage(kit.folder.filePath("b.png"), 20, 30);
  // Both files are recorded first and b is removed after, since projectOf() has to read them.
  const SavedProject saved = projectOf({{a, a}, {b, b}});
  QFile::remove(b);
  {
    auto model = kit.model();
    model->load(saved.json, std::nullopt);
    settle(*model);
    // One usable file is enough for the ready phase; the missing one is reported in the banner.
    ASSERT_EQ(model->phase().kind, PhaseKind::ready);
    EXPECT_EQ(
        model->panelState().banner(),
        QString("1 media file is missing. Select a hatched clip and choose Locate… in the Clip panel."));
    EXPECT_EQ(model->panelState().bannerTitle().toStdString(), "Missing media") << "nothing was changed";
    EXPECT_EQ(model->missingMedia().size(), 1u);
    EXPECT_TRUE(model->missingMedia().contains("a2"));
  }
  // Same name, other content: a file that is not the original is not taken.
  writeImage(a, 41, 30);
  {
    auto model = kit.model();
    // A made-up id that shows whether load() touches the selection. In the missingMedia phase it
    // must stay, whereas a project that opens ready selects c1.
    model->setSelectedClipID(QString("kept"));
    model->load(saved.json, std::nullopt);
    settle(*model);
    EXPECT_EQ(model->phase().kind, PhaseKind::missingMedia);
    EXPECT_EQ(model->phase().text, "a.png");
    EXPECT_EQ(model->phase().lastPath, a);
    // The phase already names the missing file, so a banner would say it twice.
    EXPECT_FALSE(model->panelState().banner().has_value());
    EXPECT_EQ(model->selectedClipID(), QString("kept"));
  }
}

// The kit's services with an open panel that answers `choose(message)`.
DocumentServices withPanel(DocumentKit& kit, std::function<QUrl(const QString&)> choose) {
  // The services point into the kit, so the kit must outlive a model made with them. Whatever
  // `choose` captures by reference must outlive it too, which is why tests declare those variables
  // before the model.
  DocumentServices services;
  services.sink = &kit.sink;
  services.defaults = kit.defaults;
  services.registry = &kit.registry;
  services.openPanel = [choose](const QString& message, const std::vector<ContentType>&) {
    return std::optional<QUrl>(choose(message));
  };
  return services;
}

TEST(DocumentOpening, RelinkIsKeptAcrossUndoOfAnEarlierEdit) {
  DocumentKit kit;
  Document document;
  const QString a = writeImage(kit.folder.filePath("a.png"), 40, 30);
  const SavedProject saved = projectOf({{a, a}});
  QFile::remove(a);
  const QString elsewhere = writeImage(kit.folder.filePath("other.png"), 30, 30);

  QString asked;
  DocumentWindowModel relinking(withPanel(kit, [&](const QString& message) {
    asked = message;
    return QUrl::fromLocalFile(elsewhere);
  }));
  relinking.setDocument(&document);
  relinking.load(saved.json, std::nullopt);
  settle(relinking);
  ASSERT_EQ(relinking.phase().kind, PhaseKind::missingMedia);
  // An undoable edit made while the media is still missing. It is the earlier step that gets
  // undone after the relink.
  relinking.apply({{"op", "output.set"}, {"colors", 32}}, QString("Colors"));
  testing::nextTurn();
  const int steps = document.undoStack().count();

  // Without an id, relink() takes the asset that the missingMedia phase shows, here a.png.
  relinking.relink();
  EXPECT_EQ(asked, "Locate “a.png”");
  settle(relinking);
  ASSERT_EQ(relinking.phase().kind, PhaseKind::ready);
  EXPECT_EQ(relinking.selectedClipID(), QString("c1"));
  EXPECT_EQ(relinking.panelState().banner(),
            QString("“other.png” isn't the original file. Its length or timing may differ."));
  // Locating a file is no undo step of its own, so undo can't bring the dead path back.
  EXPECT_EQ(document.undoStack().count(), steps);
  EXPECT_TRUE(relinking.missingMedia().empty());

  // Undoes the change of colours from 48 to 32. Putting back the whole project as it was before
  // that edit would also restore the old path, so the new location has to be carried into the
  // earlier state.
  document.undoStack().undo();
  const nlohmann::json restored = nlohmann::json::parse(relinking.projectJSONForSaving().toStdString());
  EXPECT_EQ(restored["output"]["colors"], 48);
  EXPECT_EQ(restored["assets"][0]["path"], elsewhere.toStdString());
}

TEST(DocumentOpening, RelinkToAnUnreadableFileKeepsTheAssetMissing) {
  DocumentKit kit;
  const QString a = writeImage(kit.folder.filePath("a.png"), 40, 30);
  const SavedProject saved = projectOf({{a, a}});
  QFile::remove(a);
  QFile bad(kit.folder.filePath("bad.png"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("nope");
  bad.close();

  DocumentWindowModel model(
      withPanel(kit, [&](const QString&) { return QUrl::fromLocalFile(bad.fileName()); }));
  model.load(saved.json, std::nullopt);
  settle(model);
  model.relink(QString("a1"));
  settle(model);
  EXPECT_EQ(model.phase().kind, PhaseKind::missingMedia);
  // The failed attempt must not replace the remembered path with that of the unreadable file.
  EXPECT_EQ(model.phase().lastPath, a);
  ASSERT_TRUE(model.panelState().banner().has_value());
  EXPECT_TRUE(model.panelState().banner()->startsWith("That file couldn't be used: "))
      << model.panelState().banner()->toStdString();
  EXPECT_TRUE(model.missingMedia().contains("a1"));
}

TEST(DocumentOpening, CollectGivesClashingNamesTheirAssetId) {
  DocumentKit kit;
  Document document;
  QDir(kit.folder.path()).mkpath("a");
  QDir(kit.folder.path()).mkpath("b");
  QDir(kit.folder.path()).mkpath("c");
  QDir(kit.folder.path()).mkpath("package.zoetra/media");
  const QString first = writeImage(kit.folder.filePath("a/clip.png"), 40, 30);
  const QString second = writeImage(kit.folder.filePath("b/clip.png"), 30, 30);
  // Clashes with nothing in the project, but with the still.png already on disk in the package.
  // Both kinds of clash have to be noticed, or one file would overwrite another.
  const QString third = writeImage(kit.folder.filePath("c/still.png"), 20, 30);
  // Collected at an earlier session: the package already holds a different "still.png".
  writeImage(kit.folder.filePath("package.zoetra/media/still.png"), 10, 10);
  const SavedProject saved = projectOf({{first, first}, {second, second}, {third, third}});
  auto model = kit.model();
  model->setDocument(&document);
  model->load(saved.json, QUrl::fromLocalFile(kit.folder.filePath("package.zoetra")));
  settle(*model);
  ASSERT_EQ(model->phase().kind, PhaseKind::ready);
  EXPECT_FALSE(model->mediaIsCollected());

  // Names are given in asset order: the first clip.png keeps its name, the second becomes
  // a2-clip.png, and the third asset becomes a3-still.png.
  model->collectMedia();
  testing::nextTurn();
  const nlohmann::json collected = savedJSON(*model);
  EXPECT_EQ(collected["assets"][0]["path"], "media/clip.png");
  EXPECT_EQ(collected["assets"][1]["path"], "media/a2-clip.png");
  EXPECT_EQ(collected["assets"][2]["path"], "media/a3-still.png");
  // Keyed by the new name in the package, with the file to take the content from as the value.
  EXPECT_EQ(model->collectedMedia().at("a2-clip.png").toLocalFile(), second);
  // Three paths changed, but a single undo takes them back together.
  ASSERT_EQ(document.undoStack().count(), 1);
  EXPECT_EQ(document.undoStack().undoText(), "Collect Media");
  EXPECT_TRUE(model->mediaIsCollected());

  // Everything is collected by now, so a second call must not add an empty undo step.
  model->collectMedia();
  testing::nextTurn();
  EXPECT_EQ(document.undoStack().count(), 1);
}

TEST(DocumentOpening, AFileInARenamedFolderIsFoundThroughItsBookmark) {
  DocumentKit kit;
  QDir(kit.folder.path()).mkpath("album");
  const QString original = writeImage(kit.folder.filePath("album/a.png"), 40, 30);
  const SavedProject saved = projectOf({{original, original}});
  // Renamed after the project was made, so the stored path leads nowhere while the bookmark was
  // taken from the very same file.
  ASSERT_TRUE(QDir(kit.folder.path()).rename("album", "album 2026"));
  auto model = kit.model();
  model->load(saved.json, std::nullopt);
  settle(*model);
  ASSERT_EQ(model->phase().kind, PhaseKind::ready) << model->phase().text.toStdString();
  EXPECT_EQ(model->media().at("a1").url.toLocalFile(), kit.folder.filePath("album 2026/a.png"));
  EXPECT_TRUE(model->missingMedia().empty());
}

// A file whose modification time alone changed (touched, copied back from a backup) is the file the
// project was made with: it opens, and locating it again says nothing of another file.
TEST(DocumentOpening, AFileWhoseTimeAloneChangedIsTheSameFile) {
  DocumentKit kit;
  Document document;
  const QString a = writeImage(kit.folder.filePath("a.png"), 40, 30);
  const SavedProject saved = projectOf({{a, a}});
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(a).constData(), &info), 0);
  // utimensat() sets both times, so the access time is passed back as it was and the modification
  // time alone moves, by one hour.
  timespec times[2] = {info.st_atim, info.st_mtim};
  times[1].tv_sec += 3600;
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(a).constData(), times, 0), 0);

  DocumentWindowModel model(withPanel(kit, [&](const QString&) { return QUrl::fromLocalFile(a); }));
  model.setDocument(&document);
  model.load(saved.json, std::nullopt);
  settle(model);
  EXPECT_EQ(model.phase().kind, PhaseKind::ready) << model.phase().text.toStdString();
  EXPECT_TRUE(model.missingMedia().empty());
  // Looks before it reads, because at() would throw on a missing asset and hide the comparison.
  EXPECT_EQ(model.media().contains("a1") ? model.media().at("a1").url.toLocalFile() : QString(), a);
  model.relink(QString("a1"));
  // The phase stays ready during this relink, so settle() would return too early. The edited mark
  // is the sign that the new location has been stored.
  waitUntil([&] { return document.isEdited(); });
  EXPECT_EQ(model.phase().kind, PhaseKind::ready);
  EXPECT_FALSE(model.panelState().banner().has_value()) << model.panelState().banner()->toStdString();
}

TEST(DocumentOpening, RelinkInAReadyWindowStaysReady) {
  DocumentKit kit;
  Document document;
  const QString a = writeImage(kit.folder.filePath("a.png"), 40, 30);
  const QString b = writeImage(kit.folder.filePath("b.png"), 20, 30);
  const SavedProject saved = projectOf({{a, a}, {b, b}});
  QFile::remove(b);
  const QString found = kit.folder.filePath("found/b.png");
  QDir().mkpath(QFileInfo(found).path());
  // Same size and colour as b.png, so this is the original's content in another folder.
  writeImage(found, 20, 30);

  DocumentWindowModel model(withPanel(kit, [&](const QString&) { return QUrl::fromLocalFile(found); }));
  model.setDocument(&document);
  model.load(saved.json, std::nullopt);
  settle(model);
  ASSERT_EQ(model.phase().kind, PhaseKind::ready);
  ASSERT_TRUE(model.missingMedia().contains("a2"));
  model.relink(QString("a2"));
  EXPECT_EQ(model.phase().kind, PhaseKind::ready);  // never back to loading
  // Waits for the asset to leave the missing list, since the phase gives no sign of the end here.
  waitUntil([&] { return model.missingMedia().empty(); });
  EXPECT_EQ(model.phase().kind, PhaseKind::ready);
  EXPECT_EQ(savedJSON(model)["assets"][1]["path"], found.toStdString());
  EXPECT_TRUE(document.isEdited());
  // The document needs saving, yet there is no step to undo.
  EXPECT_EQ(document.undoStack().count(), 0);
}

TEST(DocumentOpening, CollectCountsOnWhenTheIdNameIsTakenToo) {
  DocumentKit kit;
  QDir(kit.folder.path()).mkpath("package.zoetra/media");
  QDir(kit.folder.path()).mkpath("a");
  QDir(kit.folder.path()).mkpath("b");
  const QString first = writeImage(kit.folder.filePath("a/clip.png"), 40, 30);
  const QString second = writeImage(kit.folder.filePath("b/clip.png"), 30, 30);
  // Takes the name that the second file would fall back to. Its choices are clip.png, used by the
  // first asset, then a2-clip.png, found on disk, then a2-2-clip.png, which is free.
  writeImage(kit.folder.filePath("package.zoetra/media/a2-clip.png"), 10, 10);
  const SavedProject saved = projectOf({{first, first}, {second, second}});
  auto model = kit.model();
  model->load(saved.json, QUrl::fromLocalFile(kit.folder.filePath("package.zoetra")));
  settle(*model);
  model->collectMedia();
  const nlohmann::json collected = savedJSON(*model);
  EXPECT_EQ(collected["assets"][0]["path"], "media/clip.png");
  EXPECT_EQ(collected["assets"][1]["path"], "media/a2-2-clip.png");
}

TEST(DocumentOpening, ClosingTheWindowStopsItsWork) {
  DocumentKit kit;
  auto model = kit.model();
  model->open(QUrl::fromLocalFile(writeImage(kit.folder.filePath("still.png"), 40, 30)));
  settle(*model);
  model->transport().play();
  ASSERT_TRUE(model->transport().isPlaying());
  TaskHandle exporting;
  TaskHandle estimating;
  // A copy of a handle shares its stop state, so the test can see through its own handles whether
  // the model asked the tasks to stop.
  model->exports().task() = exporting;
  model->exports().estimateTask() = estimating;
  // Drops the calls made by opening and playing, so that the pause found below comes from closing
  // the window.
  kit.preview->calls.clear();
  model->windowClosed();
  EXPECT_FALSE(model->transport().isPlaying());
  EXPECT_EQ(kit.preview->calls.back(), "pause");
  EXPECT_TRUE(exporting.stop.stop_requested());
  EXPECT_TRUE(estimating.stop.stop_requested());
}

TEST(DocumentOpening, NewProjectsGoToTheRecentList) {
  DocumentKit kit;
  auto model = kit.model();
  const QString still = writeImage(kit.folder.filePath("still.png"), 40, 30);
  model->open(QUrl::fromLocalFile(still));
  settle(*model);
  // The whole list is compared: the media file is noted once, under its own URL, though no project
  // has been saved yet.
  EXPECT_EQ(kit.recent, std::vector<QUrl>{QUrl::fromLocalFile(still)});
}

}  // namespace
}  // namespace zoetra
