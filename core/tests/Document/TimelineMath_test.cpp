// Tables over the timeline arithmetic: clip lengths, merge keys, viewport limits, snapping,
// edit points and track move targets.
#include <gtest/gtest.h>

#include "App/Edits/ClipEdits.h"
#include "App/Edits/EditPoints.h"
#include "App/Edits/TrackMoves.h"
#include "App/Edits/ViewportMath.h"
#include "Engine/EngineError.h"
#include "TimelineSecond.h"

namespace zoetra {
namespace {

using json = nlohmann::json;
using testing::kSecond;

// The length is the source range times 100 divided by the speed, in flicks of 705,600,000 to the
// second. One second at 200 gives 352,800,000; at 0 or -5 the speed counts as 1 and gives
// 70,560,000,000. 7 flicks at 300 are 2.33, cut to 2, and the largest range at 50 would double, so
// it stops at the maximum.
TEST(ClipEdits, LengthTreatsSpeedsBelowOneAsOnePercentAndNeverOverflows) {
  struct Row {
    std::int64_t in, out, speed, length;
  };
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  for (const Row& row : std::vector<Row>{{0, kSecond, 200, 352'800'000},
                                         {0, kSecond, 0, 70'560'000'000},
                                         {0, kSecond, -5, 70'560'000'000},
                                         {kSecond, 3 * kSecond, 100, 2 * kSecond},
                                         {0, 7, 300, 2},  // truncates
                                         {0, kMax, 50, kMax}}) {
    ProjectSnapshot::Clip clip;
    clip.sourceIn = row.in;
    clip.sourceOut = row.out;
    clip.speedPct = row.speed;
    EXPECT_EQ(clipLength(clip), row.length) << row.out << " at " << row.speed;
  }
}

// The key is "clip:", the clip's id, a colon and the field names joined by commas. Values do not
// enter it, so two edits of the same fields on one clip share a key.
TEST(ClipEdits, MergeKeyNamesTheSortedFieldsOnly) {
  struct Row {
    json fields;
    const char* key;
  };
  // Names sort by their bytes: "Z" comes before "a", and the accented letter after both. The names
  // id and op are left out, and null fields give the same key as an empty object.
  for (const Row& row :
       std::vector<Row>{{{{"opacity_pct", 50}, {"blend", "normal"}}, "clip:c1:blend,opacity_pct"},
                        {json::object(), "clip:c1:"},
                        {json(), "clip:c1:"},
                        {{{"id", "c9"}, {"op", "x"}, {"fit", "fill"}}, "clip:c1:fit"},
                        {{{"Z", 1}, {"a", 1}, {"\u00e9", 1}}, "clip:c1:Z,a,\u00e9"}}) {
    EXPECT_EQ(clipSetKey(QStringLiteral("c1"), row.fields).toStdString(), row.key) << row.fields.dump();
  }
  // The id and op among the fields must not replace the operation's own, or the edit would go to
  // clip c9 instead of c1.
  EXPECT_EQ(setOperation("clip.set", QStringLiteral("c1"), {{"id", "c9"}, {"op", "x"}, {"fit", "fill"}}),
            json({{"op", "clip.set"}, {"id", "c1"}, {"fit", "fill"}}));
}

// Zoom is in points per second and is held between 4 and 2400, so 1000 points at zoom 100 show 10
// s.
TEST(ViewportMath, ZoomSpanAndScrollLimit) {
  EXPECT_EQ(viewport::clampZoom(1), 4);
  EXPECT_EQ(viewport::clampZoom(9000), 2400);
  const std::int64_t span = viewport::visibleSpan(1000, 100);
  EXPECT_EQ(span, 10 * kSecond);
  EXPECT_EQ(viewport::visibleSpan(0, 100), kSecond / 100);  // a width under 1 point counts as 1
  struct Row {
    double seconds;
    std::int64_t limit;
  };
  // The limit is the duration less the span plus half a second here: 30 - 10 + 0.5 is 20.5 s, or
  // 14,464,800,000 flicks. A project exactly as long as the span still gets the half second, while
  // the shorter ones, 9.6 s and 0, get no scrolling.
  for (const Row& row : std::vector<Row>{{30, 14'464'800'000}, {10, 352'800'000}, {9.6, 0}, {0, 0}}) {
    EXPECT_EQ(viewport::scrollLimit(Flicks::from(row.seconds), span), row.limit) << row.seconds;
  }
  // A zero zoom or the longest project saturates rather than wrapping.
  EXPECT_EQ(viewport::visibleSpan(1000, 0), std::numeric_limits<std::int64_t>::max());
  EXPECT_GT(viewport::scrollLimit(std::numeric_limits<std::int64_t>::max(), span), 0);
}

TEST(ViewportMath, FitAndReveal) {
  struct Fit {
    double width, seconds, zoom;
  };
  // The duration is fitted into 95 % of the width: 950 points over 10 s give 95. Durations under a
  // second count as one, so 0.5 s gives 950 and not 1900. The last two rows, 2850 and 0.095 before
  // limiting, end at the zoom's bounds.
  for (const Fit& row : std::vector<Fit>{{1000, 10, 95}, {1000, 0.5, 950}, {3000, 0.1, 2400}, {10, 100, 4}}) {
    EXPECT_DOUBLE_EQ(viewport::fitZoom(row.width, Flicks::from(row.seconds)), row.zoom) << row.seconds;
  }
  const std::int64_t span = 10 * kSecond;
  // With true the time lands half a second after the left edge, 9.6 - 0.5 = 9.1; with false it
  // lands in the middle of the span, 9.6 - 5 = 4.6. At 9.5 the time still counts as in view and no
  // scroll is returned.
  EXPECT_EQ(viewport::revealScroll(Flicks::from(9.6), 0, span, true), Flicks::from(9.1));
  EXPECT_EQ(viewport::revealScroll(Flicks::from(9.6), 0, span, false), Flicks::from(4.6));
  EXPECT_EQ(viewport::revealScroll(Flicks::from(9.5), 0, span, true), std::nullopt);
  // 1 s lies left of a view that starts at 2 s, and centring it gives 1 - 5 = -4 s.
  EXPECT_EQ(viewport::revealScroll(kSecond, 2 * kSecond, span, false),
            -4 * kSecond);  // limited by the caller
  EXPECT_EQ(viewport::laneScrollLimit(3, 100), 56);
  // Without lanes the limit stops at 0 instead of going negative.
  EXPECT_EQ(viewport::laneScrollLimit(0, 100), 0);
}

// Earliest means first in the list, not in time: with 1100 listed before 900, a time of 1000 snaps
// to 1100. The tolerance is inclusive, so a distance of 100 snaps at 100 but not at 99. In the
// last row the distance does not fit in 64 signed bits and must still count as too far, not wrap
// to a small number.
TEST(EditPoints, SnapPrefersTheEarliestOfEqualDistances) {
  struct Row {
    std::int64_t time;
    std::vector<std::int64_t> targets;
    std::int64_t tolerance;
    std::optional<std::int64_t> snapped;
  };
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (const Row& row :
       std::vector<Row>{{1000, {900, 1100}, 100, 900},
                        {1000, {1100, 900}, 100, 1100},
                        {1000, {900, 1100}, 99, std::nullopt},
                        {1000, {}, 1'000'000, std::nullopt},
                        {1000, {5000, 1010, 990}, 10, 1010},
                        {std::numeric_limits<std::int64_t>::max(), {kMin}, 10, std::nullopt}}) {
    EXPECT_EQ(snapTime(row.time, row.targets, row.tolerance), row.snapped) << row.time;
  }
}

// The comparison is strict on both sides: from a playhead on the point at 2 s, next is 5 s and
// previous is 0. Past the last point or before the first there is no answer, and nothing wraps
// round.
TEST(EditPoints, NextAndPreviousNeverChooseThePlayhead) {
  const std::vector<std::int64_t> points = {0, 2 * kSecond, 5 * kSecond};
  struct Row {
    std::int64_t playhead;
    bool next;
    std::optional<std::int64_t> point;
  };
  for (const Row& row : std::vector<Row>{{2 * kSecond, true, 5 * kSecond},
                                         {2 * kSecond, false, 0},
                                         {5 * kSecond, true, std::nullopt},
                                         {0, false, std::nullopt},
                                         {kSecond, true, 2 * kSecond},
                                         {kSecond, false, 0}}) {
    EXPECT_EQ(adjacentEditPoint(points, row.playhead, row.next), row.point) << row.playhead << row.next;
  }
  // Without a project the start of the timeline is the only edit point.
  EXPECT_EQ(editPoints(nullptr), std::vector<std::int64_t>{0});
}

// Up means a higher index, so top is count - 1 and bottom is 0. A move that would end where the
// track already is gives no target. The row with no tracks matters because count - 1 would wrap to
// a huge unsigned index.
TEST(TrackMoves, TargetsAndTheMovesThatGoNowhere) {
  struct Row {
    std::size_t index, count;
    TrackMove move;
    std::optional<std::size_t> target;
  };
  for (const Row& row : std::vector<Row>{{1, 3, TrackMove::up, 2},
                                         {1, 3, TrackMove::down, 0},
                                         {1, 3, TrackMove::top, 2},
                                         {1, 3, TrackMove::bottom, 0},
                                         {2, 3, TrackMove::up, std::nullopt},
                                         {2, 3, TrackMove::top, std::nullopt},
                                         {0, 3, TrackMove::down, std::nullopt},
                                         {0, 3, TrackMove::bottom, std::nullopt},
                                         {0, 0, TrackMove::top, std::nullopt}}) {
    EXPECT_EQ(trackMoveTarget(row.index, row.count, row.move), row.target)
        << row.index << " of " << row.count << " move " << static_cast<int>(row.move);
  }
}

}  // namespace
}  // namespace zoetra
