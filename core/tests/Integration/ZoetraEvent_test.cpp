// Tests of the event values: the token rule, clamps and buckets, every constructor from raw facts to
// its event, the catalogue those events must match, and the search-use notifier.
#include "Integration/ZoetraEvent.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <limits>
#include <set>

#include "Base/DefaultsStore.h"
#include "Integration/SearchUseNotifier.h"
#include "Integration/ZoetraEventCatalog.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {
namespace {

using Category = ZoetraEvent::Category;
using Milestone = ZoetraEvent::Milestone;
using Properties = ZoetraEvent::Properties;
using namespace std::chrono_literals;

TEST(EventTokenTest, FreeTextBecomesAClosedToken) {
  // 63 letters plus the "_" made from the space fill the limit of 64. Trimming comes after the
  // cut, so the token ends up 63 long.
  const QString sixtyThree(63, u'a');
  struct Case {
    QString input;
    QString token;
  };
  // Letters are lower-cased; digits, "_", "-", "." and ":" pass through. Each run of other
  // characters turns into one "_", but none is added at the start, so "  Hello  " gives "hello".
  // Letters outside ASCII count as other characters, which is why the capital with the umlaut
  // vanishes from the front of "rger_2x". If nothing is left, the token is "unknown".
  const Case cases[] = {
      {"Hello World!!", "hello_world"},
      {"  Hello  ", "hello"},
      {"a    b", "a_b"},
      {"a_ b", "a_b"},   // no "_" right after one from the input
      {"a. b", "a._b"},  // after a full stop the run still becomes one "_"
      {"__x__", "__x"},  // leading underscores of the input stay, trailing ones go
      {"a--b..c::d", "a--b..c::d"},
      {"", "unknown"},
      {"!!! ???", "unknown"},
      {QString(100, u'Q'), QString(64, u'q')},
      {sixtyThree + " more", sixtyThree},     // the 64th character is an "_", then removed as trailing
      {QString::fromUtf8("\u0130x"), "i_x"},  // full lower-casing: "i" and a combining dot
      {QString::fromUtf8("\u00c4rger \U0001F600 2x"), "rger_2x"},
      {"Export/Slack preset", "export_slack_preset"},
  };
  for (const Case& c : cases) EXPECT_EQ(ZoetraEvent::token(c.input), c.token) << c.input.toStdString();
}

TEST(EventBucketTest, EachBucketStartsAtItsBoundary) {
  struct Case {
    std::int64_t value;
    const char* bucket;
  };
  // Zero and negative counts share the bucket "0". The other rows test both ends of a bucket, so 3
  // is still "2_3" and 4 already "4_9".
  const Case counts[] = {{-3, "0"},  {0, "0"},   {1, "1"},      {2, "2_3"},    {3, "2_3"},
                         {4, "4_9"}, {9, "4_9"}, {10, "10_29"}, {29, "10_29"}, {30, "30_plus"}};
  for (const Case& c : counts) EXPECT_EQ(ZoetraEvent::countBucket(c.value), c.bucket) << c.value;
  // A megabyte here is 1'000'000 bytes, not 1'048'576. The lower bound belongs to the bucket:
  // 4'999'999 is "1_5mb" and 5'000'000 is "5_15mb".
  const Case sizes[] = {{-1, "under_1mb"},       {999'999, "under_1mb"},   {1'000'000, "1_5mb"},
                        {4'999'999, "1_5mb"},    {5'000'000, "5_15mb"},    {15'000'000, "15_50mb"},
                        {49'999'999, "15_50mb"}, {50'000'000, "over_50mb"}};
  for (const Case& c : sizes) EXPECT_EQ(ZoetraEvent::sizeBucket(c.value), c.bucket) << c.value;
  // Here the upper bound belongs to the bucket, unlike the sizes above: 320 is "up_to_320" and 321
  // moves on to "up_to_480".
  const Case dimensions[] = {{-5, "up_to_320"},  {320, "up_to_320"},   {321, "up_to_480"}, {480, "up_to_480"},
                             {720, "up_to_720"}, {1080, "up_to_1080"}, {1081, "over_1080"}};
  for (const Case& c : dimensions) EXPECT_EQ(ZoetraEvent::dimensionBucket(c.value), c.bucket) << c.value;

  struct Length {
    double seconds;
    const char* bucket;
  };
  // Lower bounds are inclusive, so 2.999 s is "under_3s" and 3 s is "3_10s". NaN is not less than
  // any bound, so it lands in the last bucket instead of the first.
  const Length lengths[] = {
      {-1, "under_3s"}, {2.999, "under_3s"}, {3, "3_10s"},
      {10, "10_30s"},   {30, "30_60s"},      {59.9, "30_60s"},
      {60, "1_5min"},   {300, "over_5min"},  {std::numeric_limits<double>::quiet_NaN(), "over_5min"}};
  for (const Length& c : lengths) EXPECT_EQ(ZoetraEvent::lengthBucket(c.seconds), c.bucket) << c.seconds;
}

TEST(EventValueTest, ClampsAndDurations) {
  // count takes the value and its upper limit, and clamps to 0 through that limit: -5 becomes 0
  // and 11 becomes 10. The explicit std::int64_t keeps the expected value an integer of the same
  // width.
  EXPECT_EQ(ZoetraEvent::count(-5, 10), ZoetraEvent::Value(std::int64_t{0}));
  EXPECT_EQ(ZoetraEvent::count(11, 10), ZoetraEvent::Value(std::int64_t{10}));
  // The limit is one day, 24 * 60 * 60 * 1000 = 86'400'000 ms; the input is 25 hours.
  EXPECT_EQ(ZoetraEvent::duration(90'000'000), ZoetraEvent::Value(std::int64_t{86'400'000}));
  const auto t0 = ZoetraEvent::Clock::time_point{} + 1h;
  EXPECT_EQ(ZoetraEvent::duration(t0, t0 + 1500us), ZoetraEvent::Value(std::int64_t{1}));  // truncated
  // An end before the start gives 0, never a negative duration.
  EXPECT_EQ(ZoetraEvent::duration(t0 + 1s, t0), ZoetraEvent::Value(std::int64_t{0}));
  EXPECT_EQ(ZoetraEvent::duration(t0, t0 + 48h), ZoetraEvent::Value(std::int64_t{86'400'000}));
}

TEST(EventValueTest, RawTextsOfCategoriesAndMilestones) {
  EXPECT_EQ(ZoetraEvent::rawValue(Category::diagnostics), "diagnostics");
  EXPECT_EQ(ZoetraEvent::categoryFromRaw("usage"), Category::usage);
  // Raw texts are matched with their exact case, and an unknown text gives nullopt instead of a
  // default.
  EXPECT_EQ(ZoetraEvent::categoryFromRaw("Usage"), std::nullopt);
  QStringList raws;
  // Each milestone must survive the way to text and back, so two of them cannot share a raw text.
  // The list checked below also fixes the order of allMilestones, which is not the sorted order
  // used in the settings store.
  for (const Milestone m : ZoetraEvent::allMilestones) {
    raws << ZoetraEvent::rawValue(m);
    EXPECT_EQ(ZoetraEvent::milestoneFromRaw(raws.back()), m);
  }
  EXPECT_EQ(raws, QStringList({"first_project", "first_export", "first_caption", "first_sticker",
                               "first_recording", "first_filter", "first_animation", "first_transition",
                               "first_keyframe", "first_crop"}));
  EXPECT_EQ(ZoetraEvent::milestoneFromRaw("first_anything"), std::nullopt);
}

// Goes through QString, so a C string never reaches Value as a bare pointer.
ZoetraEvent::Value s(const char* text) { return QString::fromUtf8(text); }
// Widens plain literals to std::int64_t, so the expected values have the integer type that count
// and duration are compared with above.
ZoetraEvent::Value i(std::int64_t value) { return value; }

// One row of the table shared by the constructor test and the catalogue test. The event is already
// built when the row exists, so both tests only compare its parts.
struct ConstructorCase {
  const char* label;
  ZoetraEvent event;
  const char* name;
  Category category;
  Properties properties;
  // Empty means the event carries no sample rate, which is different from a rate of 0. In the
  // table, the selection, scrubbing and timeline navigation rows expect 0.25.
  std::optional<double> sampleRate;
};

// Builds the table afresh on every call. A new event constructor needs a row here as well as a
// catalogue row: the catalogue test looks up every case by name and then checks that no definition
// was left without one.
std::vector<ConstructorCase> constructorCases() {
  ZoetraEvent::ExportResult big;
  // Capitals in the inputs show that the constructor applies the token rule itself: "GIF" is
  // expected as "gif" and "Create" as "create".
  big.format = "GIF";
  big.trigger = "Create";
  // A negative time is expected as a durationMs of 0.
  big.milliseconds = -4;
  big.bytes = 1'000'000;
  // Each side is capped at 100'000, so 200'000 is cut down while the height of 20 stays. The
  // larger side decides the dimension bucket.
  big.width = 200'000;
  big.height = 20;
  big.frames = 7;
  big.toClipboard = true;
  // Starts as a copy of big, so format, trigger and frames carry over, and a change to those
  // fields above also changes what the second export row must expect.
  ZoetraEvent::ExportResult small = big;
  small.preset = "discord";
  // One byte less than in big, which moves the size bucket from "1_5mb" to "under_1mb".
  small.bytes = 999'999;
  small.width = 1080;
  // The width of 1080 alone would be "up_to_1080"; the height of 1081 makes the bucket
  // "over_1080", so both sides have to be looked at.
  small.height = 1081;
  small.milliseconds = 90'000'000;
  small.targetSize = true;
  small.toClipboard = false;
  // Only the byte count is set, so its row also pins the defaults of ExportResult: format and
  // trigger come out as "unknown", the preset as "none", numbers as 0 and both flags as false.
  ZoetraEvent::ExportResult negative;
  negative.bytes = -10;

  const auto u = Category::usage;
  const auto d = Category::diagnostics;
  // An absent optional and an empty text differ: no preset gives "none", while an empty one goes
  // through the token rule and gives "unknown". A missing stop time gives "off", and 60 s falls in
  // "1_5min". Out-of-range numbers are clamped, not rejected: scale 150 becomes 100, target 5000
  // becomes 1000, batch 400 becomes 100, fps 300 becomes 240 and step 12 becomes 10. A target of 0
  // means targetSize is false.
  return {
      {"command",
       ZoetraEvent::command("clip.rippleDelete", "Shortcut"),
       "command.used",
       u,
       {{"command", s("clip.rippledelete")}, {"via", s("shortcut")}},
       {}},
      {"export started without preset",
       ZoetraEvent::exportStarted("gif", std::nullopt, "create", -5, 0, 1),
       "export.started",
       u,
       {{"format", s("gif")},
        {"preset", s("none")},
        {"trigger", s("create")},
        {"scalePct", i(0)},
        {"targetSize", false},
        {"targetMB", i(0)},
        {"batch", i(1)}},
       {}},
      {"export started with an empty preset and a big target",
       ZoetraEvent::exportStarted("mp4", QString(""), "sheet", 150, 5000, 400),
       "export.started",
       u,
       {{"format", s("mp4")},
        {"preset", s("unknown")},
        {"trigger", s("sheet")},
        {"scalePct", i(100)},
        {"targetSize", true},
        {"targetMB", i(1000)},
        {"batch", i(100)}},
       {}},
      {"export completed, clamped sides",
       ZoetraEvent::exportCompleted(big),
       "export.completed",
       u,
       {{"format", s("gif")},
        {"preset", s("none")},
        {"trigger", s("create")},
        {"durationMs", i(0)},
        {"bytes", i(1'000'000)},
        {"sizeBucket", s("1_5mb")},
        {"width", i(100'000)},
        {"height", i(20)},
        {"dimensionBucket", s("over_1080")},
        {"frames", i(7)},
        {"targetSize", false},
        {"toClipboard", true}},
       {}},
      {"export completed, just under the boundaries",
       ZoetraEvent::exportCompleted(small),
       "export.completed",
       u,
       {{"format", s("gif")},
        {"preset", s("discord")},
        {"trigger", s("create")},
        {"durationMs", i(86'400'000)},
        {"bytes", i(999'999)},
        {"sizeBucket", s("under_1mb")},
        {"width", i(1080)},
        {"height", i(1081)},
        {"dimensionBucket", s("over_1080")},
        {"frames", i(7)},
        {"targetSize", true},
        {"toClipboard", false}},
       {}},
      {"export completed, negative bytes",
       ZoetraEvent::exportCompleted(negative),
       "export.completed",
       u,
       {{"format", s("unknown")},
        {"preset", s("none")},
        {"trigger", s("unknown")},
        {"durationMs", i(0)},
        {"bytes", i(0)},
        {"sizeBucket", s("under_1mb")},
        {"width", i(0)},
        {"height", i(0)},
        {"dimensionBucket", s("up_to_320")},
        {"frames", i(0)},
        {"targetSize", false},
        {"toClipboard", false}},
       {}},
      {"export cancelled",
       ZoetraEvent::exportCancelled("apng", 1200),
       "export.cancelled",
       u,
       {{"format", s("apng")}, {"durationMs", i(1200)}},
       {}},
      {"export failed",
       ZoetraEvent::exportFailed("hevc_alpha", 10, "Render Device"),
       "export.failed",
       d,
       {{"format", s("hevc_alpha")},
        {"durationMs", i(10)},
        {"code", s("render_device")},
        {"outcome", s("operation_failed")}},
       {}},
      {"export result action",
       ZoetraEvent::exportResultAction("Reveal", "gif"),
       "export.result_action",
       u,
       {{"action", s("reveal")}, {"format", s("gif")}},
       {}},
      {"panel opened",
       ZoetraEvent::panelOpened("Filter Picker", "button"),
       "panel.opened",
       u,
       {{"panel", s("filter_picker")}, {"via", s("button")}},
       {}},
      {"view changed",
       ZoetraEvent::viewChanged("preview_mode", "GIF"),
       "view.changed",
       u,
       {{"control", s("preview_mode")}, {"value", s("gif")}},
       {}},
      {"media added",
       ZoetraEvent::mediaAdded("video", "drop"),
       "media.added",
       u,
       {{"kind", s("video")}, {"via", s("drop")}},
       {}},
      {"media relinked",
       ZoetraEvent::mediaRelinked(false),
       "media.relinked",
       u,
       {{"outcome", s("operation_failed")}},
       {}},
      {"edited",
       ZoetraEvent::edited("batch:clip.move,clip.set", "Move Clip"),
       "edit.applied",
       u,
       {{"op", s("batch:clip.move_clip.set")}, {"action", s("move_clip")}},
       {}},
      {"undone",
       ZoetraEvent::undone("Split Clip", false),
       "edit.undone",
       u,
       {{"action", s("split_clip")}},
       {}},
      {"redone",
       ZoetraEvent::undone("Split Clip", true),
       "edit.redone",
       u,
       {{"action", s("split_clip")}},
       {}},
      {"project opened",
       ZoetraEvent::projectOpened(250, 5'000'000, "Video"),
       "project.open.completed",
       d,
       {{"durationMs", i(250)}, {"sizeBucket", s("5_15mb")}, {"kind", s("video")}, {"outcome", s("success")}},
       {}},
      {"project open failed",
       ZoetraEvent::projectOpenFailed(-1),
       "project.open.failed",
       d,
       {{"durationMs", i(0)}, {"outcome", s("operation_failed")}},
       {}},
      {"project saved",
       ZoetraEvent::projectSaved(true, "menu"),
       "project.saved",
       u,
       {{"outcome", s("success")}, {"via", s("menu")}},
       {}},
      {"project closed",
       ZoetraEvent::projectClosed(true, 12, 1),
       "project.closed",
       u,
       {{"unsaved", true}, {"clipsBucket", s("10_29")}, {"tracksBucket", s("1")}},
       {}},
      {"setting changed",
       ZoetraEvent::settingChanged("new_project_fps", "15", "preferences"),
       "setting.changed",
       u,
       {{"setting", s("new_project_fps")}, {"value", s("15")}, {"from", s("preferences")}},
       {}},
      {"sharing changed",
       ZoetraEvent::sharingChanged(false, true, "Privacy"),
       "sharing.changed",
       u,
       {{"usage", false}, {"diagnostics", true}, {"from", s("privacy")}},
       {}},
      {"theme chosen, system",
       ZoetraEvent::themeChosen("Ink & Paper", std::nullopt, "settings"),
       "theme.chosen",
       u,
       {{"family", s("ink_paper")}, {"mode", s("system")}, {"from", s("settings")}},
       {}},
      {"theme chosen, light",
       ZoetraEvent::themeChosen("ink", false, "palette"),
       "theme.chosen",
       u,
       {{"family", s("ink")}, {"mode", s("light")}, {"from", s("palette")}},
       {}},
      {"recording started, no stop",
       ZoetraEvent::recordingStarted("screen", true, false, true, 300, std::nullopt),
       "recording.started",
       u,
       {{"source", s("screen")},
        {"countdown", true},
        {"showPointer", false},
        {"highlightClicks", true},
        {"fps", i(240)},
        {"stopAfter", s("off")}},
       {}},
      {"recording started, 60 s",
       ZoetraEvent::recordingStarted("camera", false, true, false, 30, 60),
       "recording.started",
       u,
       {{"source", s("camera")},
        {"countdown", false},
        {"showPointer", true},
        {"highlightClicks", false},
        {"fps", i(30)},
        {"stopAfter", s("1_5min")}},
       {}},
      {"recording finished, long",
       ZoetraEvent::recordingFinished("screen", 100'000, "Hot Key"),
       "recording.finished",
       u,
       {{"source", s("screen")},
        {"seconds", i(86'400)},
        {"lengthBucket", s("over_5min")},
        {"stoppedBy", s("hot_key")}},
       {}},
      {"recording finished, negative",
       ZoetraEvent::recordingFinished("screen", -1, "button"),
       "recording.finished",
       u,
       {{"source", s("screen")},
        {"seconds", i(0)},
        {"lengthBucket", s("under_3s")},
        {"stoppedBy", s("button")}},
       {}},
      {"recording failed",
       ZoetraEvent::recordingFailed("camera", "start"),
       "recording.failed",
       d,
       {{"source", s("camera")}, {"stage", s("start")}, {"outcome", s("operation_failed")}},
       {}},
      {"recording cancelled",
       ZoetraEvent::recordingCancelled("screen", "countdown"),
       "recording.cancelled",
       u,
       {{"source", s("screen")}, {"stage", s("countdown")}},
       {}},
      {"permission action",
       ZoetraEvent::permissionAction("camera", "open_settings"),
       "permission.action",
       u,
       {{"permission", s("camera")}, {"action", s("open_settings")}},
       {}},
      {"onboarding step",
       ZoetraEvent::onboardingStep(12, "Back"),
       "onboarding.step_viewed",
       u,
       {{"step", i(10)}, {"direction", s("back")}},
       {}},
      {"onboarding completed",
       ZoetraEvent::onboardingCompleted("sample", 3, true, false, true),
       "onboarding.completed",
       u,
       {{"start", s("sample")},
        {"step", i(3)},
        {"usage", true},
        {"diagnostics", false},
        {"automaticUpdates", true}},
       {}},
      {"milestone",
       ZoetraEvent::milestone(Milestone::firstKeyframe),
       "milestone.reached",
       u,
       {{"milestone", s("first_keyframe")}},
       {}},
      {"selection changed",
       ZoetraEvent::selectionChanged("clip", "click", 3),
       "selection.changed",
       u,
       {{"target", s("clip")}, {"via", s("click")}, {"countBucket", s("2_3")}},
       0.25},
      {"scrubbed", ZoetraEvent::scrubbed("ruler"), "playback.scrubbed", u, {{"surface", s("ruler")}}, 0.25},
      {"timeline navigated",
       ZoetraEvent::timelineNavigated("zoom", "pinch"),
       "timeline.navigated",
       u,
       {{"action", s("zoom")}, {"via", s("pinch")}},
       0.25},
      {"sticker library",
       ZoetraEvent::stickerLibrary("add folder", 30),
       "stickers.library",
       u,
       {{"action", s("add_folder")}, {"countBucket", s("30_plus")}},
       {}},
      {"search used",
       ZoetraEvent::searchUsed("Stickers"),
       "search.used",
       u,
       {{"surface", s("stickers")}},
       {}},
  };
}

TEST(EventConstructorTest, RawFactsBecomeContentFreeEvents) {
  for (const ConstructorCase& c : constructorCases()) {
    // All rows fail on the same source lines, so the label is what tells which row went wrong.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.event.name(), c.name);
    EXPECT_EQ(c.event.category(), c.category);
    // Compares the whole set of properties, so an extra key fails as surely as a missing key or a
    // wrong value.
    EXPECT_EQ(c.event.properties(), c.properties);
    EXPECT_EQ(c.event.sampleRate(), c.sampleRate);
  }
}

TEST(EventCatalogTest, EveryConstructedEventMatchesItsDefinition) {
  const auto& definitions = ZoetraEventCatalog::definitions();
  // A set, because several cases build the same event: the three completed exports count once.
  std::set<QString> named;
  for (const ConstructorCase& c : constructorCases()) {
    SCOPED_TRACE(c.label);
    const auto row = std::find_if(definitions.begin(), definitions.end(),
                                  [&](const auto& definition) { return definition.name == c.event.name(); });
    // This has to stop the test: row is dereferenced below, and the end iterator must not be.
    ASSERT_NE(row, definitions.end());
    named.insert(row->name);
    EXPECT_EQ(row->category, c.event.category());
    std::set<QString> keys;
    for (const auto& [key, value] : c.event.properties()) keys.insert(key);
    // Only the key names are compared with the catalogue; the values are covered by the
    // constructor test. A property added to an event must therefore be added to its definition
    // too.
    EXPECT_EQ(row->keys, keys);
  }
  // Every name was found above, so named holds only catalogue names. Equal sizes then mean every
  // row was hit, given that the rows are unique, which the next test checks.
  EXPECT_EQ(named.size(), definitions.size()) << "a catalogue row has no constructor case";
}

TEST(EventCatalogTest, ThirtyThreeUniqueRowsAndFourDiagnostics) {
  const auto& definitions = ZoetraEventCatalog::definitions();
  // Adding or removing an event means changing this number and the one below. Stopping here on a
  // mismatch also keeps front() and back() away from an empty list.
  ASSERT_EQ(definitions.size(), 33u);
  // Duplicates collapse in the set, so its size equals the row count only when all names differ.
  std::set<QString> names;
  QStringList diagnostics;
  for (const auto& definition : definitions) {
    names.insert(definition.name);
    if (definition.category == Category::diagnostics) diagnostics << definition.name;
    EXPECT_TRUE(definition.description.endsWith(u'.')) << definition.name.toStdString();
    EXPECT_TRUE(QStringList({"action", "outcome", "milestone"}).contains(definition.kind));
  }
  EXPECT_EQ(names.size(), 33u);
  // The list is compared in catalogue order, so moving a diagnostics row fails here even if the
  // set of names stays the same.
  EXPECT_EQ(diagnostics, QStringList({"project.open.completed", "project.open.failed", "export.failed",
                                      "recording.failed"}));
  // Pins the first and last row, which catches a reordering that leaves the diagnostics in
  // sequence.
  EXPECT_EQ(definitions.front().name, "project.open.completed");
  EXPECT_EQ(definitions.back().name, "search.used");
}

TEST(SearchUseNotifierTest, NotesOnceWhenTheQueryFirstTurnsNonEmpty) {
  struct Case {
    const char* label;
    QString initial;
    QStringList later;
    bool notes;
  };
  // What counts is a change from empty to non-empty. A prefilled "cat" edited to "cats" never was
  // empty, so nothing is noted; cleared and then typed as "d", it is. In "typed twice" the second
  // such change adds nothing, because a notifier notes at most once.
  const Case cases[] = {
      {"prefilled, edited", "cat", {"cats", "c"}, false},
      {"prefilled, cleared and typed again", "cat", {"", "d"}, true},
      {"typed", "", {"c", "ca"}, true},
      {"typed twice", "", {"c", "", "d"}, true},
      {"never typed", "", {"", ""}, false},
  };
  // All cases use one settings file. That carries nothing from case to case, since no milestone is
  // reached here.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets a new sink, so the delivered list starts empty and holds only what this
    // notifier noted.
    ZoetraEventSink sink({}, std::make_shared<DefaultsStore>(dir.path() + "/defaults.json"));
    // Declared after the sink it is given, so it is destroyed first. The surface "Stickers" is
    // expected as the token "stickers" in the event.
    SearchUseNotifier notifier("Stickers", c.initial, sink);
    for (const QString& query : c.later) notifier.queryChanged(query);
    const std::vector<ZoetraEvent> expected =
        c.notes ? std::vector<ZoetraEvent>{ZoetraEvent::searchUsed("stickers")} : std::vector<ZoetraEvent>{};
    EXPECT_EQ(sink.delivered(), expected);
    // noted() must agree with the sink: false as long as no event went out, including for a
    // prefilled query.
    EXPECT_EQ(notifier.noted(), c.notes);
  }
}

}  // namespace
}  // namespace zoetra
