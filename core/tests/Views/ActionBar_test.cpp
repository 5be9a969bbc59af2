// The action bar on its own: the range's length, the range and go-to buttons in every phase, their
// help texts, and the create button's faces: the export sheet, the progress row with its clamped bar
// and Escape, and one spray per finished export.
#include "Views/Transport/ActionBar.h"

#include <gtest/gtest.h>

#include <QTest>

#include "App/Model/Transport/PlayheadClock.h"
#include "App/Model/Transport/Timecode.h"
#include "Base/FilePanels.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GDialog.h"
#include "DesignSystem/Components/GEffects.h"
#include "DesignSystem/Components/GTooltip.h"
#include "Document/EditSliceKit.h"
#include "DocumentWindowKit.h"
#include "Support/WidgetKit.h"
#include "TransportKit.h"
#include "Views/ExportSheet/ExportSheet.h"

namespace zoetra {
namespace {

using testing::TransportDocument;

// Looks a button up by its exact title. On a miss it records a non-fatal failure and still returns
// the group's first segment, because the reference has to bind to something; the caller then
// carries on and may report more mismatches. The group needs at least one segment, as front() of
// an empty list is undefined.
GButtonGroupSegment& segment(GButtonGroup& group, const QString& title) {
  for (GButtonGroupSegment* s : group.segments())
    if (s->item().title == title) return *s;
  ADD_FAILURE() << "no segment " << title.toStdString();
  return *group.segments().front();
}

TEST(ActionBar, ShowsTheRangeLengthAndVisitsItsEnds) {
  TransportDocument doc;
  ActionBar bar(doc.model->transport(), doc.model->exportJobs(), doc.model->exportOperations(), *doc.model);
  // The end is at 8 s, as the Go to End check below shows, so a length of 6 s puts the fixture's
  // range start at 2 s.
  EXPECT_EQ(bar.lengthText(), QStringLiteral("Length: 6.00s"));
  // The spoken name drops the colon of the visible text. The cast is to a reference, so a label
  // that is no GAccessibleControl throws here and ends the test, where a pointer cast would yield
  // null.
  EXPECT_EQ(dynamic_cast<GAccessibleControl&>(bar.lengthLabel()).accessibleName(),
            QStringLiteral("Length 6.00s"));
  // One source frame before the end, which a 30-fps project puts at 7.9667 s.
  segment(bar.goToGroup(), QStringLiteral("Go to End")).click();
  // 8 − 1/30 = 7.9667 s, which the clock text rounds to two decimals as 07.97.
  EXPECT_EQ(Timecode::clock(doc.model->transport().playhead()), QStringLiteral("00:07.97"));
  // The start itself, no frame taken off.
  doc.model->transport().setRange(Flicks::from(1.5), Flicks::from(8));
  EXPECT_EQ(bar.lengthText(), QStringLiteral("Length: 6.50s"));
  segment(bar.goToGroup(), QStringLiteral("Go to Start")).click();
  // Compared in exact ticks, since a start that was one frame off could not be told from a
  // rounding choice in the clock text alone.
  EXPECT_EQ(doc.model->transport().playhead(), Flicks::from(1.5));
  EXPECT_EQ(Timecode::clock(doc.model->transport().playhead()), QStringLiteral("00:01.50"));
  // The list is complete and in click order, so it also shows that the direct setRange call
  // between the two clicks logged no command.
  EXPECT_EQ(doc.events("command.used"),
            (std::vector<std::string>{"command.used command=nav.goend via=button",
                                      "command.used command=nav.gostart via=button"}));

  doc.model->transport().seek(Flicks::from(4));
  segment(bar.rangeGroup(), QStringLiteral("Set End")).click();
  // Set End takes the playhead as it stands, with no frame removed: from the start at 1.5 s to 4 s
  // gives the 2.50 s below.
  EXPECT_EQ(doc.model->transport().rangeEnd(), Flicks::from(4));
  EXPECT_EQ(bar.lengthText(), QStringLiteral("Length: 2.50s"));

  // Built without a project, so there is no output range and the label has to fall back to zero
  // instead of keeping an old length.
  TransportDocument none(false);
  ActionBar empty(none.model->transport(), none.model->exportJobs(), none.model->exportOperations(),
                  *none.model);
  EXPECT_EQ(empty.lengthText(), QStringLiteral("Length: 0.00s"));
}

TEST(ActionBar, HelpTextsNameTheDocumentKeys) {
  TransportDocument doc;
  ActionBar bar(doc.model->transport(), doc.model->exportJobs(), doc.model->exportOperations(), *doc.model);
  // Each entry pairs the group with the title to look up and the full help text expected, shortcut
  // included.
  const std::pair<GButtonGroup*, std::pair<const char*, const char*>> segments[] = {
      {&bar.rangeGroup(), {"Set Start", "Set the start to the playhead (I)"}},
      {&bar.rangeGroup(), {"Set End", "Set the end to the playhead (O)"}},
      {&bar.goToGroup(), {"Go to Start", "Move the playhead to the start (Shift+I)"}},
      {&bar.goToGroup(), {"Go to End", "Move the playhead to the end (Shift+O)"}},
  };
  for (const auto& [group, texts] : segments)
    EXPECT_EQ(segment(*group, QLatin1String(texts.first)).tooltipText(), QLatin1String(texts.second));
  CreateButton& create = bar.createButton();
  // The hint with the shortcut belongs to the options button's parent widget. The button has a
  // tooltip of its own, which must stay inactive or two texts would compete over the same spot.
  EXPECT_EQ(GTooltip::of(*create.optionsButton()->parentWidget())->text(),
            QStringLiteral("Other formats, presets, fit under a size, batch (Ctrl+Alt+E)"));
  EXPECT_FALSE(GTooltip::of(*create.optionsButton())->active()) << "the hint stands in for the label";
  EXPECT_EQ(GTooltip::of(*create.createButton())->text(), QStringLiteral("Create the GIF (Ctrl+E)"));
}

TEST(ActionBar, ExportButtonsNeedAReadyDocumentWhileRangeButtonsAlwaysCallTheModel) {
  const DocumentPhase phases[] = {
      DocumentPhase::loading(QStringLiteral("Clip.mov")), DocumentPhase::failed(QStringLiteral("No.")),
      DocumentPhase::empty(), DocumentPhase::missingMedia(QStringLiteral("Clip.mov"), QStringLiteral("/x"))};
  for (const DocumentPhase& phase : phases) {
    SCOPED_TRACE(phase.text.toStdString());
    TransportDocument doc(false);
    // The phase is set before the bar is built, so these checks cover what the bar reads on
    // construction, not its reaction to a later phase change.
    testing::setPhase(*doc.model, phase);
    ActionBar bar(doc.model->transport(), doc.model->exportJobs(), doc.model->exportOperations(), *doc.model);
    EXPECT_FALSE(bar.createButton().optionsButton()->isEnabled());
    EXPECT_FALSE(bar.createButton().createButton()->isEnabled());
    // The first letter picks the group: "Set Start" and "Set End" are in the range group, while
    // the "Go to" titles are in the other.
    for (const char* title : {"Set Start", "Set End", "Go to Start", "Go to End"})
      segment(title[0] == 'S' ? bar.rangeGroup() : bar.goToGroup(), QLatin1String(title)).click();
    // Four clicks, four events: the command is logged even where the document cannot carry it out.
    EXPECT_EQ(doc.events("command.used").size(), 4u);
    // The setters reach the model's output edit, which a document without a project refuses.
    ASSERT_EQ(doc.kit.applied.size(), 2u);
    EXPECT_EQ(doc.kit.applied[0].op["op"], "output.set");
    EXPECT_EQ(doc.model->transport().playhead(), 0);
  }
  // The counterpart to the loop: with a project loaded, the same two buttons must be enabled, so
  // the checks above cannot pass merely because they are disabled throughout.
  TransportDocument ready;
  ActionBar bar(ready.model->transport(), ready.model->exportJobs(), ready.model->exportOperations(),
                *ready.model);
  EXPECT_TRUE(bar.createButton().optionsButton()->isEnabled());
  EXPECT_TRUE(bar.createButton().createButton()->isEnabled());
}

TEST(CreateButton, TheOptionsButtonOpensTheModelsExportSheet) {
  TransportDocument doc;
  ActionBar bar(doc.model->transport(), doc.model->exportJobs(), doc.model->exportOperations(), *doc.model);
  bar.show();
  CreateButton& create = bar.createButton();
  create.optionsButton()->click();
  EXPECT_TRUE(doc.model->exportJobs().exportSheetVisible());
  // One click must log one command and open one panel; a second entry in either list would mean
  // that the button and the model both reported it.
  EXPECT_EQ(doc.events("command.used"),
            std::vector<std::string>{"command.used command=export.sheet via=button"});
  EXPECT_EQ(doc.events("panel.opened").size(), 1u);
  GDialogLayer* layer = create.sheetPresenter()->layer();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->card().accessibleName(), QStringLiteral("Export"));
  EXPECT_NE(qobject_cast<ExportSheet*>(&layer->card().content()), nullptr);
  // Closing the dialog writes the model; the model closing it closes the dialog.
  layer->cancel();
  EXPECT_FALSE(doc.model->exportJobs().exportSheetVisible());
  // Now the other direction: the flag is changed on the model alone, and the presenter has to
  // follow it both ways without a click.
  doc.model->exportOperations().setExportSheetVisible(true);
  EXPECT_TRUE(create.sheetPresenter()->isPresented());
  doc.model->exportOperations().setExportSheetVisible(false);
  EXPECT_FALSE(create.sheetPresenter()->isPresented());
}

TEST(CreateButton, TheProgressRowClampsTheBarAndHandsTheSweepTheRawValue) {
  TransportDocument doc;
  ActionBar bar(doc.model->transport(), doc.model->exportJobs(), doc.model->exportOperations(), *doc.model);
  CreateButton& create = bar.createButton();
  // Entering the running state swaps the button's whole face: the row appears, while the buttons,
  // the sheet presenter and the spray all become null. Code that holds one of those pointers must
  // fetch it again after a state change.
  testing::exportsOf(*doc.model).setExportState(DocumentExportState::running());
  ASSERT_NE(create.progressRow(), nullptr);
  EXPECT_EQ(create.buttons(), nullptr);
  EXPECT_EQ(create.sheetPresenter(), nullptr) << "no dialog while an export runs";
  EXPECT_EQ(create.spray(), nullptr) << "no spray while an export runs";
  ExportProgressRow& row = *create.progressRow();
  EXPECT_EQ(row.bar().accessibleName(), QStringLiteral("Export progress"));
  EXPECT_EQ(row.bar().width(), ExportProgressRow::barWidth);
  struct Case {
    ExportPhase phase;
    double sweep;
    double bar;
    const char* title;
  };
  // Rendering fills 0.7 × done ÷ total: −2 of 7 frames reads −0.2, 2 of 1 reads 1.4.
  const Case cases[] = {
      {ExportPhase::rendering(-2, 7), -0.2, 0, "Rendering frame -2 of 7"},
      {ExportPhase::rendering(2, 1), 1.4, 1, "Rendering frame 2 of 1"},
      {ExportPhase::encoding(EncodeStage::encoding, 1, 2), 0.88, 0.88, "Compressing frames"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Checks the table against the phase's own arithmetic first, with a small tolerance. The sweep
    // is then compared exactly with fraction(), since it must be handed that very number.
    ASSERT_NEAR(c.phase.fraction(), c.sweep, 1e-12);
    testing::exportsOf(*doc.model).progress().setPhase(c.phase);
    EXPECT_DOUBLE_EQ(row.bar().fraction(), c.bar);
    EXPECT_EQ(row.scan().progress(), c.phase.fraction());
    EXPECT_EQ(row.title(), QLatin1String(c.title));
  }
  // A failure also ends the running state, so the row goes and the buttons return, just as after a
  // cancel.
  testing::exportsOf(*doc.model).setExportState(DocumentExportState::failed(QStringLiteral("Disk full.")));
  EXPECT_EQ(create.progressRow(), nullptr);
  ASSERT_NE(create.buttons(), nullptr);
}

TEST(CreateButton, EscapeCancelsARunningExport) {
  TransportDocument doc;
  ActionBar bar(doc.model->transport(), doc.model->exportJobs(), doc.model->exportOperations(), *doc.model);
  bar.resize(900, ActionBar::barHeight);
  bar.show();
  // The key press below needs an active window, hence the wait, which is fatal if activation never
  // comes.
  QApplication::setActiveWindow(&bar);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&bar));
  QTemporaryDir out;
  doc.model->exportOperations().exportTo(
      {.destination = QUrl::fromLocalFile(out.filePath("a.gif")), .trigger = QStringLiteral("create")});
  ASSERT_TRUE(doc.model->exportJobs().isExporting());
  ASSERT_NE(bar.createButton().progressRow(), nullptr);
  // The key goes to the bar itself, not to the progress row, so Escape must work without the row
  // holding the focus.
  QTest::keyClick(&bar, Qt::Key_Escape);
  EXPECT_EQ(doc.events("command.used"),
            std::vector<std::string>{"command.used command=export.cancel via=button"});
  // Cancelling is not immediate: the command is logged at once, but the export only leaves the
  // running state later. It must then end as idle, not as failed.
  ASSERT_TRUE(testing::waitFor([&] { return !doc.model->exportJobs().isExporting(); }));
  EXPECT_EQ(doc.model->exportJobs().exportState(), DocumentExportState::idle());
  EXPECT_EQ(doc.events("export.cancelled").size(), 1u);
  EXPECT_NE(bar.createButton().buttons(), nullptr) << "the buttons are back";
}

// The spray's world: the effects present and motion allowed, on a clock the test moves.
struct SprayWorld {
  testkit::FullMotion motion;
  // Copied by the member initializer, which runs before the constructor body replaces the hooks;
  // the destructor puts this copy back, so later tests see the environment they expect.
  GEffectsEnvironment saved = GEffectsEnvironment::current();
  double seconds = 100;
  SprayWorld() {
    GEffectsEnvironment& environment = GEffectsEnvironment::current();
    environment.available = [] { return true; };
    environment.rate = [] { return 60.0; };
    // Captures this, so the object must stay where it was built and outlive whatever reads the
    // clock.
    environment.steadySeconds = [this] { return seconds; };
  }
  ~SprayWorld() { GEffectsEnvironment::current() = saved; }
};

TEST(CreateButton, EveryFinishedExportSetsOffOneSpray) {
  // Declared first so that it is destroyed last: the document and the bar are gone before the
  // clock hook is taken away.
  SprayWorld world;
  TransportDocument doc;
  ActionBar bar(doc.model->transport(), doc.model->exportJobs(), doc.model->exportOperations(), *doc.model);
  bar.resize(900, ActionBar::barHeight);
  bar.show();
  CreateButton& create = bar.createButton();
  EXPECT_EQ(create.spray()->drawn(), GEffectDrawn::nothing);
  QTemporaryDir out;
  // Lets the held export run to its end and waits for it. The ASSERT returns from this lambda
  // only, so the test body goes on after a timeout and its own checks report the rest.
  const auto finish = [&] {
    doc.exports.release();
    ASSERT_TRUE(testing::waitFor([&] { return !doc.model->exportJobs().isExporting(); }));
  };

  // From Create, through the save panel.
  sharedSavePanel() = [&](const SavePanelRequest&) {
    return std::optional(QUrl::fromLocalFile(out.filePath("a.gif")));
  };
  create.createButton()->click();
  sharedSavePanel() = nullptr;
  ASSERT_TRUE(doc.model->exportJobs().isExporting());
  finish();
  ASSERT_NE(create.spray(), nullptr);
  EXPECT_EQ(create.spray()->drawn(), GEffectDrawn::effect);
  EXPECT_EQ(create.spray()->parentWidget(), bar.window()) << "over the window, not clipped to the bar";
  // Two seconds on the test's clock, then one tick by hand to make the spray read it, so no real
  // time passes.
  world.seconds += 2;
  create.spray()->tick();
  EXPECT_EQ(create.spray()->drawn(), GEffectDrawn::nothing) << "one burst, then quiet";

  // Started elsewhere (the menu, the sheet): the buttons spray all the same.
  doc.model->exportOperations().exportTo(
      {.destination = QUrl::fromLocalFile(out.filePath("b.gif")), .trigger = QStringLiteral("menu")});
  finish();
  // The spray was quiet before this export, so drawing again proves a second burst. It hangs on an
  // export finishing, not on a click of Create.
  EXPECT_EQ(doc.model->exportJobs().exportsFinished(), 2);
  EXPECT_EQ(create.spray()->drawn(), GEffectDrawn::effect);
}

}  // namespace
}  // namespace zoetra
