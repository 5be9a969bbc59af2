// The track headers inside the timeline panel: names and button labels, hide and lock steps, the
// move buttons and menu at the ends, removal, hover after a move, the kind icons and the lane
// scroll; and the panel's pictures.
#include "Views/Timeline/TrackHeaders.h"

#include <gtest/gtest.h>

#include <QAccessibleActionInterface>
#include <QCursor>
#include <QEnterEvent>
#include <QTest>

#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GContextMenu.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Document/EditSliceKit.h"
#include "DocumentWindowKit.h"
#include "Support/WidgetKit.h"
#include "TimelineScene.h"
#include "Views/Timeline/TimelineCanvas.h"
#include "Views/Timeline/TimelinePanel.h"

namespace zoetra {
namespace {

using testing::EditWindow;
using testing::nextTurn;
using testing::TrackRow;

// Sets ZOETRA_TRACK_HOVER's stand-in for its lifetime.
struct EvidenceHover {
  // An empty optional means no row counts as hovered until the test sends it pointer events; a
  // name makes that track's row hovered with no pointer at all. Declared before the fixture, it is
  // already in force when the rows are built.
  explicit EvidenceHover(std::optional<QString> name) {
    TrackHeaderRow::setEvidenceHoverForTesting(std::move(name));
  }
  ~EvidenceHover() { TrackHeaderRow::clearEvidenceHoverForTesting(); }
};

// Member order matters. The document comes first because the model reference and the panel use it,
// and the host comes before the panel it parents. On the way out the host deletes the panel while
// the model still exists.
struct HeadersFixture {
  EditWindow document;
  DocumentWindowSlices& model = *document.model;
  QWidget host;
  TimelinePanel* panel;

  explicit HeadersFixture(const std::vector<TrackRow>& tracks)
      : document(tracks),
        panel(
            new TimelinePanel(model, model, &host, document.kit.sink, [this] { return document.kit.time; })) {
    host.resize(900, 400);
    panel->setGeometry(0, 20, 900, 300);
    host.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
  }

  // Counts from the top of the panel, whereas the fixture's list runs from the bottom track up: of
  // t1, t2, t3, row 0 is t3. The position must exist. Ask again after an edit, since a position
  // can then show another track.
  TrackHeaderRow& row(int position) { return *panel->headers().rows().at(position); }
  // Finds a row by its track and so follows the track through a move; nullptr when no row shows
  // it.
  TrackHeaderRow* rowOf(const QString& id) {
    for (TrackHeaderRow* row : panel->headers().rows())
      if (row->track().id == id) return row;
    return nullptr;
  }
  // The tests index this list: 0 is up, 1 down, 2 to the top, 3 to the bottom, 4 the divider and 5
  // the removal. A new or reordered item shifts those numbers.
  QList<GMenuItem> menu(int position) { return row(position).menuItems(); }
  // Compared before and after an action, this tells an action that was ignored from one that left
  // an undo step.
  int steps() { return document.undo().count(); }
};

// Hands the event straight to the row, without moving the real cursor. The local point is worked
// out from the global one so that the two agree, and no button is held, so a move is plain
// hovering.
void pointerAt(TrackHeaderRow& row, QPointF global, bool enter) {
  const QPointF local = row.mapFromGlobal(global);
  if (enter) {
    QEnterEvent event(local, local, global);
    QCoreApplication::sendEvent(&row, &event);
  } else {
    QMouseEvent event(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&row, &event);
  }
}

TEST(TrackHeaders, NamesLabelsAndTheHideAndLockSteps) {
  HeadersFixture f({{"t1", {{"a", 0, 2}}}});
  // An emptied name brings out the fallback, which both the drawn name and the accessible name
  // must use.
  testing::setTrack(f.model, "t1", {{"name", ""}}, "Rename Track");
  nextTurn();
  TrackHeaderRow& row = f.row(0);
  EXPECT_EQ(row.displayName(), "Track");
  EXPECT_EQ(row.accessibleName(), "Track");
  EXPECT_EQ(row.visibilityButton()->label(), "Hide Track");
  EXPECT_EQ(row.lockButton()->label(), "Lock Track");
  EXPECT_EQ(row.visibilityButton()->systemImage(), "eye");

  row.visibilityButton()->click();
  nextTurn();
  EXPECT_EQ(f.document.undo().undoText(), "Hide Track");
  // The row is fetched again after the turn, so the checks hold whether the edit kept the old
  // widget or replaced it. The button now names the opposite action, and the next click must undo
  // the hiding.
  TrackHeaderRow& hidden = f.row(0);
  EXPECT_TRUE(hidden.track().hidden);
  EXPECT_EQ(hidden.visibilityButton()->systemImage(), "eye.slash");
  EXPECT_EQ(hidden.visibilityButton()->label(), "Show Track");
  EXPECT_EQ(hidden.nameColor(), G::palette().textMuted());
  hidden.visibilityButton()->click();
  nextTurn();
  EXPECT_EQ(f.document.undo().undoText(), "Show Track");
  EXPECT_EQ(f.row(0).nameColor(), G::palette().textPrimary());

  f.row(0).lockButton()->click();
  nextTurn();
  EXPECT_EQ(f.document.undo().undoText(), "Lock Track");
  EXPECT_EQ(f.row(0).lockButton()->systemImage(), "lock.fill");
  EXPECT_EQ(f.row(0).lockButton()->label(), "Unlock Track");
}

// Buttons and menu are disabled where a move would do nothing, while accessibility keeps both
// moves on offer and relies on the model to ignore the idle one.
TEST(TrackHeaders, MovesAreOfferedOnlyWhereTheyMoveAndTheModelIgnoresTheRest) {
  {
    EvidenceHover hover(QStringLiteral("t1"));
    HeadersFixture f({{"t1", {{"a", 0, 2}}}});
    TrackHeaderRow& only = f.row(0);
    ASSERT_TRUE(only.hovered());
    ASSERT_NE(only.moveUpButton(), nullptr);
    EXPECT_FALSE(only.moveUpButton()->isEnabled());
    EXPECT_FALSE(only.moveDownButton()->isEnabled());
    // Items 0 to 3 are the four moves, and a lone track has nowhere to go in any of them.
    for (int item = 0; item < 4; ++item)
      EXPECT_TRUE(f.menu(0)[item].disabled) << f.menu(0)[item].title.toStdString();
  }

  HeadersFixture f({{"t1", {}}, {"t2", {}}, {"t3", {}}});
  // The top row: up and to-top are disabled, down and to-bottom are not.
  const QList<GMenuItem> top = f.menu(0);
  EXPECT_EQ(top[0].title, "Move Up");
  EXPECT_TRUE(top[0].disabled);
  EXPECT_FALSE(top[1].disabled);
  EXPECT_TRUE(top[2].disabled);
  EXPECT_FALSE(top[3].disabled);
  EXPECT_TRUE(top[4].isDivider);

  // Accessibility offers both moves everywhere; on the top row "Move Up" changes nothing.
  const int steps = f.steps();
  // The interface belongs to Qt's accessibility cache, so the test must not delete it.
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&f.row(0));
  ASSERT_NE(element, nullptr);
  EXPECT_TRUE(element->actionInterface()->actionNames().contains("Move Up"));
  element->actionInterface()->doAction("Move Up");
  nextTurn();
  // An equal count shows that the ignored move did not leave an empty undo step either.
  EXPECT_EQ(f.steps(), steps);
  EXPECT_EQ(f.row(0).track().id, "t3");
  element->actionInterface()->doAction("Move Down");
  nextTurn();
  // From the top the order was t3, t2, t1; one move down makes it t2, t3, t1, in a single step.
  EXPECT_EQ(f.steps(), steps + 1);
  EXPECT_EQ(f.document.undo().undoText(), "Move Track");
  EXPECT_EQ(f.row(0).track().id, "t2");
  EXPECT_EQ(f.row(1).track().id, "t3");
}

// A track with a clip keeps its removal item in the menu, disabled, but gets no button even when
// hovered. An empty track gets both, and one click removes it with no question in between.
TEST(TrackHeaders, OnlyAnEmptyTrackOffersRemovalWhichAsksNothing) {
  HeadersFixture f({{"full", {{"a", 0, 2}}}, {"empty", {}}});
  EvidenceHover hover(std::nullopt);
  TrackHeaderRow* full = f.rowOf("full");
  TrackHeaderRow* empty = f.rowOf("empty");
  const QPointF fullAt = full->mapToGlobal(QPointF(40, 20));
  pointerAt(*full, fullAt, true);
  EXPECT_TRUE(full->hovered());
  EXPECT_NE(full->moveUpButton(), nullptr);
  EXPECT_EQ(full->removeButton(), nullptr);
  EXPECT_TRUE(full->menuItems()[5].disabled);
  EXPECT_EQ(full->menuItems()[5].role, GMenuItem::Role::destructive);
  // A leave sent by hand ends the hover, and the buttons go with it.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(full, &leave);
  EXPECT_FALSE(full->hovered());
  EXPECT_EQ(full->moveUpButton(), nullptr);

  EXPECT_EQ(empty->removeButton(), nullptr) << "only while hovered";
  pointerAt(*empty, empty->mapToGlobal(QPointF(40, 20)), true);
  ASSERT_NE(empty->removeButton(), nullptr);
  EXPECT_EQ(empty->removeButton()->label(), "Remove empty");
  EXPECT_FALSE(empty->menuItems()[5].disabled);
  // The track is gone after a single turn, so no dialog can have been waiting for an answer.
  empty->removeButton()->click();
  nextTurn();
  EXPECT_EQ(f.document.undo().undoText(), "Remove Track");
  ASSERT_EQ(f.panel->headers().rows().size(), 1);
  EXPECT_EQ(f.row(0).track().id, "full");
}

// A move slides another row under a pointer that has not stirred. That row must not light up, or
// its buttons would appear under a hand that never went to it; the first real movement hovers it.
TEST(TrackHeaders, AfterAMoveTheRowUnderTheStillPointerWaitsForItToMove) {
  HeadersFixture f({{"t1", {}}, {"t2", {}}, {"t3", {}}});
  EvidenceHover hover(std::nullopt);
  // The pointer rests on the bottom row, t1, which moves to the top through its menu.
  TrackHeaderRow* bottom = &f.row(2);
  ASSERT_EQ(bottom->track().id, "t1");
  const QPointF at = bottom->mapToGlobal(QPointF(60, 22));
  // The real cursor is placed as well, because the resting point is read back from it after the
  // move.
  QCursor::setPos(at.toPoint());
  pointerAt(*bottom, at, true);
  ASSERT_TRUE(bottom->hovered());

  GContextMenu* menu = bottom->findChild<GContextMenu*>();
  ASSERT_NE(menu, nullptr);
  // The list is not taken for granted right after opening, so the test waits for it before running
  // an item.
  menu->setOpen(true);
  ASSERT_TRUE(testing::waitFor([&] { return menu->list() != nullptr; }));
  menu->list()->run(2);  // "Move to Top"
  ASSERT_TRUE(testing::waitFor([&] { return f.row(0).track().id == "t1"; }));
  EXPECT_EQ(f.document.undo().undoText(), "Move Track");
  EXPECT_FALSE(f.rowOf("t1")->hovered());

  // From the top the order went from t3, t2, t1 to t1, t3, t2, so t2 now lies where t1 was.
  TrackHeaderRow& under = f.row(2);
  ASSERT_EQ(under.track().id, "t2");
  // Read from the cursor, which holds whole points, so that it equals the resting place exactly; a
  // fraction of difference could pass for movement.
  const QPointF still = QPointF(QCursor::pos());
  pointerAt(under, still, true);
  pointerAt(under, still, false);
  EXPECT_FALSE(under.hovered());
  EXPECT_EQ(under.moveUpButton(), nullptr);
  // One point to the right is enough to count as movement.
  pointerAt(under, still + QPointF(1, 0), false);
  EXPECT_TRUE(under.hovered());
  EXPECT_NE(under.moveUpButton(), nullptr);
}

TEST(TrackHeaders, KindIconTable) {
  EditWindow document(std::vector<TrackRow>{{"t1", {}}});
  DocumentWindowSlices& model = *document.model;
  using Kind = MediaAsset::Kind;
  // Two videos are needed to show that different files of one kind still count as one kind. No
  // file is registered under "gone", the id used below for an unloaded one.
  testing::setMedia(model, {{"v1", testkit::sceneMedia(Kind::video, "one.mov", 640, 360, 4)},
                            {"v2", testkit::sceneMedia(Kind::video, "two.mov", 640, 360, 4)},
                            {"i1", testkit::sceneMedia(Kind::image, "still.png", 640, 360)},
                            {"g1", testkit::sceneMedia(Kind::gif, "loop.gif", 640, 360)}});
  const auto clip = [](const char* id, const char* asset) { return testkit::sceneClip(id, 0, 1, asset); };
  struct Case {
    const char* name;
    std::vector<ProjectSnapshot::Clip> clips;
    const char* icon;
  };
  // One kind of media gives its own icon and a mix gives the stack. Captions count only when
  // nothing else does, so a caption beside a video stays "film". A clip whose file is unknown, or
  // which has none, adds no kind: "gone" beside an image is "photo".
  const std::vector<Case> cases = {
      {"two videos", {clip("a", "v1"), clip("b", "v2")}, "film"},
      {"a video and an image", {clip("a", "v1"), clip("b", "i1")}, "rectangle.stack"},
      {"an image", {clip("a", "i1")}, "photo"},
      {"a GIF", {clip("a", "g1")}, "sparkles.rectangle.stack"},
      {"captions only",
       {testkit::captionClip("a", 0, 1, "Hi"), testkit::captionClip("b", 1, 1, "Yo")},
       "textformat"},
      {"a caption and a video", {testkit::captionClip("a", 0, 1, "Hi"), clip("b", "v1")}, "film"},
      {"empty", {}, "rectangle.stack"},
      {"an unloaded video beside an image", {clip("a", "gone"), clip("b", "i1")}, "photo"},
      {"an adjustment clip", {testkit::sceneClip("a", 0, 1)}, "rectangle.stack"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrackHeaders::icon(model.mediaFiles(), testkit::sceneTrack("t", c.clips)), c.icon) << c.name;
  }
}

TEST(TrackHeaders, RowsFollowTheLaneScrollAndAreClipped) {
  HeadersFixture f({{"t1", {}}, {"t2", {}}, {"t3", {}}, {"t4", {}}, {"t5", {}}, {"t6", {}}});
  const QRect before = f.row(0).geometry();
  EXPECT_EQ(before.top(), 0);
  EXPECT_EQ(f.panel->headers().rowsArea().y(), 24);
  // Six tracks leave enough to scroll; with fewer, the clamp could cut the 30 down and the offsets
  // below would not hold.
  f.model.scrollLanes(30);
  ASSERT_EQ(f.model.clampedLaneScroll(), 30);
  EXPECT_EQ(f.row(0).geometry(), before.translated(0, -30));
  // Rows are 44 high, so the second one starts at 44 and ends up at 14.
  EXPECT_EQ(f.row(1).geometry().top(), 44 - 30);
  // The rows' area clips them: nothing of the top row shows above it.
  EXPECT_EQ(f.row(0).visibleRegion().boundingRect().top(), 30);

  // The rows line up with the canvas's lanes.
  const TimelineCanvas& canvas = f.panel->canvas();
  // Lane and row have different parents, so both tops are mapped into the host before they are
  // compared.
  const QPoint laneTop = canvas.mapTo(&f.host, QPoint(0, int(canvas.geometry().laneTop(1))));
  EXPECT_EQ(f.row(1).mapTo(&f.host, QPoint(0, 0)).y(), laneTop.y());
}

// Four tracks, one hidden, one locked, the empty one hovered: the pictures for review, and the
// row colours alternating from the top.
TEST(TrackHeadersPictures, FourTracksInBothThemes) {
  for (const bool dark : {false, true}) {
    // The theme is set before the fixture, so the panel is built and drawn in it.
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    EvidenceHover hover(QStringLiteral("Extras"));
    HeadersFixture f(
        {{"Backdrop", {{"a", 0, 6}}}, {"Extras", {}}, {"Overlay", {{"b", 1, 3}}}, {"Titles", {{"c", 2, 2}}}});
    testing::setTrack(f.model, "Overlay", {{"hidden", true}}, "Hide Track");
    nextTurn();
    testing::setTrack(f.model, "Backdrop", {{"locked", true}}, "Lock Track");
    nextTurn();
    f.model.setTimelineZoom(120);
    const QImage picture = testkit::grab(*f.panel);
    picture.save(testkit::artefactPath(dark ? "timeline-panel-dark.png" : "timeline-panel-light.png"));

    const ZoetraPalette& palette = ZoetraThemeManager::shared().palette();
    const int column = 4;
    for (int position = 0; position < 4; ++position) {
      const QPoint inRow = f.row(position).mapTo(f.panel, QPoint(column, 2));
      // Listed from the bottom, the tracks show as Titles, Overlay, Extras, Backdrop. Positions 0
      // and 2 take the surface colour, 1 and 3 the panel colour; being hovered, hidden or locked
      // does not change that.
      EXPECT_TRUE(
          testkit::sameColour(picture.pixelColor(inRow), position % 2 ? palette.panel() : palette.surface()))
          << position;
    }
    TrackHeaderRow* extras = f.rowOf("Extras");
    ASSERT_NE(extras, nullptr);
    EXPECT_NE(extras->removeButton(), nullptr);
    EXPECT_NE(extras->moveUpButton(), nullptr);
    EXPECT_EQ(f.rowOf("Titles")->moveUpButton(), nullptr);
  }
}

}  // namespace
}  // namespace zoetra
