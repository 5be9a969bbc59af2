// Tests of the media a document holds: registering files, the main media file, the sources by
// asset index and the places an asset's file is looked for.
#include <gtest/gtest.h>

#include <QFile>

#include "App/Model/Media/MediaFiles.h"
#include "DocumentTestKit.h"
#include "Media/MediaBookmark.h"

namespace zoetra {
namespace {

using testing::DocumentKit;

MediaAsset file(const QString& name, MediaAsset::Kind kind = MediaAsset::Kind::video) {
  MediaAsset asset;
  asset.kind = kind;
  asset.url = QUrl::fromLocalFile("/media/" + name);
  asset.name = name;
  asset.width = 640;
  asset.height = 360;
  asset.rotation = 90;
  asset.frameDelaysCs = kind == MediaAsset::Kind::gif ? std::vector<int>{4, 8} : std::vector<int>{};
  return asset;
}

ProjectSnapshot::Asset record(const QString& id, const QString& path = {}, const QString& bookmark = {}) {
  ProjectSnapshot::Asset asset;
  asset.id = id;
  asset.name = id;
  asset.path = path;
  asset.bookmark = bookmark;
  return asset;
}

ProjectSnapshot projectWith(std::vector<ProjectSnapshot::Asset> assets) {
  ProjectSnapshot snapshot;
  snapshot.assets = std::move(assets);
  return snapshot;
}

TEST(DocumentMedia, RegisteringTakesTheIdOffTheMissingList) {
  DocumentKit kit;
  auto model = kit.model();
  model->setMissingMedia({{"a1", record("a1")}, {"a2", record("a2")}});
  int mediaSignals = 0;
  QObject::connect(&model->mediaFiles(), &MediaFiles::mediaChanged, [&] { ++mediaSignals; });

  model->registerMedia(file("one.mp4"), "a1");
  EXPECT_EQ(model->media().at("a1"), file("one.mp4"));
  EXPECT_EQ(model->missingMedia().size(), 1u);
  EXPECT_TRUE(model->missingMedia().contains("a2"));

  // A file registered again under its id replaces the first.
  model->registerMedia(file("two.gif", MediaAsset::Kind::gif), "a1");
  EXPECT_EQ(model->media().at("a1").name, "two.gif");
  EXPECT_EQ(mediaSignals, 2);
}

TEST(DocumentMedia, MainMediaAndSources) {
  DocumentKit kit;
  auto model = kit.model();
  EXPECT_EQ(model->asset(), std::nullopt);
  EXPECT_TRUE(model->mediaSources().empty());

  // Without a snapshot the lowest id wins, whatever the order of registration.
  model->registerMedia(file("c.mp4"), "a3");
  model->registerMedia(file("a.gif", MediaAsset::Kind::gif), "a1");
  EXPECT_EQ(model->asset()->name, "a.gif");
  EXPECT_TRUE(model->mediaSources().empty());

  // a2 is the first asset of the project but missing: the main media is a1's, the next in order.
  model->setSnapshot(projectWith({record("a2"), record("a1"), record("a3")}));
  EXPECT_EQ(model->asset()->name, "a.gif");
  model->setSnapshot(projectWith({record("a2"), record("a3"), record("a1")}));
  EXPECT_EQ(model->asset()->name, "c.mp4");

  // a1 loaded, a2 missing, a3 loaded: sources at the indexes 0 and 2.
  model->setSnapshot(projectWith({record("a1"), record("a2"), record("a3")}));
  const auto sources = model->mediaSources();
  ASSERT_EQ(sources.size(), 2u);
  const ExportSourceInfo gif{
      QUrl::fromLocalFile("/media/a.gif"), 90, MediaAsset::Kind::gif, {4, 8}, 640, 360};
  EXPECT_EQ(sources.at(0), gif);
  EXPECT_EQ(sources.at(2).url, QUrl::fromLocalFile("/media/c.mp4"));

  // A project none of whose assets is loaded falls back to the lowest loaded id.
  model->setSnapshot(projectWith({record("x")}));
  EXPECT_EQ(model->asset()->name, "a.gif");
}

TEST(DocumentMedia, CandidatesInOrder) {
  QTemporaryDir folder;
  const QString moved = folder.filePath("clip.mp4");
  QFile written(moved);
  ASSERT_TRUE(written.open(QIODevice::WriteOnly));
  written.write("x");
  written.close();
  const QString bookmark = MediaBookmark::make(moved);
  ASSERT_FALSE(bookmark.isEmpty());
  const QString gone = folder.filePath("gone.mp4");
  QFile::copy(moved, gone);
  const QString goneBookmark = MediaBookmark::make(gone);
  QFile::remove(gone);
  ASSERT_FALSE(goneBookmark.isEmpty());
  QString spaced = bookmark;
  spaced.insert(4, ' ');

  const QUrl package = QUrl::fromLocalFile("/projects/Trip.zoetra");
  struct Case {
    const char* name;
    ProjectSnapshot::Asset asset;
    std::optional<QUrl> package;
    std::vector<QUrl> expected;
  };
  const std::vector<Case> cases = {
      {"relative path in a package",
       record("a", "media/clip.mp4"),
       package,
       {QUrl::fromLocalFile("/projects/Trip.zoetra/media/clip.mp4")}},
      {"relative path without a package", record("a", "media/clip.mp4"), std::nullopt, {}},
      {"absolute path and a bookmark",
       record("a", "/old/clip.mp4", bookmark),
       package,
       {QUrl::fromLocalFile(moved), QUrl::fromLocalFile("/old/clip.mp4")}},
      {"bookmark with whitespace is no bookmark",
       record("a", "/old/clip.mp4", spaced),
       std::nullopt,
       {QUrl::fromLocalFile("/old/clip.mp4")}},
      {"bookmark of a file that is gone", record("a", "", goneBookmark), std::nullopt, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DocumentWindowModel::candidates(c.asset, c.package), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace zoetra
