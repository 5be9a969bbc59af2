// Drops on the timeline canvas, built as drop events since a real drag blocks the event loop: the
// media bin's transitions onto cuts, its assets onto lanes or new tracks, files before text, and
// text that is no payload.
#include "Views/Timeline/TimelineDrop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include "App/Model/Panels/WindowPanels.h"
#include "Document/EditSliceKit.h"
#include "Media/ImageFixtures.h"
#include "Media/StickerLibrary.h"
#include "Views/Timeline/TimelineCanvas.h"

namespace zoetra {
namespace {

using testing::ClipRow;
using testing::EditWindow;

constexpr double kThird = 10.0 / 3;  // at the first zoom, 120 points a second, x 400

// Two tracks: t1 at the bottom with c1 | c2 meeting at x 400 and c2 | c3 at x 480, free from 6 s;
// t2 on top with two clips apart, free before 3.5 s. A loaded 3-second still "a1" to place.
struct DropFixture {
  EditWindow document{{{"t1", {{"c1", 0, kThird}, {"c2", kThird, 4 - kThird}, {"c3", 4, 2}}},
                       {"t2", {{"d1", 3.5, 1}, {"d2", 5, 1}}}}};
  DocumentWindowSlices& model = *document.model;
  TimelineCanvas canvas{model, model};

  DropFixture() {
    testing::setMedia(model, {{"a1", testing::addStill(model, "a1")}});
    document.kit.applied.clear();
    canvas.resize(900, 200);
    canvas.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&canvas));
  }
  // The y of a lane's middle: lane 0 is the top track, t2.
  double laneY(std::size_t lane) const { return canvas.geometry().laneTop(lane) + timeline::laneHeight / 2; }
  bool dropText(const QString& text, QPointF at) {
    QMimeData mime;
    mime.setText(text);
    return drop(mime, at);
  }
  bool drop(const QMimeData& mime, QPointF at) {
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &event);
    // The payload's work is queued behind the drop.
    QCoreApplication::processEvents();
    return event.isAccepted();
  }
};

TEST(TimelineDrop, ATransitionGoesOnTheNearestCutWithinReach) {
  struct Case {
    const char* name;
    double x;
    std::size_t lane;
    std::optional<std::pair<const char*, const char*>> cut;  // left and right clips
    bool banner;
  };
  const std::vector<Case> cases{
      {"40 points right of the cut", 440, 1, std::pair{"c1", "c2"}, false},
      {"40.5 points left of the cut", 359.5, 1, std::nullopt, true},
      {"right on the second cut", 480, 1, std::pair{"c2", "c3"}, false},
      {"on a track whose clips do not touch", 540, 0, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DropFixture f;
    EXPECT_TRUE(f.dropText(QStringLiteral("zoetra-transition:crossfade"), {c.x, f.laneY(c.lane)}));
    if (c.banner) {
      EXPECT_EQ(f.model.panels().banner(),
                QStringLiteral("Drop a transition on a cut between two clips that meet."));
      EXPECT_TRUE(f.document.kit.applied.empty());
      continue;
    }
    EXPECT_EQ(f.model.panels().banner(), std::nullopt);
    ASSERT_EQ(f.document.kit.applied.size(), 1u);
    EXPECT_EQ(f.document.kit.applied[0].actionName, QStringLiteral("Add Crossfade"));
    EXPECT_EQ(f.document.kit.applied[0].op["transition"]["left"], c.cut->first);
    EXPECT_EQ(f.document.kit.applied[0].op["transition"]["right"], c.cut->second);
  }
}

TEST(TimelineDrop, EquallyFarCutsGiveTheEarlierOne) {
  DropFixture f;
  // 40 points from both cuts: x 400 and x 480.
  EXPECT_TRUE(f.dropText(QStringLiteral("zoetra-transition:dip"), {440, f.laneY(1)}));
  ASSERT_EQ(f.document.kit.applied.size(), 1u);
  EXPECT_EQ(f.document.kit.applied[0].actionName, QStringLiteral("Add Dip to Color"));
  EXPECT_EQ(f.document.kit.applied[0].op["transition"]["left"], "c1");
}

TEST(TimelineDrop, AnAssetLandsOnItsLaneOrOnANewTrack) {
  struct Case {
    const char* name;
    QPointF at;  // y: -1 the ruler, -2 below the lanes, else a lane
    std::optional<const char*> track;
    std::int64_t start;
  };
  const std::vector<Case> cases{
      {"on the bottom lane", {840, 1}, "t1", Flicks::from(7.0)},
      {"on the top lane, left of zero", {-60, 0}, "t2", 0},
      {"on the ruler", {120, -1}, std::nullopt, Flicks::from(1.0)},
      {"below the lanes", {120, -2}, std::nullopt, Flicks::from(1.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DropFixture f;
    const double y = c.at.y() == -1 ? 10 : c.at.y() == -2 ? 190 : f.laneY(std::size_t(c.at.y()));
    EXPECT_TRUE(f.dropText(QStringLiteral("zoetra-asset:a1"), {c.at.x(), y}));
    ASSERT_EQ(f.document.kit.applied.size(), 1u);
    const nlohmann::json& ops = f.document.kit.applied[0].op["ops"];
    const nlohmann::json& clip = ops.back();
    EXPECT_EQ(clip["op"], "clip.add");
    EXPECT_EQ(clip["clip"]["start"], c.start);
    EXPECT_EQ(clip["clip"]["asset"], "a1");
    if (c.track) {
      EXPECT_EQ(ops.size(), 1u);
      EXPECT_EQ(clip["track"], *c.track);
    } else {
      ASSERT_EQ(ops.size(), 2u);
      EXPECT_EQ(ops[0]["op"], "track.add");
      EXPECT_EQ(clip["track"], ops[0]["id"]);
    }
  }
}

TEST(TimelineDrop, TextThatIsNoUsablePayloadChangesNothingAndSaysNothing) {
  const std::vector<QString> texts{
      QStringLiteral("hello"),
      QStringLiteral("zoetra-transition:spin"),
      QStringLiteral("zoetra-transition:"),
      QStringLiteral("zoetra-asset:nothing"),
      QStringLiteral("zoetra-asset:"),
  };
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    DropFixture f;
    // Taken all the same: the drop reports success.
    EXPECT_TRUE(f.dropText(text, {440, f.laneY(1)}));
    EXPECT_TRUE(f.document.kit.applied.empty());
    EXPECT_EQ(f.model.panels().banner(), std::nullopt);
  }
  // On the ruler a transition has no lane: nothing, and no banner.
  DropFixture f;
  EXPECT_TRUE(f.dropText(QStringLiteral("zoetra-transition:crossfade"), {400, 10}));
  EXPECT_TRUE(f.document.kit.applied.empty());
  EXPECT_EQ(f.model.panels().banner(), std::nullopt);
}

TEST(TimelineDrop, WorkQueuedForATrackThatWentAwayDoesNothing) {
  for (const QString& text :
       {QStringLiteral("zoetra-transition:crossfade"), QStringLiteral("zoetra-asset:a1")}) {
    SCOPED_TRACE(text.toStdString());
    DropFixture f;
    TimelineDrop drop(f.model, f.model, f.canvas.geometry());
    QMimeData mime;
    mime.setText(text);
    drop.perform(mime, {440, f.laneY(1)});
    // Before the queued work runs, t1 goes.
    testing::apply(f.model, {{"op", "track.remove"}, {"id", "t1"}});
    f.document.kit.applied.clear();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.document.kit.applied.empty());
    EXPECT_EQ(f.model.panels().banner(), std::nullopt);
  }
}

TEST(TimelineDrop, FilesAreTheDropAndItsTextIsLeftAlone) {
  DropFixture f;
  QTemporaryDir folder;
  StickerLibrary library(folder.filePath("Stickers"), false);
  QFile file(folder.filePath("dot.png"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(testing::pngBytes(testing::testPicture(8, 8, 3)));
  file.close();
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(file.fileName())});
  mime.setText(QStringLiteral("zoetra-asset:a1"));
  EXPECT_TRUE(TimelineDrop::accepts(mime));
  TimelineDrop(f.model, f.model, f.canvas.geometry(), &library).perform(mime, {240, f.laneY(1)});
  testing::waitUntil([&] { return !f.document.kit.applied.empty(); });
  QCoreApplication::processEvents();
  // The image went through the library to the timeline; the asset in the text was never placed.
  EXPECT_EQ(library.stickers().size(), 1u);
  const std::string applied = f.document.kit.applied.back().op.dump();
  EXPECT_NE(applied.find("asset.add"), std::string::npos) << applied;
  for (const auto& each : f.document.kit.applied) {
    EXPECT_EQ(each.op.dump().find("\"asset\":\"a1\""), std::string::npos) << each.op.dump();
  }

  // What the canvas takes while a drag hovers.
  QMimeData nothing;
  nothing.setData("application/x-other", "x");
  EXPECT_FALSE(TimelineDrop::accepts(nothing));
}

}  // namespace
}  // namespace zoetra
