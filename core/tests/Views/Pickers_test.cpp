// The light, motion and filter pickers: the batches their pictures are rendered from, a run that
// leaves the document alone and stops with its picker, the tiles they offer, the filter search
// and its usage event, a click that adds and closes; pictures in both themes.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GInspector.h"
#include "DesignSystem/Components/GTextInput.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Media/ImageFixtures.h"
#include "Views/Inspector/AnimationPicker.h"
#include "Views/Inspector/FilterPicker.h"
#include "Views/Inspector/PickerTile.h"
#include "Views/InspectorKit.h"

namespace zoetra {
namespace {

using testkit::InspectorFixture;
using json = nlohmann::json;
using AnimationKind = ProjectSnapshot::AnimationKind;
using FilterKind = ProjectSnapshot::FilterKind;

using testkit::second;

// Returns a copy, so a clip taken before an edit keeps its old contents; the tests call this again
// after a click to see what was added. An unknown id is recorded as a failure without stopping the
// test, which goes on with a default clip.
ProjectSnapshot::Clip clipOf(InspectorFixture& f, const QString& id = QStringLiteral("c1")) {
  for (const ProjectSnapshot::Clip& clip : f.model().allClips())
    if (clip.id == id) return clip;
  ADD_FAILURE() << "no clip " << id.toStdString();
  return {};
}

// Names the tiles in the order the picker holds them, so a comparison checks order as well as
// membership.
std::vector<QString> titles(const std::vector<FilterTile*>& tiles) {
  std::vector<QString> out;
  for (const FilterTile* tile : tiles) out.push_back(tile->title());
  return out;
}

std::vector<QString> headerTexts(const FilterPicker& picker) {
  std::vector<QString> out;
  for (const GInspectorHeader* header : picker.headers()) out.push_back(header->text());
  return out;
}

// Clears the search field with its button, as a person does, then types `query`.
void search(FilterPicker& picker, const QString& query) {
  // An already empty field has nothing to clear. With an empty `query` no key is sent either, so
  // `search(picker, {})` just clears the field and brings the full list back.
  if (!picker.searchField().text().isEmpty()) testkit::click(picker.searchField().clearButton());
  QTest::keyClicks(&picker.searchField().entry(), query);
}

// Runs the event loop until the picker's run has ended.
void waitForEnd(const bool& ended) {
  // `ended` is taken by reference because a hook of the run sets it while events are being
  // processed; a copy would stay false.
  testing::waitUntil([&] { return ended; });
}

// Pictures are 176 wide and take the canvas's proportions, with the fraction dropped and a least
// height of 16.
TEST(PickerPreview, PictureHeightFollowsTheCanvas) {
  struct Case {
    int width, height, expected;
  };
  // 176 × 270 / 480 is exactly 99. 176 × 1920 / 1080 is 312.9, cut to 312. 176 × 100 / 4000 is
  // 4.4, raised to 16. A width of 0 counts as 1, so the division holds and 176 × 50 gives 8800.
  for (const Case& c : {Case{480, 270, 99}, Case{1080, 1920, 312}, Case{4000, 100, 16}, Case{0, 50, 8800}}) {
    ProjectSnapshot::Canvas canvas;
    canvas.width = c.width;
    canvas.height = c.height;
    EXPECT_EQ(PickerPreviewRun::height(canvas), c.expected) << c.width << " x " << c.height;
  }
}

// Compares whole batches as text, so that a field added, lost or renamed in the edit sent to the
// engine shows up here. The first op shrinks the canvas to the picture's size, the second gives
// the clip its new list.
TEST(PickerPreview, BatchesAsText) {
  ProjectSnapshot::Clip clip;
  clip.id = QStringLiteral("c1");
  clip.sourceOut = 2 * second;
  clip.speedPct = 200;  // 1 s on the timeline
  clip.filters.push_back(DocumentWindowSlices::defaultFilter(FilterKind::blur));
  // A known id for the filter the clip already has, so that it can be written out in the expected
  // text below.
  clip.filters.back().id = QStringLiteral("f0");

  json light = PickerPreviewRun::lightBatch(clip, AnimationKind::glint, 99);
  const json& added = light["ops"][1]["animations"][0];
  // The id is made anew for the added light, so it is checked for being a non-empty string and
  // then replaced by a fixed one before the comparison.
  ASSERT_TRUE(added["id"].is_string());
  EXPECT_FALSE(added["id"].get<std::string>().empty());
  light["ops"][1]["animations"][0]["id"] = "a";
  // Starts from the same defaults the batch uses and sets just what the batch is expected to
  // decide: the id, the enter phase and the duration.
  const json expectedAnimation = [] {
    ProjectSnapshot::Animation glint = DocumentWindowSlices::defaultAnimation(AnimationKind::glint);
    glint.id = QStringLiteral("a");
    glint.phase = ProjectSnapshot::AnimationPhase::enter;
    glint.duration = 705'600'000;  // the clip's whole length
    return glint.json();
  }();
  // Objects of this JSON type keep their keys sorted, so the order in which they are written here
  // doesn't affect the dump. `json::array` makes sure the single animation stays a list.
  EXPECT_EQ(light.dump(),
            json({{"op", "batch"},
                  {"ops",
                   {{{"op", "canvas.set"}, {"width", 176}, {"height", 99}},
                    {{"op", "clip.set"}, {"id", "c1"}, {"animations", json::array({expectedAnimation})}}}}})
                .dump());

  // Index 1 is the tile's filter, since the clip's own blur stays in front of it at index 0. Only
  // the new one needs its id fixed.
  json filter = PickerPreviewRun::filterBatch(clip, FilterKind::chromaKey, 16);
  filter["ops"][1]["filters"][1]["id"] = "k";
  EXPECT_EQ(
      filter.dump(),
      R"({"op":"batch","ops":[{"height":16,"op":"canvas.set","width":176},{"filters":[)"
      R"({"amount":4.0,"color":"#00FF00FF","color2":"#FFFFFFFF","enabled":true,"id":"f0","kind":"blur",)"
      R"("params":[0.0,0.0,0.0,0.0]},)"
      R"({"amount":0.3,"color":"#00FF00FF","color2":"#FFFFFFFF","enabled":true,"id":"k",)"
      R"("kind":"chroma_key","params":[0.3,0.5,0.0,0.0]}],"id":"c1","op":"clip.set"}]})")
      << filter.dump();
}

TEST(PickerPreview, LightsAreTimedByTheClipAndReplaceItsOwn) {
  ProjectSnapshot::Clip clip;
  clip.id = QStringLiteral("c1");
  clip.start = 0;
  clip.sourceOut = 2 * second;
  clip.speedPct = 200;
  // Two seconds of source at 200 % last one second, 705'600'000 units, on the timeline. The middle
  // is half of that, 352'800'000; ignoring the speed would give twice as much.
  EXPECT_EQ(PickerPreviewRun::middle(clip), 352'800'000);
  EXPECT_EQ(
      PickerPreviewRun::lightBatch(clip, AnimationKind::shimmer, 99)["ops"][1]["animations"][0]["duration"],
      705'600'000);

  // A Pop and two lights: each copy holds the Pop and the tile's light alone.
  for (const AnimationKind kind : {AnimationKind::pop, AnimationKind::glow, AnimationKind::twin})
    clip.animations.push_back(DocumentWindowSlices::defaultAnimation(kind));
  // Glow and Twin are lights and make way for Sheen, while Pop is a motion and stays, in front.
  // Three animations on the clip thus become two in the copy.
  const json list = PickerPreviewRun::lightBatch(clip, AnimationKind::sheen, 99)["ops"][1]["animations"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], clip.animations[0].json());
  EXPECT_EQ(list[1]["kind"], "sheen");

  // Two filters, enabled or not, come before the tile's.
  ProjectSnapshot::Filter off = DocumentWindowSlices::defaultFilter(FilterKind::sepia);
  // A disabled filter has to be carried over as it is, not dropped, so that the copy's list
  // matches the clip's own.
  off.enabled = false;
  clip.filters = {DocumentWindowSlices::defaultFilter(FilterKind::hue), off};
  const json filters = PickerPreviewRun::filterBatch(clip, FilterKind::vignette, 99)["ops"][1]["filters"];
  ASSERT_EQ(filters.size(), 3u);
  EXPECT_EQ(filters[0], clip.filters[0].json());
  EXPECT_EQ(filters[1], clip.filters[1].json());
  EXPECT_EQ(filters[2]["kind"], "vignette");
}

// A 480 × 270 canvas with the 2-second adjustment clip c1 selected.
class PickerFixture : public InspectorFixture {
 public:
  // The canvas is set before a test opens a picker because the pictures' height comes from it: 480
  // × 270 gives 176 × 99.
  PickerFixture() : InspectorFixture(InspectorTab::effects) {
    apply({{"op", "canvas.set"}, {"width", 480}, {"height", 270}});
    testing::setSelectedClipID(model(), QStringLiteral("c1"));
    settle();
  }
};

// The edits behind the pictures must go to copies. The revision, the undo count, the whole
// snapshot and the outgoing messages are compared, since an edit that was made and then undone
// could still show in one of them.
TEST(PickerPreview, OpeningAndClosingBothPickersLeavesTheDocumentAlone) {
  PickerFixture f;
  const std::uint64_t revision = f.model().project()->revision();
  const int steps = f.undo().count();
  const std::optional<ProjectSnapshot> before = f.model().snapshot();
  // The hooks write to these three, so they are declared outside the block and outlive both
  // pickers.
  std::vector<json> batches;
  bool lightEnded = false;
  bool filterEnded = false;
  {
    // `true` asks for lights rather than motions. The first hook sees the batch for a kind before
    // it is applied and may change it; the second is called once the run is over.
    AnimationPicker light(f.model(), f.model(), f.model().transport(), clipOf(f), true, {},
                          {[&](json& batch) { batches.push_back(batch); }, [&] { lightEnded = true; }});
    FilterPicker filters(f.model(), f.model(), f.model().transport(), clipOf(f), {},
                         {[&](json& batch) { batches.push_back(batch); }, [&] { filterEnded = true; }});
    light.show();
    filters.show();
    // Both runs must be over before the counts are read, as the pictures arrive one at a time
    // through the event loop.
    waitForEnd(lightEnded);
    waitForEnd(filterEnded);
    EXPECT_EQ(light.thumbnails().size(), 10u);
    EXPECT_EQ(filters.thumbnails().size(), 29u);
    const QImage& picture = light.thumbnails().begin()->second;
    EXPECT_EQ(picture.size(), QSize(176, 99));
    EXPECT_EQ(light.tiles().front()->image().size(), QSize(176, 99));
    EXPECT_EQ(light.tiles().front()->spinner(), nullptr);
  }
  // One batch for each kind: 10 lights and 29 filters. The two runs share the list, but whichever
  // comes first opens with the same canvas edit.
  ASSERT_EQ(batches.size(), 39u);
  EXPECT_EQ(batches[0]["ops"][0], json({{"op", "canvas.set"}, {"width", 176}, {"height", 99}}));
  EXPECT_EQ(f.model().project()->revision(), revision);
  EXPECT_EQ(f.undo().count(), steps);
  EXPECT_EQ(f.model().snapshot(), before);
  EXPECT_TRUE(f.takeSent().empty());
}

// A failed kind must not stop the run. Its tile keeps the spinner, it gets no thumbnail, and the
// kinds after it are still rendered.
TEST(PickerPreview, ARefusedKindSpinsAndTheOthersRender) {
  PickerFixture f;
  bool ended = false;
  int seen = 0;
  AnimationPicker light(f.model(), f.model(), f.model().transport(), clipOf(f), true, {},
                        {[&](json& batch) {
                           // The engine knows no such clip: it refuses the third kind's edit.
                           if (++seen == 3) batch["ops"][1]["id"] = "gone";
                         },
                         [&] { ended = true; }});
  light.show();
  waitForEnd(ended);
  // Ten lights less the refused one. Sheen is the third kind, at index 2, and Stripes comes next,
  // which shows that the run went on.
  EXPECT_EQ(light.thumbnails().size(), 9u);
  EXPECT_FALSE(light.thumbnails().contains(AnimationKind::sheen));
  EXPECT_TRUE(light.thumbnails().contains(AnimationKind::stripes));
  EXPECT_NE(light.tiles()[2]->spinner(), nullptr);
  EXPECT_EQ(light.tiles()[3]->spinner(), nullptr);
}

TEST(PickerPreview, ClosingThePickerEndsItsRun) {
  PickerFixture f;
  bool ended = false;
  int seen = 0;
  // The hook captures this variable by reference and reads it when it runs, by which time it holds
  // the new picker.
  FilterPicker* filters = nullptr;
  filters = new FilterPicker(f.model(), f.model(), f.model().transport(), clipOf(f), {},
                             {[&](json&) {
                                // Closed while the second kind is on its way.
                                if (++seen == 2) delete filters;
                              },
                              [&] { ended = true; }});
  filters->show();
  // The end is reported even though the picker is gone, so a run that was cut short doesn't leave
  // this waiting.
  waitForEnd(ended);
  EXPECT_EQ(seen, 2) << "no copy is loaded for a third kind";
}

// With no document there is nothing to copy, yet the run must still report its end rather than
// leave its caller waiting.
TEST(PickerPreview, WithoutAProjectEveryTileSpins) {
  InspectorFixture f(InspectorFixture::NoProject{});
  bool ended = false;
  // Built by hand because there is no document to look a clip up in.
  ProjectSnapshot::Clip clip;
  clip.id = QStringLiteral("c1");
  AnimationPicker light(f.model(), f.model(), f.model().transport(), clip, true, {},
                        {{}, [&] { ended = true; }});
  light.show();
  waitForEnd(ended);
  EXPECT_TRUE(light.thumbnails().empty());
  // The spinner is what a tile shows for as long as it has no picture, so here it stays on them
  // all.
  for (const AnimationTile* tile : light.tiles()) EXPECT_NE(tile->spinner(), nullptr);
}

// Only titles are searched, not group names, and a group with no match loses its header too.
TEST(FilterPicker, SearchMatchesTitlesIgnoringCase) {
  PickerFixture f;
  FilterPicker picker(f.model(), f.model(), f.model().transport(), clipOf(f), {});
  picker.show();
  struct Case {
    QString query;
    std::vector<QString> headers;
    std::vector<QString> tiles;
  };
  // "col" finds False Color but not the group called Color. A single space is a query like others
  // and isn't trimmed away: it finds the three titles made of two words.
  const std::vector<Case> cases{
      {"col", {"STYLIZE"}, {"False Color"}},
      {"FADE", {"LOOKS"}, {"Fade"}},
      {" ", {"STYLIZE", "KEYING"}, {"Dot Screen", "False Color", "Chroma Key"}},
      {"zzz", {}, {}},
  };
  EXPECT_EQ(headerTexts(picker), (std::vector<QString>{"COLOR", "LOOKS", "STYLIZE", "KEYING"}));
  EXPECT_EQ(picker.tiles().size(), 29u);
  for (const Case& c : cases) {
    search(picker, c.query);
    EXPECT_EQ(picker.query(), c.query);
    EXPECT_EQ(headerTexts(picker), c.headers) << c.query.toStdString();
    EXPECT_EQ(titles(picker.tiles()), c.tiles) << c.query.toStdString();
  }
  search(picker, {});
  EXPECT_EQ(picker.tiles().size(), 29u);
  // Group sizes of the full list.
  std::map<QString, int> sizes;
  // An empty query matches every kind. Groups are counted under their plain names, which the
  // headers show in capitals; 9 + 9 + 10 + 1 makes the 29 tiles above.
  for (const FilterKind kind : FilterPicker::matching({})) ++sizes[DocumentWindowSlices::traits(kind).group];
  EXPECT_EQ(sizes, (std::map<QString, int>{{"Color", 9}, {"Looks", 9}, {"Stylize", 10}, {"Keying", 1}}));
}

// Typing "c", clearing it and typing "sat" changes the query several times but counts as one use.
// The events pile up in the fixture across both openings, so the expected total equals the number
// of the opening.
TEST(FilterPicker, NotesSearchUseOncePerOpening) {
  PickerFixture f;
  const auto searches = [&] {
    const std::vector<std::string> events = f.kit().events();
    return std::count(events.begin(), events.end(), "search.used surface=filters");
  };
  for (int opening = 1; opening <= 2; ++opening) {
    // Made anew in each pass, so that the second opening notes its own use.
    FilterPicker picker(f.model(), f.model(), f.model().transport(), clipOf(f), {});
    picker.show();
    search(picker, QStringLiteral("c"));
    search(picker, QStringLiteral("sat"));
    EXPECT_EQ(picker.query(), "sat");
    EXPECT_EQ(searches(), opening);
  }
}

// The first argument of `kinds` chooses lights when true and motions when false. An adjustment
// clip narrows the motions to Fade but leaves the lights as they are.
TEST(AnimationPicker, KindsByPickerAndClip) {
  PickerFixture f;
  ProjectSnapshot::Clip adjustment = clipOf(f);
  ASSERT_TRUE(adjustment.adjust);
  // The same clip with the flag turned off, so that any difference in the lists comes from the
  // flag alone.
  ProjectSnapshot::Clip media = adjustment;
  media.adjust = false;
  EXPECT_EQ(AnimationPicker::kinds(false, adjustment), std::vector<AnimationKind>{AnimationKind::fade});
  EXPECT_EQ(AnimationPicker::kinds(false, media).size(), 10u);
  EXPECT_EQ(AnimationPicker::kinds(false, media).back(), AnimationKind::kenBurns);
  EXPECT_EQ(AnimationPicker::kinds(true, adjustment).size(), 10u);
  EXPECT_EQ(AnimationPicker::kinds(true, adjustment).front(), AnimationKind::shimmer);

  // The Motion picker on an adjustment clip: Fade alone, its icon at once, no copy made.
  int copies = 0;
  AnimationPicker motion(f.model(), f.model(), f.model().transport(), adjustment, false, {},
                         {[&](json&) { ++copies; }, {}});
  motion.show();
  f.settle();
  ASSERT_EQ(motion.tiles().size(), 1u);
  EXPECT_EQ(motion.tiles()[0]->title(), "Fade");
  EXPECT_EQ(motion.tiles()[0]->spinner(), nullptr);
  EXPECT_EQ(copies, 0);
}

// A picker can be used before its pictures are ready. The click calls the dismiss callback but
// doesn't destroy the picker, which is why the test deletes it itself.
TEST(AnimationPicker, AClickAddsAndDismissesWhilePicturesRender) {
  PickerFixture f;
  int dismissed = 0;
  bool ended = false;
  auto* light = new AnimationPicker(f.model(), f.model(), f.model().transport(), clipOf(f), true,
                                    [&] { ++dismissed; }, {{}, [&] { ended = true; }});
  AnimationTile& shimmer = *light->tiles()[0];
  // Before showing: in a process whose pool is already warm a picture can arrive within show().
  EXPECT_NE(shimmer.spinner(), nullptr) << "no picture yet";
  light->show();
  EXPECT_EQ(shimmer.accessibleName(), "Add Shimmer");
  // Qt owns the returned interface, so it isn't deleted here. Asking through it checks what a
  // screen reader is told, the description included.
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&shimmer);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->text(QAccessible::Name), "Add Shimmer");
  EXPECT_EQ(element->text(QAccessible::Description), "A soft band of light rolls across");

  testkit::click(*light->tiles()[1]);  // Glint
  EXPECT_EQ(dismissed, 1);
  ASSERT_FALSE(f.kit().applied.empty());
  EXPECT_EQ(f.kit().applied.back().actionName, "Add Glint");
  // Read again from the model, since the clip handed to the picker is a copy from before the
  // click.
  const ProjectSnapshot::Clip clip = clipOf(f);
  ASSERT_EQ(clip.animations.size(), 1u);
  EXPECT_EQ(clip.animations[0].kind, AnimationKind::glint);
  // The end hook writes to `ended` on this stack frame, so the test waits for it after the delete
  // instead of returning while the run may still call back.
  delete light;
  waitForEnd(ended);
}

TEST(FilterPicker, AClickAddsAndDismisses) {
  PickerFixture f;
  int dismissed = 0;
  FilterPicker picker(f.model(), f.model(), f.model().transport(), clipOf(f), [&] { ++dismissed; });
  picker.show();
  // Lower-case "key" matches Chroma Key alone, so the one tile left is the one to click.
  search(picker, QStringLiteral("key"));
  ASSERT_EQ(picker.tiles().size(), 1u);
  EXPECT_EQ(picker.tiles()[0]->accessibleName(), "Add Chroma Key");
  testkit::click(*picker.tiles()[0]);
  EXPECT_EQ(dismissed, 1);
  ASSERT_FALSE(f.kit().applied.empty());
  EXPECT_EQ(f.kit().applied.back().actionName, "Add Chroma Key");
  ASSERT_EQ(clipOf(f).filters.size(), 1u);
  EXPECT_EQ(clipOf(f).filters[0].kind, FilterKind::chromaKey);
}

// The picker from the keyboard: Return in the search field adds the one kind left, Down goes to the
// first tile, the arrows move among the tiles as they are laid out (Up from the top row goes back to
// the field), and Return or Space on a tile adds its kind.
TEST(FilterPicker, TheKeyboardReachesAndAddsEveryTile) {
  // "first", "second" and "fifth" in `added` stand for whichever tile has that place in the list;
  // other texts are the action's name itself.
  struct Case {
    const char* name;
    const char* query;
    std::vector<Qt::Key> keys;  // after the query, from the search field
    const char* added;          // "" when nothing is added
  };
  // Down from the first tile lands on the fifth, so a row holds four. The long case goes through
  // indexes 0, 4, 0, 1 and 0 and ends on the first tile again.
  const Case cases[] = {
      {"Return on the one match", "key", {Qt::Key_Return}, "Add Chroma Key"},
      {"Return on several matches adds none", "c", {Qt::Key_Return}, ""},
      {"Down then Return", "", {Qt::Key_Down, Qt::Key_Return}, "first"},
      {"Down, Right, Space", "", {Qt::Key_Down, Qt::Key_Right, Qt::Key_Space}, "second"},
      {"Down, Down, Up, Right, Left, Return",
       "",
       {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left, Qt::Key_Return},
       "first"},
      {"Down then Down lands under the first", "", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, "fifth"},
      {"Up from the top row goes back to the field",
       "key",
       {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return},
       "Add Chroma Key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case, so that `applied` starts empty and one case's edit can't
    // satisfy the next.
    PickerFixture f;
    int dismissed = 0;
    FilterPicker picker(f.model(), f.model(), f.model().transport(), clipOf(f), [&] { ++dismissed; });
    picker.show();
    picker.activateWindow();
    // Keyboard focus needs an active window; without one `focusWidget()` could be null and the
    // keys would have nowhere to go.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
    picker.searchField().entry().setFocus();
    search(picker, QString::fromLatin1(c.query));
    const std::vector<FilterTile*> tiles = picker.tiles();
    // The unfiltered cases look up index 4 below, so they need at least five tiles; a search needs
    // just one.
    ASSERT_GE(tiles.size(), c.query[0] ? 1u : 5u);
    // Turned into the tile's accessible name before any key is sent. That name reads the same as
    // the action's, "Add …", so the two can be compared directly.
    std::string added = c.added;
    if (added == "first") added = tiles[0]->accessibleName().toStdString();
    if (added == "second") added = tiles[1]->accessibleName().toStdString();
    if (added == "fifth") added = tiles[4]->accessibleName().toStdString();
    for (const Qt::Key key : c.keys) {
      ASSERT_NE(QApplication::focusWidget(), nullptr);
      // Focus is looked up again for each key because the key before may have moved it, from the
      // field to a tile or from tile to tile.
      QTest::keyClick(QApplication::focusWidget(), key);
    }
    if (added.empty()) {
      EXPECT_EQ(dismissed, 0);
      EXPECT_TRUE(f.kit().applied.empty());
      continue;
    }
    EXPECT_EQ(dismissed, 1);
    ASSERT_FALSE(f.kit().applied.empty());
    // The action name is optional; a missing one becomes an empty text, which fails the comparison
    // and shows up in its message.
    EXPECT_EQ(f.kit().applied.back().actionName.value_or(QString()).toStdString(), added);
  }
}

// Pictures of the Light picker and of the filter picker searched for "c", over a still.
TEST(Pickers, PicturesInBothThemes) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("still.png"));
  {
    // The file lives in its own block so that it is closed, and its bytes written out, before the
    // import below reads it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(testing::pngBytes(testing::testPicture(480, 270, 5)));
  }
  InspectorFixture f(InspectorTab::effects, {});
  testing::run(testing::addMedia(f.model(), {QUrl::fromLocalFile(path)}, 0, std::nullopt, "drop"));
  f.settle();
  const std::vector<ProjectSnapshot::Clip> clips = f.model().allClips();
  // Stops the test here if the import gave no clip, as `front()` on an empty list is undefined.
  ASSERT_FALSE(clips.empty());
  bool lightEnded = false;
  bool filterEnded = false;
  AnimationPicker light(f.model(), f.model(), f.model().transport(), clips.front(), true, {},
                        {{}, [&] { lightEnded = true; }});
  FilterPicker filters(f.model(), f.model(), f.model().transport(), clips.front(), {},
                       {{}, [&] { filterEnded = true; }});
  light.show();
  filters.show();
  // Searched while the pictures are still being rendered, so the tiles left by the search must
  // also receive theirs.
  search(filters, QStringLiteral("c"));
  // Both runs are finished before any grab, so that the pictures don't depend on how far rendering
  // had got.
  waitForEnd(lightEnded);
  waitForEnd(filterEnded);
  EXPECT_EQ(light.thumbnails().size(), 10u);
  for (const bool dark : {false, true}) {
    // Holds the theme for this pass of the loop. The same two pickers are grabbed under both
    // themes, so they have to restyle while open.
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
    // Lets events already posted for the theme change reach the widgets before they are grabbed.
    QCoreApplication::processEvents();
    const QImage lightPicture = testkit::grab(light);
    const QImage filterPicture = testkit::grab(filters);
    EXPECT_TRUE(lightPicture.save(testkit::artefactPath(QStringLiteral("light-picker") + suffix)));
    EXPECT_TRUE(filterPicture.save(testkit::artefactPath(QStringLiteral("filter-picker-c") + suffix)));
    // Each tile shown carries its thumbnail and name, whole inside its picker.
    const auto expectTiles = [](QWidget& picker, const QImage& picture, const auto& tiles) {
      int shown = 0;
      for (QWidget* tile : tiles) {
        // A tile may exist without being shown; it has no place in the picture to check.
        if (!tile->isVisibleTo(&picker)) continue;
        ++shown;
        SCOPED_TRACE(tile->accessibleName().toStdString());
        // The tile's area is taken in the picker's coordinates, which the grabbed picture shares,
        // so the same rectangle serves both checks.
        EXPECT_TRUE(picker.rect().contains(testkit::areaIn(*tile, picker)));
        EXPECT_TRUE(testkit::writtenIn(picture, testkit::areaIn(*tile, picker)));
      }
      // Without this, a picker that showed no tile would pass, since the loop would have checked
      // nothing.
      EXPECT_GT(shown, 0);
    };
    expectTiles(light, lightPicture, light.tiles());
    expectTiles(filters, filterPicture, filters.tiles());
  }
}

}  // namespace
}  // namespace zoetra
