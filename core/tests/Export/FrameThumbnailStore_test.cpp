// Tests of the frame thumbnails: what an update renders again, sizes, the byte budget.
#include "Export/FrameThumbnailStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>

#include "../Support/NarrowGlobalPool.h"
#include "ExportProjects.h"

namespace zoetra {
namespace {

using nlohmann::json;
using testing::flicksPerSecond;

// Lets the background work finish and its pictures arrive.
void settle() {
  // Bounds only a hang, which ends the executable, naming it.
  if (!FrameThumbnailStore::pool()->waitForDone(300'000))
    qFatal("the pool's work did not end within 5 minutes");
  QCoreApplication::processEvents();
}

QByteArray plainProject(int width, int height) {
  return testing::projectJSON(width, height, json::array(), json::array(), "#336699FF");
}

TEST(FrameThumbnailStoreTest, OnlyChangedTimesOrCanvasesRenderAgain) {
  FrameThumbnailStore store;
  const QByteArray project = plainProject(64, 32);
  const std::vector<int64_t> times{0, flicksPerSecond / 10, flicksPerSecond / 5};
  store.update(project, times, QStringLiteral("64x32"), {});
  settle();
  ASSERT_EQ(store.images().size(), 3u);
  EXPECT_EQ(store.framesRendered(), 3);
  const QImage& first = store.images().begin()->second;
  EXPECT_EQ(first.size(), QSize(120, 60));
  EXPECT_EQ(first.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(first.pixel(60, 30), qRgb(0x33, 0x66, 0x99));

  store.update(project, {times[2], times[0], times[1], times[0]}, QStringLiteral("64x32"), {});
  settle();
  EXPECT_EQ(store.framesRendered(), 3) << "reordered and duplicated times are the same times";

  store.update(project, {times[0], times[1], times[2], 3 * flicksPerSecond / 10}, QStringLiteral("64x32"),
               {});
  settle();
  EXPECT_EQ(store.framesRendered(), 4) << "only the added time";
  EXPECT_EQ(store.images().size(), 4u);

  int changes = 0;
  QObject::connect(&store, &FrameThumbnailStore::imagesChanged, [&] { ++changes; });
  store.update(project, times, QStringLiteral("64x33"), {});
  EXPECT_TRUE(store.images().empty()) << "a new canvas drops every picture at once";
  settle();
  EXPECT_EQ(store.framesRendered(), 7);
  EXPECT_EQ(store.images().size(), 3u);
  EXPECT_EQ(changes, 4);
}

TEST(FrameThumbnailStoreTest, ThumbnailsAre120WideAndAtLeastOneHigh) {
  EXPECT_EQ(FrameThumbnailStore::thumbnailHeight(1920, 1080), 67);
  EXPECT_EQ(FrameThumbnailStore::thumbnailHeight(100000, 10), 1);
  FrameThumbnailStore store;
  store.update(plainProject(4096, 16), {0}, QStringLiteral("wide"), {});
  settle();
  ASSERT_EQ(store.images().size(), 1u);
  EXPECT_EQ(store.images().begin()->second.size(), QSize(120, 1));
}

TEST(FrameThumbnailStoreTest, ProjectsThatDoNotLoadGiveNoPicturesAndNoError) {
  FrameThumbnailStore store;
  store.update(QByteArray("not json"), {0, 1}, QStringLiteral("x"), {});
  settle();
  EXPECT_TRUE(store.images().empty());
  EXPECT_EQ(store.framesRendered(), 0);
}

TEST(FrameThumbnailStoreTest, PassingTheByteBudgetEmptiesTheWholeMap) {
  // Each thumbnail of a 16 × 4096 canvas is 120 × 30,720 px (14,745,600 bytes): four fit in 64 MiB,
  // the fifth empties the map, and nothing comes back until an update changes something.
  FrameThumbnailStore store;
  size_t largest = 0;
  QObject::connect(&store, &FrameThumbnailStore::imagesChanged,
                   [&] { largest = std::max(largest, store.images().size()); });
  const QByteArray project = plainProject(16, 4096);
  const std::vector<int64_t> times{0, 1, 2, 3, 4};
  store.update(project, times, QStringLiteral("tall"), {});
  settle();
  EXPECT_EQ(largest, 5u);
  EXPECT_TRUE(store.images().empty());
  store.update(project, times, QStringLiteral("tall"), {});
  settle();
  EXPECT_TRUE(store.images().empty());
  EXPECT_EQ(store.framesRendered(), 5);
}

TEST(FrameThumbnailStoreTest, PicturesFinishedAfterTheStoreIsGoneAreDropped) {
  auto store = std::make_unique<FrameThumbnailStore>();
  int changes = 0;
  QObject::connect(store.get(), &FrameThumbnailStore::imagesChanged, [&] { ++changes; });
  store->update(plainProject(64, 32), {0, 1, 2}, QStringLiteral("k"), {});
  changes = 0;
  // Every picture is finished and queued for the main thread before the store goes.
  if (!FrameThumbnailStore::pool()->waitForDone(300'000))
    qFatal("the pool's work did not end within 5 minutes");
  ASSERT_EQ(store->framesRendered(), 3);
  ASSERT_EQ(changes, 0);
  store.reset();
  QCoreApplication::processEvents();  // a queued picture for a deleted store must not be delivered
  EXPECT_EQ(changes, 0);
}

// The main thread's large fills and image draws wait for Qt's raster engine on the global pool:
// thumbnails rendered there would hold its threads for as long as they take.
TEST(FrameThumbnailStoreTest, RendersWithoutAThreadOfTheGlobalPool) {
  FrameThumbnailStore store;  // outlives the held pool, which may still run its work at the end
  testing::NarrowGlobalPool global;
  ASSERT_TRUE(global.hold());
  store.update(plainProject(64, 32), {0, 1, 2}, QStringLiteral("k"), {});
  EXPECT_TRUE(global.eventually([&] { return store.images().size() == 3; }));
}

}  // namespace
}  // namespace zoetra
