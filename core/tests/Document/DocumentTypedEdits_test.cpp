// Tests of the typed edit records: each field a view sets reaches the project as the engine's field.
#include <gtest/gtest.h>

#include <functional>

#include "App/Model/Frames/OutputFrames.h"
#include "App/Model/Panels/DocumentPanels.h"
#include "DocumentTestKit.h"

namespace zoetra {
namespace {

using testing::nextTurn;

// One field of one record, set through the model, and where the snapshot shows it. A field name
// the engine does not know is either refused (the banner) or ignored (the snapshot unchanged).
struct FieldCase {
  const char* name;
  std::function<void(DocumentWindowModel&)> edit;
  std::function<bool(const ProjectSnapshot&)> written;
};

const FieldCase fieldCases[] = {
    {"clip blend",
     [](auto& m) { m.setClip("c1", ClipFields{.blend = ProjectSnapshot::Blend::screen}, "Blend Mode"); },
     [](const auto& s) { return s.tracks[1].clips[0].blend == ProjectSnapshot::Blend::screen; }},
    {"clip fade in", [](auto& m) { m.setClip("c1", ClipFields{.fadeIn = 70'560'000}, "Fade In"); },
     [](const auto& s) { return s.tracks[1].clips[0].fadeIn == 70'560'000; }},
    {"clip fade out, once",
     [](auto& m) { m.setClipOnce("c1", ClipFields{.fadeOut = 70'560'000}, "Fade Out"); },
     [](const auto& s) { return s.tracks[1].clips[0].fadeOut == 70'560'000; }},
    {"track hidden", [](auto& m) { m.setTrack("t1", TrackFields{.hidden = true}, "Hide Track"); },
     [](const auto& s) { return s.tracks[1].hidden; }},
    {"track locked", [](auto& m) { m.setTrack("t1", TrackFields{.locked = true}, "Lock Track"); },
     [](const auto& s) { return s.tracks[1].locked; }},
    {"output colours", [](auto& m) { m.setOutput(OutputFields{.colors = 64}); },
     [](const auto& s) { return s.output.colors == 64; }},
    {"output dither",
     [](auto& m) {
       m.setOutput(OutputFields{.dither = ProjectSnapshot::Dither::ordered, .ditherStrength = 40});
     },
     [](const auto& s) {
       return s.output.dither == ProjectSnapshot::Dither::ordered && s.output.ditherStrength == 40;
     }},
    {"output loop",
     [](auto& m) {
       m.setOutput(
           OutputFields{.loopType = ProjectSnapshot::LoopType::bounce, .loopCount = 3, .loopDelayCs = 50});
     },
     [](const auto& s) {
       return s.output.loopType == ProjectSnapshot::LoopType::bounce && s.output.loopCount == 3 &&
              s.output.loopDelayCs == 50;
     }},
    {"output lossy and temporal", [](auto& m) { m.setOutput(OutputFields{.lossy = 20, .temporal = 10}); },
     [](const auto& s) { return s.output.lossy == 20 && s.output.temporal == 10; }},
    // Away from the engine's 12/1 and calculated, so each field must arrive to pass.
    {"output frame rate",
     [](auto& m) { m.setOutput(OutputFields{.fpsNum = 25, .fpsDen = 2, .calculate = false}); },
     [](const auto& s) { return s.output.fpsNum == 25 && s.output.fpsDen == 2 && !s.output.calculate; }},
    {"canvas size", [](auto& m) { m.setCanvas(CanvasFields{.width = 320, .height = 180}, "Canvas Size"); },
     [](const auto& s) { return s.canvas.width == 320 && s.canvas.height == 180; }},
    {"canvas background",
     [](auto& m) { m.setCanvas(CanvasFields{.background = "#102030FF"}, "Canvas Background"); },
     [](const auto& s) { return s.canvas.background == "#102030FF"; }},
};

TEST(DocumentTypedEdits, EachFieldReachesTheProject) {
  for (const FieldCase& c : fieldCases) {
    SCOPED_TRACE(c.name);
    testing::ReadyDocument f(10, 2);
    c.edit(*f.model);
    nextTurn();
    EXPECT_EQ(f.model->panelState().banner(), std::nullopt);
    ASSERT_TRUE(f.model->snapshot());
    EXPECT_TRUE(c.written(*f.model->snapshot()));
  }
}

// Frame fields: a delay set and then cleared again, and a hold, on the selected frame only.
TEST(DocumentTypedEdits, FrameFieldsSetAndClearTheSelectedFrame) {
  testing::ReadyDocument f(2, 1);
  ASSERT_GE(f.model->outputFrames().frames().size(), 2u);
  const std::int64_t time = f.model->outputFrames().frames()[1].time;
  f.model->setFrameSelection({time});
  f.model->editSelectedFrames(FrameFields{.delayCs = std::optional<std::int64_t>(30), .holdCs = 100}, "Set");
  nextTurn();
  ASSERT_EQ(f.model->snapshot()->frameOverrides.size(), 1u);
  EXPECT_EQ(f.model->snapshot()->frameOverrides[0].time, time);
  EXPECT_EQ(f.model->snapshot()->frameOverrides[0].delayCs, 30);
  EXPECT_EQ(f.model->snapshot()->frameOverrides[0].holdCs, 100);

  f.model->editSelectedFrames(FrameFields{.delayCs = std::optional<std::int64_t>()}, "Clear");
  nextTurn();
  ASSERT_EQ(f.model->snapshot()->frameOverrides.size(), 1u);
  EXPECT_EQ(f.model->snapshot()->frameOverrides[0].delayCs, std::nullopt);
  EXPECT_EQ(f.model->snapshot()->frameOverrides[0].holdCs, 100);
}

}  // namespace
}  // namespace zoetra
