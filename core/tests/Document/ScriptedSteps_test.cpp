// The scripted document steps on real document models: two movie clips end to end on the first
// track, one environment map per case, read back through the snapshot, the seeks the preview was
// asked for and the undo names of what the steps applied.
#include "Diagnostics/ScriptedSteps.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QWindow>
#include <algorithm>
#include <functional>

#include "App/Model/Frames/OutputFrames.h"
#include "App/Model/Panels/DocumentPanels.h"
#include "EditTestKit.h"
#include "Support/FixtureMovies.h"

namespace zoetra {
namespace {

namespace Harness = ZoetraEvidenceHarness;
using Snapshot = ProjectSnapshot;
using testing::DocumentKit;

// One second in flicks, the unit of the model's times. Fractions such as 3/2, 7/10 and 6/10 of it
// come out whole: 7/10 is 493,920,000, so times can be compared exactly.
constexpr std::int64_t second = 705'600'000;

// A ready document made from a 2 s fixture movie, its clip placed a second time right after the
// first on the same track.
struct MovieDocument {
  // Declared before the model because the model is made from it: it is constructed first and
  // destroyed last.
  DocumentKit kit;
  std::unique_ptr<DocumentWindowModel> model = kit.model();
  QWindow window;
  std::vector<QString> measured;  // scenarios handed to the stand-in measurement

  // Opening finishes through the event loop, so the constructor turns the loop until the model is
  // ready, and only then reads the snapshot and places the second clip.
  MovieDocument() {
    const auto movie = testing::fixtureMovie({.width = 64, .height = 48, .fps = 10, .frames = 20});
    model->open(QUrl::fromLocalFile(QString::fromStdString(movie.string())));
    // Bounds the wait at a minute, so that a movie that never opens fails the expectation below
    // instead of hanging the test.
    const QDeadlineTimer guard(60'000);
    while (model->phase().kind != DocumentPhase::Kind::ready && !guard.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(model->phase().kind, DocumentPhase::Kind::ready);
    // Taken as a copy, since placing the asset changes the project that the snapshot describes.
    const Snapshot::Clip first = model->snapshot()->tracks.front().clips.front();
    // The length of the first clip serves as the start of the second. The movie's 20 frames at 10
    // per second last 2 s, so the clips cover 0 to 2 s and 2 to 4 s. The placed clip is left
    // selected, which many cases below rely on.
    model->placeAsset(first.asset, DocumentWindowModel::length(first), model->snapshot()->tracks.front().id);
    model->setWindow(&window);
    // The size that the window cases start from; a refused size must leave it at 800 by 500.
    window.resize(800, 500);
    // Opening and placing have left records of their own. With both lists emptied, names() and
    // shows() count only what comes afterwards.
    kit.applied.clear();
    kit.preview->calls.clear();
  }

  // Runs the steps to their end on the event loop, with a measurement that only notes its
  // scenario. Nothing is measured and no result file is written, so a case may name an output path
  // that does not exist.
  void run(const Environment& environment) {
    // The run holds this function and the model, and the fixture outlives both.
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters,cppcoreguidelines-avoid-capturing-lambda-coroutines)
    Harness::Measurement measure = [this](QString scenario, DocumentWindowModel&, QUrl) -> QCoro::Task<> {
      measured.push_back(scenario);
      co_return;
    };
    testing::run(Harness::runSteps(*model, environment, std::move(measure)));
  }
  // The undo names of the applied operations, in order. An operation without a name appears as
  // "-", so a comparison with an empty list also proves that no unnamed operation was applied.
  std::vector<QString> names() const {
    std::vector<QString> names;
    for (const DocumentKit::Applied& applied : kit.applied) names.push_back(applied.actionName.value_or("-"));
    return names;
  }
  const Snapshot::Track& track() const { return model->snapshot()->tracks.front(); }
  const Snapshot::Clip& first() const { return track().clips.front(); }
  // Counts how often the preview was asked to show exactly this time. The fake preview logs each
  // request as text, so 1.5 s is looked up as "show 1058400000".
  int shows(std::int64_t time) const {
    return int(
        std::count(kit.preview->calls.begin(), kit.preview->calls.end(), "show " + std::to_string(time)));
  }
};

// One row of the table below. `prepare` may be empty and is then skipped; `check` is called
// without a test and must be set.
struct Case {
  const char* name;
  Environment environment;
  std::function<void(MovieDocument&)> prepare;
  std::function<void(MovieDocument&)> check;
};

TEST(ScriptedSteps, EachStepActsOnlyOnAUsableValue) {
  using Names = std::vector<QString>;
  const Case cases[] = {
      {"split with a crossfade",
       {{"ZOETRA_SPLIT_AT", "1"}, {"ZOETRA_ADD_TRANSITION", "crossfade"}},
       {},
       [](MovieDocument& d) {
         // The split at 1 s cuts the first clip in two, and the placed clip makes three.
         EXPECT_EQ(d.track().clips.size(), 3u);
         ASSERT_EQ(d.model->snapshot()->transitions.size(), 1u);
         EXPECT_EQ(d.model->snapshot()->transitions.front().kind, Snapshot::TransitionKind::crossfade);
         // The split has to be applied first, since the transition goes on the cut it makes.
         EXPECT_EQ(d.names().front(), "Split Clip");
       }},
      {"split alone",
       {{"ZOETRA_SPLIT_AT", "1"}},
       {},
       [](MovieDocument& d) {
         EXPECT_EQ(d.track().clips.size(), 3u);
         EXPECT_TRUE(d.model->snapshot()->transitions.empty());
       }},
      {"a transition without a split",
       {{"ZOETRA_ADD_TRANSITION", "crossfade"}},
       {},
       [](MovieDocument& d) { EXPECT_EQ(d.names(), Names{}); }},
      {"split seconds beyond any flick count",
       {{"ZOETRA_SPLIT_AT", "1e300"}, {"ZOETRA_ADD_TRANSITION", "crossfade"}},
       {},
       [](MovieDocument& d) { EXPECT_EQ(d.names(), Names{}); }},
      {"filters blur and a blank sepia",
       {{"ZOETRA_ADD_FILTERS", "blur, sepia"}},
       [](MovieDocument& d) { d.model->selectClip(std::nullopt); },
       [](MovieDocument& d) {
         // Only the blur arrives: the blank after the comma stays part of the second word, which
         // then matches no filter.
         ASSERT_EQ(d.first().filters.size(), 1u);
         EXPECT_EQ(d.first().filters.front().kind, Snapshot::FilterKind::blur);
         EXPECT_EQ(d.model->selectedClipID(), d.first().id) << "the target is selected afterwards";
       }},
      {"a filter by its case name",
       {{"ZOETRA_ADD_FILTERS", "chromaKey"}},
       {},
       [](MovieDocument& d) { EXPECT_TRUE(d.model->selectedClip()->filters.empty()); }},
      {"a filter by its snake-case name",
       {{"ZOETRA_ADD_FILTERS", "chroma_key"}},
       {},
       [](MovieDocument& d) {
         // The placed clip is selected: it is the target.
         ASSERT_EQ(d.model->selectedClip()->filters.size(), 1u);
         // The snake-case word is the accepted spelling; the case above shows that "chromaKey"
         // adds nothing.
         EXPECT_EQ(d.model->selectedClip()->filters.front().kind, Snapshot::FilterKind::chromaKey);
         EXPECT_TRUE(d.first().filters.empty());
       }},
      {"animations pop in the loop and fade",
       {{"ZOETRA_ADD_ANIMATIONS", "pop:loop,fade"}},
       {},
       [](MovieDocument& d) {
         const std::vector<Snapshot::Animation> animations = d.model->selectedClip()->animations;
         ASSERT_EQ(animations.size(), 2u);
         EXPECT_EQ(animations[0].kind, Snapshot::AnimationKind::pop);
         // The word after the colon sets the phase. "fade" has none and takes the default phase of
         // its kind.
         EXPECT_EQ(animations[0].phase, Snapshot::AnimationPhase::loop);
         EXPECT_EQ(animations[1].kind, Snapshot::AnimationKind::fade);
         EXPECT_EQ(animations[1].phase,
                   DocumentWindowModel::defaultAnimation(Snapshot::AnimationKind::fade).phase);
       }},
      {"an animation in a phase that is none",
       {{"ZOETRA_ADD_ANIMATIONS", "pop:sideways"}},
       {},
       [](MovieDocument& d) {
         ASSERT_EQ(d.model->selectedClip()->animations.size(), 1u);
         // An unknown phase does not cost the animation: it is added with its kind's default
         // phase.
         EXPECT_EQ(d.model->selectedClip()->animations[0].phase,
                   DocumentWindowModel::defaultAnimation(Snapshot::AnimationKind::pop).phase);
       }},
      {"a cinemagraph after a seek",
       {{"ZOETRA_CINEMAGRAPH", "1"}, {"ZOETRA_SEEK", "1.5"}},
       {},
       [](MovieDocument& d) {
         // Kept in a variable because names() builds a new vector on each call; begin and end
         // taken from two calls would belong to different vectors.
         const std::vector<QString> names = d.names();
         EXPECT_NE(std::find(names.begin(), names.end(), "Make Cinemagraph"), names.end());
         EXPECT_EQ(d.model->snapshot()->tracks.size(), 2u);
         EXPECT_GE(d.shows(second * 3 / 2), 2) << "before the cinemagraph and again at its own step";
       }},
      {"a cinemagraph whose seek cannot be a time",
       {{"ZOETRA_CINEMAGRAPH", "1"}, {"ZOETRA_SEEK", "1e300"}},
       {},
       [](MovieDocument& d) {
         // The unusable seek is passed over while the cinemagraph is still made, adding its second
         // track. The playhead stays at the start.
         EXPECT_EQ(d.model->snapshot()->tracks.size(), 2u);
         EXPECT_EQ(d.model->transport().playhead(), 0);
       }},
      {"a seek of no number",
       {{"ZOETRA_SEEK", "nan"}},
       [](MovieDocument& d) { d.model->transport().seek(second / 2); },
       [](MovieDocument& d) { EXPECT_EQ(d.model->transport().playhead(), second / 2); }},
      {"a transform of four numbers",
       {{"ZOETRA_LAYER_TRANSFORM", "0.25,0.75,0.5,30"}},
       [](MovieDocument& d) { d.model->selectClip(d.first().id); },
       [](MovieDocument& d) {
         EXPECT_EQ(d.names(), Names{"Move Layer"});
         const Snapshot::Transform moved = d.model->currentTransform(d.first());
         EXPECT_EQ(moved, (Snapshot::Transform{0.25, 0.75, 0.5, 30}));
       }},
      {"a transform of three numbers",
       {{"ZOETRA_LAYER_TRANSFORM", "0.25,0.75,0.5"}},
       [](MovieDocument& d) { d.model->selectClip(d.first().id); },
       [](MovieDocument& d) { EXPECT_EQ(d.names(), Names{}); }},
      {"a transform with nothing selected",
       {{"ZOETRA_LAYER_TRANSFORM", "0.25,0.75,0.5,30"}},
       [](MovieDocument& d) { d.model->selectClip(std::nullopt); },
       [](MovieDocument& d) { EXPECT_EQ(d.names(), Names{}); }},
      {"clip index -1",
       {{"ZOETRA_SELECT_CLIP", "-1"}},
       [](MovieDocument& d) { d.model->selectClip(std::nullopt); },
       [](MovieDocument& d) { EXPECT_EQ(d.model->selectedClipID(), std::nullopt); }},
      {"clip index the count",
       {{"ZOETRA_SELECT_CLIP", "2"}},
       [](MovieDocument& d) { d.model->selectClip(std::nullopt); },
       [](MovieDocument& d) { EXPECT_EQ(d.model->selectedClipID(), std::nullopt); }},
      {"clip index +2 after a split",
       {{"ZOETRA_SPLIT_AT", "1"}, {"ZOETRA_SELECT_CLIP", "+2"}, {"ZOETRA_INSPECTOR", "effects"}},
       {},
       [](MovieDocument& d) {
         ASSERT_TRUE(d.model->selectedClip().has_value());
         // Indices count from zero and may carry a plus sign. After the split the clips start at
         // 0, 1 and 2 s, so index 2 is the placed clip. Without the split, 2 would equal the count
         // and select nothing, as in the case above, so this also proves that the split runs
         // before the selection.
         EXPECT_EQ(d.model->selectedClip()->start, 2 * second);
         EXPECT_EQ(d.model->panelState().inspector(), InspectorTab::effects)
             << "the inspector step comes after";
       }},
      {"a crop of two numbers",
       {{"ZOETRA_CROP", "0.1,0.2"}},
       {},
       [](MovieDocument& d) {
         ASSERT_TRUE(d.model->isCropping()) << "crop mode, nothing moved";
         EXPECT_EQ(*d.model->cropDraft(), Snapshot::Crop::full());
         EXPECT_EQ(d.names(), Names{});
       }},
      {"a crop of four numbers, kept in crop mode",
       {{"ZOETRA_CROP", "0.1,0.2,0.5,0.6"}},
       {},
       [](MovieDocument& d) {
         // Without the apply variable the numbers only reach the draft, and crop mode stays on.
         ASSERT_TRUE(d.model->isCropping());
         const Snapshot::Crop draft = *d.model->cropDraft();
         EXPECT_NEAR(draft.x, 0.1, 1e-9);
         EXPECT_NEAR(draft.y, 0.2, 1e-9);
         EXPECT_NEAR(draft.w, 0.5, 1e-9);
         EXPECT_NEAR(draft.h, 0.6, 1e-9);
       }},
      {"a crop of four numbers, applied",
       {{"ZOETRA_CROP", "0.1,0.2,0.5,0.6"}, {"ZOETRA_CROP_APPLY", "1"}},
       {},
       [](MovieDocument& d) {
         // Applying makes a single undo step of the whole crop and leaves crop mode.
         EXPECT_EQ(d.names(), Names{"Crop"});
         EXPECT_FALSE(d.model->isCropping());
         EXPECT_NEAR(d.model->selectedClip()->crop.w, 0.5, 1e-9) << "the framing clip";
       }},
      {"frame edits on seven frames",
       {{"ZOETRA_FRAME_EDITS", "1"}},
       [](MovieDocument& d) {
         d.model->setOutput({{"fps_num", 10}, {"fps_den", 1}});
         // At 10 frames a second, 0.7 s gives the seven frames that the edits need.
         d.model->transport().setRange(0, second * 7 / 10);
         // Setting up the output must not count among the names the check compares.
         d.kit.applied.clear();
         ASSERT_EQ(d.model->outputFrames().frames().size(), 7u);
       },
       [](MovieDocument& d) {
         ASSERT_EQ(d.names(), (Names{"Drop Frames", "Set Frame Delay"}));
         const std::vector<OutputFrameSummary> frames = d.model->outputFrames().frames();
         // Dropped frames stay in the list, so the later indices do not shift: frames 2 and 3 are
         // dropped, and the new delay is found at index 5.
         EXPECT_TRUE(frames[2].dropped && frames[3].dropped);
         EXPECT_FALSE(frames[4].dropped);
         EXPECT_EQ(frames[5].delayCs, 60);
       }},
      {"frame edits on six frames",
       {{"ZOETRA_FRAME_EDITS", "1"}},
       [](MovieDocument& d) {
         d.model->setOutput({{"fps_num", 10}, {"fps_den", 1}});
         // One frame fewer than above. Index 5 still exists here, yet neither edit is made: a
         // short project gets both or none.
         d.model->transport().setRange(0, second * 6 / 10);
         d.kit.applied.clear();
       },
       [](MovieDocument& d) { EXPECT_EQ(d.names(), Names{}); }},
      {"scrub with an output and a crop",
       {{"ZOETRA_MEASURE", "scrub"},
        {"ZOETRA_MEASURE_OUTPUT", "/nowhere/scrub.json"},
        {"ZOETRA_CROP", "0,0,1,1"}},
       {},
       [](MovieDocument& d) {
         EXPECT_EQ(d.measured, std::vector<QString>{"scrub"});
         EXPECT_FALSE(d.model->isCropping()) << "the steps end with the measurement";
       }},
      {"scrub without an output",
       {{"ZOETRA_MEASURE", "scrub"}, {"ZOETRA_CROP", "0,0,1,1"}},
       {},
       [](MovieDocument& d) {
         // A scenario without an output path starts no measurement, so the steps go on to the
         // crop.
         EXPECT_TRUE(d.measured.empty());
         EXPECT_TRUE(d.model->isCropping());
       }},
      {"zoom 0",
       {{"ZOETRA_TIMELINE_ZOOM", "0"}},
       {},
       [](MovieDocument& d) { EXPECT_NE(d.model->timelineZoom(), 0); }},
      {"zoom -5",
       {{"ZOETRA_TIMELINE_ZOOM", "-5"}},
       {},
       [](MovieDocument& d) { EXPECT_GT(d.model->timelineZoom(), 0); }},
      {"zoom 3000 unclamped",
       {{"ZOETRA_TIMELINE_ZOOM", "3000"}},
       {},
       [](MovieDocument& d) { EXPECT_EQ(d.model->timelineZoom(), 3000); }},
      {"window size",
       {{"ZOETRA_WINDOW_SIZE", "1200,700"}},
       {},
       [](MovieDocument& d) { EXPECT_EQ(d.window.size(), QSize(1200, 700)); }},
      {"window size below a point",
       {{"ZOETRA_WINDOW_SIZE", "0,700"}},
       {},
       [](MovieDocument& d) { EXPECT_EQ(d.window.size(), QSize(800, 500)); }},
      {"output fields as JSON",
       {{"ZOETRA_EXPORT_OUTPUT_UI", R"({"fps_num": 5})"}},
       {},
       [](MovieDocument& d) { EXPECT_EQ(d.model->snapshot()->output.fpsNum, 5); }},
      {"output fields not an object",
       {{"ZOETRA_EXPORT_OUTPUT_UI", "[1, 2]"}, {"ZOETRA_INSPECTOR", "Effects"}},
       {},
       [](MovieDocument& d) {
         EXPECT_EQ(d.names(), Names{});
         // The inspector word is matched by case: "effects" opens the tab in an earlier case,
         // "Effects" does not.
         EXPECT_NE(d.model->panelState().inspector(), InspectorTab::effects);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh document, so no selection, undo step or seek carries over to the
    // next.
    MovieDocument document;
    if (c.prepare) c.prepare(document);
    // Read after `prepare` and before the steps, as the value that a refused zoom must leave
    // unchanged.
    const double zoom = document.model->timelineZoom();
    document.run(c.environment);
    c.check(document);
    // Chosen by the case's name, so renaming a zoom case silently drops this comparison. The
    // cases' own checks only exclude zero or negative zooms; this one demands that nothing
    // changed.
    if (std::string(c.name).starts_with("zoom -") || std::string(c.name) == "zoom 0") {
      EXPECT_EQ(document.model->timelineZoom(), zoom);
    }
  }
}

TEST(ScriptedSteps, WithoutAClipTheClipStepsDoNothing) {
  // A track without clips leaves the steps no target, neither a selected clip nor a first one.
  testing::EditDocument empty(std::vector<testing::TrackRow>{{"t1", {}}});
  testing::run(Harness::runSteps(*empty.model, {{"ZOETRA_SPLIT_AT", "1"},
                                                {"ZOETRA_ADD_TRANSITION", "crossfade"},
                                                {"ZOETRA_ADD_FILTERS", "blur"},
                                                {"ZOETRA_ADD_ANIMATIONS", "pop"},
                                                {"ZOETRA_CINEMAGRAPH", "1"}}));
  EXPECT_TRUE(empty.kit.applied.empty());
  // An empty list of operations would not reveal an attempt that ended in a message, so the banner
  // is checked as well.
  EXPECT_FALSE(empty.model->panelState().banner().has_value()) << "no transition was tried";
}

}  // namespace
}  // namespace zoetra
