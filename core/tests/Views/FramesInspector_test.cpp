// The frames panel on the real grid: selection by clicks with the keyboard's modifiers, the edits of
// the selected frames and of all frame edits, the texts, the cells to accessibility, thumbnails of
// real media, and pictures in both themes.
#include "Views/Inspector/FramesInspector.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QTest>

#include "App/Model/Frames/OutputFrames.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GInspector.h"
#include "DesignSystem/Components/GNumberField.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Export/FrameThumbnailStore.h"
#include "Media/ImageFixtures.h"
#include "Support/FixtureMovies.h"
#include "Views/Inspector/FrameCell.h"
#include "Views/Inspector/FrameGrid.h"
#include "Views/Inspector/InspectorText.h"
#include "Views/InspectorKit.h"

namespace zoetra {
namespace {

using testkit::InspectorFixture;
using json = nlohmann::json;

// What takeSent gives for one operation.
std::vector<json> one(json op) { return {std::move(op)}; }

// Ten frames: a one-second project at 10 frames a second, each 10 cs.
struct TenFrames : InspectorFixture {
  // One clip from 0 to 1 s on one track, so the rate alone decides how many frames the project
  // lists.
  TenFrames() : InspectorFixture(InspectorTab::frames, {{"t1", {{"c1", 0, 1}}}}) {
    // An operation given to apply does not turn up in what takeSent returns. A case can therefore
    // set up its frames with apply and then compare takeSent with the single operation the panel
    // sent.
    apply({{"op", "output.set"}, {"fps_num", 10}, {"fps_den", 1}});
  }
  // The pointer from find is used unchecked. It is null for a widget that isn't there, so this is
  // for cases where the grid is known to be built.
  FrameGrid& grid() { return *find<FrameGrid>("grid"); }
  // Looks the index up in the current list, unchecked. The same index means another time once the
  // rate changes: frame 3 is at 0.3 s at 10 frames a second and at 0.6 s at 5.
  std::int64_t time(int index) {
    return model().outputFrames().frames()[static_cast<std::size_t>(index)].time;
  }
  // Clicks the middle of the cell, in the grid's own coordinates, and lets the window settle so
  // that the selection, title and buttons can be read straight after.
  void clickFrame(int index, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    testkit::click(grid(), grid().cellRect(index).center().toPoint(), keys);
    settle();
  }
  // Gives an empty string when the section or its header is missing, so a lost section fails as a
  // wrong text instead of crashing. The header holds upper-case text, which is why callers compare
  // with toUpper.
  QString selectionTitle() {
    auto* section = qobject_cast<GInspectorSection*>(panel()->widget("selection"));
    return section && section->header() ? section->header()->text() : QString();
  }
  GButton& button(const char* key) { return *find<GButton>(key); }
  // Keeps the order of the indexes. The result goes into the "times" array of an operation, and
  // JSON arrays compare in order, so callers list the frames as the panel sends them: ascending.
  std::vector<std::int64_t> times(std::initializer_list<int> indexes) {
    std::vector<std::int64_t> list;
    for (int index : indexes) list.push_back(time(index));
    return list;
  }
  // Events noted since the last call.
  std::vector<std::string> takeEvents() {
    // Taken before the sink is cleared; the other way round each call would come back empty.
    std::vector<std::string> events = kit().events();
    kit().sink.clearDelivered();
    return events;
  }
};

TEST(FramesInspector, ClicksSelectWithTheKeyboardsModifiers) {
  TenFrames f;
  ASSERT_EQ(f.model().outputFrames().frames().size(), 10u);
  // With nothing selected the header is an invitation instead of a count, and both rows of
  // controls are disabled.
  EXPECT_EQ(f.selectionTitle(), QString("Select frames").toUpper());
  EXPECT_FALSE(f.find<QWidget>("selection.actions")->isEnabled());
  EXPECT_FALSE(f.find<QWidget>("delay.row")->isEnabled());
  // Throws away what building the fixture noted, so the next call holds the two clicks alone.
  f.takeEvents();

  // The plain click selects frame 4 and makes it the anchor. The Shift click takes the range from
  // there to 7 with both ends, which is four frames and so falls in the bucket 4_9.
  f.clickFrame(4);
  f.clickFrame(7, Qt::ShiftModifier);
  EXPECT_EQ(f.model().selection().frameSelection(),
            (std::set<std::int64_t>{f.time(4), f.time(5), f.time(6), f.time(7)}));
  EXPECT_EQ(f.selectionTitle(), QString("4 selected").toUpper());
  EXPECT_TRUE(f.find<QWidget>("selection.actions")->isEnabled());
  EXPECT_EQ(f.takeEvents(),
            (std::vector<std::string>{"selection.changed countBucket=1 target=frame via=click",
                                      "selection.changed countBucket=4_9 target=frame via=range_click"}));
  // The playhead goes to the frame that was clicked, not to the start of the range.
  EXPECT_EQ(f.model().transport().playhead(), f.time(7));

  // A further Shift click extends from the same anchor.
  f.clickFrame(1, Qt::ShiftModifier);
  // Seven, because a Shift range is added to what is selected: 1 to 4 joins 4 to 7 and gives 1 to
  // 7. A range that replaced the selection would leave four.
  EXPECT_EQ(f.selectionTitle(), QString("7 selected").toUpper());
  EXPECT_EQ(static_cast<FramesInspector*>(f.panel())->anchor(), 4);

  // Ctrl on a selected frame takes it out, moves the anchor there and still seeks to it.
  f.clickFrame(5, Qt::ControlModifier);
  EXPECT_EQ(f.selectionTitle(), QString("6 selected").toUpper());
  EXPECT_EQ(f.model().selection().frameSelection().count(f.time(5)), 0u);
  EXPECT_EQ(static_cast<FramesInspector*>(f.panel())->anchor(), 5);
  EXPECT_EQ(f.model().transport().playhead(), f.time(5));
  f.takeEvents();
  // A plain click drops the six selected frames and keeps the one clicked, and the event counts
  // the new selection, not the change.
  f.clickFrame(2);
  EXPECT_EQ(f.model().selection().frameSelection(), std::set<std::int64_t>{f.time(2)});
  EXPECT_EQ(f.takeEvents(),
            std::vector<std::string>{"selection.changed countBucket=1 target=frame via=click"});
}

TEST(FramesInspector, AScreenReadersPressSelectsTheFrameAsAClickDoes) {
  TenFrames f;
  f.takeEvents();
  QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(&f.grid());
  ASSERT_NE(grid, nullptr);
  // Children are counted from 0 like the frames, so this is the cell of time(3), though its spoken
  // name would be "Frame 4".
  QAccessibleInterface* cell = grid->child(3);
  ASSERT_NE(cell, nullptr);
  ASSERT_NE(cell->actionInterface(), nullptr);
  cell->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  f.settle();
  EXPECT_EQ(f.model().selection().frameSelection(), std::set<std::int64_t>{f.time(3)});
  // Read through the interface fetched before the press, so that interface has to stay valid and
  // report the current selection instead of a copy from when it was made.
  EXPECT_TRUE(cell->state().selected);
  EXPECT_EQ(f.takeEvents(),
            std::vector<std::string>{"selection.changed countBucket=1 target=frame via=click"});
}

TEST(FramesInspector, AShiftRangeNeverPassesTheEndOfTheCurrentList) {
  TenFrames f;
  // Leaves the anchor at index 9. Halving the rate then cuts the list to indexes 0 to 4, and the
  // anchor points past its end.
  f.clickFrame(9);
  f.apply({{"op", "output.set"}, {"fps_num", 5}});
  ASSERT_EQ(f.model().outputFrames().frames().size(), 5u);
  f.clickFrame(1, Qt::ShiftModifier);
  // The title is compared with the selection as the model has it. The old 0.9 s is no frame at 5
  // frames a second, and this case does not say whether it stays selected; it asks that 1 to 4 are
  // in and that the title agrees.
  std::set<std::int64_t> expected = f.model().selection().frameSelection();
  for (int i = 1; i < 5; ++i) EXPECT_EQ(f.model().selection().frameSelection().count(f.time(i)), 1u) << i;
  EXPECT_EQ(f.selectionTitle(), (QString::number(expected.size()) + " selected").toUpper());
}

TEST(FramesInspector, SelectedFramesAreDroppedRestoredTimedHeldAndReset) {
  TenFrames f;
  // Three dropped frames selected together offer Restore. Adding frame 4, which is not dropped,
  // turns the button back to Drop: one undropped frame in the selection is enough.
  f.apply({{"op", "frames.set"}, {"times", f.times({1, 2, 3})}, {"drop", true}});
  f.model().selectFrames({f.time(1), f.time(2), f.time(3)});
  f.settle();
  EXPECT_EQ(f.button("drop").title(), "Restore");
  f.model().selectFrames({f.time(1), f.time(2), f.time(3), f.time(4)});
  f.settle();
  EXPECT_EQ(f.button("drop").title(), "Drop");
  testkit::click(f.button("drop"));
  f.settle();
  // All four times are sent, also the three already dropped, so the whole selection ends up in one
  // state with one undo step.
  EXPECT_EQ(f.takeSent(), one(json{{"op", "frames.set"}, {"times", f.times({1, 2, 3, 4})}, {"drop", true}}));
  EXPECT_EQ(f.undo().text(f.undo().count() - 1), "Drop Frames");
  EXPECT_EQ(f.button("drop").title(), "Restore");
  testkit::click(f.button("drop"));
  f.settle();
  EXPECT_EQ(f.undo().text(f.undo().count() - 1), "Restore Frames");
  // Empties the list of the restore operation, or the comparison after the delay would find two.
  f.takeSent();
  EXPECT_FALSE(f.model().outputFrames().frames()[4].dropped);

  f.model().selectFrames({f.time(6), f.time(7)});
  f.settle();
  // The field takes milliseconds and the operation centiseconds: 100 becomes 10. Return in the
  // field sends nothing by itself, since a single operation is found after the button's click.
  testkit::type(*f.find<GStepperField>("delay"), "100");
  testkit::click(f.button("delay.button"));
  f.settle();
  EXPECT_EQ(f.takeSent(), one(json{{"op", "frames.set"}, {"times", f.times({6, 7})}, {"delay_cs", 10}}));
  EXPECT_EQ(f.undo().text(f.undo().count() - 1), "Set Frame Delay");
  // The new delay of 10 cs is what every frame here lasts anyway. That the frame still counts as
  // edited shows that the mark follows the presence of an edit, not a difference in length.
  const OutputFrameSummary timed = f.model().outputFrames().frames()[6];
  EXPECT_TRUE(timed.edited);
  EXPECT_EQ(FrameCell::detail(timed), "100 ms");
  // The edited caption is drawn in the accent colour, the unedited one beside it is not.
  const QImage picture = testkit::grab(f.grid());
  // Searches the right half of the caption strip along the cell's bottom edge, where the duration
  // is drawn. Cell coordinates are used as pixel positions, so the grab must have one pixel per
  // unit.
  auto accentIn = [&](int index) {
    const QRectF cell = f.grid().cellRect(index);
    const QRect caption = QRectF(cell.center().x(), cell.bottom() - FrameCell::captionHeight(),
                                 cell.width() / 2, FrameCell::captionHeight())
                              .toRect();
    const QColor accent = ZoetraThemeManager::shared().palette().accent();
    // Antialiased glyphs: the strongest pixel of the text is near the accent, never exactly on it.
    double nearest = 1e9;
    for (int y = caption.top(); y <= caption.bottom(); ++y) {
      for (int x = caption.left(); x <= caption.right(); ++x) {
        const QColor c = picture.pixelColor(x, y);
        nearest = std::min(nearest, std::hypot(c.red() - accent.red(), c.green() - accent.green(),
                                               c.blue() - accent.blue()));
      }
    }
    // A distance in red, green and blue. A pixel off by 30, 30 and 10 is about 44 away and counts
    // as accent; one off by 30 in each is about 52 away and does not.
    return nearest < 48;
  };
  EXPECT_TRUE(accentIn(6));
  EXPECT_FALSE(accentIn(8));

  // Typed without Return: Add counts what is in the field.
  testkit::typeWithoutCommit(*f.find<GStepperField>("hold"), "550");
  testkit::click(f.button("hold.button"));
  f.settle();
  // 550 ms become 55 cs. The delay set before is not sent again: each button changes its own field
  // of the edit and leaves the others.
  EXPECT_EQ(f.takeSent(), one(json{{"op", "frames.set"}, {"times", f.times({6, 7})}, {"hold_cs", 55}}));
  EXPECT_EQ(f.undo().text(f.undo().count() - 1), "Hold Frames");

  testkit::click(f.button("reset"));
  f.settle();
  // One operation clears all three kinds of edit, so one undo brings them back together. The delay
  // is removed with null, while the drop and the hold go back to plain values.
  EXPECT_EQ(f.takeSent(), one(json{{"op", "frames.set"},
                                   {"times", f.times({6, 7})},
                                   {"drop", false},
                                   {"delay_cs", nullptr},
                                   {"hold_cs", 0}}));
  EXPECT_EQ(f.undo().text(f.undo().count() - 1), "Reset Frames");
}

TEST(FramesInspector, StaleEditsWarnAndAreAllResetWithTheSelection) {
  TenFrames f;
  // The button exists only while there are edits to reset. It is looked up anew at each step,
  // because a pointer kept from before may outlive the button.
  EXPECT_EQ(f.find<GButton>("reset_all"), nullptr);
  // Edits at 0.3 s and 0.7 s. At 4 frames a second the frames lie at 0, 0.25, 0.5 and 0.75 s, so
  // both edits lose their frame.
  f.apply({{"op", "frames.set"}, {"times", f.times({3, 7})}, {"hold_cs", 20}});
  EXPECT_NE(f.find<GButton>("reset_all"), nullptr);
  // At 4 frames a second neither edited time is a frame any longer.
  f.apply({{"op", "output.set"}, {"fps_num", 4}});
  ASSERT_EQ(f.model().outputFrames().staleFrameEdits(), 2);
  EXPECT_EQ(f.find<GStatusLine>("stale")->text(),
            "2 frame edits no longer match a frame after changing the rate or range.");
  EXPECT_EQ(FramesInspector::staleText(1),
            "1 frame edit no longer match a frame after changing the rate or range.");
  // Frame 0 has no edit. Selecting it shows that the reset is not limited to the selection, and
  // that it empties the selection as well.
  f.model().selectFrames({f.time(0)});
  f.settle();
  testkit::click(*f.find<GButton>("reset_all"));
  f.settle();
  // No times are named, so the operation also reaches stale edits, whose times no listed frame
  // could supply.
  EXPECT_EQ(f.takeSent(), one(json{{"op", "frames.clear"}}));
  EXPECT_EQ(f.undo().text(f.undo().count() - 1), "Reset Frames");
  EXPECT_TRUE(f.model().selection().frameSelection().empty());
  EXPECT_EQ(f.model().outputFrames().staleFrameEdits(), 0);
  EXPECT_EQ(f.find<GStatusLine>("stale"), nullptr);
  EXPECT_EQ(f.find<GButton>("reset_all"), nullptr);
}

TEST(FramesInspector, OnlySelectedFramesStillListedAreEdited) {
  TenFrames f;
  const std::int64_t vanished = f.time(9) + 1;  // a time no frame has
  f.model().selectFrames({f.time(2), vanished});
  f.settle();
  testkit::click(f.button("drop"));
  f.settle();
  EXPECT_EQ(f.takeSent(), one(json{{"op", "frames.set"}, {"times", f.times({2})}, {"drop", true}}));
  // Had the vanished time been sent along, the project would now hold an edit that matches no
  // frame, and this count would be 1.
  EXPECT_EQ(f.model().outputFrames().staleFrameEdits(), 0);
  // The model's own command goes the same way; with nothing listed it sends nothing.
  f.model().selectFrames({vanished});
  f.model().dropSelectedFrames();
  EXPECT_TRUE(f.takeSent().empty());
  EXPECT_EQ(f.model().outputFrames().staleFrameEdits(), 0);
  f.settle();
  EXPECT_EQ(f.button("drop").title(), "Restore") << "no listed frame is undropped";
}

TEST(FramesInspector, TextsAndTheGridsShape) {
  std::vector<OutputFrameSummary> frames(24);
  // Each frame lasts 8 cs, and 24 of them make 192 cs, the 1.92 s in the text. Dropped frames
  // count neither towards the number nor towards the time.
  for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = {static_cast<std::int64_t>(i) * 1000, 8};
  EXPECT_EQ(FramesInspector::summaryText(frames), QString::fromUtf8("Loop preview: 24 frames · 1.92 s"));
  for (OutputFrameSummary& frame : frames) frame.dropped = true;
  EXPECT_EQ(FramesInspector::summaryText(frames), QString::fromUtf8("Loop preview: 0 frames · 0.00 s"));

  TenFrames f;
  std::vector<std::int64_t> all;
  for (const OutputFrameSummary& frame : f.model().outputFrames().frames()) all.push_back(frame.time);
  f.apply({{"op", "frames.set"}, {"times", all}, {"drop", true}});
  EXPECT_EQ(f.find<InspectorText>("summary.text")->text(),
            QString::fromUtf8("Loop preview: 0 frames · 0.00 s"));
  FrameGrid& grid = f.grid();
  // Three cells to a row: 0 to 2, 3 to 5, 6 to 8, and frame 9 alone in the fourth.
  EXPECT_EQ(grid.rows(), 4);
  EXPECT_EQ(grid.cellRect(9).left(), 0) << "the tenth frame starts the short last row";
  // One cell and one gap to the right of frame 9 is still inside the grid but holds no frame, so a
  // click there must not be taken for one.
  EXPECT_FALSE(grid.indexAt(grid.cellRect(9).center() + QPointF(grid.cellWidth() + FrameGrid::spacing, 0)));
  // The grid sits in a scrolled column that relies on its height for the width it gets. A mismatch
  // would cut off the last row or leave a gap, hence the many sizes in the message.
  EXPECT_EQ(grid.height(), grid.heightForWidth(grid.width()))
      << "as tall as its rows " << grid.width() << " panel " << f.panel()->width() << "x"
      << f.panel()->height() << " hfw " << f.panel()->heightForWidth(f.panel()->width()) << " column "
      << f.host().scrollView().content()->height();

  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&grid);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->childCount(), 10);
  for (int i = 0; i < 10; ++i) {
    QAccessibleInterface* cell = list->child(i);
    EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("Frame %1").arg(i + 1));
    // A dropped frame says so in place of its duration.
    EXPECT_EQ(cell->text(QAccessible::Value), "Dropped");
    EXPECT_EQ(cell->role(), QAccessible::Button);
  }
  f.apply({{"op", "frames.clear"}});
  f.model().selectFrames({f.time(3)});
  f.settle();
  EXPECT_EQ(list->child(3)->text(QAccessible::Value), "100 milliseconds");
  EXPECT_TRUE(list->child(3)->state().selected);
  EXPECT_FALSE(list->child(2)->state().selected);
  f.apply({{"op", "frames.set"}, {"times", f.times({3})}, {"hold_cs", 10}});
  // The hold is added to the frame's own delay: 10 cs and 10 cs are spoken as 200 milliseconds.
  EXPECT_EQ(list->child(3)->text(QAccessible::Value), "200 milliseconds, edited");
}

// --- Thumbnails of real media ---

struct MediaFolder {
  // The directory and its files are deleted with this object, so a case declares it before the
  // fixture whose project reads them; the fixture is then destroyed first.
  QTemporaryDir folder;
  // The local QFile closes on return, which writes out its buffer. The bytes are therefore on disk
  // before the caller can use the URL.
  QUrl write(const QString& name, const QByteArray& bytes) {
    QFile file(folder.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return QUrl::fromLocalFile(file.fileName());
  }
};

// Thumbnails arrive over time. The number wanted is read once, so the frame list must have settled
// before this is called.
void waitForThumbnails(InspectorFixture& f) {
  FrameThumbnailStore& store = f.model().frameThumbnails();
  const std::size_t wanted = f.model().outputFrames().frames().size();
  testing::waitUntil([&] { return store.images().size() >= wanted; });
}

TEST(FramesInspector, ThumbnailsOfAnImageAndAGif) {
  MediaFolder files;
  const QUrl png = files.write("still.png", testing::pngBytes(testing::testPicture(64, 36, 3)));
  const QUrl gif = files.write("moving.gif", testing::gifBytes({10, 10, 10}));
  InspectorFixture f(InspectorTab::frames);
  testing::run(testing::addMedia(f.model(), {png, gif}, 0, std::nullopt, "drop"));
  f.settle();
  ASSERT_GE(f.model().mediaSources().size(), 2u);
  waitForThumbnails(f);
  // Images are keyed by frame time, and at() throws if the first frame has none.
  const QImage& first =
      f.model().frameThumbnails().images().at(f.model().outputFrames().frames().front().time);
  EXPECT_EQ(first.width(), FrameThumbnailStore::width);
  f.settle();
  auto* grid = f.find<FrameGrid>("grid");
  const QImage picture = testkit::grab(*grid);
  // The middle of the first cell must differ from the panel's surface colour, which is what would
  // show there if no thumbnail were painted.
  const QColor middle = picture.pixelColor(grid->cellRect(0).center().toPoint());
  EXPECT_FALSE(testkit::sameColour(middle, ZoetraThemeManager::shared().palette().surface()))
      << "the tile shows a picture";
}

TEST(FramesInspector, ThumbnailsOfAMovie) {
  MediaFolder files;
  const QString path = files.folder.filePath("clip.mp4");
  // The fixture movie is copied so that the project works on a file of its own. QFile::copy
  // refuses to overwrite, which is no matter in a fresh folder.
  ASSERT_TRUE(
      QFile::copy(QString::fromStdString(
                      testing::fixtureMovie({.width = 64, .height = 36, .fps = 10, .frames = 10}).string()),
                  path));
  InspectorFixture f(InspectorTab::frames);
  testing::run(testing::addMedia(f.model(), {QUrl::fromLocalFile(path)}, 0, std::nullopt, "drop"));
  f.settle();
  waitForThumbnails(f);
  // Not implied by the wait: with no frames listed it would want zero images and end at once.
  EXPECT_FALSE(f.model().frameThumbnails().images().empty());
}

TEST(FramesInspector, WithoutMediaTheGridStillWorks) {
  TenFrames f;  // adjustment clips only: no main media, so no thumbnails
  // Takes the panel through being hidden and shown again while there is nothing to make thumbnails
  // from.
  f.panel()->hide();
  f.panel()->show();
  f.settle();
  EXPECT_TRUE(f.model().frameThumbnails().images().empty());
  f.clickFrame(0);
  EXPECT_EQ(f.selectionTitle(), QString("1 selected").toUpper());
}

TEST(FramesInspector, Pictures) {
  TenFrames f;
  f.apply({{"op", "frames.set"}, {"times", f.times({1, 2})}, {"drop", true}});
  f.apply({{"op", "frames.set"}, {"times", f.times({4})}, {"delay_cs", 25}});
  f.apply({{"op", "frames.set"}, {"times", f.times({7})}, {"hold_cs", 30}});
  // At 15 frames a second 0.2 s and 0.4 s are frames 3 and 6; the edits at 0.1 s and 0.7 s are stale.
  f.apply({{"op", "output.set"}, {"fps_num", 15}});
  ASSERT_EQ(f.model().outputFrames().staleFrameEdits(), 2);
  // One dropped frame, one without an edit and one with its own delay, so the picture has each of
  // them in the selected state.
  f.model().selectFrames({f.time(3), f.time(5), f.time(6)});
  f.settle();
  for (bool dark : {false, true}) EXPECT_FALSE(testkit::picture(f.host(), "frames-inspector", dark).isNull());
}

}  // namespace
}  // namespace zoetra
