// Tests of transitions and filters on a real project: the cut a new transition goes on, the notes
// on durations the engine shortened, the filter catalogue's texts and the filter list commands.
#include <gtest/gtest.h>

#include "App/Model/Panels/DocumentPanels.h"
#include "EditTestKit.h"
#include "TimelineSecond.h"

namespace zoetra {
namespace {

using testing::ClipRow;
using testing::EditDocument;
using testing::nextTurn;
using testing::TrackRow;
using json = nlohmann::json;
using Kind = ProjectSnapshot::TransitionKind;
using FilterKind = ProjectSnapshot::FilterKind;

using testing::kSecond;

// Sets `sourceOut` to the length and leaves the other fields at their defaults, so a clip made
// here ends at `start + length` on the timeline.
ProjectSnapshot::Clip clipAt(const char* id, std::int64_t start, std::int64_t length) {
  ProjectSnapshot::Clip clip;
  clip.id = QString::fromLatin1(id);
  clip.start = start;
  clip.sourceOut = length;
  return clip;
}

// Joins the cuts in the order `cuts` returns them, each followed by a space. The expected strings
// in the table therefore need their trailing space, and a track without cuts gives an empty
// string.
std::string cutsOf(const std::vector<ProjectSnapshot::Clip>& clips) {
  ProjectSnapshot::Track track;
  track.clips = clips;
  std::string text;
  for (const DocumentWindowModel::Cut& cut : DocumentWindowModel::cuts(track)) {
    text += cut.left.id.toStdString() + "|" + cut.right.id.toStdString() + " ";
  }
  return text;
}

// A cut needs the left clip's end to equal the right clip's start to the flick. With `a` ending at
// 705,600,000, a `b` starting at 705,600,001 or 705,599,999 makes none. The clips stored as c, a,
// b still give a|b and then b|c, so the pairs follow start times and not the stored order.
TEST(TransitionCuts, OnlyClipsThatMeetExactlyMakeACut) {
  struct Row {
    const char* name;
    std::vector<ProjectSnapshot::Clip> clips;
    const char* cuts;
  };
  for (const Row& row : std::vector<Row>{
           {"end to end", {clipAt("a", 0, kSecond), clipAt("b", kSecond, kSecond)}, "a|b "},
           {"a flick apart", {clipAt("a", 0, kSecond), clipAt("b", kSecond + 1, kSecond)}, ""},
           {"overlapping", {clipAt("a", 0, kSecond), clipAt("b", kSecond - 1, kSecond)}, ""},
           {"stored out of order",
            {clipAt("c", 2 * kSecond, kSecond), clipAt("a", 0, kSecond), clipAt("b", kSecond, kSecond)},
            "a|b b|c "},
           {"one clip", {clipAt("a", 0, kSecond)}, ""},
       }) {
    EXPECT_EQ(cutsOf(row.clips), row.cuts) << row.name;
  }
}

// The cut a new transition went on, as "track:left|right".
std::string placed(const EditDocument& f) {
  // Reads the operation as it was sent, not the saved project, and needs at least one applied
  // edit, since `back()` on an empty list is undefined.
  const json& added = f.kit.applied.back().op["transition"];
  return added["track"].get<std::string>() + ":" + added["left"].get<std::string>() + "|" +
         added["right"].get<std::string>();
}

// Pins the order of choice. A selected clip's own cut wins over a nearer one, and where the clip
// has two cuts, the one it is on the left of wins: `b` gives b|c at 2 s although a|b at 1 s is
// closer to the playhead at 0.
TEST(Transitions, TheSelectedClipsCutComesFirstThenTheNearestToThePlayhead) {
  // t1 cuts at 1 s and 2 s; t2 cuts at 3 s; t3 holds a lone clip.
  EditDocument f({{"t1", {{"a", 0, 1}, {"b", 1, 1}, {"c", 2, 1}}},
                  {"t2", {{"d", 2, 1}, {"e", 3, 1}}},
                  {"t3", {{"lone", 0, 5}}}});
  struct Row {
    const char* name;
    std::optional<QString> selected;
    std::int64_t playhead;
    const char* cut;
  };
  // The last three rows are decided by distance. At 2 s plus one flick, b|c is one flick away and
  // d|e almost a second. At 2.5 s both are 352,800,000 flicks away, and t2's cut is taken. At 0,
  // a|b at 1 s is the nearest.
  for (const Row& row : std::vector<Row>{
           {"left of one cut and right of another", QStringLiteral("b"), 0, "t1:b|c"},
           {"only the right clip of a cut", QStringLiteral("c"), 0, "t1:b|c"},
           {"a clip meeting none takes the nearest", QStringLiteral("lone"), 2 * kSecond + 1, "t1:b|c"},
           {"equally near: the later track", std::nullopt, 2 * kSecond + kSecond / 2, "t2:d|e"},
           {"nothing selected", std::nullopt, 0, "t1:a|b"},
       }) {
    // Set in every row, also to no value, because the selection left by the row before would
    // otherwise steer the choice.
    f.model->setSelectedClipID(row.selected);
    f.model->setPlayhead(row.playhead);
    f.model->addTransition(Kind::crossfade);
    EXPECT_EQ(placed(f), row.cut) << row.name;
    // Takes the transition off again so that each row starts with all three cuts free. The list of
    // applied operations keeps its entry, which is why the checks after the loop can still read
    // the last row's operation.
    f.undo().undo();
  }
  const json& op = f.kit.applied.back().op;
  EXPECT_EQ(op["transition"]["kind"], "crossfade");
  // Half a second, the length asked for when the caller gives none: 705,600,000 / 2. A crossfade
  // is sent without a `color` field.
  EXPECT_EQ(op["transition"]["duration"], 352'800'000);
  EXPECT_FALSE(op["transition"].contains("color"));
  EXPECT_TRUE(op["transition"]["id"].get<std::string>().starts_with("x"));
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Add Crossfade"));
}

// The clips cover 0 to 1 s and 2 to 3 s, so no two of them meet. The refusal happens before
// anything is sent, and the user learns of it only through the banner.
TEST(Transitions, WithoutACutTheBannerSaysHowToMakeOne) {
  EditDocument f({{"t1", {{"a", 0, 1}, {"b", 2, 1}}}});
  f.model->addTransition(Kind::dip);
  EXPECT_TRUE(f.kit.applied.empty());
  EXPECT_EQ(f.model->panelState().banner(),
            QStringLiteral("Put two clips end to end on a track to add a transition between them."));
}

TEST(Transitions, AddingSelectsTheTransitionAndNotesAShortenedDuration) {
  // The engine allows no more than the shorter clip: 0.25 s at a|b, the full half second at b|c.
  EditDocument f({{"t1", {{"a", 0, 0.25}, {"b", 0.25, 1}, {"c", 1.25, 1}}}});
  // Names the cut outright instead of leaving the choice to selection and playhead. The half
  // second asked for is 352,800,000 flicks, but `a` lasts 0.25 s, so the project ends up with
  // 176,400,000 and the note reports the difference.
  f.model->addTransition(Kind::wipeLeft, "t1", "a", "b");
  ASSERT_TRUE(f.model->selectedTransition().has_value());
  EXPECT_EQ(f.model->selectedTransition()->duration, 176'400'000);
  EXPECT_EQ(f.model->panelState().transitionNote(),
            QStringLiteral("Shortened to 0.25s: there's no more media beyond the cut."));
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Add Wipe Left"));

  // Both clips at b|c last a second, so the half second fits. The note from the first add has to
  // go, or it would describe the wrong transition.
  f.model->addTransition(Kind::zoom, "t1", "b", "c");
  EXPECT_EQ(f.model->selectedTransition()->left, "b");
  EXPECT_EQ(f.model->panelState().transitionNote(), std::nullopt);
  // Two transitions were added, yet the milestone is reported once, for the first.
  const std::vector<std::string> events = f.kit.events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "milestone.reached milestone=first_transition"), 1);
}

// A successful add must be recognised by its own result and not by the absence of a banner, since
// the banner from the refused add is still set when the second call starts.
TEST(Transitions, ABannerLeftByAnEarlierRefusalDoesNotStopASuccessfulAdd) {
  EditDocument f({{"t1", {{"a", 0, 1}, {"b", 1, 1}}}});
  f.model->addTransition(Kind::crossfade, "t1", "a", "nope");
  ASSERT_TRUE(f.model->panelState().banner().has_value());
  EXPECT_EQ(f.model->selectedTransitionID(), std::nullopt);

  // Plants a note so that finding none at the end shows that the add cleared it, not merely that
  // none was ever written.
  f.model->panelState().setTransitionNote(QStringLiteral("stale"));
  f.model->addTransition(Kind::crossfade, "t1", "a", "b");
  ASSERT_TRUE(f.model->selectedTransition().has_value());
  EXPECT_EQ(f.model->selectedTransition()->right, "b");
  EXPECT_EQ(f.model->panelState().transitionNote(), std::nullopt);
}

// Each change carries a key made of the transition's id and the names of the changed fields.
// Consecutive changes with the same key, half a second apart, become one undo step; a different
// key starts a new one.
TEST(Transitions, ChangesNoteALimitedDurationAndMergeWithinASecond) {
  EditDocument f({{"t1", {{"a", 0, 1}, {"b", 1, 1}}}, {"t2", {{"c", 0, 1}, {"d", 1, 1}}}});
  f.model->addTransition(Kind::crossfade, "t2", "c", "d");
  // Adding selects the new transition, so its id can be read from the selection. This one on t2 is
  // kept to be removed later while the other is selected.
  const QString other = *f.model->selectedTransitionID();
  f.model->addTransition(Kind::crossfade, "t1", "a", "b");
  const QString id = *f.model->selectedTransitionID();
  nextTurn();
  // The baseline after both adds; the count further down is relative to it.
  const int steps = f.undo().count();

  // Asks for 2 s where both clips last 1 s, so the engine stores 705,600,000 and the note gives
  // the limit.
  f.model->setTransition(id, {{"duration", 1'411'200'000}}, "Transition Duration");
  EXPECT_EQ(f.kit.applied.back().coalesce, "transition:" + id + ":duration");
  EXPECT_EQ(f.model->selectedTransition()->duration, 705'600'000);
  EXPECT_EQ(f.model->panelState().transitionNote(),
            QStringLiteral("Limited to 1.00s by the media beyond the cut."));
  nextTurn();
  f.kit.advance(0.5);
  f.model->setTransition(id, {{"kind", "dip"}, {"color", "#FF0000FF"}}, "Transition Color");
  // The key lists the fields alphabetically, because a JSON object here keeps its names sorted,
  // whatever order the caller wrote them in. The duration is untouched by this change, so the note
  // about it stays.
  EXPECT_EQ(f.kit.applied.back().coalesce, "transition:" + id + ":color,kind");
  EXPECT_EQ(f.model->panelState().transitionNote(),
            QStringLiteral("Limited to 1.00s by the media beyond the cut."));
  nextTurn();
  f.kit.advance(0.5);
  // Has the same key as the first duration change, but the colour change came in between, so it
  // opens a third step. The next change, from 0.1 s to 0.2 s, joins it. Four edits thus leave
  // three steps.
  f.model->setTransition(id, {{"duration", 70'560'000}}, "Transition Duration");
  nextTurn();
  f.kit.advance(0.5);
  f.model->setTransition(id, {{"duration", 141'120'000}}, "Transition Duration");
  EXPECT_EQ(f.model->panelState().transitionNote(), std::nullopt);
  nextTurn();
  EXPECT_EQ(f.undo().count(), steps + 3);  // the two last duration changes are one step

  // Removing a transition that isn't selected leaves the selection alone; removing the selected
  // one clears it, so the selection never points at an id that is gone.
  f.model->removeTransition(other);
  EXPECT_EQ(f.model->selectedTransitionID(), id);
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Remove Transition"));
  f.model->removeTransition(id);
  EXPECT_EQ(f.model->selectedTransitionID(), std::nullopt);
  EXPECT_TRUE(f.saved()["transitions"].empty());
}

TEST(FilterCatalogue, ValueTextsIgnoreTheLocaleAndOnlyTwoKindsAreFixed) {
  struct Row {
    FilterKind kind;
    double amount;
    const char* text;
  };
  // The rows cover rounding and range. Posterize drops the fraction, 6.9 giving 6, while sepia
  // rounds, 0.005 or half a percent giving 1%. The 1e300 row needs a limit before the conversion
  // to an integer, which is undefined for a double out of range. Invert has no amount to show, so
  // its text is empty.
  for (const Row& row : std::vector<Row>{{FilterKind::brightness, 0.1, "+10%"},
                                         {FilterKind::contrast, -0.25, "-25%"},
                                         {FilterKind::hue, -180, "-180°"},
                                         {FilterKind::hue, 30, "+30°"},
                                         {FilterKind::exposure, -3, "-3.00 EV"},
                                         {FilterKind::gamma, 1.2, "1.20"},
                                         {FilterKind::posterize, 6.9, "6 levels"},
                                         {FilterKind::posterize, 1e300, "9000000000000000000 levels"},
                                         {FilterKind::sepia, 0.005, "1%"},
                                         {FilterKind::sepia, 1, "100%"},
                                         {FilterKind::blur, 4, "4 px"},
                                         {FilterKind::invert, 0.7, ""}}) {
    // The degree sign takes two bytes in UTF-8, so reading the expected text as Latin-1 would turn
    // it into two characters.
    EXPECT_EQ(DocumentWindowModel::traits(row.kind).format(row.amount), QString::fromUtf8(row.text))
        << snapshot::rawValue(row.kind);
  }
  // Collected over all the kinds, so a new kind marked fixed by mistake fails here. The comparison
  // also depends on the order in which `allCases` lists them.
  std::vector<std::string_view> fixed;
  for (const FilterKind kind : snapshot::allCases<FilterKind>()) {
    if (DocumentWindowModel::traits(kind).fixed()) fixed.push_back(snapshot::rawValue(kind));
  }
  EXPECT_EQ(fixed, (std::vector<std::string_view>{"invert", "false_color"}));
  EXPECT_EQ(DocumentWindowModel::traits(FilterKind::dotScreen).title, QStringLiteral("Dot Screen"));
  EXPECT_EQ(DocumentWindowModel::traits(FilterKind::chromaKey).group, QStringLiteral("Keying"));
}

// Looks only at the first clip of the first track, so tests using it must put their filters there.
// The JSON is held in a local so that it outlives the loop over an array nested inside it.
std::vector<std::string> filterKinds(const EditDocument& f) {
  std::vector<std::string> kinds;
  const json saved = f.saved();
  for (const json& filter : saved["tracks"][0]["clips"][0]["filters"]) kinds.push_back(filter["kind"]);
  return kinds;
}

// An edit to filters sends the clip's complete list, so the second add carries the blur as well as
// the new key. An unknown clip id sends nothing.
TEST(Filters, AddingWritesTheWholeListWithTheKindsDefaults) {
  EditDocument f({{"t1", {{"c1", 0, 2}}}});
  f.model->addFilter("nope", FilterKind::blur);
  EXPECT_TRUE(f.kit.applied.empty());
  f.model->addFilter("c1", FilterKind::blur);
  f.model->addFilter("c1", FilterKind::chromaKey);
  ASSERT_EQ(f.kit.applied.size(), 2u);
  const json& op = f.kit.applied.back().op;
  EXPECT_EQ(op.size(), 3u);
  ASSERT_EQ(op["filters"].size(), 2u);
  // A copy, so that the generated id can be checked by its prefix and then erased; the remaining
  // fields are compared exactly, which also catches a field too many.
  json key = op["filters"][1];
  EXPECT_TRUE(key["id"].get<std::string>().starts_with("f"));
  key.erase("id");
  EXPECT_EQ(key, json({{"kind", "chroma_key"},
                       {"amount", 0.3},
                       {"params", {0.3, 0.5, 0.0, 0.0}},
                       {"color", "#00FF00FF"},
                       {"color2", "#FFFFFFFF"},
                       {"enabled", true}}));
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Add Chroma Key"));
  // The key names the clip and not the filter, so quick successive list edits on one clip can
  // share an undo step.
  EXPECT_EQ(f.kit.applied.back().coalesce, QStringLiteral("clip:c1:filters"));
  EXPECT_EQ(filterKinds(f), (std::vector<std::string>{"blur", "chroma_key"}));
  const std::vector<std::string> events = f.kit.events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "milestone.reached milestone=first_filter"), 1);

  const ProjectSnapshot::Filter falseColor = DocumentWindowModel::defaultFilter(FilterKind::falseColor);
  EXPECT_EQ(falseColor.color, QStringLiteral("#1A1F71FF"));
  EXPECT_EQ(falseColor.color2, QStringLiteral("#FFD23FFF"));
  EXPECT_EQ(DocumentWindowModel::defaultFilter(FilterKind::vignette).params,
            (std::vector{0.75, 0.0, 0.0, 0.0}));
}

TEST(Filters, MovesStayInsideTheListAndAmountDragsAreOneStep) {
  EditDocument f({{"t1", {{"c1", 0, 2}}}});
  // The pauses of 2 s keep the adds from merging under their common key.
  for (const FilterKind kind : {FilterKind::blur, FilterKind::sepia, FilterKind::invert}) {
    f.model->addFilter("c1", kind);
    f.kit.advance(2);
    nextTurn();
  }
  // Copied before the moves, so the indexes below keep meaning blur, sepia and invert in the order
  // they were added.
  const std::vector<ProjectSnapshot::Filter> filters = f.model->clip("c1")->filters;
  const std::size_t sent = f.kit.applied.size();
  // `true` moves a filter towards the front. The first can't go further forward nor the last
  // further back, and unknown filter or clip ids are ignored; none of the four calls sends an
  // operation.
  f.model->moveFilter("c1", filters[0].id, true);
  f.model->moveFilter("c1", filters[2].id, false);
  f.model->moveFilter("c1", "nope", true);
  f.model->removeFilter("nope", filters[0].id);
  EXPECT_EQ(f.kit.applied.size(), sent);

  f.model->moveFilter("c1", filters[1].id, true);
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Reorder Filters"));
  EXPECT_EQ(filterKinds(f), (std::vector<std::string>{"sepia", "blur", "invert"}));
  // Keeps the reorder out of the undo step that the amount changes below will form.
  f.kit.advance(2);
  nextTurn();

  const int steps = f.undo().count();
  ProjectSnapshot::Filter blur = f.model->clip("c1")->filters[1];
  // Mimics a drag: two amounts half a second apart, each sent as a whole filter. One step is
  // added, and the project holds the last amount, 8.
  for (const double amount : {6.0, 8.0}) {
    blur.amount = amount;
    f.model->setFilter("c1", blur, "Filter Amount");
    f.kit.advance(0.5);
    nextTurn();
  }
  EXPECT_EQ(f.undo().count(), steps + 1);
  EXPECT_EQ(f.model->clip("c1")->filters[1].amount, 8.0);

  f.model->removeFilter("c1", blur.id);
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Remove Filter"));
  EXPECT_EQ(filterKinds(f), (std::vector<std::string>{"sepia", "invert"}));
}

}  // namespace
}  // namespace zoetra
