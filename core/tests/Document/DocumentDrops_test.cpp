// Tests of drops on a document: what a window drop does in a ready window and in one that is not,
// and drops on the timeline, on real models with fixture media and a sticker library of their own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <utility>

#include "App/Model/Stickers/StickerNotice.h"
#include "EditTestKit.h"
#include "Media/ImageDrop.h"
#include "Media/ImageFixtures.h"
#include "Media/StickerLibrary.h"
#include "Support/FixtureMovies.h"
#include "TimelineSecond.h"
#include "TrackDrops.h"

namespace zoetra {
namespace {

using testing::EditDocument;
using testing::kTwoTracks;
using testing::run;
using testing::TrackRow;
using testing::waitForTracks;
using testing::waitUntil;
using json = nlohmann::json;

using testing::kSecond;

// Dropped files and a sticker library, each in a folder of their own.
struct Drops {
  // Declared before the library, whose initializer takes a path inside this folder. Members are
  // built in this order and destroyed in reverse, so the library goes before its folder is
  // deleted.
  QTemporaryDir folder;
  StickerLibrary library{folder.filePath("library"), false};

  // Copies a fixture movie of 10 frames at 10 fps, one second long, under the given name.
  // QFile::copy refuses to overwrite, so a name can be used once per Drops.
  QUrl movie(const QString& name) {
    const QString path = folder.filePath(name);
    EXPECT_TRUE(
        QFile::copy(QString::fromStdString(
                        testing::fixtureMovie({.width = 64, .height = 36, .fps = 10, .frames = 10}).string()),
                    path));
    return QUrl::fromLocalFile(path);
  }
  // The seed is passed on to testPicture, so a test that needs two different pictures passes two
  // seeds.
  QUrl png(const QString& name, int seed = 1) {
    const QString path = folder.filePath(name);
    EXPECT_TRUE(testing::testPicture(8, 6, seed).save(path, "PNG"));
    return QUrl::fromLocalFile(path);
  }
  // The bytes may sit in QFile's buffer until the file is closed, which happens when it goes out
  // of scope on return. The caller therefore gets a url to a complete file.
  QUrl gif(const QString& name) {
    QFile file(folder.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(testing::gifBytes({50, 50}));
    return QUrl::fromLocalFile(file.fileName());
  }
  // Makes an empty folder with the project's name. That is enough for a test that checks where the
  // url is handed, not what loading it gives.
  QUrl project(const QString& name) {
    QDir(folder.path()).mkdir(name);
    return QUrl::fromLocalFile(folder.filePath(name));
  }
  // The slash after the root keeps a sibling folder whose name merely begins like the library's
  // from counting as inside it.
  bool inLibrary(const QUrl& url) const { return url.toLocalFile().startsWith(library.userRoot() + "/"); }
};

// Each track above the two of the project: its name, and its clips' start and media file.
struct Added {
  std::string track;
  std::vector<std::pair<std::int64_t, QUrl>> clips;
};

// Reads the saved project for tracks and clips, and the model's media for the file behind each
// clip's asset. A clip whose asset has no media entry gets an empty url, so a comparison fails
// with a readable value instead of an exception. The result follows the project's track order.
std::vector<Added> addedTracks(const EditDocument& f) {
  std::vector<Added> added;
  const json saved = f.saved();
  // Starts at 2 because the documents given to this helper are opened from kTwoTracks; a fixture
  // with another number of tracks would shift the result.
  for (std::size_t t = 2; t < saved["tracks"].size(); ++t) {
    Added track{saved["tracks"][t]["name"], {}};
    for (const json& clip : saved["tracks"][t]["clips"]) {
      const QString asset = QString::fromStdString(clip["asset"]);
      const auto media = f.model->media().find(asset);
      track.clips.emplace_back(clip["start"], media == f.model->media().end() ? QUrl() : media->second.url);
    }
    added.push_back(track);
  }
  return added;
}

// The image is copied into the library and its clip uses that copy, while the movie's clip points
// at the dropped file itself.
TEST(WindowDrop, InAReadyWindowImagesBecomeStickersAndMoviesJoinAtThePlayhead) {
  EditDocument f(kTwoTracks);
  Drops d;
  // Moved off zero so that a movie placed at the playhead can be told from one placed at the
  // start.
  f.model->setPlayhead(kSecond);
  const QUrl movie = d.movie("walk.mp4");
  run(f.model->handleWindowDrop({{d.png("star.png"), movie}, {}}, &d.library));
  // Two tracks from the project and one for each dropped file.
  waitForTracks(f, 4);

  std::vector<Added> added = addedTracks(f);
  ASSERT_EQ(added.size(), 2u);
  // The two files are probed side by side, so either may make its track first.
  if (added[0].track.rfind("Video", 0) == 0) std::swap(added[0], added[1]);
  // The number in the name depends on which file was probed first, so just the beginning is
  // compared; rfind with position 0 is a starts-with test.
  EXPECT_EQ(added[0].track.rfind("Sticker ", 0), 0u) << added[0].track;
  ASSERT_EQ(added[0].clips.size(), 1u);
  EXPECT_TRUE(d.inLibrary(added[0].clips[0].second)) << added[0].clips[0].second.toString().toStdString();
  EXPECT_EQ(added[0].clips[0].second.fileName(), "star.png");
  EXPECT_EQ(added[1].track.rfind("Video ", 0), 0u) << added[1].track;
  EXPECT_EQ(added[1].clips, (std::vector<std::pair<std::int64_t, QUrl>>{{kSecond, movie}}));
  // One sticker: the movie was not imported along with the image.
  EXPECT_EQ(d.library.stickers().size(), 1u);
  EXPECT_TRUE(f.kit.openedElsewhere.empty());
}

// The same file goes through both entry points. handleWindowDrop names the track as a sticker and
// addDroppedMedia as a GIF, but both import the file and use the library's copy.
TEST(WindowDrop, AGifIsAStickerOnTheWindowAndAClipOfItsLibraryCopyOnTheTimeline) {
  {
    // Each half has a document and library of its own, so both new tracks are number 3 and neither
    // import can find the other's sticker.
    EditDocument f(kTwoTracks);
    Drops d;
    run(f.model->handleWindowDrop({{d.gif("loop.gif")}, {}}, &d.library));
    waitForTracks(f, 3);
    const std::vector<Added> added = addedTracks(f);
    EXPECT_EQ(added[0].track, "Sticker 3");
    EXPECT_TRUE(d.inLibrary(added[0].clips[0].second));
  }
  EditDocument f(kTwoTracks);
  Drops d;
  run(f.model->addDroppedMedia({{d.gif("loop.gif")}, {}}, kSecond, QStringLiteral("t2"), &d.library));
  waitForTracks(f, 3);
  const std::vector<Added> added = addedTracks(f);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].track, "GIF 3");  // one file goes on a track of its own
  ASSERT_EQ(added[0].clips.size(), 1u);
  EXPECT_EQ(added[0].clips[0].first, kSecond);
  EXPECT_TRUE(d.inLibrary(added[0].clips[0].second));
  EXPECT_EQ(f.model->stickerNotice().notice(), QStringLiteral("Added 1 sticker to your library"));
}

// One drop is split by kind: the project goes to openedElsewhere and leaves this document's tracks
// alone, while the movie beside it is still added here.
TEST(WindowDrop, AProjectOpensAsItsOwnDocumentBesideAMovieThatJoins) {
  EditDocument f(kTwoTracks);
  Drops d;
  const QUrl project = d.project("trip.zoetra"), movie = d.movie("walk.mp4");
  run(f.model->handleWindowDrop({{project, movie}, {}}, &d.library));
  waitForTracks(f, 3);
  EXPECT_EQ(f.kit.openedElsewhere, std::vector<QUrl>{project});
  const std::vector<Added> added = addedTracks(f);
  ASSERT_EQ(added.size(), 1u);
  // The playhead was not moved in this test, so the movie starts at 0.
  EXPECT_EQ(added[0].clips, (std::vector<std::pair<std::int64_t, QUrl>>{{0, movie}}));
  EXPECT_TRUE(d.library.stickers().empty());
}

// An image file opens from where it lies and is imported into the library as well. Image data has
// no file of its own, so the document opens the copy the library wrote.
TEST(WindowDrop, AnEmptyWindowOpensTheImageFileOrTheLibraryCopyOfImageData) {
  // Seed 5 here and seed 2 for the file ask for different pictures, so one sticker in the last row
  // means the data was left out, not merged as a duplicate.
  const QByteArray png = testing::pngBytes(testing::testPicture(8, 6, 5));
  struct Case {
    const char* name;
    bool file;
    bool data;
    bool libraryCopyOpens;
  };
  for (const Case& c : std::vector<Case>{{"an image file", true, false, false},
                                         {"image data alone", false, true, true},
                                         {"a file and image data", true, true, false}}) {
    SCOPED_TRACE(c.name);
    // No project is opened on this model, which is what makes it an empty window.
    testing::DocumentKit kit;
    std::unique_ptr<DocumentWindowModel> model = kit.model();
    Drops d;
    ImageDrop drop;
    if (c.file) drop.files.push_back(d.png("still.png", 2));
    if (c.data) drop.images.push_back({png, ContentType::png, QStringLiteral("Dragged")});
    run(model->handleWindowDrop(drop, &d.library));
    // The media read below is complete once the phase is ready, so the test waits for that rather
    // than trusting that run has finished the opening.
    waitUntil([&] { return model->phase().kind == DocumentPhase::Kind::ready; });
    ASSERT_EQ(d.library.stickers().size(), 1u);  // image data beside a file is not imported
    ASSERT_EQ(model->media().size(), 1u);
    const QUrl opened = model->media().begin()->second.url;
    EXPECT_EQ(d.inLibrary(opened), c.libraryCopyOpens);
    // The conditional evaluates just the operand it picks, which matters in the row with data
    // alone: there drop.files is empty and must not be indexed.
    EXPECT_EQ(opened, c.libraryCopyOpens ? d.library.stickers()[0].url : drop.files[0]);
    EXPECT_TRUE(kit.openedElsewhere.empty());
  }
}

// With media missing, the window keeps its phase, passes the movie to openedElsewhere and still
// imports the image into the library. An empty drop is then tried in three phases: missing media,
// empty and ready.
TEST(WindowDrop, AWindowThatCannotTakeTheFileHandsItOnAndAnEmptyDropDoesNothing) {
  testing::DocumentKit kit;
  std::unique_ptr<DocumentWindowModel> model = kit.model();
  Drops d;
  model->setPhase(DocumentPhase::missingMedia("walk.mp4", "/gone/walk.mp4"));
  const QUrl movie = d.movie("walk.mp4");
  run(model->handleWindowDrop({{movie, d.png("star.png")}, {}}, &d.library));
  // The image is not handed on; the library count on the next line shows where it went.
  EXPECT_EQ(kit.openedElsewhere, std::vector<QUrl>{movie});
  EXPECT_EQ(d.library.stickers().size(), 1u);
  EXPECT_EQ(model->phase().kind, DocumentPhase::Kind::missingMedia);

  run(model->handleWindowDrop({}, &d.library));
  model->setPhase(DocumentPhase::empty());
  run(model->handleWindowDrop({}, &d.library));
  // Still the one movie from the first drop, so neither empty drop added an entry.
  EXPECT_EQ(kit.openedElsewhere.size(), 1u);
  EXPECT_EQ(model->phase(), DocumentPhase::empty());

  EditDocument ready(kTwoTracks);
  const json before = ready.saved();
  run(ready.model->handleWindowDrop({}, &d.library));
  run(ready.model->addDroppedMedia({}, 0, std::nullopt, &d.library));
  // Lets a turn pass before checking, so that an edit put off to the next turn would be caught
  // too.
  testing::nextTurn();
  EXPECT_EQ(ready.saved(), before);
  // Stronger than comparing the saved project: no operation was sent at all, not even one that
  // leaves the project as it was.
  EXPECT_TRUE(ready.kit.applied.empty());
  EXPECT_EQ(ready.model->stickerNotice().notice(), std::nullopt);
}

// The lane id is the same in both drops; the number of files decides. One file gets a new track
// although t2 is named, and two files land on t2 back to back.
TEST(TimelineDrop, OneMovieGetsATrackOfItsOwnAndSeveralFollowOneAnotherOnTheLane) {
  EditDocument f(kTwoTracks);
  Drops d;
  const QUrl one = d.movie("one.mp4");
  run(f.model->addDroppedMedia({{one}, {}}, kSecond, QStringLiteral("t2"), &d.library));
  waitForTracks(f, 3);
  EXPECT_EQ(addedTracks(f)[0].clips, (std::vector<std::pair<std::int64_t, QUrl>>{{kSecond, one}}));

  const QUrl two = d.movie("two.mp4"), three = d.movie("three.mp4");
  // The second drop adds no track, so there is no track count to wait for. The test notes how many
  // edits were applied and waits for one more.
  const std::size_t applied = f.kit.applied.size();
  run(f.model->addDroppedMedia({{two, three}, {}}, kSecond, QStringLiteral("t2"), &d.library));
  waitUntil([&] { return f.kit.applied.size() > applied; });
  const json lane = f.saved()["tracks"][1]["clips"];
  ASSERT_EQ(lane.size(), 2u);
  EXPECT_EQ(lane[0]["start"], kSecond);
  // The first clip's length is read from the project rather than assumed to be one second, so the
  // check holds whatever length the probe reported.
  EXPECT_EQ(lane[1]["start"], kSecond + lane[0]["source_out"].get<std::int64_t>());
  // The third track is the one the first drop made.
  EXPECT_EQ(f.saved()["tracks"].size(), 3u);
}

TEST(TimelineDrop, AnImageDroppedTwiceIsImportedOnceAndBothClipsUseTheLibraryFile) {
  EditDocument f(kTwoTracks);
  Drops d;
  const QUrl star = d.png("star.png");
  // With no lane named, the image gets a track of its own, and so does the second drop below.
  run(f.model->addDroppedMedia({{star}, {}}, 0, std::nullopt, &d.library));
  waitForTracks(f, 3);
  run(f.model->addDroppedMedia({{star}, {}}, kSecond, std::nullopt, &d.library));
  waitForTracks(f, 4);
  const std::vector<Added> added = addedTracks(f);
  ASSERT_EQ(added.size(), 2u);
  EXPECT_TRUE(d.inLibrary(added[0].clips[0].second));
  // The second import finds the existing sticker and returns the same file, so two clips share one
  // url and the library does not grow.
  EXPECT_EQ(added[1].clips[0].second, added[0].clips[0].second);
  EXPECT_EQ(d.library.stickers().size(), 1u);

  // Image data joins the library files after the dropped files, in one step on the lane.
  const std::size_t applied = f.kit.applied.size();
  const QUrl movie = d.movie("walk.mp4");
  run(f.model->addDroppedMedia(
      {{movie},
       {{testing::pngBytes(testing::testPicture(8, 6, 9)), ContentType::png, QStringLiteral("Dragged")}}},
      0, QStringLiteral("t2"), &d.library));
  // One more applied edit must already hold both clips; if they came in two edits, the size check
  // below could see a single clip.
  waitUntil([&] { return f.kit.applied.size() > applied; });
  const json lane = f.saved()["tracks"][1]["clips"];
  ASSERT_EQ(lane.size(), 2u);
  EXPECT_EQ(f.model->media().at(QString::fromStdString(lane[0]["asset"])).url, movie);
  // The library builds the file name from the given title and the content type: Dragged as PNG
  // data becomes Dragged.png.
  EXPECT_EQ(f.model->media().at(QString::fromStdString(lane[1]["asset"])).url.fileName(), "Dragged.png");
}

}  // namespace
}  // namespace zoetra
