// The effects panel on the real widgets: the no-clip state, the header's Cinemagraph and frozen
// note, the filters section with its picker popover; each filter row's controls and writes, the
// chroma key's eyedropper and the armed eyedropper of a filter that is gone; the mask section's
// shapes, brush and editing; pictures in both themes.
#include "Views/Inspector/EffectsInspector.h"

#include <gtest/gtest.h>

#include <QTest>

#include "App/Model/CanvasTools/CanvasTools.h"
#include "App/Model/Panels/WindowPanels.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GColorWell.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GDropdown.h"
#include "DesignSystem/Components/GSelect.h"
#include "DesignSystem/Components/GSlider.h"
#include "DesignSystem/Components/GTextInput.h"
#include "Views/Canvas/CanvasArea.h"
#include "Views/Canvas/EyedropperOverlay.h"
#include "Views/ClipInspectorKit.h"
#include "Views/Inspector/FilterPicker.h"
#include "Views/Inspector/FilterRow.h"
#include "Views/Inspector/InspectorText.h"
#include "Views/Inspector/PickerTile.h"

namespace zoetra {
namespace {

using testkit::ClipFixture;
using testkit::lastUndo;
using json = nlohmann::json;
using Filter = ProjectSnapshot::Filter;
using FilterKind = ProjectSnapshot::FilterKind;
using Mask = ProjectSnapshot::Mask;
using MaskKind = ProjectSnapshot::MaskKind;

using testkit::second;

// Starts from the model's own defaults for the kind, so the default values the tests read back (a
// radius of "2.0 px", key params 0.3 and 0.5) come from `defaultFilter` and move with it. The
// caller picks the id, which lets `filterRowKey` address the row later.
json filterJSON(const char* id, FilterKind kind, bool enabled = true) {
  Filter filter = DocumentWindowSlices::defaultFilter(kind);
  filter.id = QString::fromLatin1(id);
  filter.enabled = enabled;
  return filter.json();
}

// The effects tab over clip c1 (2 s), an adjustment clip unless `fields` name the project's image
// "m" or video "v", selected.
std::unique_ptr<ClipFixture> effects(json fields = json::object()) {
  // These entries only name the assets in the project. The media behind them counts as missing
  // until a test calls `load`, which the Cinemagraph cases rely on.
  const json assets = json::array({testkit::media(MediaAsset::Kind::image, "a.png").engineAsset("m"),
                                   testkit::media(MediaAsset::Kind::video, "b.mov").engineAsset("v"),
                                   testkit::media(MediaAsset::Kind::gif, "c.gif").engineAsset("g")});
  auto f = std::make_unique<ClipFixture>(
      InspectorTab::effects, std::vector<testkit::TrackRow>{{"t1", {{"c1", 0, 2, 100, fields}}}}, assets);
  // The panel describes the selected clip, so without this the helpers that read `selectedClip()`
  // would have nothing to read. A test that needs no selection or a second clip builds its
  // `ClipFixture` directly.
  f->select(QStringLiteral("c1"));
  return f;
}

// Goes through `FilterRow::key`, the same function the row tests use for ids made at run time, so
// the key format is written in one place only.
QString filterRowKey(const char* id, const char* control) {
  return FilterRow::key(QString::fromLatin1(id), QString::fromLatin1(control));
}

// Reads the selection at the moment of the call and returns a copy, so a result kept across an
// edit stays as it was; call again after `settle` to see the new state. A clip must be selected,
// because the optional is dereferenced unchecked.
std::vector<Filter> filters(ClipFixture& f) { return f.model().selectedClip()->filters; }

// Counts whole-line matches only: an event with one more field at its end does not count. The
// kit's events add up over a test, so callers compare against a running total.
int count(const std::vector<std::string>& events, const std::string& line) {
  return static_cast<int>(std::count(events.begin(), events.end(), line));
}

// Starts from a deselected panel, where only the note and its button are expected. The button must
// both add the clip and select it: the header and sections checked afterwards are those of the new
// clip, which is told from "c1" by its id.
TEST(EffectsPanel, WithoutAClipAddsASelectedAdjustmentClip) {
  ClipFixture f(InspectorTab::effects, {{"t1", {{"c1", 0, 2}}}});
  f.select(std::nullopt);
  EXPECT_EQ(f.find<GStatusLine>("empty.note")->text(), EffectsInspector::emptyText());
  testkit::click(*f.find<GButton>("empty.adjustment"));
  f.settle();
  ASSERT_TRUE(f.model().selectedClip());
  EXPECT_NE(f.model().selectedClip()->id, "c1");
  EXPECT_EQ(lastUndo(f), "Add Adjustment Clip");
  EXPECT_EQ(f.find<InspectorText>("header.title")->text(), "Adjustment clip");
  // A clip with no asset takes the adjustment title and gets no MASK section while it has no mask;
  // the next test adds one and sees the section appear.
  EXPECT_EQ(f.sections(), (std::vector<QString>{"header", "ADJUSTMENTS (APPLIED TO EVERYTHING BELOW)"}));
  EXPECT_EQ(f.find<GStatusLine>("filters.empty")->text(), EffectsInspector::emptyFiltersText(true));
}

// Shows both sides of the rule for the MASK section: an adjustment clip has it only when it
// already carries a mask, while an image clip has it with no mask set, so that one can be chosen
// there.
TEST(EffectsPanel, AMaskedAdjustmentClipShowsItsMask) {
  auto f = effects({{"mask", Mask{}.json()}});
  EXPECT_EQ(f->sections(),
            (std::vector<QString>{"header", "ADJUSTMENTS (APPLIED TO EVERYTHING BELOW)", "MASK"}));
  auto g = effects({{"asset", "m"}});
  EXPECT_EQ(g->sections(), (std::vector<QString>{"header", "FILTERS", "MASK"}));
}

// The button needs everything at once: media that is loaded, that is a video, and a clip with
// neither freeze nor mask. Each refused row breaks one of these conditions, so a failure names the
// condition that went wrong.
TEST(EffectsPanel, CinemagraphOnlyForLoadedVideoWithoutFreezeOrMask) {
  struct Case {
    const char* name;
    json fields;
    std::optional<MediaAsset::Kind> loaded;
    bool offered;
  };
  const std::vector<Case> cases{
      {"video", {{"asset", "v"}}, MediaAsset::Kind::video, true},
      {"image", {{"asset", "m"}}, MediaAsset::Kind::image, false},
      {"gif", {{"asset", "g"}}, MediaAsset::Kind::gif, false},
      {"missing", {{"asset", "v"}}, std::nullopt, false},
      {"masked", {{"asset", "v"}, {"mask", Mask{}.json()}}, MediaAsset::Kind::video, false},
      {"frozen", {{"asset", "v"}, {"freeze", second * 3 / 2}}, MediaAsset::Kind::video, false},
  };
  for (const Case& c : cases) {
    auto f = effects(c.fields);
    // Looks the asset id up in a const json object, where a missing key is undefined behaviour in
    // nlohmann's library. Each row of the table therefore has to name an asset.
    const QString asset = QString::fromStdString(c.fields["asset"].get<std::string>());
    // The "missing" row skips this call: its clip names video "v" as the first row does, but no
    // media stands behind it, so the button must stay away.
    if (c.loaded) f->load(asset, testkit::media(*c.loaded, "file"));
    // Comparing the pointer with null turns "is the button there" into a bool, so a single line
    // covers both the offered and the refused rows.
    EXPECT_EQ(f->find<GButton>("header.cinemagraph") != nullptr, c.offered) << c.name;
    // The adjustment button does not depend on the media, freeze or mask, so it is expected in
    // each row, including the one whose media is missing.
    EXPECT_NE(f->find<GButton>("header.adjustment"), nullptr) << c.name;
  }
  // The product is taken first, so one and a half seconds survive integer arithmetic; `second * (3
  // / 2)` would give one second. The header then reads 00:01.50.
  auto f = effects({{"asset", "v"}, {"freeze", second * 3 / 2}});
  EXPECT_EQ(f->find<GStatusLine>("header.frozen")->text(),
            "This clip is frozen at 00:01.50 (the still half of a cinemagraph).");
  EXPECT_EQ(f->find<InspectorText>("header.title")->text(), "Clip");
}

// Opens and closes the picker twice, because a note taken only on the first opening would pass a
// single round. The events are not cleared in between, so after round 1 the count is 1 and after
// round 2 it is 2.
TEST(EffectsPanel, EachOpeningOfThePickerIsNoted) {
  auto f = effects({{"asset", "m"}});
  auto* panel = qobject_cast<EffectsInspector*>(f->panel());
  ASSERT_NE(panel, nullptr);
  for (int opening = 1; opening <= 2; ++opening) {
    testkit::click(*f->find<GButton>("filters.add"));
    f->settle();
    EXPECT_TRUE(panel->picking());
    // The card is fetched anew in each round, since it belongs to one opening of the picker and
    // Escape has closed the previous one.
    GDropdownCard* card = panel->picker()->presenter().card();
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->findChild<FilterPicker*>(), nullptr);
    QTest::keyClick(card, Qt::Key_Escape);
    f->settle();
    EXPECT_FALSE(panel->picking());
    EXPECT_EQ(count(f->kit().events(), "panel.opened panel=filter_picker via=inspector"), opening);
  }
}

TEST(EffectsPanel, ThePickerOpensReadyToTypeAndSaysWhenNothingMatches) {
  auto f = effects({{"asset", "m"}});
  auto* panel = qobject_cast<EffectsInspector*>(f->panel());
  ASSERT_NE(panel, nullptr);
  testkit::click(*f->find<GButton>("filters.add"));
  f->settle();
  GDropdownCard* card = panel->picker()->presenter().card();
  ASSERT_NE(card, nullptr);
  FilterPicker* picker = card->findChild<FilterPicker*>();
  ASSERT_NE(picker, nullptr);
  // Asks the card's window for its focus widget instead of asking the application. Qt keeps this
  // per window, so the check does not depend on the test's window being the active one.
  QWidget* focus = card->window()->focusWidget();
  ASSERT_EQ(focus, &picker->searchField().entry()) << "the search field does not have the keyboard";
  EXPECT_EQ(picker->noMatchLine(), nullptr);

  // The keys go to whatever widget held the focus, not to the search field by name, so this also
  // proves that typing right after opening reaches the query.
  QTest::keyClicks(focus, QStringLiteral("zzz"));
  f->settle();
  EXPECT_EQ(picker->query(), QStringLiteral("zzz"));
  EXPECT_TRUE(picker->tiles().empty());
  ASSERT_NE(picker->noMatchLine(), nullptr);
  EXPECT_EQ(picker->noMatchLine()->text(), QStringLiteral("No filters match “zzz”."));
  EXPECT_TRUE(picker->noMatchLine()->isVisibleTo(picker));
  // Three presses take the three letters away again. No `settle` follows, so the note must go and
  // the tiles must return as part of handling the key itself.
  QTest::keyClick(focus, Qt::Key_Backspace);
  QTest::keyClick(focus, Qt::Key_Backspace);
  QTest::keyClick(focus, Qt::Key_Backspace);
  EXPECT_EQ(picker->noMatchLine(), nullptr);
  // An empty query shows the full set, so this number has to be changed along with the set of
  // filters the picker offers.
  EXPECT_EQ(picker->tiles().size(), 29u);
}

// --- Rows ---

TEST(FilterRow, AmountSliderByKindAndOnlyItGreysWhenOff) {
  auto f = effects(
      {{"asset", "m"},
       {"filters", json::array({filterJSON("i", FilterKind::invert), filterJSON("fc", FilterKind::falseColor),
                                filterJSON("s", FilterKind::sharpen, false)})}});
  // Invert and False Color have no amount to set, so the slider is missing instead of greyed.
  // False Color offers two colour wells in its place.
  EXPECT_EQ(f->find<GSlider>(filterRowKey("i", "amount")), nullptr);
  EXPECT_EQ(f->find<GSlider>(filterRowKey("fc", "amount")), nullptr);
  EXPECT_NE(f->find<GColorWell>(filterRowKey("fc", "shadows")), nullptr);
  EXPECT_NE(f->find<GColorWell>(filterRowKey("fc", "highlights")), nullptr);
  // The sharpen filter starts disabled. Only its amount greys; the radius can still be set while
  // the filter is off.
  EXPECT_FALSE(f->find<GSlider>(filterRowKey("s", "amount"))->isEnabled());
  EXPECT_TRUE(f->find<GSlider>(filterRowKey("s", "radius"))->isEnabled());
  EXPECT_EQ(f->find<GSlider>(filterRowKey("s", "radius"))->accessibleValue(), "2.0 px");
  // Moves: the first has no earlier, the last no later.
  EXPECT_EQ(f->find<GIconButton>(filterRowKey("i", "earlier")), nullptr);
  EXPECT_EQ(f->find<GIconButton>(filterRowKey("s", "later")), nullptr);
  // The name carries the filter's title, so that a screen reader can tell one row's move button
  // from another's. The middle row is used, as it has neighbours on both sides.
  EXPECT_EQ(f->find<GIconButton>(filterRowKey("fc", "later"))->accessibleName(), "Move False Color later");
  EXPECT_EQ(f->find<GSlider>(filterRowKey("s", "amount"))->accessibleName(), "Amount");

  // The click turns the disabled filter on, so the step is named "Enable Filter" and the amount
  // slider becomes usable again.
  testkit::click(*f->find<GCheckbox>(filterRowKey("s", "enabled")));
  f->settle();
  EXPECT_EQ(lastUndo(*f), "Enable Filter");
  EXPECT_TRUE(f->find<GSlider>(filterRowKey("s", "amount"))->isEnabled());
}

TEST(FilterRow, ParamsPadToFourAndResetKeepsTheKeyColour) {
  // Cut toward zero, yet a value stored as a 32-bit float reads as it was written.
  EXPECT_EQ(FilterRow::truncatedPercent(0.756), "75%");
  // 0.42 held as a 32-bit float is about 0.41999999, and 100 times that cut toward zero would read
  // 41%. The function has to absorb that small error while 0.999 still reads 99%, so rounding to
  // the nearest percent is not the answer.
  EXPECT_EQ(FilterRow::truncatedPercent(static_cast<double>(0.42f)), "42%");
  EXPECT_EQ(FilterRow::truncatedPercent(0.999), "99%");
  // A list shorter than the index reads 0, and a write pads it to four entries.
  Filter bare = DocumentWindowSlices::defaultFilter(FilterKind::chromaKey);
  // Emptying the list gives the shortest case there is: a read at index 0 is already past the end
  // and has to return 0.
  bare.params.clear();
  EXPECT_EQ(FilterRow::param(bare, 0), 0);
  EXPECT_EQ(FilterRow::withParam(bare, 0, 0.42).params, (std::vector<double>{0.42, 0, 0, 0}));
  // Writing the last index of an empty list fills the three places before it with 0, so the
  // entries keep their positions.
  EXPECT_EQ(FilterRow::withParam(bare, 3, 1).params, (std::vector<double>{0, 0, 0, 1}));

  // Colour and amount are set away from their defaults on purpose. After the reset the amount must
  // have gone back while the colour has not, which could not be seen if they had started at the
  // defaults.
  json key = filterJSON("k", FilterKind::chromaKey);
  key["color"] = "#0000FFFF";
  key["amount"] = 0.7;
  auto f = effects({{"asset", "m"}, {"filters", json::array({key})}});
  auto* softness = f->find<GSlider>(filterRowKey("k", "softness"));
  ASSERT_NE(softness, nullptr);
  EXPECT_EQ(f->find<GSlider>(filterRowKey("k", "amount"))->accessibleName(), "Tolerance");
  // Only entry 0 may change. Entry 1 is checked below to still hold its default 0.5, so a write
  // that rebuilt the list from zeros would fail.
  softness->set(0.42);
  f->settle();
  EXPECT_EQ(lastUndo(*f), "Filter Setting");
  ASSERT_EQ(filters(*f)[0].params.size(), 4u);
  // Compared with a tolerance because the stored value may have passed through a 32-bit float; for
  // 0.42 that error is about 1e-8, far below the 1e-6 allowed.
  EXPECT_NEAR(filters(*f)[0].params[0], 0.42, 1e-6);
  EXPECT_NEAR(filters(*f)[0].params[1], 0.5, 1e-6);
  EXPECT_EQ(f->find<GSlider>(filterRowKey("k", "softness"))->accessibleValue(), "42%");

  f->kit().advance(2);
  testkit::click(*f->find<GIconButton>(filterRowKey("k", "reset")));
  f->settle();
  EXPECT_EQ(lastUndo(*f), "Reset Filter");
  // Copied into a local, since `filters` returns a temporary and several fields are checked.
  const Filter reset = filters(*f)[0];
  EXPECT_EQ(reset.color, "#0000FFFF");
  // The reset takes the amount from 0.7 back to 0.3 and the softness from 0.42 back to 0.3,
  // leaving the blue key colour alone.
  EXPECT_NEAR(reset.amount, 0.3, 1e-6);
  ASSERT_EQ(reset.params.size(), 4u);
  EXPECT_NEAR(reset.params[0], 0.3, 1e-6);
  EXPECT_NEAR(reset.params[1], 0.5, 1e-6);
}

// The hint is present over an opaque canvas (alpha FF) and absent over a clear one (alpha 00). The
// background is set after the row exists, so the row has to react to a change in the project, not
// only look once when it is built.
TEST(FilterRow, TheTransparencyHintFollowsTheCanvas) {
  for (const auto& [background, shown] : {std::pair{"#000000FF", true}, std::pair{"#00000000", false}}) {
    auto f = effects({{"asset", "m"}, {"filters", json::array({filterJSON("k", FilterKind::chromaKey)})}});
    f->apply({{"op", "canvas.set"}, {"background", background}});
    EXPECT_EQ(f->find<GStatusLine>(filterRowKey("k", "hint")) != nullptr, shown) << background;
  }
}

// Walks through the three meanings of the Pick button: arm, take over from another row, and disarm
// when the row is already armed. It then writes a colour through the model's own entry point.
TEST(FilterRow, TheEyedropperMovesBetweenKeysAndPicksTheCanvasColour) {
  auto f = effects({{"asset", "m"},
                    {"filters", json::array({filterJSON("a", FilterKind::chromaKey),
                                             filterJSON("b", FilterKind::chromaKey)})}});
  testkit::click(*f->find<GButton>(filterRowKey("a", "pick")));
  f->settle();
  EXPECT_EQ(f->model().canvasTools().eyedropperFilter(), "a");
  EXPECT_EQ(f->find<GButton>(filterRowKey("a", "pick"))->title(), QStringLiteral("Click the canvas\u2026"));
  // Only one filter can be armed, so arming "b" must also put the title of "a" back to "Pick".
  testkit::click(*f->find<GButton>(filterRowKey("b", "pick")));
  f->settle();
  EXPECT_EQ(f->model().canvasTools().eyedropperFilter(), "b");
  EXPECT_EQ(f->find<GButton>(filterRowKey("a", "pick"))->title(), "Pick");
  // The second click on the armed row turns the eyedropper off.
  testkit::click(*f->find<GButton>(filterRowKey("b", "pick")));
  f->settle();
  EXPECT_FALSE(f->model().canvasTools().eyedropperFilter());
  const std::vector<std::string> events = f->kit().events();
  // Three clicks, but one "on" and one "off": moving from "a" to "b" keeps the eyedropper on and
  // is not noted as a change.
  EXPECT_EQ(count(events, "view.changed control=eyedropper value=on"), 1);
  EXPECT_EQ(count(events, "view.changed control=eyedropper value=off"), 1);

  // The canvas's click: the presented picture's colour becomes the key.
  QImage canvas(8, 8, QImage::Format_ARGB32_Premultiplied);
  // One colour over the whole picture makes the result independent of how the point is mapped to a
  // pixel.
  canvas.fill(QColor(18, 200, 7));
  f->kit().preview->canvas = canvas;
  // Called with the eyedropper already off: the call names its clip and filter itself and does not
  // look at what is armed.
  f->model().pickKeyColor(QStringLiteral("c1"), QStringLiteral("b"), QPointF(0.5, 0.5));
  f->settle();
  // The hex form is red, green, blue, alpha: 18 is 12, 200 is C8, 7 is 07, and the opaque alpha is
  // FF. Index 1 is filter "b", so the colour went to the filter named in the call.
  EXPECT_EQ(filters(*f)[1].color, "#12C807FF");
  EXPECT_EQ(lastUndo(*f), "Key Color");
}

// Two ways for the armed filter to go away: removing it, and losing the selection that shows it.
// Both must clear the armed id, or the canvas would go on waiting for a click meant for a row that
// is not there.
TEST(FilterRow, AnArmedEyedropperEndsWithItsFilter) {
  auto f = effects({{"asset", "m"}, {"filters", json::array({filterJSON("k", FilterKind::chromaKey)})}});
  testkit::click(*f->find<GButton>(filterRowKey("k", "pick")));
  f->settle();
  ASSERT_EQ(f->model().canvasTools().eyedropperFilter(), "k");
  testkit::click(*f->find<GIconButton>(filterRowKey("k", "remove")));
  f->settle();
  EXPECT_EQ(lastUndo(*f), "Remove Filter");
  EXPECT_FALSE(f->model().canvasTools().eyedropperFilter()) << "removing the armed filter disarms the canvas";

  // Undo brings the filter back; arming it and selecting a clip without it disarms too.
  f->undo().undo();
  f->settle();
  // Undo restores the filter under its old id but does not arm it again. Had it done so, this
  // click would have switched the eyedropper off and the next assertion would fail.
  testkit::click(*f->find<GButton>(filterRowKey("k", "pick")));
  f->settle();
  ASSERT_EQ(f->model().canvasTools().eyedropperFilter(), "k");
  f->select(std::nullopt);
  EXPECT_FALSE(f->model().canvasTools().eyedropperFilter());
  // One "off" for the removal and one for the deselection.
  EXPECT_EQ(count(f->kit().events(), "view.changed control=eyedropper value=off"), 2);
}

// Pick, then the armed row stops showing some way: the eyedropper ends, and a click on the canvas
// picks nothing.
TEST(FilterRow, TheEyedropperEndsWhenItsRowNoLongerShows) {
  struct Case {
    const char* name;
    bool addedByTheButton;  // armed on a filter the panel's Add Filter made, rather than on "k"
    std::function<void(ClipFixture&)> leave;
  };
  // Each entry hides the armed row by a different route, while the filter itself still exists in
  // all but the last. So checking that the filter exists is not enough to decide whether to stay
  // armed.
  const Case cases[] = {
      {"another tab", false,
       [](ClipFixture& f) { f.model().panels().chooseInspectorTab(InspectorTab::clip); }},
      {"the inspector hidden", false, [](ClipFixture& f) { f.host().hide(); }},
      // A duplicated clip carries its filters' ids along.
      {"the duplicate selected", false, [](ClipFixture& f) { f.select(QStringLiteral("c2")); }},
      {"Add Filter undone", true, [](ClipFixture& f) { f.undo().undo(); }},
  };
  // Shared by both clips, so "c1" and "c2" each hold a filter with the id "k". Selecting the other
  // clip therefore shows a row with the same key, and the eyedropper must end all the same.
  const json fields = {{"asset", "m"}, {"filters", json::array({filterJSON("k", FilterKind::chromaKey)})}};
  const json assets = json::array({testkit::media(MediaAsset::Kind::image, "a.png").engineAsset("m")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipFixture f(InspectorTab::effects, {{"t1", {{"c1", 0, 2, 100, fields}, {"c2", 2, 2, 100, fields}}}},
                  assets);
    f.select(QStringLiteral("c1"));
    QImage red(8, 8, QImage::Format_ARGB32_Premultiplied);
    // Red serves as a marker: it is the only colour a click could pick here, and the loop at the
    // end looks for it in the filters.
    red.fill(Qt::red);
    f.kit().preview->canvas = red;
    // The model is passed once for each of the interfaces the canvas area takes. This is a second,
    // separate window next to the inspector's host, so hiding the host leaves the canvas
    // clickable.
    CanvasArea area(f.model(), f.model(), f.model(), f.model());
    area.resize(1000, 700);
    area.show();
    // The click further down goes through the native window, which has to be on the screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QString armed = QStringLiteral("k");
    if (c.addedByTheButton) {
      f.model().addFilter(QStringLiteral("c1"), FilterKind::chromaKey);
      f.settle();
      // The id is made by the model when the filter is added, so it can only be read back
      // afterwards; the new filter is the last in the list.
      armed = filters(f).back().id;
    }
    testkit::click(*f.find<GButton>(FilterRow::key(armed, QStringLiteral("pick"))));
    f.settle();
    ASSERT_EQ(f.model().canvasTools().eyedropperFilter(), armed);
    // Checks the canvas side as well as the model. Without it, a canvas that never armed would
    // pass the "nothing picked" checks for the wrong reason.
    ASSERT_TRUE(area.eyedropper()->active());

    c.leave(f);
    f.settle();
    EXPECT_EQ(f.model().canvasTools().eyedropperFilter(), std::nullopt);
    // Counted after leaving, so that whatever `leave` does to the undo stack is not taken for a
    // pick.
    const int steps = f.undo().count();
    // Sent to the window and not to the overlay, so Qt delivers it to whichever widget lies under
    // the point, as a real click would be. The area is a top-level widget, so its own coordinates
    // are the window's too.
    QTest::mouseClick(area.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      area.canvasRect().center().toPoint());
    EXPECT_EQ(f.undo().count(), steps) << "no key colour picked";
    // Both clips are read, because the shared filter id could also have sent the colour to the
    // clip that was not armed.
    for (const char* clip : {"c1", "c2"}) {
      const std::optional<ProjectSnapshot::Clip> held = f.model().clip(QString::fromLatin1(clip));
      ASSERT_TRUE(held);
      for (const Filter& filter : held->filters) EXPECT_NE(filter.color, "#FF0000FF") << clip;
    }
  }
}

// --- Mask ---

TEST(MaskSection, NoneOnAClipWithoutAMaskWritesNothing) {
  auto f = effects({{"asset", "m"}});
  // Turns mask editing on by hand, so that the check below can see "None" turn it off. Without
  // this it would have been off all along.
  f->model().canvasTools().editMask(true);
  f->settle();
  const int steps = f->undo().count();
  testkit::choose(*f->find<GSelect>("mask.shape"), "None");
  f->settle();
  // There was no mask to remove, so choosing "None" must not leave an empty step for the user to
  // undo.
  EXPECT_EQ(f->undo().count(), steps);
  EXPECT_FALSE(f->model().canvasTools().maskEditing());
  EXPECT_EQ(f->find<GSlider>("mask.feather"), nullptr);
}

TEST(MaskSection, ShapesKeepWhatTheMaskHad) {
  auto f = effects({{"asset", "m"}});
  testkit::choose(*f->find<GSelect>("mask.shape"), "Rectangle");
  f->settle();
  EXPECT_EQ(lastUndo(*f), "Mask Shape");
  // Choosing a shape also starts editing, which is why the button below reads "Done Editing"
  // without having been pressed.
  EXPECT_TRUE(f->model().canvasTools().maskEditing());
  const Mask written = *f->model().selectedClip()->mask;
  EXPECT_EQ(written.kind, MaskKind::rect);
  ASSERT_EQ(written.rect.size(), 4u);
  // The first two entries are 0.3 and the last two 0.4. The rectangle so runs from 0.3 to 0.7 both
  // ways, the same area as the default path's corners below.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(written.rect[i], i < 2 ? 0.3 : 0.4, 1e-6);
  EXPECT_TRUE(written.points.empty());
  EXPECT_TRUE(written.strokes.empty());
  EXPECT_EQ(written.feather, 8);
  EXPECT_FALSE(written.invert);
  EXPECT_EQ(f->find<GButton>("mask.edit")->title(), "Done Editing");

  // A path of two points gets the default four; one of three keeps its own.
  const std::vector<snapshot::Point> square{{0.3, 0.3}, {0.7, 0.3}, {0.7, 0.7}, {0.3, 0.7}};
  Mask two;
  two.points = {{0.1, 0.1}, {0.2, 0.2}};
  // Two points enclose no area, so they are replaced as a whole and not completed. `shaped` is
  // called directly here: it takes a mask and returns one, with no panel involved.
  EXPECT_EQ(MaskSection::shaped(two, MaskKind::path).points, square);
  Mask three;
  three.points = {{0.1, 0.1}, {0.2, 0.2}, {0.1, 0.3}};
  EXPECT_EQ(MaskSection::shaped(three, MaskKind::path).points, three.points);
}

// Goes from painted to ellipse and back before clearing. The strokes must stay in the mask while
// another shape is in use, or trying a shape would cost the user the painting.
TEST(MaskSection, PaintedStrokesSurviveAnotherShapeAndClear) {
  Mask painted;
  painted.kind = MaskKind::painted;
  painted.strokes = {{{{0.5, 0.5}}, 0.12, false}};
  auto f = effects({{"asset", "m"}, {"mask", painted.json()}});
  EXPECT_NE(f->find<GButton>("mask.clear"), nullptr);
  EXPECT_EQ(f->find<GStatusLine>("mask.paint.hint")->text(),
            "Paint where the picture moves; hold Ctrl to erase.");
  testkit::choose(*f->find<GSelect>("mask.shape"), "Ellipse");
  f->settle();
  // The Clear button needs a painted mask that has strokes: it is missing here, where the strokes
  // are kept but the shape is an ellipse, and again at the end, where the shape is painted but
  // empty.
  EXPECT_EQ(f->find<GButton>("mask.clear"), nullptr);
  f->kit().advance(2);
  testkit::choose(*f->find<GSelect>("mask.shape"), "Painted");
  f->settle();
  const std::vector<ProjectSnapshot::Stroke> kept = f->model().selectedClip()->mask->strokes;
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].points, painted.strokes[0].points);
  // The radius needs a tolerance, as 0.12 has no exact binary form. The point at 0.5 has one and
  // is compared exactly.
  EXPECT_NEAR(kept[0].radius, 0.12, 1e-6);
  f->kit().advance(2);
  testkit::click(*f->find<GButton>("mask.clear"));
  f->settle();
  EXPECT_EQ(lastUndo(*f), "Clear Mask");
  // Clearing empties the strokes but leaves the mask itself on the clip; reading through `mask`
  // here depends on that.
  EXPECT_TRUE(f->model().selectedClip()->mask->strokes.empty());
  EXPECT_EQ(f->find<GButton>("mask.clear"), nullptr);
}

// Sets two sliders of one section against each other: the brush size is a setting of the window
// and leaves the project alone, while the feather belongs to the clip and is undoable.
TEST(MaskSection, BrushSizeIsTheWindowsAndFeatherADragOfOneStep) {
  Mask painted;
  painted.kind = MaskKind::painted;
  auto f = effects({{"asset", "m"}, {"mask", painted.json()}});
  auto* brush = f->find<GSlider>("mask.brush");
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(brush->accessibleValue(), "5.0%");
  const int steps = f->undo().count();
  // Throws away what building and selecting have sent so far, so the emptiness check after the
  // loop speaks for the brush alone.
  f->takeSent();
  // The slider works in percent and the model keeps a fraction: 1 is stored as 0.01 and 25 as
  // 0.25.
  for (const auto& [value, stored] : {std::pair{1.0, 0.01}, std::pair{25.0, 0.25}}) {
    f->find<GSlider>("mask.brush")->set(value);
    f->settle();
    EXPECT_DOUBLE_EQ(f->model().canvasTools().brushRadius(), stored);
  }
  EXPECT_EQ(f->undo().count(), steps);
  EXPECT_TRUE(f->takeSent().empty());

  f->kit().advance(2);
  // Starts at 8, the feather a new mask has. The drag passes through values in between, yet the
  // whole movement must end as one undo step.
  testkit::drag(*f->find<GSlider>("mask.feather"), 8, 30);
  f->settle();
  EXPECT_EQ(f->undo().count(), steps + 1);
  EXPECT_EQ(lastUndo(*f), "Mask Feather");
}

// Builds the panel at its fullest, with two filters, a painted mask that has a stroke and an armed
// eyedropper, and draws it in both themes from the same fixture.
TEST(EffectsPanel, Pictures) {
  Mask painted;
  painted.kind = MaskKind::painted;
  painted.strokes = {{{{0.5, 0.5}}, 0.12, false}};
  auto f =
      effects({{"asset", "m"},
               {"filters",
                json::array({filterJSON("k", FilterKind::chromaKey), filterJSON("v", FilterKind::vignette)})},
               {"mask", painted.json()}});
  f->model().canvasTools().startEyedropper(QStringLiteral("k"));
  f->settle();
  for (bool dark : {false, true}) {
    const QImage image = testkit::picture(f->host(), "effects-panel", dark);
    // The armed eyedropper's longer title is written in its button.
    auto* pick = f->find<GButton>(filterRowKey("k", "pick"));
    ASSERT_NE(pick, nullptr);
    // The armed title is longer than "Pick", so this catches a button that keeps its old width and
    // loses the text.
    EXPECT_TRUE(testkit::writtenIn(image, testkit::areaIn(*pick, f->host())));
  }
}

}  // namespace
}  // namespace zoetra
