// Asset and track operations: adding, positions, lookups, refusals and the locked-track rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit_fixture.h"
#include "project/ops.h"

namespace zt::project::testing {
namespace {

// Feeds JSON edits to an EditProject and reads the resulting model back, with trackIds turning the
// track list into strings that can be compared in order. A successful edit goes through
// expectApplied and then model checks, while a refused one is described by the edit, the path it
// is reported under and the message. The tests lean on the fixture's default project, which holds
// tracks t1, t2 (locked) and t3 and one asset a1, so a change there shifts the expected orders,
// numbers and range limits here.
std::vector<std::string> trackIds(const EditProject& p) {
  std::vector<std::string> ids;
  for (const Track& t : p.model().tracks) ids.emplace_back(t.id.view());
  return ids;
}

using Ids = std::vector<std::string>;

// The default name is "Track " plus the number of tracks after the add, so a fourth track is Track
// 4 wherever it is inserted. An empty or non-string name falls back to that default instead of
// being refused, and a missing index appends.
TEST(EditTracks, AddPlacesAndNamesTheTrack) {
  struct Case {
    std::string edit;
    Ids order;
    std::string name;  // of the new track "n"
  } cases[] = {
      {R"({"op":"track.add","id":"n"})", {"t1", "t2", "t3", "n"}, "Track 4"},
      {R"({"op":"track.add","id":"n","name":""})", {"t1", "t2", "t3", "n"}, "Track 4"},
      {R"({"op":"track.add","id":"n","name":5})", {"t1", "t2", "t3", "n"}, "Track 4"},
      {R"({"op":"track.add","id":"n","name":"Titles","index":0})", {"n", "t1", "t2", "t3"}, "Titles"},
      {R"({"op":"track.add","id":"n","index":1})", {"t1", "n", "t2", "t3"}, "Track 4"},
      {R"({"op":"track.add","id":"n","index":3})", {"t1", "t2", "t3", "n"}, "Track 4"},
      {R"({"op":"track.add","id":"T1"})", {"t1", "t2", "t3", "T1"}, ""},
  };
  for (const Case& c : cases) {
    // A fresh project per case, because an applied edit stays in the model and would shift the
    // next expected order.
    EditProject p;
    expectApplied(p, c.edit);
    EXPECT_EQ(trackIds(p), c.order) << c.edit;
    // The row that adds T1 creates no track n, so its name goes unchecked; it shows that T1 and t1
    // are different ids.
    if (auto n = Model::findTrack(p.model().tracks, "n")) {
      const Track& track = p.model().tracks[*n];
      EXPECT_EQ(track.name.view(), c.name) << c.edit;
      EXPECT_TRUE(track.clips.empty() && !track.hidden && !track.locked);
    }
  }
  // The number counts the tracks there are, so a name may repeat after a removal.
  EditProject p;
  // Removing t3 leaves two tracks, so the new one is the third and takes the name Track 3 again.
  expectApplied(p, R"({"op":"batch","ops":[{"op":"track.remove","id":"t3"},{"op":"track.add","id":"n"}]})");
  EXPECT_EQ(p.model().tracks[2].name.view(), "Track 3");
}

// The index applies after the track is taken out: moving t1 to 2 leaves t2 and t3 and inserts
// behind them, and moving t2 to 1 puts it back where it was. Without an index the track goes to
// the end.
TEST(EditTracks, MoveCountsPositionsWithoutTheMovedTrack) {
  struct Case {
    std::string edit;
    Ids order;
  } cases[] = {
      {R"({"op":"track.move","id":"t1","index":2})", {"t2", "t3", "t1"}},
      {R"({"op":"track.move","id":"t1"})", {"t2", "t3", "t1"}},
      {R"({"op":"track.move","id":"t3","index":0})", {"t3", "t1", "t2"}},
      {R"({"op":"track.move","id":"t2","index":1})", {"t1", "t2", "t3"}},
      {R"({"op":"track.move","id":"t2","index":2})", {"t1", "t3", "t2"}},
  };
  for (const Case& c : cases) {
    EditProject p;
    expectApplied(p, c.edit);
    EXPECT_EQ(trackIds(p), c.order) << c.edit;
  }
  EditProject single(R"({"schema_version":10,"tracks":[{"id":"only"}]})");
  expectApplied(single, R"({"op":"track.move","id":"only"})");
  // Taking the lone track out leaves an empty list, where 0 is the one valid position, so 1 is
  // already too far.
  expectRefused(single, R"({"op":"track.move","id":"only","index":1})", "index",
                "Track position 1 is out of range");
}

TEST(EditTracks, RemoveTakesTheClipsAlong) {
  EditProject p;
  expectApplied(p, R"({"op":"track.remove","id":"t2"})");  // locked, all the same
  EXPECT_EQ(trackIds(p), (Ids{"t1", "t3"}));
  // Continues on the project the first removal left, with t1 and t3; a project without tracks must
  // still be accepted.
  expectApplied(p,
                R"({"op":"batch","ops":[{"op":"track.remove","id":"t1"},{"op":"track.remove","id":"t3"}]})");
  EXPECT_TRUE(p.model().tracks.empty());
  EXPECT_EQ(p.model().assets.size, 1u);  // no operation removes media
}

TEST(EditTracks, Refusals) {
  // Rows that break two rules pin the order of checks: the id is judged before the index or name,
  // so a duplicate t1 with index -1 is reported under id. With three tracks an add accepts
  // positions 0 to 3 and a move 0 to 2. An integer that fits 64 bits gets the range message, while
  // a larger one is refused as no integer, like 1.0.
  expectRefusals({
      {R"({"op":"track.add"})", "id", "The edit needs \"id\""},
      {R"({"op":"track.add","id":5})", "id", "\"id\" must be a string"},
      {R"({"op":"track.add","id":null})", "id", "\"id\" must be a string"},
      {R"({"op":"track.add","id":"t1"})", "id", "A track with id t1 already exists"},
      {R"({"op":"track.add","id":""})", "tracks", "Track 3 has no id"},  // the operation takes it
      {R"({"op":"track.add","id":"t1","index":-1})", "id", "A track with id t1 already exists"},
      {R"({"op":"track.add","id":"n","index":4})", "index", "Track position 4 is out of range"},
      {R"({"op":"track.add","id":"n","index":-1})", "index", "Track position -1 is out of range"},
      {R"({"op":"track.add","id":"n","index":-9223372036854775808})", "index",
       "Track position -9223372036854775808 is out of range"},
      {R"({"op":"track.add","id":"n","index":1.0})", "index", "\"index\" must be an integer"},
      {R"({"op":"track.add","id":"n","index":"1"})", "index", "\"index\" must be an integer"},
      {R"({"op":"track.add","id":"n","index":null})", "index", "\"index\" must be an integer"},
      {R"({"op":"track.add","id":"n","index":99999999999999999999})", "index",
       "\"index\" must be an integer"},
      {R"({"op":"track.move","id":"t1","index":3})", "index", "Track position 3 is out of range"},
      {R"({"op":"track.move","id":"T1","index":"x"})", "id", "No track T1"},
      {R"({"op":"track.set","id":"nope","name":5})", "id", "No track nope"},
      {R"({"op":"track.set","id":["t","1"]})", "id", "\"id\" must be a string"},
      {R"({"op":"track.remove"})", "id", "The edit needs \"id\""},
      {R"({"op":"track.remove","id":"t4"})", "id", "No track t4"},
  });
}

TEST(EditAssets, AddAppendsOneStrictRecord) {
  EditProject p;
  // The record reader converts as it reads: the string "16" becomes 16, 9.0 becomes 9 and kind 1
  // becomes Image.
  expectApplied(p, R"({"op":"asset.add","asset":{"id":"a2","width":"16","height":9.0,"kind":1}})");
  ASSERT_EQ(p.model().assets.size, 2u);
  const Asset& added = p.model().assets[1];
  // Comparing whole records against a default Asset also checks the members the edit left out.
  Asset expected;
  expected.id = Str("a2");
  expected.kind = AssetKind::Image;
  expected.width = 16;
  expected.height = 9;
  EXPECT_EQ(added, expected);  // fps_den 1, duration 0, empty strings, no alpha

  // One message covers a missing height, an unknown member, a negative height, a kind in the wrong
  // case and a value that is no object.
  const std::string malformed = "asset is malformed";
  expectRefusals({
      {R"({"op":"asset.add"})", "asset", "asset.add needs \"asset\""},
      {R"({"op":"asset.add","asset":null})", "asset", malformed},
      {R"({"op":"asset.add","asset":"a3"})", "asset", malformed},
      {R"({"op":"asset.add","asset":{"id":"a3","width":1}})", "asset", malformed},
      {R"({"op":"asset.add","asset":{"id":"a3","width":1,"height":1,"size":2}})", "asset", malformed},
      {R"({"op":"asset.add","asset":{"id":"a3","width":1,"height":-1}})", "asset", malformed},
      {R"({"op":"asset.add","asset":{"id":"a3","width":1,"height":1,"kind":"Video"}})", "asset", malformed},
      {R"({"op":"asset.add","asset":{"id":"a1","width":1,"height":1}})", "asset.id",
       "An asset with id a1 already exists"},
      // Validation judges what the record reader lets through.
      {R"({"op":"asset.add","asset":{"id":"a3","width":0,"height":1}})", "assets", "Asset a3 has no size"},
      {R"({"op":"asset.set","id":5})", "id", "\"id\" must be a string"},
      {R"({"op":"asset.set"})", "id", "The edit needs \"id\""},
      {R"({"op":"asset.set","id":"A1"})", "id", "No asset A1"},
  });
}

// The lock guards a track's clips and the transitions between them, never the track itself.
TEST(EditTracks, LockedTrackRule) {
  EditProject p;
  // The fixture's t2 is locked, yet renaming, hiding and moving it pass, and it arrives at
  // position 0 with the lock intact.
  expectApplied(p, R"({"op":"batch","ops":[{"op":"track.set","id":"t2","name":"Renamed","hidden":true},
                        {"op":"track.move","id":"t2","index":0}]})");
  EXPECT_TRUE(p.model().tracks[0].locked);

  Track tracks[2];
  tracks[0].id = Str("t2");
  tracks[0].name = Str("Renamed");
  tracks[0].locked = true;
  tracks[1].id = Str("t1");
  Model model;
  // The list points at the local array, so the name change further down reaches the next unlocked
  // call without rebuilding the context.
  model.tracks = List<Track>{tracks, 2};
  base::ErrorDetail detail;
  base::json::Value edit;
  base::Arena arena;
  ops::OpContext c{arena, model, edit, detail};
  // The second argument is the track's position in the model; a refusal also fills detail with a
  // path and message.
  base::Status status = ops::unlocked(c, 0);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.err(), base::Err::Invalid);
  EXPECT_EQ(detail.path(), "track");
  EXPECT_EQ(detail.message(), "Renamed is locked");
  tracks[0].name = Str("");
  ASSERT_FALSE(ops::unlocked(c, 0).ok());
  EXPECT_EQ(detail.message(), "t2 is locked");  // the id stands in for an empty name
  EXPECT_TRUE(ops::unlocked(c, 1).ok());
}

}  // namespace
}  // namespace zt::project::testing
