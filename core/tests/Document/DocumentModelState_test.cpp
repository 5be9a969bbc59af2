// Tests of the document model's state: initial values, observers and their usage notes, the
// timeline height kept in the defaults, the forwarding properties and the playback-time function.
#include <gtest/gtest.h>

#include "App/Model/CanvasTools/DocumentCanvasTools.h"
#include "App/Model/Frames/DocumentOutputFrames.h"
#include "App/Model/Panels/DocumentPanels.h"
#include "App/Shell/ZoetraPreferences.h"
#include "DocumentTestKit.h"

namespace zoetra {
namespace {

using testing::DocumentKit;
using Events = std::vector<std::string>;

// Whether `Held` can write the published state directly, with one setter of each group.
template <class Held>
concept WritesPublishedState = requires(Held& held) {
  // Each setter has a requires expression of its own, joined by "or", so one that compiles is
  // enough. Put together in a single expression, all of them would have to compile, and a type
  // exposing just one setter would slip through the negative assertions.
  held.setSnapshot(std::nullopt);
}
|| requires(Held& held) { held.setMedia(std::map<QString, MediaAsset>{}); }
|| requires(Held& held) { held.setSelectedClipID(std::nullopt); }
|| requires(Held& held) { held.setFrameSelection(std::set<std::int64_t>{}); }
|| requires(Held& held) { held.setInspector(InspectorTab::clip); }
|| requires(Held& held) { held.setBanner(std::nullopt); }
|| requires(Held& held) { held.setCaptionEditRequest(std::nullopt); }
|| requires(Held& held) { held.setTimelineHeight(0.0); }
|| requires(Held& held) { held.setEvidenceCanvas(std::nullopt); }
|| requires(Held& held) { held.setFrames(std::vector<OutputFrameSummary>{}); };

// A view holds a slice or the properties and asks through named operations; the model and its owner
// still write (which also shows the check sees a setter where there is one).
static_assert(!WritesPublishedState<DocumentWindowProperties>);
static_assert(!WritesPublishedState<DocumentWindowSlices>);
static_assert(!WritesPublishedState<DocumentWindowSlices>);
static_assert(WritesPublishedState<DocumentWindowModel>);
// From here on the types come in pairs, first the one handed to readers, then the one that writes.
// Giving the first of a pair any setter listed in the concept stops the build.
static_assert(!WritesPublishedState<WindowPanels>);
static_assert(WritesPublishedState<DocumentPanels>);
static_assert(!WritesPublishedState<CanvasTools>);
static_assert(WritesPublishedState<DocumentCanvasTools>);
static_assert(!WritesPublishedState<OutputFrames>);
static_assert(WritesPublishedState<DocumentOutputFrames>);

// Other tests start from these values, for instance the brush radius of 0.05, the zoom of 120 and
// the playhead at 0, which they assign again to show that an equal value is silent.
TEST(DocumentModelState, FreshModelStartsEmptyAndIsRegistered) {
  DocumentKit kit;
  auto model = kit.model();

  EXPECT_EQ(model->phase(), DocumentPhase::empty());
  EXPECT_FALSE(model->snapshot());
  EXPECT_FALSE(model->project());
  EXPECT_TRUE(model->panelState().inspectorVisible());
  EXPECT_EQ(model->panelState().inspector(), InspectorTab::settings);
  EXPECT_EQ(model->exports().exportState(), DocumentExportState::idle());
  EXPECT_EQ(model->exports().estimate(), DocumentEstimateState::idle());
  EXPECT_EQ(model->canvasTools().brushRadius(), 0.05);
  EXPECT_EQ(model->panelState().timelineWidth(), 800.0);
  EXPECT_EQ(model->cropAspect(), CropAspect::free);
  EXPECT_EQ(model->exports().lastOptions(), ExportOptions{});
  EXPECT_FALSE(model->transport().isPlaying());
  EXPECT_TRUE(model->selectedClipIDs().isEmpty());
  EXPECT_FALSE(model->id().isNull());
  // Each call of kit.model() makes a new model, so this compares the ids of two different ones.
  EXPECT_NE(model->id(), kit.model()->id());

  EXPECT_EQ(model->transport().playhead(), 0);
  EXPECT_EQ(model->timelineZoom(), 120.0);
  EXPECT_EQ(model->timelineScroll(), 0);
  EXPECT_EQ(model->laneScroll(), 0.0);
  EXPECT_EQ(model->timelineLanesHeight(), 0.0);
  EXPECT_EQ(model->exports().progress().phase(), ExportPhase::rendering(0, 1));

  // Nothing is noted while the fields get their first values, and the height is not written back.
  EXPECT_TRUE(kit.events().empty());
  // Reading the height at construction must not store the fallback, or an untouched default would
  // look like a choice of the user.
  EXPECT_FALSE(kit.defaults->contains("timelineHeight"));
  const auto listed = kit.registry.all();
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.front(), model.get());
}

// Heights are held between 180 and 480: 100 gives 180 and 1000 gives 480. A stored 0 counts as no
// value and gives 236, and is not raised to 180.
TEST(DocumentModelState, TimelineHeightFromTheDefaults) {
  struct Case {
    std::optional<double> stored;
    double height;
  };
  for (const Case& c :
       {Case{std::nullopt, 236}, Case{0, 236}, Case{100, 180}, Case{1000, 480}, Case{300, 300}}) {
    // Each case has its own kit, and the number goes into the defaults before the model is made,
    // because the model takes its first height from there.
    DocumentKit kit;
    if (c.stored) kit.defaults->setNumber("timelineHeight", *c.stored);
    EXPECT_EQ(kit.model()->panelState().timelineHeight(), c.height) << c.stored.value_or(-1);
  }
}

TEST(DocumentModelState, TimelineHeightIsAlwaysWrittenAndNotedAtMostOnceIn3Seconds) {
  DocumentKit kit;
  auto model = kit.model();

  // 236 is already the height in use. Assigning it again still writes it to the defaults, but it
  // is no resize, so no event follows.
  model->panelState().setTimelineHeight(236);
  EXPECT_EQ(kit.defaults->number("timelineHeight"), 236.0);
  EXPECT_TRUE(kit.events().empty());

  model->panelState().setTimelineHeight(300);
  // 2.9 seconds after the noted resize the next one is still within the quiet period: 320 reaches
  // the defaults, and the event list keeps its single entry.
  kit.advance(2.9);
  model->panelState().setTimelineHeight(320);
  EXPECT_EQ(kit.defaults->number("timelineHeight"), 320.0);
  EXPECT_EQ(kit.events(), Events{"view.changed control=timeline_height value=resized"});
}

// One row per observed property: what the test does and the usage events it expects.
TEST(DocumentModelState, ObserversNoteTheirEvents) {
  // The expected list is compared whole and in order, so an extra event fails a row just as a
  // missing one does.
  struct Row {
    const char* name;
    std::function<void(DocumentWindowModel&, DocumentKit&)> act;
    Events expected;
  };
  const std::string brush = "view.changed control=mask_brush_size value=changed";
  const std::vector<Row> rows = {
      {"brush: sent, dropped at 1.5 s, sent at 2.0 s",
       [](DocumentWindowModel& m, DocumentKit& k) {
         // The quiet period runs from the last event sent, not from the last change. The change at
         // 1.5 seconds is dropped and does not restart it; otherwise the one at 2.0 seconds, only
         // half a second later, would be dropped too.
         m.canvasTools().chooseBrushRadius(0.1);
         k.advance(1.5);
         m.canvasTools().chooseBrushRadius(0.2);
         k.advance(0.5);
         m.canvasTools().chooseBrushRadius(0.3);
       },
       {brush, brush}},
      {"brush: an equal radius",
       [](DocumentWindowModel& m, DocumentKit&) { m.canvasTools().chooseBrushRadius(0.05); },
       {}},
      {"eyedropper: on, id to id, off",
       [](DocumentWindowModel& m, DocumentKit&) {
         // Only switching between no target and some target is noted. Going from f1 to f2 keeps
         // the eyedropper on, so it stays silent.
         m.canvasTools().startEyedropper("f1");
         m.canvasTools().startEyedropper("f2");
         m.canvasTools().endEyedropper();
       },
       {"view.changed control=eyedropper value=on", "view.changed control=eyedropper value=off"}},
      {"inspector tab while hidden, hiding and showing",
       [](DocumentWindowModel& m, DocumentKit&) {
         // A tab chosen while the inspector is hidden makes no event. Showing it then reports the
         // tab now in front, clip, instead of a plain "on", and showing it twice adds nothing.
         m.panelState().setInspectorVisible(false);
         m.panelState().setInspector(InspectorTab::clip);
         m.panelState().setInspectorVisible(true);
         m.panelState().setInspectorVisible(true);
       },
       {"view.changed control=inspector value=hidden", "view.changed control=inspector value=clip"}},
      {"inspector tab while shown, then the same tab",
       [](DocumentWindowModel& m, DocumentKit&) {
         // With the inspector visible from the start, the change of tab itself is noted, once.
         m.panelState().setInspector(InspectorTab::effects);
         m.panelState().setInspector(InspectorTab::effects);
       },
       {"view.changed control=inspector value=effects"}},
      {"media bin by hand",
       [](DocumentWindowModel& m, DocumentKit&) {
         // Setting the state it already has is silent, so three calls make two events.
         m.panelState().setMediaBinVisible(true);
         m.panelState().setMediaBinVisible(true);
         m.panelState().setMediaBinVisible(false);
       },
       {"view.changed control=media_bin value=on", "view.changed control=media_bin value=off"}},
      {"media bin opening itself",
       [](DocumentWindowModel& m, DocumentKit&) {
         // The flag has to be set before the bin is shown and cleared after it, since it is looked
         // at when the visibility changes.
         m.panelState().setMediaBinOpensItself(true);
         m.panelState().setMediaBinVisible(true);
         m.panelState().setMediaBinOpensItself(false);
       },
       {}},
      {"auto key and mask editing",
       [](DocumentWindowModel& m, DocumentKit&) {
         // The repeated auto-key call is silent, and auto-key and mask editing are reported under
         // separate control names.
         m.transport().setAutoKey(true);
         m.transport().setAutoKey(true);
         m.canvasTools().editMask(true);
         m.canvasTools().editMask(false);
       },
       {"view.changed control=auto_key value=on", "view.changed control=mask_edit value=on",
        "view.changed control=mask_edit value=off"}},
      {"panels opening once each",
       [](DocumentWindowModel& m, DocumentKit&) {
         // These events mark an opening only: a second show and the closing of the export sheet
         // add none. Moving the caption request from c1 to c2 counts as the same opening, because
         // a request was already there.
         m.panelState().setStickerPickerVisible(true);
         m.panelState().setStickerPickerVisible(true);
         m.panelState().setPaletteVisible(true);
         m.exports().setExportSheetVisible(true);
         m.exports().setExportSheetVisible(false);
         m.canvasToolState().setCaptionEditRequest("c1");
         m.canvasToolState().setCaptionEditRequest("c2");
       },
       {"panel.opened panel=stickers via=toolbar", "panel.opened panel=command_palette via=ui",
        "panel.opened panel=export_sheet via=ui", "panel.opened panel=inline_caption via=add_text"}},
  };
  for (const Row& row : rows) {
    // A new kit for each row starts the clock, the event list and the quiet periods afresh, so the
    // rows may stand in any order.
    DocumentKit kit;
    auto model = kit.model();
    row.act(*model, kit);
    EXPECT_EQ(kit.events(), row.expected) << row.name;
  }
}

// The single focused clip and the set of selected clips are separate state. Normally setting the
// first rewrites the second, to one id or to nothing.
TEST(DocumentModelState, FocusedClipReplacesTheSelectionUnlessExtending) {
  DocumentKit kit;
  auto model = kit.model();

  model->setSelectedClipID("a");
  EXPECT_EQ(model->selectedClipIDs(), QSet<QString>{"a"});
  model->setSelectedClipID(std::nullopt);
  EXPECT_TRUE(model->selectedClipIDs().isEmpty());

  model->setSelectedClipIDs({"a", "b"});
  // While extending is on, the set is left alone: neither clearing the focus nor focusing c
  // changes {a, b}. A caller that extends a selection has to update the set itself.
  model->setExtendingSelection(true);
  model->setSelectedClipID(std::nullopt);
  model->setSelectedClipID("c");
  EXPECT_EQ(model->selectedClipIDs(), (QSet<QString>{"a", "b"}));
}

TEST(DocumentModelState, PublishedPropertiesSignalEveryAssignmentForwardingOnlyChanges) {
  DocumentKit kit;
  auto model = kit.model();
  int banners = 0, ticks = 0, zooms = 0, scrolls = 0;
  QObject::connect(&model->panelState(), &WindowPanels::bannerChanged, [&] { ++banners; });
  QObject::connect(&model->transport().clock(), &PlayheadClock::timeChanged, [&] { ++ticks; });
  QObject::connect(&model->viewport(), &TimelineViewport::zoomChanged, [&] { ++zooms; });
  QObject::connect(&model->viewport(), &TimelineViewport::scrollChanged, [&] { ++scrolls; });

  // The same text twice gives two signals, so a listener must not take the signal as proof of a
  // new value.
  model->panelState().setBanner("x");
  model->panelState().setBanner("x");
  EXPECT_EQ(banners, 2);

  // These are the values a fresh model already has, so none of the three forwarding setters may
  // signal.
  model->setPlayhead(0);
  model->setTimelineZoom(120);
  model->setTimelineScroll(0);
  EXPECT_EQ(ticks + zooms + scrolls, 0);
  model->setPlayhead(5);
  model->setTimelineZoom(60);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(zooms, 1);
  EXPECT_EQ(model->timelineZoom(), 60);
}

TEST(DocumentModelState, PlaybackTimeStoresOnlyAChangeAndOutlivesNoModel) {
  DocumentKit kit;
  auto model = kit.model();
  int ticks = 0;
  QObject::connect(&model->transport().clock(), &PlayheadClock::timeChanged, [&] { ++ticks; });
  // The model installs this function on the kit's preview when it is made. The calls below stand
  // in for the preview reporting its time.
  ASSERT_TRUE(kit.preview->onPlaybackTime);

  // The playhead is already at 0, so the report changes nothing and the clock does not tick.
  kit.preview->onPlaybackTime(0);
  EXPECT_EQ(ticks, 0);
  kit.preview->onPlaybackTime(1000);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(model->transport().playhead(), 1000);

  // The preview belongs to the kit and outlives the model. Its function must stay callable and do
  // nothing then; one that held a bare pointer to the model would reach into freed memory.
  model.reset();
  kit.preview->onPlaybackTime(2000);  // a draw callback after the window closed
}

// Matching is exact and case-sensitive, so "Clip" and the empty string give no tab. The loop
// checks that each listed tab survives the way to its raw name and back.
TEST(DocumentModelState, InspectorTabRawValues) {
  EXPECT_EQ(inspectorTabFromRaw("frames"), InspectorTab::frames);
  EXPECT_EQ(inspectorTabFromRaw("Clip"), std::nullopt);
  EXPECT_EQ(inspectorTabFromRaw(""), std::nullopt);
  for (InspectorTab tab : allInspectorTabs) EXPECT_EQ(inspectorTabFromRaw(rawValue(tab)), tab);
}

TEST(DocumentModelState, EveryPreferenceAssignmentIsNoted) {
  DocumentKit kit;
  ZoetraPreferences preferences(kit.defaults);
  // Has to come before the assignments, since notes go to the sink given here.
  preferences.noteChanges(kit.sink);

  preferences.setNewProjectFPS(15);
  // The second, equal assignment is noted again. This differs from the document model's observers,
  // which stay silent when a value does not change.
  preferences.setNewProjectFPS(15);
  const Events fps = {"setting.changed from=preferences setting=new_project_fps value=15"};
  EXPECT_EQ(kit.events(), (Events{fps[0], fps[0]}));
}

}  // namespace
}  // namespace zoetra
