// The overlays panel on the real widgets: the add buttons and the empty note, the layers above
// the base track in stacking order with their titles, icons and spans, the move and delete
// buttons each row offers, a tap's selection and seek, and the selected layer's sections;
// pictures in both themes.
#include "Views/Inspector/OverlaysInspector.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QEnterEvent>

#include "App/Model/Panels/WindowPanels.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "Views/ClipInspectorKit.h"

namespace zoetra {
namespace {

using testkit::ClipFixture;
using testkit::media;
using json = nlohmann::json;

using testkit::second;

// Opens the fixture on the overlays tab. Tracks are given from the base upward, so the first entry
// is the base track. A clip row reads id, start and length in seconds, and an optional last JSON
// object adds fields such as "text" or "asset".
std::unique_ptr<ClipFixture> overlays(const std::vector<testkit::TrackRow>& tracks,
                                      const json& assets = json::array()) {
  return std::make_unique<ClipFixture>(InspectorTab::overlays, tracks, assets);
}

// The base track "t1" and two tracks above it, one clip each: "c2" from 1 to 3 s on "t2", "c3"
// on "t3".
std::unique_ptr<ClipFixture> threeTracks() {
  // The numbers after a clip id are start and length, not start and end: {"c2", 1, 2} runs from 1
  // s to 1 + 2 = 3 s.
  return overlays({{"t1", {{"c1", 0, 4}}}, {"t2", {{"c2", 1, 2}}}, {"t3", {{"c3", 0, 4}}}});
}

// The rows in panel order, by the clip ids they were made for.
std::vector<QString> rowIDs(ClipFixture& f) {
  std::vector<QString> ids;
  // The order is the one overlayClips() gives; the lookup by row key just drops clips that have no
  // row.
  for (const auto& [track, clip] : f.model().overlayClips()) {
    if (f.find<OverlayRow>(OverlaysInspector::rowKey(clip.id))) ids.push_back(clip.id);
  }
  return ids;
}

// The clip must have a row, since the pointer is dereferenced right after the expectation has
// printed the id. Tests call this again after settling rather than hold the reference, because a
// rebuild may replace or remove the row.
OverlayRow& row(ClipFixture& f, const QString& clipID) {
  auto* found = f.find<OverlayRow>(OverlaysInspector::rowKey(clipID));
  EXPECT_NE(found, nullptr) << clipID.toStdString();
  return *found;
}

// Delivers the enter event straight to the row, so no real pointer is needed and several rows can
// count as hovered at once. A row stays hovered until a leave event is sent the same way.
void hover(OverlayRow& target) {
  QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
  QCoreApplication::sendEvent(&target, &enter);
}

// Track ids as the snapshot stores them, base track first, which is the reverse of the panel's
// listing.
std::vector<QString> trackOrder(ClipFixture& f) {
  std::vector<QString> ids;
  for (const ProjectSnapshot::Track& track : f.model().snapshot()->tracks) ids.push_back(track.id);
  return ids;
}

TEST(Overlays, OneTrackShowsOnlyTheAddButtonsAndTheEmptyNote) {
  // The single track is the base, so its clip is not a layer: the list section is absent and the
  // note stands in the add section instead.
  auto f = overlays({{"t1", {{"c1", 0, 2}}}});
  EXPECT_EQ(f->sections(), std::vector<QString>{"add"});
  EXPECT_EQ(f->find<GButton>("add.text")->accessibleName(), "Text");
  EXPECT_EQ(f->find<GButton>("add.image")->accessibleName(), "Image or GIF…");
  EXPECT_EQ(f->find<GStatusLine>("add.empty")->text(), OverlaysInspector::emptyText());
}

TEST(Overlays, LayersAreListedTopTrackFirstAndOfferOnlyTheMovesThatGoSomewhere) {
  auto f = threeTracks();
  EXPECT_EQ(f->sections(), (std::vector<QString>{"add", "LAYERS"}));
  EXPECT_EQ(f->find<GStatusLine>("add.empty"), nullptr);
  // "c3" is on the topmost track and comes first; "c1" is missing because the base track is not
  // listed.
  ASSERT_EQ(rowIDs(*f), (std::vector<QString>{"c3", "c2"}));

  OverlayRow& top = row(*f, "c3");
  OverlayRow& bottom = row(*f, "c2");
  EXPECT_EQ(top.deleteButton(), nullptr) << "no buttons until hovered or selected";
  // An adjustment clip has no media of its own.
  EXPECT_EQ(bottom.content().title, "Missing media");
  EXPECT_EQ(bottom.content().icon, "photo");
  // The second time is the end, not the length: start 1 s plus length 2 s gives 3 s.
  EXPECT_EQ(bottom.content().time, "00:01.00 – 00:03.00");

  hover(top);
  hover(bottom);
  // The first row has nothing above it, so it gets no forward button. The last row gets no
  // backward button, although the base track still lies beneath its own.
  EXPECT_EQ(top.forwardButton(), nullptr);
  ASSERT_NE(top.backwardButton(), nullptr);
  EXPECT_EQ(top.backwardButton()->accessibleName(), "Send Missing media backward");
  ASSERT_NE(bottom.forwardButton(), nullptr);
  EXPECT_EQ(bottom.forwardButton()->accessibleName(), "Bring Missing media forward");
  EXPECT_EQ(bottom.backwardButton(), nullptr);
  EXPECT_NE(bottom.deleteButton(), nullptr);
  // For accessibility the row is one button whose buttons are its actions, hover or not.
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&top);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->role(), QAccessible::Button);
  EXPECT_EQ(element->text(QAccessible::Name), "Missing media");
  // The buttons are visible here because the row is hovered, yet they must not appear as
  // accessible children; they are reached through the action names instead.
  EXPECT_EQ(element->childCount(), 0);
  EXPECT_FALSE(element->state().selected);
  EXPECT_EQ(element->actionInterface()->actionNames(),
            (QStringList{"Send Missing media backward", "Delete Missing media"}));
  // Leaving takes the buttons away again, so a pointer to one must not be kept past this event.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&top, &leave);
  EXPECT_EQ(top.deleteButton(), nullptr);
}

// Moving one row moves its track with all clips on it. From t1, t2, t3, sending "c2a" backward
// swaps t2 with t1 and gives t2, t1, t3. Now t2 is the base, so both of its clips leave the list
// and "c1" enters it as a layer.
TEST(Overlays, SendBackwardMovesTheRowsWholeTrack) {
  auto f = overlays({{"t1", {{"c1", 0, 4}}}, {"t2", {{"c2a", 0, 1}, {"c2b", 1, 1}}}, {"t3", {{"c3", 0, 4}}}});
  ASSERT_EQ(rowIDs(*f), (std::vector<QString>{"c3", "c2a", "c2b"}));
  hover(row(*f, "c2a"));
  hover(row(*f, "c2b"));
  // Both clips share a track, yet the offer differs: it depends on the row's place in the list,
  // not on the track's place in the stack.
  EXPECT_NE(row(*f, "c2a").backwardButton(), nullptr) << "not the last row";
  EXPECT_EQ(row(*f, "c2b").backwardButton(), nullptr) << "the last row";

  testkit::click(*row(*f, "c2a").backwardButton());
  f->settle();
  EXPECT_EQ(f->undo().text(f->undo().count() - 1), "Move Track");
  EXPECT_EQ(trackOrder(*f), (std::vector<QString>{"t2", "t1", "t3"}));
  EXPECT_EQ(rowIDs(*f), (std::vector<QString>{"c3", "c1"}));

  // The second move goes through the accessibility action, whose name must match the button's
  // label exactly, title included. It swaps t3 with t1, so t2, t1, t3 becomes t2, t3, t1.
  hover(row(*f, "c3"));
  QAccessible::queryAccessibleInterface(&row(*f, "c3"))
      ->actionInterface()
      ->doAction("Send Missing media backward");
  f->settle();
  EXPECT_EQ(trackOrder(*f), (std::vector<QString>{"t2", "t3", "t1"}));
}

// A caption's title is its first line that is not empty: "\nSecond line\nthird" skips the empty
// start and gives "Second line". With no such line, the title falls back to "Text".
TEST(Overlays, TitlesAndIconsComeFromTheCaptionOrTheLoadedMedia) {
  const json assets = json::array({media(MediaAsset::Kind::gif, "dance.gif").engineAsset("g"),
                                   media(MediaAsset::Kind::image, "logo.png").engineAsset("i")});
  auto f = overlays({{"t1", {{"c1", 0, 4}}},
                     {"t2",
                      {{"second", 0, 1, 100, {{"text", {{"string", "\nSecond line\nthird"}}}}},
                       {"gif", 2, 1, 100, {{"asset", "g"}}},
                       {"image", 3, 1, 100, {{"asset", "i"}}}}}},
                    assets);
  // The ids "g" and "i" are the ones the clips name in their "asset" field, which is how a row
  // comes to show the file name.
  f->load("g", media(MediaAsset::Kind::gif, "dance.gif"));
  f->load("i", media(MediaAsset::Kind::image, "logo.png"));
  // A loaded image has the same icon as missing media, "photo", so for that row the title is what
  // tells the two apart.
  const std::pair<const char*, std::pair<const char*, const char*>> expected[] = {
      {"second", {"Second line", "textformat"}},
      {"gif", {"dance.gif", "sparkles.rectangle.stack"}},
      {"image", {"logo.png", "photo"}},
  };
  for (const auto& [id, shown] : expected) {
    EXPECT_EQ(row(*f, id).content().title, shown.first) << id;
    EXPECT_EQ(row(*f, id).content().icon, shown.second) << id;
  }
  // Captions the engine would not store, but a row may be shown for.
  for (const auto& [string, title] : {std::pair{"", "Text"}, {"\n\n", "Text"}, {"\n\nThird\n", "Third"}})
    EXPECT_EQ(OverlaysInspector::captionTitle(string), title) << string;
}

TEST(Overlays, ATapSelectsKeepsTheTabAndSeeksOnlyFromOutsideTheClip) {
  auto f = threeTracks();
  f->kit().events();
  // Clears what the setup has delivered, so the comparison further down sees the tap's event
  // alone.
  f->kit().sink.clearDelivered();
  // 2 s lies inside the span of "c2", 1 s to 3 s, so the tap must leave the playhead where it is.
  f->model().transport().seek(2 * second);
  f->settle();
  testkit::click(row(*f, "c2"));
  f->settle();
  EXPECT_EQ(f->model().selection().selectedClipID(), "c2");
  EXPECT_EQ(f->model().panels().inspector(), InspectorTab::overlays);
  EXPECT_EQ(f->model().transport().playhead(), 2 * second) << "inside the span";
  EXPECT_EQ(f->kit().events(),
            std::vector<std::string>{"selection.changed countBucket=1 target=layer via=click"});
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(&row(*f, "c2"))->state().selected);
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(&row(*f, "c3"))->state().selected);
  // The selected layer's sections follow the list.
  EXPECT_EQ(f->sections(),
            (std::vector<QString>{"add", "LAYERS", "header", "POSITION", "LOOK", "FRAMING", "EDIT"}));

  // The end is exclusive: 3 s is 1 + 2, the first moment after the clip, and counts as outside.
  // The tap then seeks to the start at 1 s, even though the row is already selected.
  f->model().transport().seek(3 * second);
  f->settle();
  testkit::click(row(*f, "c2"));
  f->settle();
  EXPECT_EQ(f->model().transport().playhead(), 1 * second) << "at start + length";
}

TEST(Overlays, ABaseClipSelectedElsewhereShowsNoSections) {
  auto f = threeTracks();
  // "c1" is on the base track, so it has no row here and its selection must not bring up the layer
  // sections.
  testing::setSelectedClipID(f->model(), QStringLiteral("c1"));
  f->settle();
  EXPECT_EQ(f->sections(), (std::vector<QString>{"add", "LAYERS"}));
}

TEST(Overlays, DeleteRemovesOnlyTheRowsClipOfASeveralSelection) {
  auto f = threeTracks();
  // All three clips are selected, so a delete that worked on the selection would remove them all;
  // the row's button must act on its own clip.
  testing::setSelectedClipIDs(f->model(), {"c1", "c2", "c3"});
  f->settle();
  OverlayRow& target = row(*f, "c2");
  ASSERT_NE(target.deleteButton(), nullptr) << "a selected row shows its buttons";
  testkit::click(*target.deleteButton());
  f->settle();
  EXPECT_EQ(f->undo().text(f->undo().count() - 1), "Delete Clip");
  EXPECT_FALSE(f->model().clip("c2").has_value());
  EXPECT_TRUE(f->model().clip("c1").has_value());
  EXPECT_TRUE(f->model().clip("c3").has_value());
}

TEST(Overlays, AddButtonsAddACaptionAndAskForAnImage) {
  auto f = overlays({{"t1", {{"c1", 0, 2}}}});
  testkit::click(*f->find<GButton>("add.text"));
  f->settle();
  EXPECT_EQ(f->undo().text(f->undo().count() - 1), "Add Text");
  ASSERT_EQ(f->model().overlayClips().size(), 1u);
  // Taken as a copy, so it stays usable whatever the model publishes afterwards.
  const ProjectSnapshot::Clip added = f->model().overlayClips().front().second;
  ASSERT_TRUE(added.text.has_value());
  EXPECT_EQ(added.text->string, "Your text");
  EXPECT_EQ(f->model().selection().selectedClipID(), added.id);

  // The tab is chosen again before the next lookup, because the image button exists just while the
  // overlays panel is shown.
  f->model().panels().chooseInspectorTab(InspectorTab::overlays);
  f->settle();
  testkit::click(*f->find<GButton>("add.image"));
  f->settle();
  // The image button changes nothing by itself: it asks for a file, and the kit records that
  // request with its message and its single choice.
  ASSERT_EQ(f->kit().panels.size(), 1u);
  EXPECT_EQ(f->kit().panels.front().message, "Add an image or GIF over the video");
  EXPECT_FALSE(f->kit().panels.front().multiple);
}

TEST(Overlays, Pictures) {
  auto f = overlays({{"t1", {{"c1", 0, 4}}},
                     {"t2", {{"c2", 1, 2}}},
                     {"t3", {{"cap", 0.5, 3, 100, {{"text", {{"string", "Hello there"}}}}}}}});
  // The tab is chosen after the selection, so the overlays panel is the one in the pictures
  // whatever selecting a clip does to the tab.
  f->model().selectClip(QStringLiteral("cap"));
  f->model().panels().chooseInspectorTab(InspectorTab::overlays);
  f->settle();
  // Sent after settling, so it reaches the row that will be drawn. No leave event follows, so the
  // row stays hovered for both themes.
  hover(row(*f, "c2"));
  for (bool dark : {false, true}) {
    const QImage image = testkit::picture(f->host(), "overlays-inspector", dark);
    // Both layers over the base track show their titles; the hovered one and the selected one
    // show their buttons.
    for (const char* id : {"c2", "cap"}) {
      EXPECT_TRUE(testkit::writtenIn(image, testkit::areaIn(row(*f, id), f->host()))) << id;
      ASSERT_NE(row(*f, id).deleteButton(), nullptr) << id;
      EXPECT_TRUE(row(*f, id).deleteButton()->isVisibleTo(&f->host())) << id;
    }
  }
}

}  // namespace
}  // namespace zoetra
