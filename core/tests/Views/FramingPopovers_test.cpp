// The resize and canvas popovers as the toolbar shows them: typing into their fields with Return,
// the aspect lock, the size buttons and status line, the colour wells, the fit select and Apply
// Size, each change one named step or none.
#include <gtest/gtest.h>

#include <QTest>

#include "App/Model/Panels/WindowPanels.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GColorWell.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GNumberField.h"
#include "DesignSystem/Components/GSelect.h"
#include "DesignSystem/Components/GTooltip.h"
#include "ToolbarKit.h"
#include "Views/CanvasPopover.h"
#include "Views/ResizePopover.h"

namespace zoetra {
namespace {

using Item = ToolbarView::Item;
using testing::DocumentWindowKit;
using testing::FramingDocument;
using testing::pictureOf;
using testing::ToolbarHost;
using testing::waitFor;

// Types `text` over the field's entry and presses Return.
void type(GStepperField& field, const QString& text) {
  // Selecting everything first makes the text replace the entry. Typed into a field showing 480,
  // "500" would otherwise be added to the old digits. Return is what commits the value.
  field.entry().setFocus();
  field.entry().selectAll();
  QTest::keyClicks(&field.entry(), text);
  QTest::keyClick(&field.entry(), Qt::Key_Return);
}

// The fields' values are cut to whole numbers, so they can be compared with the canvas as a QSize.
QSize fields(const ResizePopover& popover) {
  return {int(popover.widthField().value()), int(popover.heightField().value())};
}

TEST(ResizePopover, TypedSidesDeriveTheOtherAndApplyOnlyAChange) {
  // Each case starts from a 480 × 270 canvas, types into one field and names the canvas expected
  // after Return. The field is a pointer to a const member function, so one loop serves both width
  // and height.
  struct Case {
    const char* name;
    ProjectSnapshot::Crop crop;
    bool unlock;
    GStepperField& (ResizePopover::*field)() const;
    QString typed;
    QSize expected;
  };
  // The side typed is kept as it is, odd or not, and the other is derived from the picture's
  // aspect and made even by rounding its half. 500 × 9/16 is 281.25, half of it rounds to 141,
  // giving 282. From a height of 301 the width is 535.1, whose half rounds to 268, giving 536. A
  // width of 16 would derive a height below the smallest side, so 16 is used. In the last case the
  // square picture makes 300 × 300, where the canvas's aspect would give a height of 168.
  const Case cases[] = {
      {"locked width on 16:9",
       ProjectSnapshot::Crop::full(),
       false,
       &ResizePopover::widthField,
       "500",
       {500, 282}},
      {"locked width at the smallest",
       ProjectSnapshot::Crop::full(),
       false,
       &ResizePopover::widthField,
       "16",
       {16, 16}},
      {"locked height on 16:9",
       ProjectSnapshot::Crop::full(),
       false,
       &ResizePopover::heightField,
       "301",
       {536, 301}},
      {"unlocked odd width keeps the height",
       ProjectSnapshot::Crop::full(),
       true,
       &ResizePopover::widthField,
       "481",
       {481, 270}},
      {"unlocked height keeps the width",
       ProjectSnapshot::Crop::full(),
       true,
       &ResizePopover::heightField,
       "300",
       {480, 300}},
      {"below the range is held at 16",
       ProjectSnapshot::Crop::full(),
       true,
       &ResizePopover::widthField,
       "3",
       {16, 270}},
      {"above the range is held at 4096",
       ProjectSnapshot::Crop::full(),
       true,
       &ResizePopover::widthField,
       "99999",
       {4096, 270}},
      {"the picture's aspect, not the canvas's",
       pictureOf(1080, 1080),
       false,
       &ResizePopover::widthField,
       "300",
       {300, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new document for each case, so the counts of changes and undo steps below start from zero.
    FramingDocument d({480, 270}, c.crop);
    ToolbarHost host(d.model);
    ResizePopover* popover = host.open<ResizePopover>(Item::resize);
    ASSERT_NE(popover, nullptr);
    // The lock is on whenever the popover opens here; cases that need it off click it first.
    EXPECT_TRUE(popover->locked());
    if (c.unlock) DocumentWindowKit::click(popover->lockBox());
    type((popover->*c.field)(), c.typed);
    EXPECT_EQ(d.canvas(), c.expected);
    EXPECT_EQ(fields(*popover), c.expected);
    // Both sides change in one operation. Writing the derived side into its field must not count
    // as a second entry, or there would be two changes and two undo steps.
    ASSERT_EQ(d.doc.kit.applied.size(), 1u);
    EXPECT_EQ(d.doc.kit.applied[0].actionName, QStringLiteral("Resize"));
    EXPECT_EQ(d.undoSteps(), 1);
  }
}

TEST(ResizePopover, TheSameSizeAppliesNothing) {
  FramingDocument d({480, 270});
  ToolbarHost host(d.model);
  ResizePopover* popover = host.open<ResizePopover>(Item::resize);
  ASSERT_NE(popover, nullptr);
  // With the lock on, 480 derives 270 and 270 derives 480, so neither entry changes the canvas and
  // nothing is sent.
  type(popover->widthField(), QStringLiteral("480"));
  type(popover->heightField(), QStringLiteral("270"));
  DocumentWindowKit::click(*popover->presetButtons()[1]);  // 480 on 16:9
  DocumentWindowKit::click(popover->originalButton());     // 1920 × 1080 differs: one step
  EXPECT_EQ(d.canvas(), QSize(1920, 1080));
  // The canvas already has the picture's size, so the second click adds nothing. Of five actions,
  // one has reached the project.
  DocumentWindowKit::click(popover->originalButton());
  EXPECT_EQ(d.doc.kit.applied.size(), 1u);
  EXPECT_EQ(d.undoSteps(), 1);
}

TEST(ResizePopover, SizeButtonsKeepThePicturesAspectWhateverTheLock) {
  {
    // A square picture: a preset keeps its aspect with the lock off.
    FramingDocument d({480, 270}, pictureOf(1080, 1080));
    ToolbarHost host(d.model);
    ResizePopover* popover = host.open<ResizePopover>(Item::resize);
    ASSERT_NE(popover, nullptr);
    // Turned off to show that the lock governs typing alone: a typed width would now keep the
    // height of 270, but the preset still gives 640 × 640.
    DocumentWindowKit::click(popover->lockBox());
    ASSERT_FALSE(popover->locked());
    ASSERT_EQ(popover->presetButtons().size(), 6);
    EXPECT_EQ(popover->presetButtons()[0]->title(), QStringLiteral("640"));
    EXPECT_EQ(GTooltip::of(*popover->presetButtons()[0])->text(), QStringLiteral("640 wide"));
    DocumentWindowKit::click(*popover->presetButtons()[0]);
    EXPECT_EQ(d.canvas(), QSize(640, 640));
  }
  {
    // Each side rounded half away from zero, then doubled.
    FramingDocument d;
    // Both sides are odd. 1001 halves to 500.5, which rounds to 501 and doubles to 1002; 563 goes
    // by way of 282 to 564. The tooltip names the size the button will apply, not the raw one.
    d.loadStill(1001, 563);
    ToolbarHost host(d.model);
    ResizePopover* popover = host.open<ResizePopover>(Item::resize);
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(GTooltip::of(popover->originalButton())->text(),
              QStringLiteral("The picture's own size: 1002 × 564"));
    DocumentWindowKit::click(popover->originalButton());
    EXPECT_EQ(d.canvas(), QSize(1002, 564));
    EXPECT_EQ(d.doc.kit.applied.back().actionName, QStringLiteral("Resize"));
  }
}

TEST(ResizePopover, TheStatusLineComparesTheSizeWithThePicture) {
  struct Case {
    const char* name;
    ProjectSnapshot::Crop crop;
    QSize canvas;
    QString text;
  };
  // The warning appears as soon as one side is larger than the picture's: 242 against 240 is
  // enough even with equal widths. An equal size does not count as larger.
  const Case cases[] = {
      {"smaller",
       ProjectSnapshot::Crop::full(),
       {480, 270},
       QStringLiteral("Picture 1920 × 1080 · GIF 480 × 270")},
      {"upscaled",
       pictureOf(320, 240),
       {480, 270},
       QStringLiteral("Larger than the picture (320 × 240): the GIF will be upscaled.")},
      {"the picture's size",
       pictureOf(320, 240),
       {320, 240},
       QStringLiteral("Picture 320 × 240 · GIF 320 × 240")},
      {"one side larger",
       pictureOf(320, 240),
       {320, 242},
       QStringLiteral("Larger than the picture (320 × 240): the GIF will be upscaled.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramingDocument d(c.canvas, c.crop);
    // Built without the toolbar, since the text can be read from a popover that is not shown.
    ResizePopover popover(d.model, d.model.mediaFiles(), d.model);
    ASSERT_NE(popover.statusLine(), nullptr);
    EXPECT_EQ(popover.statusLine()->text(), c.text);
  }
  // The fields and the line follow the canvas as it changes elsewhere.
  FramingDocument d({480, 270}, pictureOf(320, 240));
  ResizePopover popover(d.model, d.model.mediaFiles(), d.model);
  d.model.setCanvasSize(320, 240, QStringLiteral("Resize"));
  // The line is asked for again after each change and checked for null, as it may be absent and
  // need not be the same object as before.
  ASSERT_NE(popover.statusLine(), nullptr);
  EXPECT_EQ(popover.statusLine()->text(), QStringLiteral("Picture 320 × 240 · GIF 320 × 240"));
  EXPECT_EQ(fields(popover), QSize(320, 240));
  d.model.setCanvasSize(480, 270, QStringLiteral("Canvas Size"));
  EXPECT_EQ(fields(popover), QSize(480, 270));
  ASSERT_NE(popover.statusLine(), nullptr);
  EXPECT_EQ(popover.statusLine()->text(),
            QStringLiteral("Larger than the picture (320 × 240): the GIF will be upscaled."));
}

TEST(ResizePopover, WithoutAPictureOrSnapshot) {
  {
    // Media not loaded: no status line, the short tooltip, Original does nothing, and the aspect
    // is the canvas's.
    FramingDocument d({400, 400}, ProjectSnapshot::Crop::full(), false);
    ToolbarHost host(d.model);
    ResizePopover* popover = host.open<ResizePopover>(Item::resize);
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->statusLine(), nullptr);
    EXPECT_EQ(GTooltip::of(popover->originalButton())->text(), QStringLiteral("The picture's own size"));
    DocumentWindowKit::click(popover->originalButton());
    EXPECT_TRUE(d.doc.kit.applied.empty());
    // The lock is still on and falls back to the aspect of the 400 × 400 canvas, hence 300 × 300.
    type(popover->widthField(), QStringLiteral("300"));
    EXPECT_EQ(d.canvas(), QSize(300, 300));
  }
  {
    // The toolbar offers no resizing then; the popover on its own still applies nothing.
    testing::DocumentKit kit;
    // No project is opened in this model, so there is no snapshot to read a size from and the
    // fields show 480 × 270 instead.
    std::unique_ptr<DocumentWindowSlices> model = kit.window();
    ResizePopover popover(*model, model->mediaFiles(), *model);
    // Shown by hand because no toolbar opens it, and waited for so that the keys and clicks go to
    // a window that is really up.
    popover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popover));
    EXPECT_EQ(fields(popover), QSize(480, 270));
    type(popover.widthField(), QStringLiteral("500"));
    DocumentWindowKit::click(*popover.presetButtons()[0]);
    EXPECT_TRUE(kit.applied.empty());
    // The entry is taken back: the fields return to the starting size and don't keep a 500 that
    // was never applied.
    EXPECT_EQ(fields(popover), QSize(480, 270));
  }
}

TEST(ResizePopover, ARefusedSizeComesBackAsTheBanner) {
  // A locked 4096 on a 9:16 picture derives a height past what the project takes.
  FramingDocument d({270, 480}, pictureOf(607.5, 1080));
  ToolbarHost host(d.model);
  ResizePopover* popover = host.open<ResizePopover>(Item::resize);
  ASSERT_NE(popover, nullptr);
  // 4096 is within the field's range and so is not held back. The height it derives is about 7282,
  // far beyond 4096, and the project refuses the pair as a whole.
  type(popover->widthField(), QStringLiteral("4096"));
  EXPECT_EQ(d.canvas(), QSize(270, 480));
  EXPECT_TRUE(d.model.panels().banner().has_value());
  // The refusal also resets the fields, so they don't show a size the canvas doesn't have.
  EXPECT_EQ(fields(*popover), QSize(270, 480));
  EXPECT_EQ(d.undoSteps(), 0);
}

TEST(ResizePopover, TheLockNotesEachTurn) {
  FramingDocument d;
  ResizePopover popover(d.model, d.model.mediaFiles(), d.model);
  // The lock starts on, so the first turn is noted as off and the second as on: the event carries
  // the state after the click.
  popover.lockBox().click();
  popover.lockBox().click();
  EXPECT_EQ(d.events("view.changed"),
            (std::vector<std::string>{"view.changed control=resize_keep_aspect value=off",
                                      "view.changed control=resize_keep_aspect value=on"}));
}

TEST(CanvasPopover, TheEdgeMatteRowShowsOnlyForAClearBackground) {
  // The last two digits are the alpha. The row shows when they are 00, whatever the colour before
  // them, and a half-clear 80 already counts as not clear.
  const std::pair<const char*, bool> cases[] = {
      {"#00000000", true}, {"#FF000000", true}, {"#FFFFFF80", false}, {"#FFFFFFFF", false}};
  for (const auto& [background, matte] : cases) {
    SCOPED_TRACE(background);
    FramingDocument d;
    testing::apply(d.model, {{"op", "canvas.set"}, {"background", background}});
    CanvasPopover popover(d.model, d.model);
    ASSERT_NE(popover.backgroundWell(), nullptr);
    EXPECT_EQ(popover.backgroundWell()->hex(), QLatin1String(background));
    EXPECT_EQ(popover.matteWell() != nullptr, matte);
    EXPECT_EQ(popover.matteNote() != nullptr, matte);
  }
}

TEST(CanvasPopover, WellsAndTheFitSelectApplyNamedSteps) {
  FramingDocument d;
  // Puts a second clip on a second track, to be selected below, and makes the background opaque so
  // that the popover opens without its matte row. The batch keeps the setup to a single operation.
  testing::apply(
      d.model,
      {{"op", "batch"},
       {"ops",
        {{{"op", "track.add"}, {"id", "t2"}, {"name", "Top"}},
         {{"op", "clip.add"},
          {"track", "t2"},
          {"clip", {{"id", "c2"}, {"adjust", true}, {"start", 0}, {"source_out", Flicks::perSecond}}}},
         {{"op", "canvas.set"}, {"background", "#FFFFFFFF"}}}}});
  // With c2 selected, a fit select that followed the selection would change the wrong clip. The
  // row is meant for c1, on the first track.
  d.model.selectClip(QStringLiteral("c2"));
  ASSERT_EQ(d.model.selection().selectedClipID(), QStringLiteral("c2"));
  // Clears the record of the setup, so the list of names read at the end holds just what the
  // popover applied.
  d.forget();
  ToolbarHost host(d.model);
  CanvasPopover* popover = host.open<CanvasPopover>(Item::canvas);
  ASSERT_NE(popover, nullptr);
  ASSERT_EQ(popover->matteWell(), nullptr);

  // The well's palette opens in the host window and may take a moment, so its button is searched
  // for by title until it is there.
  popover->backgroundWell()->setOpen(true);
  GButton* transparent = nullptr;
  ASSERT_TRUE(waitFor([&] {
    return (transparent = testing::buttonTitled(host.window, QStringLiteral("Transparent"))) != nullptr;
  }));
  DocumentWindowKit::click(*transparent);
  // Choosing a clear background adds the matte row to the popover that is already open; it does
  // not have to be opened again.
  ASSERT_TRUE(waitFor([&] { return popover->matteWell() != nullptr; }));
  EXPECT_EQ(d.model.snapshot()->canvas.background, QStringLiteral("#00000000"));
  EXPECT_NE(popover->matteNote(), nullptr);

  GSelect* fit = popover->fitSelect();
  ASSERT_NE(fit, nullptr);
  // Copied before the change, so the check below compares with the old fit and not with the clip's
  // current one.
  const ProjectSnapshot::Fit selectedBefore = d.model.clip(QStringLiteral("c2"))->fit;
  fit->setOpen(true);
  ASSERT_TRUE(waitFor([&] { return fit->menu() != nullptr; }));
  ASSERT_EQ(fit->menu()->rows().size(), 3);
  QAbstractButton& fill = *fit->menu()->rows()[1];
  // A cast to a reference throws if the row is not an accessible control, which fails the case
  // here instead of passing over it.
  EXPECT_EQ(dynamic_cast<GAccessibleControl&>(fill).accessibleName(), QStringLiteral("Fill"));
  DocumentWindowKit::click(fill);
  EXPECT_TRUE(waitFor([&] { return d.model.clip(QStringLiteral("c1"))->fit == ProjectSnapshot::Fit::fill; }));
  EXPECT_EQ(d.model.clip(QStringLiteral("c2"))->fit, selectedBefore) << "the selected clip keeps its fit";

  std::vector<QString> names;
  // A step without a name becomes an empty string and so shows up in the comparison instead of
  // being skipped.
  for (const auto& applied : d.doc.kit.applied) names.push_back(applied.actionName.value_or(QString()));
  EXPECT_EQ(names,
            (std::vector<QString>{QStringLiteral("Canvas Background"), QStringLiteral("Picture Fit")}));
  EXPECT_EQ(d.doc.kit.applied[1].op, nlohmann::json({{"op", "clip.set"}, {"id", "c1"}, {"fit", "fill"}}));
  // An undo shows in the rows at once.
  d.doc.undo().undo();
  // Read through the pointer fetched before the undo: the popover updates the same select and does
  // not build a new one. One undo takes back the fit and leaves the background clear.
  EXPECT_EQ(fit->selection().toString(), QStringLiteral("fit"));
}

TEST(CanvasPopover, TheSizeWaitsForApplySizeAndKeepsItsFieldsWhileOpen) {
  FramingDocument d;
  ToolbarHost host(d.model);
  CanvasPopover* popover = host.open<CanvasPopover>(Item::canvas);
  ASSERT_NE(popover, nullptr);
  EXPECT_EQ(popover->widthField().value(), 480);
  EXPECT_EQ(popover->heightField().value(), 270);
  // Equal values: the model finds the project unchanged, no step.
  DocumentWindowKit::click(popover->applyButton());
  EXPECT_EQ(d.undoSteps(), 0);

  // Return commits the entry to the field but not to the project, unlike in the resize popover,
  // where the same key applies the size at once.
  type(popover->widthField(), QStringLiteral("501"));
  EXPECT_EQ(d.canvas(), QSize(480, 270));
  DocumentWindowKit::click(popover->applyButton());
  EXPECT_EQ(d.canvas(), QSize(501, 270)) << "exactly as typed, no even rule";
  EXPECT_EQ(d.doc.kit.applied.back().actionName, QStringLiteral("Canvas Size"));
  EXPECT_EQ(d.undoSteps(), 1);

  // A change from elsewhere does not overwrite what was typed. The canvas is now 320 × 240 while
  // the fields still hold 501 and 270; the resize popover's fields would follow it.
  d.model.setCanvasSize(320, 240, QStringLiteral("Resize"));
  EXPECT_EQ(popover->widthField().value(), 501);
  EXPECT_EQ(popover->heightField().value(), 270);
}

TEST(CanvasPopover, WithoutASnapshotOnlyTheSizeShows) {
  testing::DocumentKit kit;
  std::unique_ptr<DocumentWindowSlices> model = kit.window();
  CanvasPopover popover(*model, *model);
  // With no snapshot to read, the size fields start from 480 × 270, while the rows that describe
  // the project's background and fit are left out.
  EXPECT_EQ(popover.widthField().value(), 480);
  EXPECT_EQ(popover.heightField().value(), 270);
  EXPECT_EQ(popover.backgroundWell(), nullptr);
  EXPECT_EQ(popover.matteWell(), nullptr);
  EXPECT_EQ(popover.fitSelect(), nullptr);
  // The popover passes the size on without checking for a project, whereas the resize popover
  // sends nothing in the same state.
  popover.applyButton().click();
  ASSERT_EQ(kit.applied.size(), 1u) << "the model decides";
  EXPECT_EQ(kit.applied[0].op, nlohmann::json({{"op", "canvas.set"}, {"width", 480}, {"height", 270}}));
}

TEST(CanvasPopover, AnEmptyFirstTrackHasNoFitRow) {
  // The first track is empty and the second has a clip. The fit row goes by the first track and
  // does not move on to c2, while the background needs no clip and still shows.
  testing::EditWindow d(std::vector<testing::TrackRow>{{"t1", {}}, {"t2", {{"c2", 0, 1}}}});
  CanvasPopover popover(*d.model, *d.model);
  EXPECT_NE(popover.backgroundWell(), nullptr);
  EXPECT_EQ(popover.fitSelect(), nullptr);
}

}  // namespace
}  // namespace zoetra
