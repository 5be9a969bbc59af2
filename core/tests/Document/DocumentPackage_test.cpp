// Tests of the project document: reading packages, writing them whole and atomically, its events,
// titles, closing, and the document controller around it.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTimer>
#include <atomic>
#include <thread>

#include "App/Model/Panels/DocumentPanels.h"
#include "DocumentPackageKit.h"
#include "Support/FixtureMovies.h"
#include "Support/WorkerGate.h"

namespace zoetra {
namespace {

using namespace zoetra::testing;

// The five packages are broken in different ways: a file where a folder belongs, a folder without
// project.json, one with nothing but media, one whose project.json is itself a folder, and one
// whose project.json has no bytes. All of them must end in the same error, so the reader has to
// check the kind and content of what it finds, not just that the name exists.
TEST(ProjectPackage, PackagesThatAreNotProjectsOpenNoDocument) {
  Harness h;
  const QDir root(h.kit.folder.path());
  writeFile(root.filePath("plain.zoetra"), "{}");
  root.mkpath("empty.zoetra");
  root.mkpath("nofile.zoetra/media");
  root.mkpath("folder.zoetra/project.json");
  writeFile(root.filePath("blank.zoetra/project.json"), "");
  for (const char* name :
       {"plain.zoetra", "empty.zoetra", "nofile.zoetra", "folder.zoetra", "blank.zoetra"}) {
    // The name serves both as the path and as the text expected in the message, which quotes the
    // file name with its extension.
    const Harness::Opened opened = h.open(root.filePath(name));
    ASSERT_TRUE(opened.error) << name;
    EXPECT_EQ(opened.document, nullptr);
    EXPECT_EQ(platformOf(opened.error), (PlatformError{"file", 259})) << name;
    EXPECT_EQ(messageOf(opened.error), "The file “" + std::string(name) +
                                           "” couldn't be opened because it isn't in the correct format.");
  }
  // A failed open leaves no trace: after five attempts the controller holds no document and the
  // recent list has gained no entry.
  EXPECT_TRUE(h.controller.documents().empty());
  EXPECT_TRUE(h.kit.recent.empty());
}

// Saves a package, closes its document and opens it again from disk, then checks two ways of
// meeting it a second time: opening it once more, which must give the same document, and
// re-reading it, which must keep the document and its model but replace the content.
TEST(ProjectPackage, OpensAPackageIntoItsWindowAndRereadsIntoTheSameModel) {
  Harness h;
  ZoetraProjectDocument* made = h.imported(writeImage(h.kit.folder.filePath("still.png")));
  made->model().collectMedia();
  const QString package = h.kit.folder.filePath("trip.zoetra");
  ASSERT_FALSE(h.save(*made, SaveOperation::save, package));
  made->close();
  // A plain file named "media" is no media folder.
  const QString plain = h.kit.folder.filePath("plain.zoetra");
  // This package holds the same project as trip.zoetra, so the difference in mediaNames() at the
  // end can come from nothing but the file standing in place of the media folder.
  writeFile(plain + "/project.json", made->model().projectJSONForSaving());
  writeFile(plain + "/media", "not a folder");

  const Harness::Opened opened = h.open(package);
  ASSERT_FALSE(opened.error) << messageOf(opened.error);
  auto* document = qobject_cast<ZoetraProjectDocument*>(opened.document);
  ASSERT_NE(document, nullptr);
  EXPECT_FALSE(opened.alreadyOpen);
  EXPECT_EQ(document->mediaNames(), std::set<QString>{"still.png"});
  EXPECT_FALSE(document->pendingProject());
  ASSERT_NE(document->model().window(), nullptr);
  EXPECT_EQ(document->model().window()->size(), QSize(1280, 800));
  EXPECT_EQ(document->model().window()->minimumSize(), QSize(960, 620));
  // Loading goes on after open() has returned. The window and the media names are there at once,
  // but the phase is settled after this wait and not before.
  waitUntil([&] { return document->model().phase().kind != Kind::loading; });
  EXPECT_EQ(document->model().phase().kind, Kind::ready);
  EXPECT_EQ(document->displayName(), "trip");
  EXPECT_EQ(document->model().window()->title(), "trip");
  EXPECT_FALSE(document->model().isReplaceable());
  EXPECT_EQ(h.kit.recent.back(), QUrl::fromLocalFile(package));

  // The same package again, through a link: the open document comes forward.
  QFile::link(package, h.kit.folder.filePath("alias.zoetra"));
  // The alias has another path than the open document, so comparing the paths as given would open
  // a second one. The match has to be made on what the link leads to.
  const Harness::Opened twice = h.open(h.kit.folder.filePath("alias.zoetra"));
  EXPECT_EQ(twice.document, document);
  EXPECT_TRUE(twice.alreadyOpen);
  EXPECT_EQ(h.controller.documents().size(), 1u);

  // A re-read goes to the same model at once.
  document->model().apply({{"op", "output.set"}, {"colors", 20}}, QString("Colors"));
  // The edit to 20 was never saved, and the package still holds 48, the value the project started
  // with. Finding 48 afterwards shows that the re-read replaced the model's content instead of
  // keeping the edit.
  document->readFrom(QUrl::fromLocalFile(package));
  EXPECT_FALSE(document->pendingProject());
  waitUntil([&] { return document->model().phase().kind != Kind::loading; });
  EXPECT_EQ(nlohmann::json::parse(document->model().projectJSONForSaving().toStdString())["output"]["colors"],
            48);

  const Harness::Opened plainOpened = h.open(plain);
  ASSERT_FALSE(plainOpened.error);
  EXPECT_TRUE(qobject_cast<ZoetraProjectDocument*>(plainOpened.document)->mediaNames().empty());
}

// Three values tell the states apart: 48 is in the explicitly saved project, 20 is autosaved over
// it and 30 is a later edit that is never written. The duplicate must carry 20, while both reverts
// must return to 48.
TEST(ProjectPackage, DuplicateCarriesTheProjectAsItStandsAndRevertGoesBackToTheSavedOne) {
  Harness h;
  ZoetraProjectDocument* made = h.imported(writeImage(h.kit.folder.filePath("still.png")));
  made->model().collectMedia();
  const QString package = h.kit.folder.filePath("trip.zoetra");
  ASSERT_FALSE(h.save(*made, SaveOperation::save, package));
  // Reads the value out of the JSON a save would write now, so it shows the state in memory.
  // colorsOnDisk below reads the package's project.json, and the two may differ until a write has
  // ended.
  const auto colors = [](const ZoetraProjectDocument& document) {
    return nlohmann::json::parse(document.model().projectJSONForSaving().toStdString())["output"]["colors"];
  };
  const auto colorsOnDisk = [&] {
    QFile file(package + "/project.json");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return nlohmann::json::parse(file.readAll().toStdString())["output"]["colors"];
  };
  made->model().apply({{"op", "output.set"}, {"colors", 20}}, QString("Colors"));
  ASSERT_TRUE(made->isEdited());
  // Autosaving writes the edit in place; it is not what Revert to Saved goes back to.
  ASSERT_FALSE(h.save(*made, SaveOperation::autosaveInPlace, package));
  ASSERT_EQ(colorsOnDisk(), 20);

  // duplicate() hands back a document that the controller does not list yet and that has no
  // window. The test adds it and makes its window before it waits for loading to end.
  ZoetraProjectDocument* copy = made->duplicate(h.controller);
  h.controller.addDocument(copy);
  copy->makeWindowControllers();
  waitUntil([&] { return copy->model().phase().kind != Kind::loading; });
  // The package's media are found from the untitled copy, and its first save takes them along.
  EXPECT_EQ(copy->model().phase().kind, Kind::ready) << copy->model().phase().text.toStdString();
  EXPECT_FALSE(copy->fileURL());
  EXPECT_EQ(copy->displayName(), "trip copy");
  // The copy takes the project as it stands, 20, and not the 48 a revert of the original would
  // give.
  EXPECT_EQ(colors(*copy), 20);
  const QString copied = h.kit.folder.filePath("copy.zoetra");
  ASSERT_FALSE(h.save(*copy, SaveOperation::save, copied));
  EXPECT_EQ(entries(copied + "/media"), QStringList{"still.png"});
  EXPECT_EQ(copy->displayName(), "copy");

  // Reverting changes both the model and the package, and neither is finished when the call
  // returns. The wait therefore needs both conditions: with the phase alone, colorsOnDisk could
  // still read the autosaved 20.
  made->revertToSaved();
  waitUntil([&] { return made->model().phase().kind != Kind::loading && !made->isWriting(); });
  EXPECT_EQ(colors(*made), 48);
  EXPECT_FALSE(made->isEdited());
  // The undo history goes with the reverted edits, so no undo can step back into a state that the
  // revert has dropped.
  EXPECT_EQ(made->undoStack().count(), 0);
  EXPECT_EQ(colorsOnDisk(), 48) << "the package holds the saved project again";

  // The saved project is kept, not read back: a package gone since is written anew.
  made->model().apply({{"op", "output.set"}, {"colors", 30}}, QString("Colors"));
  // With the folder gone there is nothing left to read 48 from, so the value must come from what
  // the document kept. colorsOnDisk finds a file again because the revert writes the whole
  // package.
  QDir(package).removeRecursively();
  made->revertToSaved();
  waitUntil([&] { return !made->isWriting(); });
  EXPECT_EQ(colors(*made), 48);
  EXPECT_EQ(made->undoStack().count(), 0);
  EXPECT_EQ(colorsOnDisk(), 48);
}

// The saved project outlives the document: a new document on the package (after a close, a quit
// or a crash) reverts to what the person saved, not to the last autosave.
TEST(ProjectPackage, RevertAfterReopeningGoesBackToTheSavedProject) {
  // The values in turn: 40 is saved, 20 and then 30 are autosaved in two sessions, and the revert
  // in a third gives 40. Then 50 is saved and 60 autosaved, and the next session reverts to 50.
  // The packages at the end are edited to 70 in memory and go back to the 50 they were opened
  // with.
  Harness h;
  const auto colors = [](const ZoetraProjectDocument& document) {
    return nlohmann::json::parse(document.model().projectJSONForSaving().toStdString())["output"]["colors"];
  };
  const auto colorsOnDisk = [](const QString& package) {
    QFile file(package + "/project.json");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return nlohmann::json::parse(file.readAll().toStdString())["output"]["colors"];
  };
  // Opens the package as a new session would and returns once loading has ended. It uses EXPECT_NE
  // because the ASSERT macros return without a value and so cannot stand in a function that
  // returns one.
  const auto reopened = [&](const QString& package) {
    auto* document = qobject_cast<ZoetraProjectDocument*>(h.open(package).document);
    EXPECT_NE(document, nullptr);
    waitUntil([&] { return document->model().phase().kind != Kind::loading; });
    return document;
  };
  const auto setColors = [](ZoetraProjectDocument& document, int value) {
    document.model().apply({{"op", "output.set"}, {"colors", value}}, QString("Colors"));
  };
  // Waits for both the reloaded model and the write, so that callers can look at memory and disk
  // straight afterwards.
  const auto revert = [](ZoetraProjectDocument& document) {
    document.revertToSaved();
    waitUntil([&] { return document.model().phase().kind != Kind::loading && !document.isWriting(); });
  };

  ZoetraProjectDocument* made = h.imported(writeImage(h.kit.folder.filePath("still.png")));
  const QString package = h.kit.folder.filePath("kept.zoetra");
  // Set before the first save, so that the saved project holds 40 and differs from the starting
  // value. A revert that fell back to a fresh project would show.
  setColors(*made, 40);
  ASSERT_FALSE(h.save(*made, SaveOperation::saveAs, package));
  setColors(*made, 20);
  ASSERT_FALSE(h.save(*made, SaveOperation::autosaveInPlace, package));
  made->close();

  ZoetraProjectDocument* document = reopened(package);
  EXPECT_EQ(colors(*document), 20) << "the autosaved edit opens";
  // Edited and autosaved again in this session, then gone once more.
  setColors(*document, 30);
  // This session opened the package at 20, an autosaved state. Its own autosave must pass the kept
  // 40 on and not put the 20 it started from in its place, or the revert in the next session would
  // end at 20.
  ASSERT_FALSE(h.save(*document, SaveOperation::autosaveInPlace, package));
  document->close();

  document = reopened(package);
  revert(*document);
  EXPECT_EQ(colors(*document), 40);
  EXPECT_EQ(colorsOnDisk(package), 40);
  EXPECT_FALSE(document->isEdited());

  // A later Save is the new saved project, in the next session too.
  setColors(*document, 50);
  // An explicit save moves the point to revert to: from here on it is 50, and the 40 kept so far
  // no longer counts.
  ASSERT_FALSE(h.save(*document, SaveOperation::save, package));
  setColors(*document, 60);
  ASSERT_FALSE(h.save(*document, SaveOperation::autosaveInPlace, package));
  document->close();
  document = reopened(package);
  revert(*document);
  EXPECT_EQ(colors(*document), 50);
  document->close();

  // Packages without a usable saved copy (earlier versions wrote none) go back to the project as
  // opened, as they always did.
  struct Case {
    const char* name;
    std::function<void(const QString& saved)> plant;
  };
  // What stands at saved-project.json in the four packages: nothing, a file without bytes, a
  // folder, and a link. The link leads to a JSON file outside the package holding \"{}\", so
  // following it would not give the 50 that is expected.
  const Case cases[] = {
      {"none", [](const QString&) {}},
      {"empty", [](const QString& saved) { writeFile(saved, ""); }},
      {"a folder", [](const QString& saved) { QDir().mkpath(saved); }},
      {"a link",
       [&](const QString& saved) {
         writeFile(h.kit.folder.filePath("elsewhere.json"), "{}");
         QFile::link(h.kit.folder.filePath("elsewhere.json"), saved);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString old = h.kit.folder.filePath(QString("old-%1.zoetra").arg(c.name));
    QDir().mkpath(old);
    // The last revert wrote 50 back into this project.json, so each old package opens at 50. That
    // is also the value its revert must reach.
    QFile::copy(package + "/project.json", old + "/project.json");
    c.plant(old + "/saved-project.json");
    document = reopened(old);
    // The edit stays in memory and is not autosaved, so the package's project.json still holds
    // what was opened.
    setColors(*document, 70);
    revert(*document);
    EXPECT_EQ(colors(*document), 50);
    document->close();
  }
}

// A saved project is shared as the person's umask says; a package they opened up by hand stays so
// through every autosave.
TEST(ProjectPackage, PackagesFollowTheUmaskAndKeepTheirPermissions) {
  Harness h;
  // Uses lstat, so a link would be judged by its own mode and not by its target's. The mask keeps
  // the permission bits and drops the file type, so results compare directly with values such as
  // 0755.
  const auto mode = [](const QString& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
  };
  ZoetraProjectDocument* document = h.imported(writeImage(h.kit.folder.filePath("still.png")));
  document->model().collectMedia();
  struct Case {
    mode_t umask;
    mode_t folder;
    mode_t file;
  };
  // A new folder starts from 0777 and a new file from 0666, less the bits of the umask. With 022
  // that gives 0755 and 0644, with 002 it gives 0775 and 0664, and with 077 it gives 0700 and
  // 0600.
  for (const Case& c : {Case{022, 0755, 0644}, Case{002, 0775, 0664}, Case{077, 0700, 0600}}) {
    SCOPED_TRACE(c.umask);
    // arg() writes the number in decimal, so the umask 022 gives \"shared-18.zoetra\", the package
    // used again below the loop.
    const QString package = h.kit.folder.filePath(QString("shared-%1.zoetra").arg(c.umask));
    const mode_t before = ::umask(c.umask);
    // The umask belongs to the whole process, so it is put back before the first assertion, which
    // could leave the test early and pass the changed mask on to later tests.
    const std::exception_ptr error = h.save(*document, SaveOperation::saveAs, package);
    ::umask(before);
    ASSERT_FALSE(error) << messageOf(error);
    EXPECT_EQ(mode(package), c.folder);
    EXPECT_EQ(mode(package + "/media"), c.folder);
    EXPECT_EQ(mode(package + "/project.json"), c.file);
  }

  const QString package = h.kit.folder.filePath("shared-18.zoetra");
  // 0750 is neither the 0755 this package was made with nor the 0700 a new folder would get under
  // the umask of 077 set below. It can be found after the autosave only if the mode was carried
  // over from the old package.
  ASSERT_EQ(::chmod(QFile::encodeName(package).constData(), 0750), 0);
  document->model().apply({{"op", "output.set"}, {"colors", 30}}, QString("Colors"));
  const mode_t before = ::umask(077);
  const std::exception_ptr error = h.save(*document, SaveOperation::autosaveInPlace, package);
  ::umask(before);
  ASSERT_FALSE(error) << messageOf(error);
  EXPECT_EQ(mode(package), 0750u);
}

// Anyone who can write the recovery folder can write a package's window frame: only four whole
// numbers of a positive size, none past a million, place a window.
TEST(ProjectPackage, AWindowFrameIsReadOnlyAsFourWholeNumbersOfAPositiveSize) {
  struct Case {
    const char* text;
    std::optional<QRect> frame;
  };
  // The order is x, y, width, height. A negative position is accepted, as is a line break at the
  // end. The rejected texts each break one rule: too few numbers, too many, a zero width, a
  // negative height, a fraction, a letter, and a number past the limit.
  const Case cases[] = {
      {"322 240 1280 800\n", QRect(322, 240, 1280, 800)},
      {"-40 10 900 700", QRect(-40, 10, 900, 700)},
      {"1 2 3", std::nullopt},
      {"1 2 3 4 5", std::nullopt},
      {"1 2 0 4", std::nullopt},
      {"1 2 3 -4", std::nullopt},
      {"1 2 3.5 4", std::nullopt},
      {"1 2 x 4", std::nullopt},
      {"99999999 0 10 10", std::nullopt},
  };
  Harness h;
  const QString package = h.kit.folder.filePath("kept.zoetra");
  writeFile(package + "/project.json", "{}");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    writeFile(package + "/window-frame", c.text);
    // An unusable frame gives an empty optional and not an error, so a bad window-frame file does
    // not keep the project from being read.
    EXPECT_EQ(ProjectPackage::read(package).windowFrame, c.frame);
  }
}

// Saves one document three times and compares the full listing of the package each time, so that
// anything extra fails the test as surely as anything missing.
TEST(ProjectPackage, SavesHoldExactlyTheProjectAndItsMedia) {
  Harness h;
  const QString a = writeImage(h.kit.folder.filePath("a/clip.png"));
  const QString b = writeImage(h.kit.folder.filePath("b/clip.png"), 30, 30);
  ZoetraProjectDocument* document = h.imported(a);
  DocumentWindowModel& model = document->model();
  const QString package = h.kit.folder.filePath("two.zoetra");

  // Nothing collected: no media folder.
  ASSERT_FALSE(h.save(*document, SaveOperation::save, package));
  EXPECT_EQ(entries(package), QStringList{"project.json"});
  QFile saved(package + "/project.json");
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), model.projectJSONForSaving());
  saved.close();
  EXPECT_FALSE(document->isEdited());
  EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(package));

  // Both files of one name land, the second under its asset id; a stray entry goes. The autosave
  // keeps the saved project beside the edited one.
  model.apply(
      {{"op", "asset.add"}, {"asset", MediaAsset::loadImage(QUrl::fromLocalFile(b)).engineAsset("a2")}});
  // asset.add tells the project about the second picture and registerMedia gives the model its
  // loaded media. Both must use the id \"a2\", which is also what tells the files apart in the
  // package: the first stays clip.png and the second becomes a2-clip.png.
  model.registerMedia(MediaAsset::loadImage(QUrl::fromLocalFile(b)), "a2");
  testing::nextTurn();
  model.collectMedia();
  // A save builds the package anew instead of patching the old one, so a file that belongs to
  // neither the project nor its media is not carried over.
  writeFile(package + "/stray.txt", "left over");
  ASSERT_FALSE(h.save(*document, SaveOperation::autosaveInPlace, package));
  EXPECT_EQ(entries(package), (QStringList{"media", "media/a2-clip.png", "media/clip.png", "project.json",
                                           "saved-project.json"}));
  EXPECT_EQ(document->mediaNames(), (std::set<QString>{"a2-clip.png", "clip.png"}));

  // The next save links what the package holds instead of copying it again; the saved project is
  // "project.json" itself again.
  const ino_t before = inode(package + "/media/clip.png");
  QFile::remove(a);  // the collected original is no longer needed
  model.apply({{"op", "output.set"}, {"colors", 30}}, QString("Colors"));
  ASSERT_FALSE(h.save(*document, SaveOperation::save, package));
  // An unchanged inode means the new package holds a hard link to the same file. The original was
  // deleted before this save, so the package's own file was the one source left.
  EXPECT_EQ(inode(package + "/media/clip.png"), before);
  EXPECT_EQ(entries(package), (QStringList{"media", "media/a2-clip.png", "media/clip.png", "project.json"}));
  // The folder around the package must hold no temporary package once the saves are done.
  EXPECT_TRUE(entries(h.kit.folder.path()).filter(".saving-").isEmpty());
}

// Fails a save in two places, first while the media are gathered and then just before the swap,
// and compares the old project.json byte for byte after each. A last save has no project at all.
TEST(ProjectPackage, AFailedSaveLeavesTheOldPackageAndTheEdits) {
  Harness h;
  const QString a = writeImage(h.kit.folder.filePath("a/first.png"));
  ZoetraProjectDocument* document = h.imported(a);
  const QString package = h.kit.folder.filePath("keep.zoetra");
  ASSERT_FALSE(h.save(*document, SaveOperation::save, package));
  QFile original(package + "/project.json");
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray before = original.readAll();
  original.close();

  // A collected file that can no longer be read fails the save, naming it.
  document->model().collectMedia();
  // Collecting does not copy the file at once; the save does. Deleting it in between makes the
  // save fail, unlike a file that an earlier save has already put into the package.
  QFile::remove(a);
  const std::exception_ptr unreadable = h.save(*document, SaveOperation::save, package);
  ASSERT_TRUE(unreadable);
  EXPECT_EQ(messageOf(unreadable), "The media file “first.png” couldn't be read.");
  EXPECT_EQ(platformOf(unreadable), (PlatformError{"posix", ENOENT}));
  EXPECT_TRUE(document->isEdited());
  EXPECT_EQ(entries(package), QStringList{"project.json"});
  // Opening the same path again reads whatever now stands there, so a package swapped in by
  // mistake would show as different bytes.
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  EXPECT_EQ(original.readAll(), before);
  original.close();

  // A failure just before the swap: the temporary package goes, the old one stays.
  document->model().collectedMedia().clear();
  // With nothing collected the missing first.png is no longer needed, so this save gets as far as
  // the swap. The edit makes the new project differ from the old one, which lets the comparison
  // below tell them apart.
  document->model().apply({{"op", "output.set"}, {"colors", 30}}, QString("Colors"));
  QString temporary;
  // The hook runs when the new package is written but has not yet taken the old one's place. What
  // it throws ends the save, and the errno inside comes out as the code of the reported error.
  document->beforeSwap = [&](const QString& path) {
    temporary = path;
    throw std::system_error(ENOSPC, std::generic_category(), "full");
  };
  const std::exception_ptr full = h.save(*document, SaveOperation::save, package);
  EXPECT_EQ(platformOf(full), (PlatformError{"posix", ENOSPC}));
  EXPECT_TRUE(QFileInfo(temporary).fileName().startsWith(".keep.zoetra.saving-")) << temporary.toStdString();
  EXPECT_FALSE(QFileInfo::exists(temporary));
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  EXPECT_EQ(original.readAll(), before);
  EXPECT_EQ(entries(h.kit.folder.path()).filter(".saving-"), QStringList{});

  // Without a project there is nothing to write.
  ZoetraProjectDocument empty(h.kit.services());
  // The save must fail without creating the package, so that no empty folder is left under the
  // chosen name.
  EXPECT_EQ(platformOf(h.save(empty, SaveOperation::save, h.kit.folder.filePath("none.zoetra"))),
            (PlatformError{"file", 512}));
  EXPECT_FALSE(QFileInfo::exists(h.kit.folder.filePath("none.zoetra")));
}

TEST(ProjectPackage, SaveEventsByOperation) {
  Harness h;
  ZoetraProjectDocument* document = h.imported(writeImage(h.kit.folder.filePath("still.png")));
  const QString package = h.kit.folder.filePath("events.zoetra");
  // Drops the events of the import, so that the ones read at the end come from the saves alone.
  h.kit.sink.clearDelivered();

  struct Case {
    SaveOperation operation;
    std::optional<QUrl> panel;
    std::vector<std::string> events;
  };
  // An untitled Save asks the panel; cancelling it notes the save as failed, with no failure report.
  h.saveAnswer = std::nullopt;
  bool cancelled = false;
  // The flag is checked right after the call with no wait, so a cancelled panel has to report
  // through the completion before saveDocument returns.
  document->saveDocument([&](std::exception_ptr error) {
    cancelled = platformOf(error) == PlatformError{"file", 3072};
  });
  EXPECT_TRUE(cancelled);
  ASSERT_EQ(h.saveRequests.size(), 1u);
  EXPECT_EQ(h.saveRequests[0].title, "Save");
  EXPECT_EQ(h.saveRequests[0].suggestedName, "still");
  EXPECT_EQ(h.saveRequests[0].extension, "zoetra");

  int ended = 0;
  // One counter serves all the saves. Each wait looks for the next number, so a save starts only
  // after the one before it has ended and the events keep a fixed order.
  auto count = [&](std::exception_ptr) { ++ended; };
  h.saveAnswer = QUrl::fromLocalFile(package);
  document->saveDocument(count);
  waitUntil([&] { return ended == 1; });
  document->model().apply({{"op", "output.set"}, {"colors", 30}}, QString("Colors"));
  document->autosave(count);
  waitUntil([&] { return ended == 2; });
  h.saveAnswer = QUrl::fromLocalFile(h.kit.folder.filePath("copy.zoetra"));
  document->saveDocumentAs(SaveOperation::saveTo, count);
  waitUntil([&] { return ended == 3; });
  EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(package));  // Save To leaves the document's file
  h.saveAnswer = QUrl::fromLocalFile(h.kit.folder.filePath("renamed.zoetra"));
  document->saveDocumentAs(SaveOperation::saveAs, count);
  waitUntil([&] { return ended == 4; });
  EXPECT_EQ(document->fileURL(), h.saveAnswer);
  EXPECT_EQ(document->displayName(), "renamed");

  std::vector<std::string> saves;
  for (const ZoetraEvent& event : h.kit.sink.delivered()) {
    if (event.name() != "project.saved") continue;
    saves.push_back(std::get<QString>(event.properties().at("via")).toStdString() + " " +
                    std::get<QString>(event.properties().at("outcome")).toStdString());
  }
  // Five attempts give four events: the cancelled Save counts as failed, Save, Save To and Save As
  // succeed, and the autosave between them notes nothing.
  EXPECT_EQ(saves, (std::vector<std::string>{"save operation_failed", "save success", "save_to success",
                                             "save_as success"}));
  EXPECT_TRUE(h.kit.sink.failures().empty());
}

TEST(ProjectPackage, TitlesOfDocuments) {
  Harness h;
  const QString movie = h.kit.folder.filePath("Holiday.mov");
  ASSERT_TRUE(
      QFile::copy(QString::fromStdString(
                      testing::fixtureMovie({.width = 32, .height = 18, .fps = 4, .frames = 4}).string()),
                  movie));
  ZoetraProjectDocument* fromMedia = h.imported(movie);
  EXPECT_EQ(fromMedia->displayName(), "Holiday");
  // Never saved: its window says so before the name.
  EXPECT_EQ(fromMedia->model().window()->title(), "*Holiday");

  auto* first = h.controller.makeUntitledDocument();
  auto* second = h.controller.makeUntitledDocument();
  EXPECT_EQ(first->displayName(), "Untitled 2");  // the imported document was the first
  EXPECT_EQ(second->displayName(), "Untitled 3");
  delete first;
  delete second;

  // A document built directly, without the controller, gets the plain name with no number.
  ZoetraProjectDocument plain(h.kit.services());
  EXPECT_EQ(plain.displayName(), "Untitled");
  // The title comes from the URL alone: the extension is dropped, and the test never creates the
  // file.
  plain.setFileURL(QUrl::fromLocalFile("/tmp/Saved Trip.zoetra"));
  EXPECT_EQ(plain.displayName(), "Saved Trip");
}

TEST(ProjectPackage, ClosingNotesReadyProjectsAndAsksAboutUntitledEdits) {
  Harness h;
  ZoetraProjectDocument* ready = h.imported(writeImage(h.kit.folder.filePath("still.png")));
  ASSERT_TRUE(ready->isEdited());

  // Edited and untitled, with nobody to ask: it stays open.
  std::optional<bool> may;
  // The answer arrives before canClose returns, as the check on the next line needs. No
  // confirmClose is set yet, and without it an untitled document with edits is refused.
  ready->canClose([&](bool answer) { may = answer; });
  EXPECT_EQ(may, false);

  // The export is cancelled by the close check, even when the document stays open.
  TaskHandle exportTask;
  // Stands in for a running export. Nothing runs behind it; the test looks only at whether a stop
  // was requested.
  ready->model().exports().task() = exportTask;
  ready->canClose([](bool) {});
  EXPECT_TRUE(ready->model().exports().task()->stop.stop_requested());

  // The replies are given in this order: cancel keeps the document open and discard lets it close.
  // The index moves on with each question, so a third question would need a third entry.
  std::vector<DocumentController::CloseChoice> answers{DocumentController::CloseChoice::cancel,
                                                       DocumentController::CloseChoice::discard};
  int asked = 0;
  h.controller.confirmClose = [&](Document&, std::function<void(DocumentController::CloseChoice)> reply) {
    reply(answers[asked++]);
  };
  ready->canClose([&](bool answer) { may = answer; });
  EXPECT_EQ(may, false);
  ready->canClose([&](bool answer) { may = answer; });
  EXPECT_EQ(may, true);

  h.kit.sink.clearDelivered();
  h.kit.preview->calls.clear();
  ready->close();
  EXPECT_TRUE(h.controller.documents().empty());
  ASSERT_EQ(h.events().size(), 1u);
  EXPECT_EQ(h.events()[0], "project.closed clipsBucket=1 tracksBucket=1");
  // The edits were discarded and not saved, so the event has to report them as unsaved.
  EXPECT_EQ(std::get<bool>(h.kit.sink.delivered()[0].properties().at("unsaved")), true);
  EXPECT_EQ(h.kit.preview->calls.back(), "pause");

  // A document whose file failed to open notes nothing, yet its window is told.
  writeFile(h.kit.folder.filePath("broken.png"), "not an image");
  // The document and its window exist before the file has been read, so the broken picture shows
  // up as a failed phase and not as an error from this call.
  ZoetraProjectDocument* failed = ZoetraProjectDocument::importing(
      QUrl::fromLocalFile(h.kit.folder.filePath("broken.png")), h.controller);
  h.controller.addDocument(failed);
  failed->makeWindowControllers();
  waitUntil([&] { return failed->model().phase().kind != Kind::loading; });
  ASSERT_EQ(failed->model().phase().kind, Kind::failed);
  h.kit.sink.clearDelivered();
  h.kit.preview->calls.clear();
  failed->close();
  EXPECT_TRUE(h.events().empty());
  EXPECT_EQ(h.kit.preview->calls.back(), "pause");
}

// An edited document that already has a file is saved in place during the review. No confirmClose
// is set here, and an untitled document would be refused in that case, so the answer true shows
// that nobody had to be asked.
TEST(ProjectPackage, TitledEditsSaveInPlaceBeforeClosingAndOnReview) {
  Harness h;
  ZoetraProjectDocument* document = h.imported(writeImage(h.kit.folder.filePath("still.png")));
  const QString package = h.kit.folder.filePath("titled.zoetra");
  ASSERT_FALSE(h.save(*document, SaveOperation::save, package));
  document->model().apply({{"op", "output.set"}, {"colors", 77}}, QString("Colors"));
  ASSERT_TRUE(document->isEdited());
  h.kit.sink.clearDelivered();

  std::optional<bool> proceed;
  h.controller.reviewUnsavedDocuments([&](bool answer) { proceed = answer; });
  waitUntil([&] { return proceed.has_value(); });
  EXPECT_EQ(proceed, true);
  EXPECT_FALSE(document->isEdited());
  EXPECT_TRUE(h.events().empty());  // an autosave notes no save event
  EXPECT_EQ(
      nlohmann::json::parse(ProjectPackage::read(package).projectJSON.toStdString())["output"]["colors"], 77);
}

// A failed autosave says so on the banner, the document stays edited, and the next save that
// works takes the banner away.
TEST(ProjectPackage, AFailedAutosaveIsShownAndTheNextSuccessClearsIt) {
  // make breaks the folder around the package and mend repairs it, so that the same document first
  // fails to autosave and then succeeds.
  struct Fault {
    const char* name;
    std::function<void(const QString& folder)> make;
    std::function<void(const QString& folder)> mend;
  };
  const std::vector<Fault> faults = {
      {"a read-only folder",
       [](const QString& folder) { ::chmod(QFile::encodeName(folder).constData(), 0555); },
       [](const QString& folder) { ::chmod(QFile::encodeName(folder).constData(), 0755); }},
      // The same failure where permissions do not hold (tests run as root): the folder is gone.
      {"a folder that became a file",
       [](const QString& folder) {
         QDir(folder).removeRecursively();
         writeFile(folder, "not a folder");
       },
       [](const QString& folder) {
         // The package went away with the folder, so the autosave after this has to write it whole
         // and cannot lean on an old one.
         QFile::remove(folder);
         QDir().mkpath(folder);
       }},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    // Root is not held back by mode bits, so the save would succeed and the failure expected below
    // would not come.
    if (std::string(fault.name) == "a read-only folder" && ::geteuid() == 0) continue;
    Harness h;
    ZoetraProjectDocument* document = h.imported(writeImage(h.kit.folder.filePath("still.png")));
    const QString folder = h.kit.folder.filePath("kept");
    QDir().mkpath(folder);
    const QString package = folder + "/trip.zoetra";
    ASSERT_FALSE(h.save(*document, SaveOperation::save, package));
    // Clears the banner first, so that the one found later must come from the failed autosave.
    document->model().panelState().setBanner(std::nullopt);

    fault.make(folder);
    document->model().apply({{"op", "output.set"}, {"colors", 31}}, QString("Colors"));
    bool ended = false;
    document->autosave([&](std::exception_ptr) { ended = true; });
    waitUntil([&] { return ended; });
    ASSERT_TRUE(document->model().panelState().banner());
    EXPECT_NE(document->model().panelState().banner()->indexOf("can't be written to"), -1)
        << document->model().panelState().banner()->toStdString();
    EXPECT_TRUE(document->isEdited());
    ASSERT_FALSE(h.kit.sink.failures().empty());
    EXPECT_EQ(h.kit.sink.failures().back().operation, ZoetraEvent::token("project.save"));

    fault.mend(folder);
    // Without this reset the wait below would end at once on the first autosave's result. No new
    // edit is needed, since the failure left the document edited.
    ended = false;
    document->autosave([&](std::exception_ptr) { ended = true; });
    waitUntil([&] { return ended; });
    EXPECT_EQ(document->model().panelState().banner(), std::nullopt);
    EXPECT_FALSE(document->isEdited());
  }
}

// Runs each write job on a thread of its own, joined when the test ends: the writer thread the
// test can hold.
struct ThreadWriteRunner {
  // The runner is shared by the whole process, so the one found here is kept and put back at the
  // end for the tests that follow.
  Document::WriteRunner saved = Document::sharedWriteRunner();
  std::vector<std::thread> threads;
  ThreadWriteRunner() {
    // The job list is reached through the captured this, so the object must stay where it was made
    // for as long as its runner is installed.
    Document::sharedWriteRunner() = [this](std::function<void()> job) {
      threads.emplace_back(std::move(job));
    };
  }
  ~ThreadWriteRunner() {
    // Joining waits for every job, including one held at a gate, so a test has to open its gate
    // before this object goes.
    for (std::thread& thread : threads) thread.join();
    Document::sharedWriteRunner() = saved;
  }
};

TEST(ProjectPackage, AWriteRunsOffTheMainThreadAndLaterSavesAndClosingWaitForIt) {
  Harness h;
  // Declared after the harness and therefore destroyed before it, so the writer threads have ended
  // while the harness and its documents still exist.
  ThreadWriteRunner runner;
  ZoetraProjectDocument* document = h.imported(writeImage(h.kit.folder.filePath("still.png")));
  const QString package = h.kit.folder.filePath("held.zoetra");

  testing::WorkerGate held;
  // Raised on the writer threads and read on the main thread, hence atomic.
  std::atomic<int> swaps = 0;
  document->beforeSwap = [&](const QString&) {
    ++swaps;
    held.pass();
  };

  std::vector<std::string> order;
  document->save(QUrl::fromLocalFile(package), SaveOperation::save,
                 [&](std::exception_ptr error) { order.push_back(error ? "first failed" : "first"); });
  EXPECT_TRUE(order.empty());
  EXPECT_TRUE(document->isWriting());
  // The main thread keeps turning while the writer is held.
  bool turned = false;
  QTimer::singleShot(0, [&] { turned = true; });
  // Waits for two things: the timer shows that the event loop runs during the write, and the count
  // shows that the writer has reached the gate. From then on the first save is surely in flight.
  waitUntil([&] { return turned && swaps == 1; });

  // A second save and a close check wait for the write in flight.
  document->model().apply({{"op", "output.set"}, {"colors", 40}}, QString("Colors"));
  document->save(QUrl::fromLocalFile(package), SaveOperation::save,
                 [&](std::exception_ptr error) { order.push_back(error ? "second failed" : "second"); });
  std::optional<bool> mayClose;
  document->canClose([&](bool may) {
    mayClose = may;
    order.push_back("close");
  });
  // Gives the event loop several chances to run whatever is queued, so that a second save or a
  // close that did not wait would show in order or swaps.
  for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(swaps, 1);

  // One call lets both writes through: the gate stays open for the second, which reaches it later.
  held.open();
  waitUntil([&] { return mayClose.has_value(); });
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "close"}));
  // The two saves are not merged. The first was begun before the colors became 40, so the 40 read
  // from disk below comes from the second.
  EXPECT_EQ(swaps, 2);
  EXPECT_EQ(mayClose, true);
  EXPECT_FALSE(document->isEdited());
  EXPECT_EQ(
      nlohmann::json::parse(ProjectPackage::read(package).projectJSON.toStdString())["output"]["colors"], 40);
}

// An edit made while the write runs is not in it: the document stays edited.
TEST(ProjectPackage, EditsDuringAWriteKeepTheDocumentEdited) {
  Harness h;
  ThreadWriteRunner runner;
  ZoetraProjectDocument* document = h.imported(writeImage(h.kit.folder.filePath("still.png")));
  testing::WorkerGate release;
  std::atomic<bool> swapping = false;
  // By the time this hook runs, the project is already in the new package. Waiting for the flag
  // makes sure that the edit to 41 comes too late for the write.
  document->beforeSwap = [&](const QString&) {
    swapping = true;
    release.pass();
  };
  bool ended = false;
  document->save(QUrl::fromLocalFile(h.kit.folder.filePath("edited.zoetra")), SaveOperation::save,
                 [&](std::exception_ptr) { ended = true; });
  waitUntil([&] { return swapping.load(); });
  document->model().apply({{"op", "output.set"}, {"colors", 41}}, QString("Colors"));
  release.open();
  waitUntil([&] { return ended; });
  // A finished write clears the edited mark only for the state it wrote. Clearing it here would
  // hide that 41 is not on disk, and closing could lose it.
  EXPECT_TRUE(document->isEdited());
}

}  // namespace
}  // namespace zoetra
