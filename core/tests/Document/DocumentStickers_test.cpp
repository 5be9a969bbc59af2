// Tests of stickers and image overlays: where a sticker lands and how long it lasts, overlays from
// the panel, pasting from a clipboard of the test's own, the library notice and its timer, and the
// overlay clip list.
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMimeData>
#include <QTimer>
#include <thread>

#include "App/Model/Panels/DocumentPanels.h"
#include "App/Model/Stickers/StickerNotice.h"
#include "EditTestKit.h"
#include "Media/ImageFixtures.h"
#include "Media/StickerLibrary.h"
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

// A library on a folder of its own, and input files beside it.
struct Stickers {
  QTemporaryDir folder;
  StickerLibrary library{folder.filePath("library"), false};

  QUrl file(const QString& name, const QByteArray& bytes) {
    QFile out(folder.filePath(name));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return QUrl::fromLocalFile(out.fileName());
  }
  QUrl png(const QString& name, int seed) {
    return file(name, testing::pngBytes(testing::testPicture(4, 4, seed)));
  }
};

std::vector<json> addedClips(const json& saved, std::size_t fromTrack) {
  std::vector<json> clips;
  for (std::size_t t = fromTrack; t < saved["tracks"].size(); ++t) {
    for (const json& clip : saved["tracks"][t]["clips"]) clips.push_back(clip);
  }
  return clips;
}

TEST(Stickers, AStickerStartsHalfASecondBeforeTheEndAtMost) {
  EditDocument f(kTwoTracks);
  Stickers s;
  f.model->setPlayhead(3 * kSecond);
  f.model->setPlayhead(10 * kSecond);  // past the end: the clock takes it
  f.model->addSticker(s.png("star.png", 1), "picker");
  waitForTracks(f, 3);
  const json saved = f.saved();
  EXPECT_EQ(saved["tracks"][2]["name"], "Sticker 3");
  const json clip = saved["tracks"][2]["clips"][0];
  EXPECT_EQ(clip["start"], 4 * kSecond - kSecond / 2);
  EXPECT_EQ(clip["source_out"], 2 * kSecond);
  EXPECT_FLOAT_EQ(clip["transform"]["scale"].get<double>(), 0.35f);
  EXPECT_EQ(clip["transform"]["x"], 0.5);
  EXPECT_EQ(clip["transform"]["y"], 0.5);
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Add Sticker"));
  EXPECT_EQ(f.model->selectedClipID(), QString::fromStdString(clip["id"]));
  const std::vector<std::string> events = f.kit.events();
  EXPECT_NE(std::find(events.begin(), events.end(), "media.added kind=sticker via=picker"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "milestone.reached milestone=first_sticker"),
            events.end());

  // Selected by its own outcome, even with an earlier refusal's banner still showing.
  f.model->setClip("nope", {{"opacity_pct", 1}}, "Opacity");
  ASSERT_TRUE(f.model->panelState().banner().has_value());
  f.model->setPlayhead(0);
  f.model->addSticker(s.png("moon.png", 2), "picker");
  waitForTracks(f, 4);
  const json second = f.saved()["tracks"][3]["clips"][0];
  EXPECT_EQ(second["start"], 0);
  EXPECT_EQ(f.model->selectedClipID(), QString::fromStdString(second["id"]));
}

TEST(Stickers, AnUnreadableFileAddsNothing) {
  EditDocument f(kTwoTracks);
  Stickers s;
  const json before = f.saved();
  f.model->addSticker(s.file("x.png", "words"), "picker");
  waitUntil([&] { return f.model->panelState().banner().has_value(); });
  EXPECT_EQ(f.model->panelState().banner(), QStringLiteral("Couldn't add x.png: unsupported or unreadable."));
  EXPECT_EQ(f.saved(), before);
  EXPECT_TRUE(f.kit.applied.empty());
  EXPECT_TRUE(f.model->media().empty());
}

TEST(Stickers, OverlaysFromThePanelAreHalfSizeAndAsLongAsTheirGif) {
  EditDocument f(kTwoTracks);
  Stickers s;
  f.kit.chosen = {s.file("loop.gif", testing::gifBytes({40, 60}))};
  f.model->runAddOverlayPanel();
  waitForTracks(f, 3);
  ASSERT_EQ(f.kit.panels.size(), 1u);
  EXPECT_EQ(f.kit.panels[0].message, QStringLiteral("Add an image or GIF over the video"));
  EXPECT_FALSE(f.kit.panels[0].multiple);
  f.kit.chosen = {s.png("still.png", 3)};
  f.model->runAddOverlayPanel();
  waitForTracks(f, 4);
  f.kit.chosen = {};
  f.model->runAddOverlayPanel();  // cancelled

  const json saved = f.saved();
  EXPECT_EQ(saved["tracks"][2]["name"], "Overlay 3");
  EXPECT_EQ(saved["tracks"][3]["name"], "Overlay 4");
  EXPECT_EQ(saved["tracks"][2]["clips"][0]["source_out"], kSecond);  // 0.4 s + 0.6 s
  EXPECT_EQ(saved["tracks"][3]["clips"][0]["source_out"], 3 * kSecond);
  EXPECT_EQ(saved["tracks"][2]["clips"][0]["transform"]["scale"], 0.5);
  EXPECT_EQ(saved["tracks"][2]["clips"][0]["transform"]["x"], 0.5);
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Add Overlay"));
  std::vector<std::string> added;
  for (const std::string& line : f.kit.events()) {
    if (line.starts_with("media.added")) added.push_back(line);
  }
  EXPECT_EQ(added, (std::vector<std::string>{"media.added kind=gif_overlay via=panel",
                                             "media.added kind=image_overlay via=panel"}));
}

TEST(Stickers, PastingTakesImageFilesThenImageData) {
  struct Case {
    const char* name;
    bool pngFile, textFile, pngData;
    std::optional<std::string> imported;  // the library file's name; none: the banner
  };
  for (const Case& c : std::vector<Case>{{"a PNG file", true, false, true, "clip.png"},
                                         {"a text file and PNG data", false, true, true, "Pasted.png"},
                                         {"nothing", false, false, false, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    EditDocument f(kTwoTracks);
    Stickers s;
    QMimeData clipboard;
    QList<QUrl> urls;
    if (c.pngFile) urls << s.png("clip.png", 4);
    if (c.textFile) urls << s.file("notes.txt", "words");
    clipboard.setUrls(urls);
    if (c.pngData) clipboard.setData("image/png", testing::pngBytes(testing::testPicture(5, 5, 9)));
    EXPECT_EQ(DocumentWindowModel::pasteboardHasImage(&clipboard), c.pngFile);
    run(f.model->pasteImageAsSticker(&clipboard, &s.library));
    if (!c.imported) {
      EXPECT_EQ(f.model->panelState().banner(),
                QStringLiteral("There's no image on the clipboard. Copy an image (or an image "
                               "file), then paste it as a sticker."));
      continue;
    }
    ASSERT_EQ(s.library.stickers().size(), 1u);
    EXPECT_EQ(s.library.stickers()[0].url.fileName().toStdString(), *c.imported);
    waitForTracks(f, 3);
    EXPECT_EQ(f.saved()["tracks"][2]["name"], "Sticker 3");
    const std::vector<std::string> events = f.kit.events();
    EXPECT_NE(std::find(events.begin(), events.end(), "stickers.library action=paste countBucket=1"),
              events.end());
  }
  QMimeData image;
  image.setImageData(testing::testPicture(2, 2, 1));
  EXPECT_TRUE(DocumentWindowModel::pasteboardHasImage(&image));
}

QCoro::Task<> importOne(StickerLibrary* library, QUrl url) {
  std::vector<QUrl> urls{url};
  QCoro::Task<StickerImportResult> importing = library->importImages(std::move(urls), std::nullopt);
  co_await std::move(importing);
}

TEST(Stickers, TheNoticeCountsWhatTheLibraryDidAndTheStickersArePlaced) {
  EditDocument f(kTwoTracks);
  Stickers s;
  const QUrl known = s.png("known.png", 1);
  run(importOne(&s.library, known));

  run(f.model->addImagesAsStickers({s.png("a.png", 2), s.png("b.png", 3), known, s.file("x.png", "no")},
                                   &s.library, "drop"));
  EXPECT_EQ(f.model->stickerNotice().notice(),
            QStringLiteral("Added 2 stickers to your library · 1 was already there · 1 skipped (not an image "
                           "Zoetra can use)"));
  waitForTracks(f, 5);
  EXPECT_EQ(addedClips(f.saved(), 2).size(), 3u);
  const std::vector<std::string> events = f.kit.events();
  EXPECT_NE(std::find(events.begin(), events.end(), "stickers.library action=drop countBucket=2_3"),
            events.end());

  // Only duplicates: no notice, and the stickers still go onto the canvas.
  testing::setStickerNotice(*f.model, std::nullopt);
  run(f.model->addImagesAsStickers({known}, &s.library, "picker"));
  EXPECT_EQ(f.model->stickerNotice().notice(), std::nullopt);
  waitForTracks(f, 6);
}

TEST(Stickers, ALaterNoticeGetsItsFullTime) {
  EditDocument f(kTwoTracks);
  const std::chrono::milliseconds duration(1000);
  f.kit.stickerNoticeDuration = duration;
  f.model = f.kit.model();
  testing::open(*f.model, testing::projectOf(kTwoTracks), &f.document);

  f.model->noteStickers({{}, 1, 0, {}});
  EXPECT_EQ(f.model->stickerNotice().notice(), QStringLiteral("Added 1 sticker to your library"));
  const QTimer* timer = f.model->findChild<QTimer*>(QStringLiteral("stickerNoticeTimer"));
  ASSERT_NE(timer, nullptr);
  ASSERT_TRUE(timer->isActive());
  // Half the first notice's time passes. No events are processed meanwhile, so it cannot run out
  // however slow the machine is.
  while (timer->remainingTime() > duration.count() / 2)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const int left = timer->remainingTime();
  f.model->noteStickers({{}, 0, 2, {"a"}});
  EXPECT_EQ(f.model->stickerNotice().notice(),
            QStringLiteral("2 were already there · 1 skipped (not an image Zoetra can use)"));
  EXPECT_GT(timer->remainingTime(), left) << "the second notice starts its time afresh";
  int cleared = 0;
  QObject::connect(timer, &QTimer::timeout, [&] { ++cleared; });
  waitUntil([&] { return !f.model->stickerNotice().notice().has_value(); });
  EXPECT_EQ(cleared, 1);
}

TEST(Stickers, OverlayClipsGoFromTheTopTrackDown) {
  EXPECT_TRUE(EditDocument({{"t1", {{"c1", 0, 1}}}}).model->overlayClips().empty());
  EditDocument f({{"t1", {{"c1", 0, 1}}}, {"t2", {{"c2", 0, 1}, {"c3", 2, 1}}}, {"t3", {{"c4", 0, 1}}}});
  std::vector<std::string> pairs;
  for (const auto& [track, clip] : f.model->overlayClips())
    pairs.push_back((track.id + "/" + clip.id).toStdString());
  EXPECT_EQ(pairs, (std::vector<std::string>{"t3/c4", "t2/c2", "t2/c3"}));
}

}  // namespace
}  // namespace zoetra
