// Tests of the transport, the export range, frame stepping and the output settings edits.
#include <gtest/gtest.h>

#include "App/Model/Transport/Timecode.h"
#include "DocumentTestKit.h"
#include "TimelineSecond.h"

namespace zoetra {
namespace {

using testing::DocumentKit;
using testing::nextTurn;

using testing::kSecond;

// A ready project whose constructor takes its length in seconds; the tests that pass none rely on
// 10 s, or 7,056,000,000 flicks.
struct TransportFixture : testing::ReadyDocument {
  using ReadyDocument::ReadyDocument;

  // Reads the range from the project snapshot and not from the transport, so the tests see what
  // was stored. It needs a project, as the snapshot is dereferenced unchecked.
  std::pair<std::int64_t, std::int64_t> range() const {
    return {model->snapshot()->output.rangeStart, model->snapshot()->output.rangeEnd};
  }
};

// The playhead stays within 0 and the last flick before the end: seeking to 20 s in a 10 s project
// gives 7,055,999,999, because the end itself is no longer part of the project. The preview must
// be paused before it is told to show the new position, and the list of its calls pins that order.
TEST(DocumentTransport, SeekClampsAndStopsPlayback) {
  TransportFixture f;
  f.model->transport().seek(-5);
  EXPECT_EQ(f.model->transport().playhead(), 0);
  f.model->transport().play();
  ASSERT_TRUE(f.model->transport().isPlaying());
  f.model->transport().seek(20 * kSecond);
  EXPECT_EQ(f.model->transport().playhead(), 7'055'999'999);
  EXPECT_FALSE(f.model->transport().isPlaying());
  const std::vector<std::string> tail(f.kit.preview->calls.end() - 3, f.kit.preview->calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"play", "pause", "show 7055999999"}));

  // Without a project the playhead can only be at 0.
  DocumentKit kit;
  auto empty = kit.model();
  empty->setPlayhead(99);
  empty->transport().seek(kSecond);
  EXPECT_EQ(empty->transport().playhead(), 0);
}

// The shortest range is 14,112,000 flicks, or 0.02 s. With 9.99 s for both ends there is no room
// after the start, so the start moves back: 7,056,000,000 - 14,112,000 = 7,041,888,000. At 0 the
// end moves forward instead. A project of 0.01 s is shorter than the minimum, and its range is the
// whole project.
TEST(DocumentTransport, RangesStayInsideAndAtLeastTheMinimum) {
  struct Case {
    double project;
    std::int64_t start, end;
    std::int64_t wantStart, wantEnd;
  };
  const std::vector<Case> cases = {
      {10, Flicks::from(9.99), Flicks::from(9.99), 7'041'888'000, 7'056'000'000},
      {10, -1, 0, 0, 14'112'000},
      {10, 2 * kSecond, 3 * kSecond, 2 * kSecond, 3 * kSecond},
      {0.01, 0, kSecond, 0, Flicks::from(0.01)},
  };
  for (const Case& c : cases) {
    TransportFixture f(c.project);
    f.model->transport().setRange(c.start, c.end);
    EXPECT_EQ(f.range(), std::make_pair(c.wantStart, c.wantEnd))
        << c.project << " " << c.start << " " << c.end;
  }
}

// Setting one end beyond the other pushes the other along. From the range 1 to 2 s, a start at 5 s
// puts the end 0.02 s after it; an end at 0 then pulls the start back to 0 and leaves the shortest
// range.
TEST(DocumentTransport, StartAndEndAtThePlayhead) {
  TransportFixture f;
  f.model->transport().setRange(kSecond, 2 * kSecond);
  nextTurn();
  f.kit.advance(2);
  f.model->transport().seek(5 * kSecond);
  f.model->transport().setStart();
  EXPECT_EQ(f.range(), std::make_pair(5 * kSecond, 5 * kSecond + DocumentWindowModel::minimumRange));
  f.model->transport().seek(0);
  f.model->transport().setEnd();
  // The type is spelled out because `make_pair` with a plain 0 would give a pair whose first
  // member is an `int`, not the type that `range()` returns.
  const std::pair<std::int64_t, std::int64_t> fromZero{0, DocumentWindowModel::minimumRange};
  EXPECT_EQ(f.range(), fromZero);
  EXPECT_EQ(f.document.undoStack().undoText(), "Change Range");
}

// The step is one second divided by the rate of the first video in asset order, rounded to a
// flick: 705,600,000 / 25 = 28,224,000, and 29.97 gives 23,543,544. Images and GIFs are passed
// over. A first video with rate 0 gives the default of 1/30 s, and the 25 fps video after it is
// not consulted.
TEST(DocumentTransport, FrameStepFollowsTheFirstLoadedVideo) {
  struct Case {
    std::vector<std::pair<MediaAsset::Kind, double>> media;  // in asset order
    std::int64_t step;
  };
  using Kind = MediaAsset::Kind;
  const std::vector<Case> cases = {
      {{{Kind::image, 0}, {Kind::video, 25}, {Kind::video, 60}}, 28'224'000},
      {{{Kind::video, 29.97}}, 23'543'544},
      {{{Kind::image, 0}, {Kind::gif, 0}}, 23'520'000},
      {{{Kind::video, 0}, {Kind::video, 25}}, 23'520'000},
  };
  for (const Case& c : cases) {
    DocumentKit kit;
    auto model = kit.model();
    EXPECT_EQ(model->transport().frameStep(), 23'520'000);
    ProjectSnapshot snapshot;
    ProjectSnapshot::Clip clip;
    // Gives the project a length of 10 s; in an empty one the playhead couldn't leave 0.
    clip.sourceOut = 10 * kSecond;
    snapshot.tracks.push_back({"t", "T", false, false, {clip}});
    for (std::size_t i = 0; i < c.media.size(); ++i) {
      const QString id = QString("a%1").arg(i);
      ProjectSnapshot::Asset record;
      record.id = id;
      snapshot.assets.push_back(record);
      MediaAsset file;
      file.kind = c.media[i].first;
      file.nominalFrameRate = c.media[i].second;
      model->registerMedia(file, id);
    }
    model->setSnapshot(snapshot);
    EXPECT_EQ(model->transport().frameStep(), c.step);
    model->transport().step(1);
    EXPECT_EQ(model->transport().playhead(), c.step);
    // Two steps back from one step in would be negative, so this also checks the clamp at 0.
    model->transport().step(-2);
    EXPECT_EQ(model->transport().playhead(), 0);
  }
}

// Both jumps go to the ends of the export range, not of the project. The end lies outside the
// range, so the jump stops one frame step before it, on the last frame that is exported.
TEST(DocumentTransport, GoToStartAndEnd) {
  TransportFixture f;
  f.model->transport().setRange(2 * kSecond, 4 * kSecond);
  f.model->transport().goToEnd();
  EXPECT_EQ(f.model->transport().playhead(), 4 * kSecond - 23'520'000);
  f.model->transport().goToStart();
  EXPECT_EQ(f.model->transport().playhead(), 2 * kSecond);
}

// From normal play, each press the same way doubles the rate up to 4, where the third press
// changes nothing. A press the other way drops straight to 1 in that direction instead of slowing
// down first.
TEST(DocumentTransport, ShuttleDoublesOneWayAndRestartsTheOther) {
  TransportFixture f;
  f.model->transport().play();
  std::vector<double> rates;
  for (int direction : {1, 1, 1, -1}) {
    f.model->transport().shuttle(direction);
    rates.push_back(f.model->preview().shuttleRate());
  }
  EXPECT_EQ(rates, (std::vector<double>{2, 4, 4, -1}));

  // A stopped transport starts at 1× whichever way.
  f.model->transport().pause();
  f.model->transport().shuttle(-1);
  EXPECT_TRUE(f.model->transport().isPlaying());
  EXPECT_EQ(f.model->preview().shuttleRate(), -1);

  // Direction 0 pauses, and on a transport already stopped it must not start playback.
  for (bool playing : {true, false}) {
    if (playing) f.model->transport().play();
    f.model->transport().shuttle(0);
    EXPECT_FALSE(f.model->transport().isPlaying());
    EXPECT_EQ(f.kit.preview->calls.back(), "pause");
  }
}

// The fixture's project is complete and only its phase is replaced, so it is the phase that holds
// playback back. The preview's call list shows that neither `play` nor `togglePlay` reached it.
TEST(DocumentTransport, PlayNeedsAReadyProject) {
  for (const DocumentPhase& phase :
       {DocumentPhase::loading("a.mp4"), DocumentPhase::failed("x"), DocumentPhase::empty(),
        DocumentPhase::missingMedia("a.mp4", "/a.mp4")}) {
    TransportFixture f;
    f.model->setPhase(phase);
    f.model->transport().play();
    f.model->transport().togglePlay();
    EXPECT_FALSE(f.model->transport().isPlaying());
    EXPECT_EQ(std::count(f.kit.preview->calls.begin(), f.kit.preview->calls.end(), "play"), 0);
  }

  // Playing leaves crop editing for the composition.
  TransportFixture f;
  f.model->setCropDraft(ProjectSnapshot::Crop{});
  f.model->transport().togglePlay();
  EXPECT_TRUE(f.model->transport().isPlaying());
  EXPECT_EQ(f.model->cropDraft(), std::nullopt);
  const std::vector<std::string> tail(f.kit.preview->calls.end() - 2, f.kit.preview->calls.end());
  // The preview has to leave the picture used for cropping before it starts, or it would play that
  // instead of the composition.
  EXPECT_EQ(tail, (std::vector<std::string>{"source none", "play"}));
  f.model->transport().togglePlay();
  EXPECT_FALSE(f.model->transport().isPlaying());
}

// Two edits half a second apart merge only if they change the same set of fields. The order of the
// names doesn't matter, but `lossy` followed by `lossy` with `temporal` stays two steps. `fps_den`
// alone gets the general title, unlike the full frame rate pair.
TEST(DocumentTransport, OutputEditTitlesAndKeys) {
  struct Case {
    nlohmann::json first, second;  // 0.5 s apart
    QString title;
    int steps;  // a shared key merges the two
  };
  const std::vector<Case> cases = {
      {{{"colors", 64}}, {{"colors", 32}}, "Change Color Count", 1},
      {{{"fps_num", 15}, {"fps_den", 1}}, {{"fps_den", 1}, {"fps_num", 10}}, "Change Frame Rate", 1},
      {{{"fps_den", 2}}, {{"fps_den", 3}}, "Change Settings", 1},
      {{{"lossy", 10}}, {{"lossy", 20}, {"temporal", 2}}, "Change Lossy Compression", 2},
      {{{"range_end", kSecond}}, {{"range_start", 0}, {"range_end", 2 * kSecond}}, "Change Range", 2},
  };
  for (const Case& c : cases) {
    TransportFixture f;
    f.model->setOutput(c.first);
    nextTurn();
    f.kit.advance(0.5);
    f.model->setOutput(c.second);
    nextTurn();
    auto& undo = f.document.undoStack();
    EXPECT_EQ(undo.count(), c.steps) << c.first.dump();
    // Index 0 is the oldest step, so the title checked is that of the first edit, merged or not.
    EXPECT_EQ(undo.text(0), c.title) << c.first.dump();
  }
}

// Negative times show as zero. Hundredths are rounded, 61.234 s giving .23 and 4500.005 s giving
// .01, and minutes run past 59 instead of turning into hours.
TEST(DocumentTransport, ClockText) {
  EXPECT_EQ(Timecode::clock(0), "00:00.00");
  EXPECT_EQ(Timecode::clock(-kSecond), "00:00.00");
  EXPECT_EQ(Timecode::clock(Flicks::from(61.234)), "01:01.23");
  EXPECT_EQ(Timecode::clock(Flicks::from(4500.005)), "75:00.01");
}

}  // namespace
}  // namespace zoetra
