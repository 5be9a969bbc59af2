// Tests of adding media to a document: files read into one batch with their tracks and clips, the
// banner naming what did not read, the range that follows the content, the media bin opening by
// itself once, the open panel's seam and placing a media-bin asset.
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>

#include "App/Model/Panels/DocumentPanels.h"
#include "EditTestKit.h"
#include "Media/ImageFixtures.h"
#include "Support/FixtureMovies.h"
#include "TimelineSecond.h"

namespace zoetra {
namespace {

using testing::EditDocument;
using testing::run;
using testing::TrackRow;
using testing::waitUntil;
using json = nlohmann::json;

using testing::kSecond;
// Drives a document model with real small files and checks the edit operations it applies, the
// saved project, the banner, the selection and the logged events. Files are read asynchronously:
// addMedia() is run to its end by run(), while opening a file or using the panel needs waitUntil()
// before the results are looked at. What was read goes in as one batch, sometimes followed by a
// second operation that extends the output range. Later tests cover refused batches, the media
// bin, placing an asset again and trimming.
constexpr std::int64_t kStill = 3 * kSecond;

// Makes input files in a temporary folder that is deleted with this object, so it has to live
// until the loading is over. The helpers report a failed write but still return the URL.
struct MediaFiles {
  QTemporaryDir folder;

  // Copies the shared fixture movie under the wanted name, leaving the original untouched. Its 20
  // frames at 10 fps last 2 s, a length later checks rely on.
  QUrl movie(const QString& name) {
    const QString path = folder.filePath(name);
    // QFile::copy refuses to replace a file, so an older one of that name is removed first.
    QFile::remove(path);
    EXPECT_TRUE(
        QFile::copy(QString::fromStdString(
                        testing::fixtureMovie({.width = 64, .height = 36, .fps = 10, .frames = 20}).string()),
                    path));
    return QUrl::fromLocalFile(path);
  }
  // The data is PNG whatever the name says, because the format is given explicitly.
  QUrl image(const QString& name) {
    const QString path = folder.filePath(name);
    EXPECT_TRUE(testing::testPicture(8, 6, 1).save(path, "PNG"));
    return QUrl::fromLocalFile(path);
  }
  QUrl gif(const QString& name) { return write(name, testing::gifBytes({50, 50})); }
  // The bytes are on disk once this returns, since the QFile closes when it leaves scope. It takes
  // arbitrary content, which also makes it the source of files that cannot be read.
  QUrl write(const QString& name, const QByteArray& bytes) {
    QFile file(folder.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return QUrl::fromLocalFile(file.fileName());
  }
};

// Two tracks, 2 s long, the range the whole project.
const std::vector<TrackRow> kTwoShortTracks = {{"t1", {{"c1", 0, 2}}}, {"t2", {}}};

// For batches only: the argument is const, and looking up "ops" in a const json object without
// that key is undefined behaviour. A lone operation such as output.set must not be passed.
std::vector<std::string> opsOf(const json& batch) {
  std::vector<std::string> names;
  for (const json& op : batch["ops"]) names.push_back(op["op"]);
  return names;
}

// Keeps the order of the log but only two kinds of line, so exact comparisons in the tests do not
// break when other events are logged.
std::vector<std::string> mediaEvents(const testing::DocumentKit& kit) {
  std::vector<std::string> lines;
  for (const std::string& line : kit.events()) {
    if (line.starts_with("media.added") || line.starts_with("view.changed")) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> trackNames(const json& saved) {
  std::vector<std::string> names;
  for (const json& track : saved["tracks"]) names.push_back(track["name"]);
  return names;
}

TEST(AddMedia, AFileOpenedIntoAReadyWindowJoinsItsProjectAtThePlayhead) {
  EditDocument f(kTwoShortTracks);
  MediaFiles files;
  f.model->setPlayhead(kSecond);
  f.model->open(files.image("late.png"));
  // open() returns before the file is read, so the saved project may only be looked at once an
  // operation has arrived.
  waitUntil([&] { return !f.kit.applied.empty(); });
  const json saved = f.saved();
  // The new track is named by kind and by its place in the project, here the third.
  EXPECT_EQ(trackNames(saved), (std::vector<std::string>{"t1", "t2", "Image 3"}));
  EXPECT_EQ(saved["tracks"][2]["clips"][0]["start"], kSecond);
  const auto events = mediaEvents(f.kit);
  EXPECT_NE(std::find(events.begin(), events.end(), "media.added kind=image via=open"), events.end());
}

TEST(AddMedia, UnreadableFilesAreNamedAndTheRestGoInAsOneStep) {
  EditDocument f(kTwoShortTracks);
  MediaFiles files;
  const QUrl text = files.write("a.mov", "this is not a movie");
  // The unreadable file stands between two good ones, to show that reading goes on after a
  // failure.
  run(f.model->addMedia({files.image("one.png"), text, files.image("two.png")}, 0, std::nullopt, "drop"));

  ASSERT_FALSE(f.kit.applied.empty());
  const testing::DocumentKit::Applied& add = f.kit.applied[0];
  // The name counts the files that were asked for, not the two that could be read.
  EXPECT_EQ(add.actionName, QStringLiteral("Add 3 Files"));
  // No coalescing key, so this step is not merged with a neighbouring one.
  EXPECT_EQ(add.coalesce, std::nullopt);
  // Each file's asset and track come before the clip that needs them, and the failed file leaves
  // no trace in the batch.
  EXPECT_EQ(opsOf(add.op), (std::vector<std::string>{"asset.add", "track.add", "clip.add", "asset.add",
                                                     "track.add", "clip.add"}));
  EXPECT_EQ(f.model->panelState().banner(), QStringLiteral("Couldn't add a.mov: unsupported or unreadable."));
  EXPECT_EQ(f.model->media().size(), 2u);
  EXPECT_EQ(mediaEvents(f.kit),
            (std::vector<std::string>{"media.added kind=image via=drop", "media.added kind=image via=drop"}));
  EXPECT_EQ(trackNames(f.saved()), (std::vector<std::string>{"t1", "t2", "Image 3", "Image 4"}));
  // Operation 5 is the last clip.add, so the clip of the last file read ends up selected.
  EXPECT_EQ(f.model->selectedClipID(), QString::fromStdString(add.op["ops"][5]["clip"]["id"]));
}

TEST(AddMedia, EveryFileFailingOnlyChangesTheBanner) {
  EditDocument f(kTwoShortTracks);
  f.model->setSelectedClipID(QStringLiteral("c1"));
  MediaFiles files;
  const json before = f.saved();
  // One file exists but holds no picture and the other does not exist; the banner names both in
  // the same way.
  run(f.model->addMedia(
      {files.write("x.png", "not a png"), QUrl::fromLocalFile(files.folder.filePath("gone.mov"))}, 0,
      std::nullopt, "drop"));
  EXPECT_TRUE(f.kit.applied.empty());
  EXPECT_EQ(f.model->panelState().banner(),
            QStringLiteral("Couldn't add x.png, gone.mov: unsupported or unreadable."));
  EXPECT_TRUE(mediaEvents(f.kit).empty());
  // The selection made before the attempt survives, as nothing new was there to select.
  EXPECT_EQ(f.model->selectedClipID(), QStringLiteral("c1"));
  EXPECT_EQ(f.saved(), before);
  EXPECT_TRUE(f.model->media().empty());
}

TEST(AddMedia, KindsGetTracksOfTheirOwnAndTheRangeFollowsOnlyAnUntouchedRange) {
  struct Case {
    const char* name;
    std::vector<TrackRow> tracks;
    std::int64_t rangeStart, rangeEnd;  // -1: as the project was made
    // Whether the output range is expected to grow with the added content.
    bool follows;
  };
  // The project is 2 s long. In "late start" the range still ends with the project, yet it does
  // not follow, because its start was moved.
  const std::vector<Case> cases = {
      {"whole project", kTwoShortTracks, -1, -1, true},
      {"empty project", {{"t1", {}}, {"t2", {}}}, -1, -1, true},
      {"shortened", kTwoShortTracks, 0, kSecond, false},
      {"late start", kTwoShortTracks, kSecond / 2, 2 * kSecond, false},
  };
  MediaFiles files;
  const QUrl movie = files.movie("clip.mov"), image = files.image("still.png"), gif = files.gif("loop.gif");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditDocument f(c.tracks);
    if (c.rangeEnd >= 0) {
      f.model->apply({{"op", "output.set"}, {"range_start", c.rangeStart}, {"range_end", c.rangeEnd}});
      // Forgets the operation that set the range, so that index 0 below is the adding itself.
      f.kit.applied.clear();
    }
    f.model->setPlayhead(kSecond);
    run(f.model->addMedia({movie, image, gif}, kSecond, std::nullopt, "open"));

    // The range is extended by an operation of its own after the batch, hence two where it follows
    // and one where it does not.
    ASSERT_EQ(f.kit.applied.size(), c.follows ? 2u : 1u);
    EXPECT_EQ(f.kit.applied[0].actionName, QStringLiteral("Add 3 Files"));
    const json saved = f.saved();
    EXPECT_EQ(trackNames(saved), (std::vector<std::string>{"t1", "t2", "Video 3", "Image 4", "GIF 5"}));
    for (int track = 2; track < 5; ++track) EXPECT_EQ(saved["tracks"][track]["clips"][0]["start"], kSecond);
    // The video clip covers the whole 2 s movie, whereas a still, having no length, is given 3 s.
    EXPECT_EQ(saved["tracks"][2]["clips"][0]["source_out"], 2 * kSecond);
    EXPECT_EQ(saved["tracks"][3]["clips"][0]["source_out"], kStill);
    EXPECT_EQ(mediaEvents(f.kit),
              (std::vector<std::string>{"media.added kind=video via=open", "media.added kind=image via=open",
                                        "media.added kind=gif via=open"}));
    EXPECT_TRUE(f.model->panelState().mediaBinVisible());
    EXPECT_EQ(f.model->selectedClipID(), QString::fromStdString(saved["tracks"][4]["clips"][0]["id"]));
    EXPECT_EQ(f.kit.preview->calls.back(), "show " + std::to_string(kSecond));
    if (c.follows) {
      const testing::DocumentKit::Applied& range = f.kit.applied[1];
      // The clips start at 1 s and the still is 3 s long, so the content ends at 4 s; the movie
      // ends earlier, at 3 s.
      EXPECT_EQ(range.op, json({{"op", "output.set"}, {"range_end", 4 * kSecond}}));
      // The extension has no name and carries a coalescing key, unlike the batch before it.
      EXPECT_EQ(range.actionName, std::nullopt);
      EXPECT_EQ(range.coalesce, QStringLiteral("add-media-range"));
      EXPECT_EQ(saved["output"]["range_end"], 4 * kSecond);
    } else {
      EXPECT_EQ(saved["output"]["range_end"], c.rangeEnd);
    }
  }
}

TEST(AddMedia, FilesDroppedOnATrackFollowOneAnother) {
  EditDocument f(kTwoShortTracks);
  MediaFiles files;
  const std::int64_t at = 5 * kSecond;
  // With a track given no track is added, and the clips cannot all start at the drop point: the
  // second begins where the first still ends, at 5 + 3 = 8 s.
  run(f.model->addMedia({files.image("a.png"), files.image("b.png")}, at, QStringLiteral("t2"), "drop"));
  ASSERT_FALSE(f.kit.applied.empty());
  EXPECT_EQ(opsOf(f.kit.applied[0].op),
            (std::vector<std::string>{"asset.add", "clip.add", "asset.add", "clip.add"}));
  const json clips = f.saved()["tracks"][1]["clips"];
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[0]["start"], at);
  EXPECT_EQ(clips[1]["start"], at + kStill);
}

TEST(AddMedia, ARefusedBatchChangesNothingButKeepsTheAssetsLoaded) {
  EditDocument f(kTwoShortTracks);
  MediaFiles files;
  const json before = f.saved();
  run(f.model->addMedia({files.image("a.png")}, 0, QStringLiteral("gone"), "drop"));
  // The kit records operations as they are handed over, so a refused one is listed too; the
  // unchanged project and the empty undo stack show that it had no effect.
  ASSERT_EQ(f.kit.applied.size(), 1u);
  EXPECT_EQ(f.kit.applied[0].actionName, QStringLiteral("Add Media"));
  EXPECT_EQ(f.saved(), before);
  ASSERT_TRUE(f.model->panelState().banner().has_value());
  // The banner tells of the refusal and not of a file that did not read, since the picture itself
  // loaded well.
  EXPECT_FALSE(f.model->panelState().banner()->startsWith(QStringLiteral("Couldn't add")));
  // Loading comes before the batch and is not taken back with it.
  EXPECT_EQ(f.model->media().size(), 1u);
  EXPECT_EQ(f.undo().count(), 0);
}

TEST(AddMedia, TheMediaBinOpensByItselfOncePerWindow) {
  EditDocument f(kTwoShortTracks);
  MediaFiles files;
  run(f.model->addMedia({files.image("a.png")}, 0, std::nullopt, "drop"));
  // One asset leaves the bin shut and the second opens it.
  EXPECT_FALSE(f.model->panelState().mediaBinVisible());
  run(f.model->addMedia({files.image("b.png")}, 0, std::nullopt, "drop"));
  EXPECT_TRUE(f.model->panelState().mediaBinVisible());
  EXPECT_TRUE(f.model->panelState().mediaBinOpenedAutomatically());
  // Once the bin has opened by itself this turns false, which is why closing it by hand below is
  // not undone by the third file.
  EXPECT_FALSE(f.model->panelState().mediaBinOpensItself());
  f.model->panelState().setMediaBinVisible(false);
  run(f.model->addMedia({files.image("c.png")}, 0, std::nullopt, "drop"));
  EXPECT_FALSE(f.model->panelState().mediaBinVisible());
  // The bin opening by itself is no view change of the person's; closing it is.
  EXPECT_EQ(mediaEvents(f.kit),
            (std::vector<std::string>{"media.added kind=image via=drop", "media.added kind=image via=drop",
                                      "view.changed control=media_bin value=off",
                                      "media.added kind=image via=drop"}));
}

TEST(AddMedia, ThePanelAsksForMoviesThenImagesAndAddsAtThePlayhead) {
  EditDocument f(kTwoShortTracks);
  MediaFiles files;
  f.model->setPlayhead(kSecond);
  f.model->runAddMediaPanel();  // cancelled
  // The request is recorded even though nothing was chosen, so its text and types can be checked
  // without a real dialog.
  ASSERT_EQ(f.kit.panels.size(), 1u);
  EXPECT_TRUE(f.kit.applied.empty());
  const OpenPanelRequest& request = f.kit.panels[0];
  EXPECT_EQ(request.message, QStringLiteral("Add videos, images or GIFs to the timeline"));
  std::vector<QString> types;
  for (const ContentType type : request.types) types.push_back(type.name());
  // The order matters: movie types come before picture types, and the general type leads each
  // group.
  EXPECT_EQ(types, (std::vector<QString>{"movie", "mpeg4-movie", "quicktime-movie", "image", "gif", "png",
                                         "jpeg", "heic", "webp", "tiff"}));
  EXPECT_TRUE(request.multiple);

  f.kit.chosen = {files.image("a.png")};
  f.model->runAddMediaPanel();
  waitUntil([&] { return !f.kit.applied.empty(); });
  EXPECT_EQ(f.kit.applied[0].actionName, QStringLiteral("Add Media"));
  EXPECT_EQ(f.saved()["tracks"][2]["clips"][0]["start"], kSecond);
  EXPECT_EQ(mediaEvents(f.kit), (std::vector<std::string>{"media.added kind=image via=panel"}));

  // The first filter joins the patterns of all the types given, and one filter for each type
  // follows in the same order.
  const QStringList filters = filePanelFilters({ContentType::movie, ContentType::png});
  EXPECT_EQ(filters, (QStringList{"All supported files (*.mp4 *.m4v *.mov *.qt *.png *.apng)",
                                  "Movies (*.mp4 *.m4v *.mov *.qt)", "PNG images (*.png *.apng)"}));
}

TEST(AddMedia, PlacingABinAssetAddsAClipAndMaybeATrack) {
  EditDocument f(kTwoShortTracks);
  MediaFiles files;
  // An unknown asset id is ignored without an operation.
  f.model->placeAsset(QStringLiteral("a-none"), 0, std::nullopt);
  EXPECT_TRUE(f.kit.applied.empty());

  // Adding to an existing track keeps the project at two tracks, so the one made by placing is the
  // third.
  run(f.model->addMedia({files.image("a.png")}, 0, QStringLiteral("t2"), "drop"));
  const QString asset = f.model->media().begin()->first;
  f.kit.applied.clear();
  f.model->placeAsset(asset, 7 * kSecond, std::nullopt);
  ASSERT_EQ(f.kit.applied.size(), 1u);
  EXPECT_EQ(f.kit.applied[0].actionName, QStringLiteral("Place Clip"));
  EXPECT_EQ(opsOf(f.kit.applied[0].op), (std::vector<std::string>{"track.add", "clip.add"}));
  json saved = f.saved();
  // A track made by placing is called "Track" and not after the kind of media, as one made by
  // adding is.
  EXPECT_EQ(trackNames(saved), (std::vector<std::string>{"t1", "t2", "Track 3"}));
  EXPECT_EQ(saved["tracks"][2]["clips"][0]["start"], 7 * kSecond);
  EXPECT_EQ(f.model->selectedClipID(), QString::fromStdString(saved["tracks"][2]["clips"][0]["id"]));

  // The only clip on t1 ends at 2 s, so 20 s is free; with the track named, just a clip is added.
  f.model->placeAsset(asset, 20 * kSecond, QStringLiteral("t1"));
  EXPECT_EQ(opsOf(f.kit.applied.back().op), (std::vector<std::string>{"clip.add"}));
  EXPECT_EQ(f.saved()["tracks"][0]["clips"].size(), 2u);
}

TEST(AddMedia, TrimmingAVideoClipIsBoundedByTheMedia) {
  EditDocument f(kTwoShortTracks);
  MediaFiles files;
  run(f.model->addMedia({files.movie("clip.mov"), files.image("a.png")}, 0, std::nullopt, "drop"));
  const json saved = f.saved();
  const QString video = QString::fromStdString(saved["tracks"][2]["clips"][0]["id"]);
  const QString still = QString::fromStdString(saved["tracks"][3]["clips"][0]["id"]);
  // Double speed and a shortened end leave 1 s of the movie unused, so the following trim has room
  // to grow up to the limit.
  f.model->setClip(video, {{"speed_pct", 200}, {"source_out", kSecond}}, "Speed");
  // The end asked for lies far beyond the movie, and source_out stops at its 2 s length. The
  // higher speed does not raise that limit, which is counted in the media's own time.
  f.model->trimClip(video, false, 10 * kSecond);
  f.model->trimClip(still, false, 100 * kSecond);
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Trim Clip"));
  const json after = f.saved();
  EXPECT_EQ(after["tracks"][2]["clips"][0]["source_out"], 2 * kSecond);
  // A still has no end of its own, so the same kind of trim goes through to the full 100 s.
  EXPECT_EQ(after["tracks"][3]["clips"][0]["source_out"], 100 * kSecond);
}

}  // namespace
}  // namespace zoetra
