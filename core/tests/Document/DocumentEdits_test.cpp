// Tests of the edit path: applying, merging rapid repeats, whole-project undo and redo, the banner,
// usage events, and the refresh after every change.
#include <gtest/gtest.h>

#include "App/Model/Frames/OutputFrames.h"
#include "App/Model/Panels/DocumentPanels.h"
#include "DocumentTestKit.h"
#include "TimelineSecond.h"

namespace zoetra {
namespace {

using testing::DocumentKit;
using testing::nextTurn;
using json = nlohmann::json;
using Outcome = DocumentWindowModel::ApplyOutcome;
using Events = std::vector<std::string>;

using testing::kSecond;

// Ten seconds on three tracks.
struct EditFixture : testing::ReadyDocument {
  EditFixture() : ReadyDocument(10, 3) {}

  // Reads the snapshot that the views use, not the engine; expectConsistent checks that the two
  // agree.
  std::int64_t colors() const { return model->snapshot()->output.colors; }
  // Ends the turn after the edit. Edits of one turn share a step regardless of their keys, so
  // without this the tests could not tell merging by key from grouping by turn.
  void setColors(int colors) {
    model->setOutput({{"colors", colors}});
    nextTurn();
  }
};

// The edits come at 0, 0.5 and 1.0 s. The last is a full second after the first but half a second
// after the one before it, so the window runs from the latest repeat, not from the start of the
// run.
TEST(DocumentEdits, RapidRepeatsOfOneKeyMergeIntoOneStep) {
  EditFixture f;
  const std::int64_t first = f.colors();

  for (int colors : {64, 100, 200}) {
    f.setColors(colors);
    f.kit.advance(0.5);
  }
  EXPECT_EQ(f.undo().count(), 1);
  EXPECT_EQ(f.undo().undoText(), "Change Color Count");
  // The document counts every edit, although the three share one undo step and one usage event.
  EXPECT_EQ(f.document.changeCount(), 3);
  EXPECT_EQ(f.kit.events(), Events{"edit.applied action=change_color_count op=output.set"});

  f.undo().undo();
  EXPECT_EQ(f.colors(), first);
  // Undoing the merged step lowers the count by one, from 3 to 2, not by the three edits it held.
  EXPECT_EQ(f.document.changeCount(), 2);
}

// Each row sets the colors to 64, does something in between and makes a second edit. Apart from
// the first row, 0.2 s pass, so time cannot be what breaks the run.
TEST(DocumentEdits, WhatBreaksARun) {
  struct Row {
    const char* name;
    std::function<void(EditFixture&)> between;
    std::function<void(EditFixture&)> second;
    int steps;  // on the undo stack afterwards, all of them done
  };
  const auto colors = [](EditFixture& f) { f.setColors(99); };
  const std::vector<Row> rows = {
      {"a second apart", [](EditFixture& f) { f.kit.advance(1.0); }, colors, 2},
      {"another key", [](EditFixture& f) { f.kit.advance(0.2); },
       [](EditFixture& f) {
         f.model->setOutput({{"lossy", 20}});
         nextTurn();
       },
       2},
      {"an untitled unkeyed edit between",
       [](EditFixture& f) {
         // This edit has neither a title nor a key, yet it takes a step of its own and parts the
         // two color edits: three steps in all.
         f.kit.advance(0.2);
         f.model->apply({{"op", "output.set"}, {"temporal", 3}});
         nextTurn();
       },
       colors, 3},
      {"an undo between",
       [](EditFixture& f) {
         f.kit.advance(0.2);
         f.undo().undo();
         nextTurn();
       },
       colors, 1},  // the undone step gives way to a new one instead of taking the edit in
  };
  for (const Row& row : rows) {
    EditFixture f;
    f.setColors(64);
    row.between(f);
    row.second(f);
    EXPECT_EQ(f.undo().count(), row.steps) << row.name;
    // An index equal to the count means that nothing is left to redo.
    EXPECT_EQ(f.undo().index(), row.steps) << row.name;
  }
}

// Setting the value already there ends early: no undo step, no new configure of the preview, no
// event and no change count, even though a title and a key were given.
TEST(DocumentEdits, UnchangedValueRecordsNothing) {
  EditFixture f;
  // Noted after the document opened, so that configures made while opening are not counted.
  const int configured = f.kit.preview->configured;

  EXPECT_EQ(
      f.model->apply({{"op", "output.set"}, {"colors", f.colors()}}, "Change Color Count", "output:colors"),
      Outcome::unchanged);
  EXPECT_EQ(f.undo().count(), 0);
  EXPECT_EQ(f.kit.preview->configured, configured);
  EXPECT_TRUE(f.kit.events().empty());
  EXPECT_EQ(f.document.changeCount(), 0);
}

// Undo and redo swap whole saved states, so the comparison is byte for byte and the title serves
// both directions.
TEST(DocumentEdits, UndoAndRedoAlternateWholeStatesUnderOneTitle) {
  EditFixture f;
  const QByteArray before = f.model->project()->save();
  EXPECT_EQ(f.model->apply({{"op", "track.set"}, {"id", "t1"}, {"name", "Top"}}, "Rename Track"),
            Outcome::applied);
  nextTurn();
  const QByteArray after = f.model->project()->save();
  // Drops the event of the edit itself, so the list below holds just undo and redo.
  f.kit.sink.clearDelivered();

  f.undo().undo();
  EXPECT_EQ(f.model->project()->save(), before);
  EXPECT_EQ(f.model->snapshot()->tracks[1].name, ProjectSnapshot::decode(before).tracks[1].name);
  EXPECT_EQ(f.undo().redoText(), "Rename Track");
  f.undo().redo();
  EXPECT_EQ(f.model->project()->save(), after);
  EXPECT_EQ(f.undo().undoText(), "Rename Track");
  f.undo().undo();
  EXPECT_EQ(f.model->project()->save(), before);

  EXPECT_EQ(f.kit.events(), (Events{"edit.undone action=rename_track", "edit.redone action=rename_track",
                                    "edit.undone action=rename_track"}));
  // Up one for the edit, down for the undo, up for the redo and down again: the document is back
  // at its saved state.
  EXPECT_EQ(f.document.changeCount(), 0);
  EXPECT_FALSE(f.document.isEdited());
}

// What the views read and what the engine holds tell the same project.
void expectConsistent(const DocumentWindowModel& model) {
  // A failed ASSERT leaves this helper alone, not the calling test; it is here to keep the
  // dereference below from reading an empty snapshot.
  ASSERT_TRUE(model.snapshot());
  EXPECT_EQ(ProjectSnapshot::decode(model.project()->save()), *model.snapshot());
}

// An edit changes the engine before the preview is configured. If that configure throws, the model
// has to load the shown state back into the engine, and this second configure can fail as well.
TEST(DocumentEdits, AFailedRefreshIsReportedAndTheEngineGoesBackToWhatIsShown) {
  EditFixture f;
  const std::int64_t first = f.colors();
  const int steps = f.undo().count();
  const DocumentPhase::Kind phase = f.model->phase().kind;
  // Refuses the next configure only: the state shown before is still good.
  int refusals = 0;
  const auto refuseOnce = [&] {
    refusals = 1;
    f.kit.preview->onConfigure = [&] {
      // The first call finds 1 and throws; the next finds 0 and passes. The edit is refused, but
      // the way back to the shown state works.
      if (refusals-- > 0) throw EngineError(EngineError::Kind::noMemory, {}, {});
    };
  };
  refuseOnce();

  EXPECT_EQ(f.model->apply({{"op", "output.set"}, {"colors", 99}}, QString("Colors")), Outcome::failed);
  EXPECT_EQ(f.model->panelState().banner(), EngineError::kindSentence(EngineError::Kind::noMemory));
  EXPECT_EQ(f.model->phase().kind, phase);  // a good state was shown: it stays
  EXPECT_EQ(f.colors(), first);
  EXPECT_EQ(f.undo().count(), steps);  // nothing happened that could be undone
  // The engine is back on the state the window shows, not on the refused edit.
  expectConsistent(*f.model);

  refuseOnce();
  // Cleared so that the banner checked below must come from this refresh and not from the edit
  // before.
  f.model->panelState().setBanner(std::nullopt);
  EXPECT_FALSE(f.model->refreshOrReport());
  EXPECT_EQ(f.model->panelState().banner(), EngineError::kindSentence(EngineError::Kind::noMemory));
  EXPECT_EQ(f.model->phase().kind, phase);
  expectConsistent(*f.model);
  // The hook has used up its one refusal, so the same call now succeeds.
  EXPECT_TRUE(f.model->refreshOrReport());

  // When not even the state shown loads again, nothing consistent is left: the phase says so.
  f.kit.preview->onConfigure = [] { throw EngineError(EngineError::Kind::noMemory, {}, {}); };
  // The hook now throws on every call, so the return to the shown state fails too, and the phase
  // changes where it stayed put before.
  EXPECT_FALSE(f.model->refreshOrReport());
  EXPECT_EQ(f.model->phase().kind, DocumentPhase::Kind::failed);
  f.kit.preview->onConfigure = nullptr;
}

// Two steps lead from the first value to 64 and then to 100. Undoing the upper one would load 64,
// which is refused, so that step is dropped and 100 stays.
TEST(DocumentEdits, AnUndoStepWhoseStateNoLongerLoadsIsReportedAndDropped) {
  EditFixture f;
  f.setColors(64);
  // Two seconds apart, so that the two color edits do not merge into one step.
  f.kit.advance(2);
  f.setColors(100);
  ASSERT_EQ(f.undo().count(), 2);
  ASSERT_EQ(f.undo().index(), 2);
  const int changes = f.document.changeCount();

  f.kit.preview->onConfigure = [] { throw EngineError(EngineError::Kind::invalid, {}, QString("Refused.")); };
  f.undo().undo();
  f.kit.preview->onConfigure = nullptr;
  // The fixed sentence is followed by the detail text of the error that the engine threw.
  EXPECT_EQ(f.model->panelState().banner(), "That step can't be undone any more: Refused.");
  // The step that lied is gone; the one below it still undoes.
  EXPECT_EQ(f.undo().count(), 1);
  EXPECT_EQ(f.undo().index(), 1);
  // A refused undo is not a change, so the count stays.
  EXPECT_EQ(f.document.changeCount(), changes);
  EXPECT_EQ(f.colors(), 100);
  expectConsistent(*f.model);

  f.undo().undo();
  // The lower step holds the state before the first edit, so this undo goes straight there and
  // passes over 64.
  EXPECT_NE(f.colors(), 64);
  EXPECT_NE(f.colors(), 100);
  expectConsistent(*f.model);
}

TEST(DocumentEdits, UndoKeepsThePlayheadInsideTheRestoredProject) {
  EditFixture f;
  // A new track with a 20 s clip makes the ten-second project twice as long; the batch does both
  // in one edit.
  const json lengthen = {{"op", "batch"},
                         {"ops",
                          {{{"op", "track.add"}, {"id", "long"}},
                           {{"op", "clip.add"},
                            {"track", "long"},
                            {"clip", {{"id", "n"}, {"adjust", true}, {"source_out", 20 * kSecond}}}}}}};
  ASSERT_EQ(f.model->apply(lengthen, "Add Clip"), Outcome::applied);
  nextTurn();

  f.model->transport().seek(5 * kSecond);
  f.undo().undo();
  // 5 s lies inside both lengths, so the undo leaves the playhead alone.
  EXPECT_EQ(f.model->transport().playhead(), 5 * kSecond);
  // Back to 20 s, since otherwise 15 s would lie outside the project.
  f.undo().redo();

  f.model->transport().seek(15 * kSecond);
  f.undo().undo();
  // The restored project ends at 10 s, and the last position inside it is one unit earlier. The
  // preview must be told to show that position too.
  EXPECT_EQ(f.model->transport().playhead(), 10 * kSecond - 1);
  EXPECT_EQ(f.kit.preview->calls.back(), "show " + std::to_string(10 * kSecond - 1));
}

// Neither key nor title has to match within a turn: both pairs of edits become one step each.
// WhatBreaksARun ends the turn after every edit and gets separate steps.
TEST(DocumentEdits, StepsOfOneTurnUndoTogether) {
  EditFixture f;
  const QByteArray before = f.model->project()->save();
  // Adding media and the range extension that follows it, in one turn.
  f.model->apply({{"op", "track.add"}, {"id", "m"}}, "Add Media");
  // Has no title, so the step keeps the one from the edit before it.
  f.model->apply({{"op", "output.set"}, {"range_end", 5 * kSecond}}, std::nullopt, "add-media-range");
  nextTurn();
  // An untitled first step takes the later title.
  f.model->apply({{"op", "track.add"}, {"id", "u"}});
  f.model->apply({{"op", "track.set"}, {"id", "u"}, {"name", "Later"}}, "Rename Track");
  nextTurn();

  // Four edits in two turns make two steps.
  EXPECT_EQ(f.undo().count(), 2);
  EXPECT_EQ(f.undo().undoText(), "Rename Track");
  f.undo().undo();
  EXPECT_EQ(f.undo().undoText(), "Add Media");
  f.undo().undo();
  EXPECT_EQ(f.model->project()->save(), before);
}

// Covers an unknown operation and a number that JSON cannot express. Both return failed, replace
// the banner and leave project and undo stack as they were.
TEST(DocumentEdits, RefusedEditsShowTheBannerAndChangeNothing) {
  EditFixture f;
  const QByteArray before = f.model->project()->save();

  EXPECT_EQ(f.model->apply({{"op", "nope"}}, "Nope"), Outcome::failed);
  EXPECT_EQ(f.model->panelState().banner(), "Unknown edit nope");
  EXPECT_EQ(f.model->apply({{"op", "output.set"}, {"speed_pct", std::nan("")}}, "Change Speed"),
            Outcome::failed);
  // Kept to show below that a later successful edit leaves this very text in place.
  const std::optional<QString> refusedNumber = f.model->panelState().banner();
  EXPECT_NE(refusedNumber, "Unknown edit nope");
  EXPECT_EQ(f.model->project()->save(), before);
  EXPECT_EQ(f.undo().count(), 0);

  // A later edit that works does not clear the banner.
  EXPECT_EQ(f.model->apply({{"op", "output.set"}, {"colors", 64}}), Outcome::applied);
  EXPECT_EQ(f.model->panelState().banner(), refusedNumber);
}

TEST(DocumentEdits, WithoutProjectOrDocument) {
  DocumentKit kit;
  auto model = kit.model();
  // Without a project, apply returns an outcome of its own instead of failing with a banner.
  EXPECT_EQ(model->apply({{"op", "output.set"}, {"colors", 64}}, "Change Color Count"), Outcome::noProject);

  // Used on its own, the model applies and refreshes but keeps no undo step.
  testing::open(*model, testing::adjustmentProject(2), nullptr);
  // The model was opened with nullptr in place of a document, so there is no undo stack to record
  // on, but the edit still reaches the snapshot.
  EXPECT_EQ(model->apply({{"op", "output.set"}, {"colors", 64}}, "Change Color Count"), Outcome::applied);
  EXPECT_EQ(model->snapshot()->output.colors, 64);
}

// A batch is named after the operations directly inside it, sorted and without repeats: track.add,
// clip.add, clip.add gives batch:clip.add+track.add. An inner batch counts as batch and is not
// unfolded. If no inner name can be read, the plain word remains, and an op that is missing or not
// a string gives no name.
TEST(DocumentEdits, OperationNames) {
  const std::vector<std::pair<json, std::optional<QString>>> cases = {
      {{{"op", "clip.set"}}, "clip.set"},
      {{{"ops", json::array()}}, std::nullopt},
      {{{"op", 5}}, std::nullopt},
      {{{"op", "batch"}, {"ops", json::array()}}, "batch"},
      {{{"op", "batch"}, {"ops", {{{"id", "x"}}}}}, "batch"},
      {{{"op", "batch"}, {"ops", "x"}}, "batch"},
      {{{"op", "batch"}, {"ops", {{{"op", "track.add"}}, {{"op", "clip.add"}}, {{"op", "clip.add"}}}}},
       "batch:clip.add+track.add"},
      {{{"op", "batch"},
        {"ops", {{{"op", "batch"}, {"ops", {{{"op", "clip.add"}}}}}, {{"op", "track.add"}}}}},
       "batch:batch+track.add"},
  };
  for (const auto& [op, name] : cases) EXPECT_EQ(DocumentWindowModel::opName(op), name) << op.dump();
}

// The refresh after an edit removes ids that no longer exist from the selection, and clears the
// focused clip if it was the one deleted.
TEST(DocumentEdits, RefreshPrunesTheSelection) {
  {
    EditFixture f;
    f.model->setSelectedClipID("c1");
    f.model->apply({{"op", "clip.delete"}, {"id", "c1"}}, "Delete Clip");
    EXPECT_EQ(f.model->selectedClipID(), std::nullopt);
    EXPECT_TRUE(f.model->selectedClipIDs().isEmpty());
  }
  {
    EditFixture f;
    f.model->setSelectedClipIDs({"c0", "c1", "c2"});
    // While this flag is set, focusing a clip keeps the rest of the selection; without it, setting
    // c0 would have replaced all three.
    f.model->setExtendingSelection(true);
    f.model->setSelectedClipID("c0");
    f.model->setExtendingSelection(false);
    f.model->apply({{"op", "clip.delete"}, {"id", "c2"}}, "Delete Clip");
    EXPECT_EQ(f.model->selectedClipID(), "c0");
    // Just the deleted c2 is gone; the focus on c0 and the other selected clip survive.
    EXPECT_EQ(f.model->selectedClipIDs(), (QSet<QString>{"c0", "c1"}));
  }
}

// outputFrames keeps a dropped frame in its list and marks it, while shownFrames leaves it out.
TEST(DocumentEdits, FrameEditsAndShownFrames) {
  EditFixture f;
  const auto frames = f.model->outputFrames().frames();
  // The test drops the frame at index 1, so there must be neighbours on both sides.
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(f.kit.preview->lastMedia.size(), 0u);

  // An edit of no frames and a drop with nothing selected must both pass without leaving an undo
  // step.
  f.model->editFrames({}, {{"drop", true}}, "Drop Frames");
  f.model->dropSelectedFrames();
  EXPECT_EQ(f.undo().count(), 0);

  // Frames are selected by their time, not by their index.
  f.model->setFrameSelection({frames[1].time});
  f.model->dropSelectedFrames();
  // Ends the turn so that the reset below becomes a step of its own; in the same turn it would
  // join this one under the title Drop Frames.
  nextTurn();
  EXPECT_EQ(f.undo().undoText(), "Drop Frames");
  const OutputFrameSummary dropped = f.model->outputFrames().frames()[1];
  EXPECT_TRUE(dropped.edited && dropped.dropped);
  const auto shown = f.model->shownFrames();
  EXPECT_EQ(shown.size(), frames.size() - 1);
  EXPECT_TRUE(
      std::none_of(shown.begin(), shown.end(), [&](const auto& s) { return s.time == dropped.time; }));

  f.model->clearFrameEdits();
  EXPECT_EQ(f.undo().undoText(), "Reset Frames");
  // The dropped frame was marked, not removed, so clearing the edits brings back the full number.
  EXPECT_EQ(f.model->shownFrames().size(), frames.size());
}

}  // namespace
}  // namespace zoetra
