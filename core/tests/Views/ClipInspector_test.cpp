// The clip panel on the real widgets: which sections each kind of clip and selection gets, the
// header's title, kind and missing file, its times and play-head buttons, the playback controls,
// the edit row, and pictures in both themes.
#include "Views/Inspector/ClipInspector.h"

#include <gtest/gtest.h>

#include <QTest>

#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GFeedback.h"
#include "DesignSystem/Components/GInspector.h"
#include "DesignSystem/Components/GSlider.h"
#include "DesignSystem/Components/GTooltip.h"
#include "Views/ClipInspectorKit.h"
#include "Views/Inspector/ClipHeaderSection.h"
#include "Views/Inspector/InspectorText.h"

namespace zoetra {
namespace {

using testkit::ClipFixture;
using testkit::media;
using json = nlohmann::json;

using testkit::second;

// --- Which sections show ---

struct Choice {
  // Used as the test's name suffix, so it must be unique in the table and made of letters and
  // digits only.
  const char* name;
  // A maker rather than a ready fixture: the table is filled during static initialisation, while
  // the fixture and the expectations inside some makers belong to the running test.
  std::function<std::unique_ptr<ClipFixture>()> make;
  // Exact list in panel order. Untitled sections stand in it by object name, such as "header" or
  // "empty", so a renamed object fails here as well as a missing section.
  std::vector<QString> sections;
};

class SectionChoice : public ::testing::TestWithParam<Choice> {};

TEST_P(SectionChoice, ShowsTheSectionsOfTheSelection) {
  std::unique_ptr<ClipFixture> f = GetParam().make();
  EXPECT_EQ(f->sections(), GetParam().sections);
}

// A 2-second clip at 100% whose asset the project lists either way. `loaded` only decides whether
// the file's record is there too; without it the clip counts as missing media.
std::unique_ptr<ClipFixture> mediaClip(MediaAsset::Kind kind, bool loaded, json fields = json::object()) {
  fields["asset"] = "a1";
  auto f = std::make_unique<ClipFixture>(std::vector<testkit::TrackRow>{{"t1", {{"c1", 0, 2, 100, fields}}}},
                                         json::array({media(kind, "a.mov").engineAsset("a1")}));
  if (loaded) f->load("a1", media(kind, "a.mov"));
  // Selected last, so the panel is settled with the file already in its final state.
  f->select("c1");
  return f;
}

// A null `asset` gives a plain caption. Otherwise the caption also names the asset and its video
// is loaded, which is what adds PLAYBACK between BOX and ANIMATION.
std::unique_ptr<ClipFixture> caption(json asset = nullptr) {
  json fields = {{"text", {{"string", "Hello"}}}};
  json assets = json::array();
  if (!asset.is_null()) {
    fields["asset"] = "a1";
    assets.push_back(asset);
  }
  auto f = std::make_unique<ClipFixture>(std::vector<testkit::TrackRow>{{"t1", {{"c1", 0, 2, 100, fields}}}},
                                         assets);
  if (!asset.is_null()) f->load("a1", media(MediaAsset::Kind::video, "a.mov"));
  f->select("c1");
  return f;
}

// Two clips with a transition at their cut.
std::unique_ptr<ClipFixture> twoClips() {
  // The first clip runs from 0 to 2 s and the second starts at 2 s, so they touch and there is a
  // cut for the transition.
  auto f =
      std::make_unique<ClipFixture>(std::vector<testkit::TrackRow>{{"t1", {{"c1", 0, 2}, {"c2", 2, 2}}}});
  f->model().addTransition(ProjectSnapshot::TransitionKind::crossfade, "t1", "c1", "c2");
  f->settle();
  return f;
}

// Both clips selected, `focused` the focused one (an id the project may not hold).
std::unique_ptr<ClipFixture> twoClipsSelected(const QString& focused) {
  auto f = twoClips();
  testing::setSelectedClipIDs(f->model(), {"c1", "c2"});
  // Extending is switched on only around the change of focus. The cases built on this need both
  // clips still selected afterwards: the note counts 2.
  testing::setExtendingSelection(f->model(), true);
  // With an id the project does not hold, the panel is expected to keep the note on the selection
  // and to drop the sections of a focused clip.
  testing::setSelectedClipID(f->model(), focused);
  testing::setExtendingSelection(f->model(), false);
  f->settle();
  return f;
}

// Titled sections as their headers show them, upper-cased.
const std::vector<QString> caption_ = {"header", "TEXT", "STROKE & SHADOW", "BOX", "ANIMATION", "POSITION",
                                       "LOOK",   "EDIT"};
// The lists are copied into `choices` during static initialisation, so they have to stay defined
// above it.
const std::vector<QString> playing = {"header", "PLAYBACK", "POSITION", "LOOK", "FRAMING", "EDIT"};
// Same as `playing` without PLAYBACK. A video whose file is not loaded falls in this group, as
// there is nothing to play.
const std::vector<QString> still = {"header", "POSITION", "LOOK", "FRAMING", "EDIT"};

const Choice choices[] = {
    {"Caption", [] { return caption(); }, caption_},
    {"Video", [] { return mediaClip(MediaAsset::Kind::video, true); }, playing},
    {"Gif", [] { return mediaClip(MediaAsset::Kind::gif, true); }, playing},
    {"Image", [] { return mediaClip(MediaAsset::Kind::image, true); }, still},
    {"MissingMedia", [] { return mediaClip(MediaAsset::Kind::video, false); }, still},
    {"CaptionOverLoadedVideo",
     [] { return caption(media(MediaAsset::Kind::video, "a.mov").engineAsset("a1")); },
     {"header", "TEXT", "STROKE & SHADOW", "BOX", "PLAYBACK", "ANIMATION", "POSITION", "LOOK", "EDIT"}},
    {"NothingSelected",
     [] {
       auto f = std::make_unique<ClipFixture>();
       f->select(std::nullopt);
       return f;
     },
     {"empty"}},
    {"TransitionWithoutClip",
     [] {
       auto f = twoClips();
       // The clip selection is cleared first, so the transition is the only thing selected and its
       // section stands above the empty note.
       f->select(std::nullopt);
       const std::optional<ProjectSnapshot>& snapshot = f->model().snapshot();
       // EXPECT, not ASSERT: a fatal assertion returns no value, and this lambda has to return the
       // fixture.
       EXPECT_EQ(snapshot->transitions.size(), 1u);
       f->model().selectTransition(snapshot->transitions.front().id);
       f->settle();
       return f;
     },
     {"TRANSITION", "empty"}},
    {"TwoSelected",
     [] {
       // These clips have neither text nor an asset, so the focused one gets no PLAYBACK section.
       // The several-clips note comes before the header of the focused clip.
       auto f = twoClipsSelected("c2");
       EXPECT_EQ(f->find<GStatusLine>("several.note")->text(),
                 "2 clips selected. Drag one to move them together; Del deletes them all.");
       return f;
     },
     {"TRANSITION", "several", "header", "POSITION", "LOOK", "FRAMING", "EDIT"}},
    {"TwoSelectedFocusedClipGone", [] { return twoClipsSelected("gone"); }, {"TRANSITION", "several"}},
};

INSTANTIATE_TEST_SUITE_P(ClipInspector, SectionChoice, ::testing::ValuesIn(choices),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClipInspector, TheEmptyNoteSaysHowToGetAClip) {
  ClipFixture f;
  f.select(std::nullopt);
  EXPECT_EQ(f.find<GStatusLine>("empty.note")->text(), ClipInspector::emptyText());
  // The check above holds for whatever text the function returns; this one pins the opening words.
  EXPECT_TRUE(ClipInspector::emptyText().startsWith("Select a clip on the timeline to edit it."));
}

// --- Header ---

TEST(ClipHeader, ACaptionIsTitledByItsFirstLineAndBadgedText) {
  // Two blank lines come before the text, so the title must be the first line with something in
  // it, not simply the first line.
  ClipFixture f({{"t1", {{"c1", 0, 2, 100, {{"text", {{"string", "\n\nHello\nWorld"}}}}}}}});
  f.select("c1");
  EXPECT_EQ(f.find<InspectorText>("header.title")->text(), "Hello");
  EXPECT_EQ(f.find<GBadge>("header.kind")->text(), "Text");
  EXPECT_EQ(f.find<GBadge>("header.kind")->tone(), GBadgeTone::neutral);
  EXPECT_EQ(f.find<GBanner>("header.missing"), nullptr) << "a caption has no file to miss";
  // A long title stops at two lines.
  InspectorText& title = *f.find<InspectorText>("header.title");
  // The height of one line is measured from the widget itself, so the bounds below hold for
  // whatever font is in use.
  const int oneLine = title.heightForWidth(120);
  title.setText(QString("Hello ").repeated(20));
  EXPECT_GT(title.heightForWidth(120), oneLine);
  // More than one line and less than three leaves two, without asking for an exact pixel height.
  EXPECT_LT(title.heightForWidth(120), 3 * oneLine);
  // The engine keeps no empty caption, but a caption of blank lines has no line to show either.
  ProjectSnapshot::Clip clip = *f.model().clip("c1");
  for (const char* blank : {"", "\n\n"}) {
    // `clip` is a copy, so the blank text reaches only the two static functions and never the
    // project.
    clip.text->string = blank;
    EXPECT_EQ(ClipHeaderSection::title(clip, nullptr, nullptr), "Text");
    EXPECT_EQ(ClipHeaderSection::kindText(clip, nullptr), "Text");
  }
}

TEST(ClipHeader, MissingMediaShowsWhereItWasAndLocatesThatAsset) {
  // Declared before the fixture, so it is destroyed after it and HOME stays replaced for as long
  // as the panel lives. With this home, /home/tester/clips/a.mov is shown as ~/clips/a.mov.
  testkit::HomeScope home("/home/tester");
  // Two missing files: Locate must ask for this clip's, not the first missing one.
  MediaAsset first = media(MediaAsset::Kind::video, "first.mov");
  first.url = QUrl::fromLocalFile("/home/tester/clips/first.mov");
  MediaAsset mine = media(MediaAsset::Kind::video, "a.mov");
  mine.url = QUrl::fromLocalFile("/home/tester/clips/a.mov");
  ClipFixture f({{"t1", {{"c1", 0, 2, 100, {{"asset", "a2"}}}}}},
                json::array({first.engineAsset("a1"), mine.engineAsset("a2")}));
  // The snapshot keeps the order of the array above, so index 0 is a1 and index 1 is a2. The panel
  // picks this up in the settle of the select that follows.
  testing::setMissingMedia(
      f.model(), {{"a1", f.model().snapshot()->assets[0]}, {"a2", f.model().snapshot()->assets[1]}});
  f.select("c1");

  EXPECT_EQ(f.find<InspectorText>("header.title")->text(), "a.mov");
  EXPECT_EQ(f.find<GBadge>("header.kind")->text(), "Missing");
  EXPECT_EQ(f.find<GBadge>("header.kind")->tone(), GBadgeTone::warning);
  auto* banner = f.find<GBanner>("header.missing");
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->title(), "Media missing");
  EXPECT_EQ(banner->message(), std::optional<QString>("Last at ~/clips/a.mov"));
  ASSERT_NE(banner->actionButton(), nullptr);
  EXPECT_EQ(banner->actionButton()->title(), "Locate…");
  EXPECT_NE(f.find<GSlider>("header.duration"), nullptr) << "no loaded video: the duration slider";

  // Drops what the set-up logged, because the whole event list is compared after the click.
  f.kit().sink.clearDelivered();
  testkit::click(*banner->actionButton());
  EXPECT_EQ(f.kit().events(), std::vector<std::string>{"command.used command=media.locate via=inspector"});
  // The panel's title carries the file name, which tells this clip's asset from first.mov.
  EXPECT_EQ(f.locatePanels, std::vector<QString>{"Locate “a.mov”"});
}

// The engine never lets a media clip name an asset it does not list, but the header must not
// depend on that.
TEST(ClipHeader, AnAssetTheProjectDoesNotListGivesABannerWithoutMessageAndTheTitleClip) {
  ClipFixture f;
  ProjectSnapshot::Clip clip = *f.model().clip("c1");
  // The fixture's bare clip is an adjustment clip, which never counts as missing, so the flag has
  // to go before the unknown asset matters.
  clip.adjust = false;
  clip.asset = "a9";
  // The section runs on the altered copy but keeps a reference to the fixture's model, so `f` must
  // outlive it.
  testkit::SectionOnly<ClipHeaderSection> header(f.model(), clip);
  EXPECT_EQ(header.find<InspectorText>("header.title")->text(), "Clip");
  EXPECT_EQ(header.find<GBadge>("header.kind")->text(), "Missing");
  ASSERT_NE(header.find<GBanner>("header.missing"), nullptr);
  // Without an asset record there is no last known path, so the message is absent rather than
  // empty.
  EXPECT_EQ(header.find<GBanner>("header.missing")->message(), std::nullopt);
}

// An adjustment clip has no file of its own: nothing is missing and there is nothing to locate.
TEST(ClipHeader, AnAdjustmentClipIsNotMissingMedia) {
  ClipFixture f;
  // Guards the premise: a clip given neither text nor an asset becomes an adjustment clip.
  ASSERT_TRUE(f.model().clip("c1")->adjust);
  f.select("c1");
  EXPECT_EQ(f.find<InspectorText>("header.title")->text(), "Adjustment clip");
  EXPECT_EQ(f.find<GBadge>("header.kind"), nullptr);
  EXPECT_EQ(f.find<GBanner>("header.missing"), nullptr);
  EXPECT_NE(f.find<GSlider>("header.duration"), nullptr);
}

// The source range runs from 1 s to 3 s, which is 2 s of material; at 200% it fills 1 s of the
// timeline. The length field shows the latter, the source field the former.
TEST(ClipHeader, AVideoShowsItsLengthAndSourceRange) {
  ClipFixture f(
      {{"t1", {{"c1", 0, 4, 200, {{"asset", "a1"}, {"source_in", second}, {"source_out", 3 * second}}}}}},
      json::array({media(MediaAsset::Kind::video, "a.mov").engineAsset("a1")}));
  f.load("a1", media(MediaAsset::Kind::video, "a.mov"));
  f.select("c1");
  EXPECT_EQ(f.find<GValueField>("header.starts")->text(), "00:00.00");
  EXPECT_EQ(f.find<GValueField>("header.length")->text(), "00:01.00");
  EXPECT_EQ(f.find<GValueField>("header.source")->text(), "00:01.00 – 00:03.00");
  EXPECT_EQ(f.find<GSlider>("header.duration"), nullptr);
  EXPECT_EQ(f.find<InspectorText>("header.title")->text(), "a.mov");
  EXPECT_EQ(f.find<GBadge>("header.kind")->text(), "Video");
}

struct DurationCase {
  const char* name;
  MediaAsset::Kind kind;
  int speedPct;
  double sourceSeconds;
  // Timeline seconds, the source length divided by the speed: 1.0 s at 50% shows as 2.0 s.
  double shown;
  // Also timeline seconds, so the test can compare it directly with what the slider reads back.
  double chosen;
  std::int64_t span;  // written source_out − source_in
};

class Duration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(Duration, ReadsTheTimelineLengthAndWritesTheSourceEndAtTheClipsSpeed) {
  const DurationCase& c = GetParam();
  // Not zero on purpose: a written end that forgot to add the source start would then be wrong.
  const std::int64_t in = second / 2;
  const std::int64_t out = in + Flicks::from(c.sourceSeconds);
  ClipFixture f(
      {{"t1",
        {{"c1", 0, c.sourceSeconds, c.speedPct, {{"asset", "a1"}, {"source_in", in}, {"source_out", out}}}}}},
      json::array({media(c.kind, "a.gif").engineAsset("a1")}));
  f.load("a1", media(c.kind, "a.gif"));
  f.select("c1");
  auto* slider = f.find<GSlider>("header.duration");
  ASSERT_NE(slider, nullptr);
  EXPECT_DOUBLE_EQ(slider->value(), c.shown);
  EXPECT_EQ(slider->accessibleValue(), QString::number(c.shown, 'f', 1) + " s");
  emit slider->valueWritten(c.chosen);
  f.settle();
  const std::vector<json> sent = f.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  // For the image, 4.5 s at 100% is 3,175,200,000 flicks; added to a start of 352,800,000 this
  // writes 3,528,000,000. The source start is not sent, as it does not change.
  EXPECT_EQ(sent[0], (json{{"op", "clip.set"}, {"id", "c1"}, {"source_out", in + c.span}}));
  EXPECT_EQ(f.undo().text(0), "Duration");
  EXPECT_DOUBLE_EQ(f.find<GSlider>("header.duration")->value(), c.chosen) << "reads back the value chosen";
}

// The GIF's span comes from 3.0 s on the timeline at 50%, which is 1.5 s of source, or
// 1,058,400,000 flicks.
const DurationCase durations[] = {
    {"ImageTwoSecondsToFourAndAHalf", MediaAsset::Kind::image, 100, 2.0, 2.0, 4.5, 3'175'200'000},
    {"GifAtHalfSpeed", MediaAsset::Kind::gif, 50, 1.0, 2.0, 3.0, 1'058'400'000},
};

INSTANTIATE_TEST_SUITE_P(ClipHeader, Duration, ::testing::ValuesIn(durations),
                         [](const auto& info) { return std::string(info.param.name); });

// One second at 1% is 7,056,000 flicks, added to the source start of 100. Speed 1 is in the list
// to show that 0 and -50 give the same result as the lowest real speed.
TEST(ClipHeader, TheSourceEndCountsASpeedOfZeroOrLessAsOne) {
  ProjectSnapshot::Clip clip;
  clip.sourceIn = 100;
  for (std::int64_t speed : {0, -50, 1}) {
    clip.speedPct = speed;
    EXPECT_EQ(ClipHeaderSection::sourceOutFor(clip, 1.0), 100 + 7'056'000) << speed;
  }
}

// The play-head buttons follow the play-head: moving it alone, without an edit, updates the end
// button's state and the start button's tooltip.
TEST(ClipHeader, PlayheadButtonsFollowThePlayheadAndMoveOrTrimTheClip) {
  // The clip covers 1 s to 3 s, and the play-head begins at 0, before it.
  ClipFixture f({{"t1", {{"c1", 1, 2}}}});
  f.select("c1");
  auto* start = f.find<GButton>("header.start_at");
  auto* end = f.find<GButton>("header.end_at");
  ASSERT_TRUE(start && end);
  EXPECT_FALSE(end->isEnabled()) << "play-head before the clip's start";
  EXPECT_EQ(GTooltip::of(*start)->text(), "Move the clip so it starts at 00:00.00");

  f.model().transport().seek(second);
  f.settle();
  // The start itself is excluded too, since ending the clip there would leave it no length.
  EXPECT_FALSE(end->isEnabled()) << "play-head at the clip's start";

  f.model().transport().seek(2 * second);
  f.settle();
  EXPECT_EQ(f.takeSent(), std::vector<json>{}) << "a seek is no edit";
  // `start` and `end` were found before the seeks, so a play-head move has to update the same
  // widgets. After an edit the test looks them up again.
  EXPECT_TRUE(end->isEnabled());
  EXPECT_EQ(GTooltip::of(*start)->text(), "Move the clip so it starts at 00:02.00");

  testkit::click(*end);
  f.settle();
  EXPECT_EQ(f.undo().text(f.undo().count() - 1), "Trim Clip");
  // The clip now ends at the play-head: 2 s less its start at 1 s leaves 1 s.
  EXPECT_EQ(DocumentWindowSlices::length(*f.model().clip("c1")), second);

  testkit::click(*f.find<GButton>("header.start_at"));
  f.settle();
  EXPECT_EQ(f.undo().text(f.undo().count() - 1), "Move Clip");
  // The play-head is still at 2 s, so the trimmed clip moves there from 1 s.
  EXPECT_EQ(f.model().clip("c1")->start, 2 * second);
}

TEST(ClipHeader, StartAtPlayheadDoesNothingForAClipNoLongerOnATrack) {
  ClipFixture f({{"t1", {{"c1", 1, 2}}}});
  f.select("c1");
  // Away from the clip's start at 1 s, so a move would be a real change if the click still made
  // one.
  f.model().transport().seek(2 * second);
  f.settle();
  auto* start = f.find<GButton>("header.start_at");
  // Deleted before the panel's next run: the button still holds the old clip.
  testing::apply(f.model(), {{"op", "clip.delete"}, {"id", "c1"}});
  // Discards the deletion itself; what is taken after the click can then only come from the click.
  f.takeSent();
  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_EQ(f.takeSent(), std::vector<json>{});
}

// --- Playback and edit ---

TEST(ClipPlayback, AGifAnimatesOrHoldsAndItsSpeedFollows) {
  auto f = mediaClip(MediaAsset::Kind::gif, true);
  EXPECT_EQ(f->find<GCheckbox>("playback.reverse"), nullptr) << "only video plays backwards";
  auto* animate = f->find<GCheckbox>("playback.animate");
  ASSERT_NE(animate, nullptr);
  EXPECT_TRUE(animate->isOn());
  EXPECT_TRUE(f->find<GSlider>("playback.speed")->isEnabled());

  testkit::click(*animate);
  f->settle();
  EXPECT_EQ(f->takeSent(), std::vector<json>{(json{{"op", "clip.set"}, {"id", "c1"}, {"animate", false}})});
  EXPECT_EQ(f->undo().text(0), "Do Not Animate");
  EXPECT_FALSE(f->find<GSlider>("playback.speed")->isEnabled()) << "a held GIF has no speed";

  // Time moves on between the two clicks, and the second is expected as an undo step of its own,
  // at index 1.
  f->kit().advance(2);
  testkit::click(*f->find<GCheckbox>("playback.animate"));
  f->settle();
  EXPECT_EQ(f->undo().text(1), "Animate");
  EXPECT_TRUE(f->find<GSlider>("playback.speed")->isEnabled());
}

TEST(ClipPlayback, AVideoPlaysBackwardsAndWritesWholeSpeeds) {
  auto f = mediaClip(MediaAsset::Kind::video, true);
  EXPECT_EQ(f->find<GCheckbox>("playback.animate"), nullptr) << "a video has no Animate";
  auto* speed = f->find<GSlider>("playback.speed");
  EXPECT_EQ(speed->accessibleValue(), "100%");

  testkit::click(*f->find<GCheckbox>("playback.reverse"));
  f->settle();
  EXPECT_EQ(f->takeSent(), std::vector<json>{(json{{"op", "clip.set"}, {"id", "c1"}, {"reverse", true}})});
  EXPECT_EQ(f->undo().text(0), "Reverse Clip");

  f->kit().advance(2);
  testkit::drag(*f->find<GSlider>("playback.speed"), 100, 150);
  f->settle();
  const std::vector<json> sent = f->takeSent();
  ASSERT_FALSE(sent.empty());
  // A drag may send several operations on its way, so only the last is compared; the undo count
  // shows that they form one step.
  EXPECT_EQ(sent.back(), (json{{"op", "clip.set"}, {"id", "c1"}, {"speed_pct", 150}}));
  // Two steps in all: the reversal above and this drag.
  ASSERT_EQ(f->undo().count(), 2) << "one drag, one step";
  EXPECT_EQ(f->undo().text(1), "Clip Speed");
  EXPECT_EQ(f->find<GSlider>("playback.speed")->accessibleValue(), "150%");
}

TEST(ClipInspector, EditButtonsSplitDuplicateAndDeleteTheSelection) {
  ClipFixture f({{"t1", {{"c1", 0, 2}}}});
  f.select("c1");
  EXPECT_EQ(GTooltip::of(*f.find<GButton>("edit.split"))->text(), "Split at the playhead (Ctrl+B)");
  EXPECT_EQ(GTooltip::of(*f.find<GButton>("edit.duplicate"))->text(), "Ctrl+D");
  EXPECT_EQ(GTooltip::of(*f.find<GButton>("edit.delete"))->text(), "Del (Shift+Del closes the gap)");

  // The middle of the 2-second clip, so the split has material on both sides.
  f.model().transport().seek(second);
  f.settle();
  testkit::click(*f.find<GButton>("edit.split"));
  f.settle();
  // Each button is found only after the edit before it has settled. This also needs a clip to stay
  // selected after the split and the duplication, or the panel would show just the empty note.
  testkit::click(*f.find<GButton>("edit.duplicate"));
  f.settle();
  testkit::click(*f.find<GButton>("edit.delete"));
  f.settle();
  std::vector<QString> names;
  for (int i = 0; i < f.undo().count(); ++i) names.push_back(f.undo().text(i));
  // Comparing the full list shows that each button made exactly one undo step, in the order of the
  // clicks.
  EXPECT_EQ(names, (std::vector<QString>{"Split Clip", "Duplicate Clip", "Delete Clip"}));
}

// --- Pictures ---

// A video clip and one whose file is missing, in both themes: the missing file's banner is shown
// with its words, the other clip has none.
TEST(ClipInspector, Pictures) {
  auto video = mediaClip(MediaAsset::Kind::video, true);
  auto missing = mediaClip(MediaAsset::Kind::video, false);
  for (bool dark : {false, true}) {
    testkit::picture(video->host(), "clip-inspector-video", dark);
    EXPECT_EQ(video->find<GBanner>("header.missing"), nullptr);
    const QImage image = testkit::picture(missing->host(), "clip-inspector-missing", dark);
    auto* banner = missing->find<GBanner>("header.missing");
    ASSERT_NE(banner, nullptr);
    // Asks about visibility relative to the host, so the answer does not depend on the host being
    // shown on a screen.
    EXPECT_TRUE(banner->isVisibleTo(&missing->host()));
    // The banner's own area of the picture is examined, so its words must really be painted in
    // this theme, not merely set on the widget.
    EXPECT_TRUE(testkit::writtenIn(image, testkit::areaIn(*banner, missing->host())));
  }
}

}  // namespace
}  // namespace zoetra
