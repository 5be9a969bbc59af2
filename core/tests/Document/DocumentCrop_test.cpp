// Tests of crop mode and canvas size: the crop geometry by table (aspects, handle drags, nudges,
// even sizes and the canvas height a crop gives) and the mode's commands on a real project.
#include <gtest/gtest.h>

#include <limits>

#include "App/Edits/CropGeometry.h"
#include "EditTestKit.h"
#include "TimelineSecond.h"

namespace zoetra {
namespace {

using Crop = ProjectSnapshot::Crop;
using Handle = crop::Handle;
using json = nlohmann::json;

using testing::kSecond;

// Crop values are binary fractions, so sums such as 0.2 + 0.4 are not exact and the comparison
// allows 1e-9. EXPECT lets all four sides be reported for a failing row, with the row's name in
// the message.
void expectCrop(const Crop& actual, const Crop& expected, const std::string& name) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9) << name;
  EXPECT_NEAR(actual.y, expected.y, 1e-9) << name;
  EXPECT_NEAR(actual.w, expected.w, 1e-9) << name;
  EXPECT_NEAR(actual.h, expected.h, 1e-9) << name;
}

TEST(CropGeometry, AspectsFitTheLargestCentredRectangle) {
  const Crop full = Crop::full();
  // A square in a 1920 × 1080 source takes the full height and 1080 / 1920 = 0.5625 of the width.
  // The remaining 0.4375 is halved, giving x = 0.21875.
  expectCrop(crop::fit(full, *crop::ratio(CropAspect::square, 1920, 1080), 1920, 1080),
             {0.21875, 0, 0.5625, 1}, "square");
  expectCrop(crop::fit(full, *crop::ratio(CropAspect::nineSixteen, 1000, 1000), 1000, 1000),
             {0.21875, 0, 0.5625, 1}, "portrait");
  expectCrop(crop::fit(full, *crop::ratio(CropAspect::sixteenNine, 1000, 1000), 1000, 1000),
             {0, 0.21875, 1, 0.5625}, "wide");
  // A free crop has no ratio, so callers must check the result before dereferencing it. The calls
  // above may dereference directly because their aspects are fixed.
  EXPECT_EQ(crop::ratio(CropAspect::free, 10, 10), std::nullopt);
  // A source height of 0 is treated as 1, giving 300 / 1 instead of a division by zero.
  EXPECT_DOUBLE_EQ(*crop::ratio(CropAspect::original, 300, 0), 300.0);
}

// Sizes come out even and between 16 and 1 << 30, so 281 and 281.25 both become 282, while 10 and
// -5 are raised to 16.
TEST(CropGeometry, EvenSizesAndTheCanvasHeightStayInRange) {
  for (const auto& [x, even] : std::vector<std::pair<double, int>>{
           {281.25, 282}, {281, 282}, {270, 270}, {10, 16}, {16, 16}, {-5, 16}, {1e300, 1 << 30}}) {
    EXPECT_EQ(crop::even(x), even) << x;
  }
  // NaN fails every ordered comparison, so a plain clamp can let it through; here it must end up
  // at the minimum. Infinity must be limited before conversion, since converting an out-of-range
  // double to int is undefined in C++.
  EXPECT_EQ(crop::even(std::numeric_limits<double>::quiet_NaN()), 16);
  EXPECT_EQ(crop::even(std::numeric_limits<double>::infinity()), 1 << 30);

  struct Case {
    const char* name;
    Crop crop;
    double W, H, canvasWidth;
    std::optional<int> height;
  };
  // The height is the canvas width times the cropped height over the cropped width, in source
  // pixels, then made even and kept within 16 and 4096. A width of 500 gives 500 × 1080 / 1920 =
  // 281.25, hence 282. The flat crop gives 5.4 and is raised to 16; the tall one gives 13500 and
  // is cut to 4096. A zero cropped width acts as infinitely tall, but with a canvas width of 0 as
  // well the result is indeterminate and no height is returned.
  for (const Case& c : std::vector<Case>{
           {"full frame on 480", Crop::full(), 1920, 1080, 480, 270},
           {"full frame on 500", Crop::full(), 1920, 1080, 500, 282},
           {"very flat", {0, 0, 1, 0.02}, 1920, 1080, 480, 16},
           {"very tall", {0, 0, 0.02, 1}, 1920, 1080, 480, 4096},
           {"zero width", {0, 0, 0, 1}, 1920, 1080, 480, 4096},
           {"zero-width source", Crop::full(), 0, 1080, 480, 4096},
           {"no proportion at all", {0, 0, 0, 1}, 1920, 1080, 0, std::nullopt},
       }) {
    EXPECT_EQ(crop::canvasHeight(c.crop, c.W, c.H, c.canvasWidth), c.height) << c.name;
  }
}

TEST(CropGeometry, DragsByHandle) {
  // Its edges lie at 0.2 and 0.6 on both axes, which leaves room to drag either way before a
  // border is met.
  const Crop mid{0.2, 0.2, 0.4, 0.4};
  struct Case {
    const char* name;
    Crop from;
    Handle handle;
    double dx, dy;
    std::optional<double> ratio;
    Crop expected;
  };
  // Offsets are fractions of the source. Dragging left by 0.9 would pass the right edge at 0.6, so
  // x stops at 0.6 - 0.02 = 0.58. With a ratio, the other dimension follows and the tighter border
  // limits both: from y = 0.5, a square widened by 0.3 wants to be 0.7 high, but 0.5 is left, so
  // it becomes 0.5 by 0.5. Dragging the body ignores the ratio, as the size stays fixed.
  const std::vector<Case> cases = {
      // Free: edges stay in 0 ... 1 and at least 0.02 apart.
      {"left past the right edge", mid, Handle::left, 0.9, 0, std::nullopt, {0.58, 0.2, 0.02, 0.4}},
      {"left past the border", mid, Handle::left, -0.5, 0, std::nullopt, {0, 0.2, 0.6, 0.4}},
      {"right past the border", mid, Handle::right, 0.9, 0, std::nullopt, {0.2, 0.2, 0.8, 0.4}},
      {"top past the bottom", mid, Handle::top, 0, 0.9, std::nullopt, {0.2, 0.58, 0.4, 0.02}},
      {"bottom past the top", mid, Handle::bottom, 0, -0.9, std::nullopt, {0.2, 0.2, 0.4, 0.02}},
      {"top left", mid, Handle::topLeft, -0.1, -0.1, std::nullopt, {0.1, 0.1, 0.5, 0.5}},
      {"bottom right", mid, Handle::bottomRight, 0.1, 0.1, std::nullopt, {0.2, 0.2, 0.5, 0.5}},
      {"top right", mid, Handle::topRight, 0.1, -0.1, std::nullopt, {0.2, 0.1, 0.5, 0.5}},
      {"bottom left", mid, Handle::bottomLeft, -0.1, 0.1, std::nullopt, {0.1, 0.2, 0.5, 0.5}},
      // Body: flush with the border it is pushed against; the size never changes.
      {"body far left and down", mid, Handle::body, -1, 5, std::nullopt, {0, 0.6, 0.4, 0.4}},
      {"body far right and up", mid, Handle::body, 5, -1, 1.0, {0.6, 0, 0.4, 0.4}},
      // Square on a square source: the side opposite the handle stays.
      {"square right", mid, Handle::right, 0.1, 0, 1.0, {0.2, 0.2, 0.5, 0.5}},
      {"square left keeps the right edge", mid, Handle::left, -0.1, 0, 1.0, {0.1, 0.2, 0.5, 0.5}},
      {"square top keeps the bottom edge", mid, Handle::top, 0, -0.1, 1.0, {0.2, 0.1, 0.5, 0.5}},
      {"square top left keeps the far corner", mid, Handle::topLeft, -0.1, 0, 1.0, {0.1, 0.1, 0.5, 0.5}},
      {"square bottom limited by the floor",
       {0.2, 0.5, 0.4, 0.4},
       Handle::right,
       0.3,
       0,
       1.0,
       {0.2, 0.5, 0.5, 0.5}},
      {"square right limited by the wall",
       {0.5, 0.1, 0.4, 0.4},
       Handle::bottom,
       0,
       0.3,
       1.0,
       {0.5, 0.1, 0.5, 0.5}},
  };
  // The source is 1000 by 1000, so a pixel ratio of 1 is also a ratio of 1 between the fractions w
  // and h, and the expected values can be read off directly.
  for (const Case& c : cases)
    expectCrop(crop::drag(c.from, c.handle, c.dx, c.dy, c.ratio, 1000, 1000), c.expected, c.name);
}

// Nudges are given in source pixels and divided by the size of their own axis. Moving 1 pixel in a
// width of 1000 adds 0.001, while 10 pixels in a height of 100 would add 0.1, but y is held at 1 -
// 0.5. The size is kept.
TEST(CropGeometry, NudgesStayInsideThePicture) {
  expectCrop(crop::nudge({0.001, 0.5, 0.5, 0.5}, -10, 0, 1000, 1000), {0, 0.5, 0.5, 0.5}, "left edge");
  expectCrop(crop::nudge({0.4, 0.5, 0.5, 0.5}, 1, 10, 1000, 100), {0.401, 0.5, 0.5, 0.5}, "bottom edge");
}

// One 2 s image clip c1 at 2 s on t1, its 1920 × 1080 asset loaded, a canvas `canvasWidth` wide.
struct CropDocument {
  testing::EditDocument f{{}};

  // With loaded set to false the clip and its asset are still in the document, but the media is
  // not registered, which is the state the refusal test needs.
  explicit CropDocument(int canvasWidth = 480, bool loaded = true) {
    const MediaAsset asset = testing::addStill(*f.model);
    // Order matters inside the batch: the track has to exist before the clip that names it. The
    // asset a1 was added just before for the same reason.
    f.model->apply(
        {{"op", "batch"},
         {"ops",
          {{{"op", "track.add"}, {"id", "t1"}, {"name", "Image 1"}},
           {{"op", "clip.add"},
            {"track", "t1"},
            {"clip", {{"id", "c1"}, {"asset", "a1"}, {"source_out", 2 * kSecond}, {"start", 2 * kSecond}}}},
           {{"op", "canvas.set"}, {"width", canvasWidth}, {"height", 270}}}}});
    if (loaded) f.model->registerMedia(asset, "a1");
    // Discards what the set-up itself recorded, so tests can take applied[0] as the first edit of
    // their own. It has to come after the batch and the media registration.
    f.kit.applied.clear();
    f.kit.preview->calls.clear();
  }
};

// Keeps just the preview calls about which source is shown, so unrelated calls cannot hide the
// latest one. Callers use back() on the result, which requires at least one such call.
std::vector<std::string> sourceCalls(const testing::DocumentKit& kit) {
  std::vector<std::string> calls;
  for (const std::string& call : kit.preview->calls) {
    if (call.starts_with("source") || call.starts_with("show")) calls.push_back(call);
  }
  return calls;
}

TEST(CropMode, BeginWorksOnTheFramingClipAndSeeksOntoIt) {
  CropDocument d;
  auto& model = *d.f.model;
  // The clip covers 2 s to 4 s and its end does not count as inside. With nothing selected,
  // beginCrop has to find c1 itself, select it and bring the playhead back to 2 s.
  model.setPlayhead(4 * kSecond);  // the clip's end
  model.beginCrop();
  ASSERT_TRUE(model.isCropping());
  EXPECT_EQ(model.selectedClipID(), QStringLiteral("c1"));
  EXPECT_EQ(model.transport().playhead(), 2 * kSecond);
  EXPECT_EQ(*model.cropDraft(), Crop::full());
  EXPECT_EQ(model.cropAspect(), CropAspect::free);
  EXPECT_EQ(sourceCalls(d.f.kit).back(), "source c1");
  EXPECT_EQ(model.croppedSourceSize(), QSizeF(1920, 1080));

  model.setCropAspect(CropAspect::square);
  expectCrop(*model.cropDraft(), {0.21875, 0, 0.5625, 1}, "square");
  model.resetCropDraft();
  EXPECT_EQ(*model.cropDraft(), Crop::full());
  // A full-width crop has x = 0 as both its lowest and highest position, so the nudge is absorbed.
  model.nudgeCrop(10, 0);  // full width: nowhere to go
  EXPECT_EQ(*model.cropDraft(), Crop::full());
  // The drag starts from the crop passed in, not from the current draft, with the offset measured
  // from there. The height stays at 1, which also shows that the reset returned the aspect to
  // free; a square would have changed the height with the width.
  model.dragCrop(Crop::full(), Handle::right, -0.5, 0);
  expectCrop(*model.cropDraft(), {0, 0, 0.5, 1}, "dragged");
  model.cancelCrop();
  EXPECT_FALSE(model.isCropping());
  EXPECT_EQ(sourceCalls(d.f.kit).back(), "source none");
  // The aspect, nudge and drag changes lived in the draft alone, so after cancelling there is no
  // edit to undo.
  EXPECT_TRUE(d.f.kit.applied.empty());

  const std::vector<std::string> events = d.f.kit.events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "panel.opened panel=crop via=ui"), 1);
}

TEST(CropMode, BeginNeedsAReadyWindowAndALoadedAsset) {
  {
    CropDocument d;
    // Media and clip are ready here, so the phase is the sole reason for the refusal.
    d.f.model->setPhase(DocumentPhase::loading("x"));
    d.f.model->beginCrop();
    EXPECT_FALSE(d.f.model->isCropping());
    const std::vector<std::string> events = d.f.kit.events();
    // The opening is logged even though crop mode was refused, so this event counts requests and
    // not successful entries.
    EXPECT_EQ(std::count(events.begin(), events.end(), "panel.opened panel=crop via=ui"), 1);
  }
  {
    CropDocument d(480, false);
    d.f.model->beginCrop();
    EXPECT_FALSE(d.f.model->isCropping());
    // Without registered media the source has no pixel size, which aspects and nudges need for
    // their arithmetic.
    EXPECT_EQ(d.f.model->sourceSize(), std::nullopt);
  }
}

TEST(CropMode, ApplyingSetsTheCropAndTheCanvasHeightInOneStep) {
  struct Case {
    int canvasWidth;
    Crop draft;
    int height;
  };
  // A canvas 500 wide gets 282, from 281.25, and one 480 wide gets exactly 270. The zero-width
  // draft checks that a degenerate crop still yields a height, the 4096 limit, and is itself sent
  // unchanged.
  for (const Case& c :
       {Case{500, Crop::full(), 282}, Case{480, Crop::full(), 270}, Case{480, {0.5, 0, 0, 1}, 4096}}) {
    CropDocument d(c.canvasWidth);
    d.f.model->beginCrop();
    d.f.model->setCropDraft(c.draft);
    d.f.model->applyCrop();
    ASSERT_EQ(d.f.kit.applied.size(), 1u);
    const json& op = d.f.kit.applied[0].op;
    EXPECT_EQ(d.f.kit.applied[0].actionName, QStringLiteral("Crop"));
    EXPECT_EQ(op["ops"][0],
              json({{"op", "clip.set"},
                    {"id", "c1"},
                    {"crop", {{"x", c.draft.x}, {"y", c.draft.y}, {"w", c.draft.w}, {"h", c.draft.h}}}}));
    // The height alone is sent, so the canvas keeps its width. Being in the same batch as the
    // crop, both changes form one edit.
    EXPECT_EQ(op["ops"][1], json({{"op", "canvas.set"}, {"height", c.height}}));
    EXPECT_FALSE(d.f.model->isCropping());
    EXPECT_EQ(sourceCalls(d.f.kit).back(), "source none");
  }

  CropDocument d;
  d.f.model->applyCrop();  // no draft: only the milestone, and crop mode left
  EXPECT_TRUE(d.f.kit.applied.empty());
  const std::vector<std::string> events = d.f.kit.events();
  EXPECT_NE(std::find(events.begin(), events.end(), "milestone.reached milestone=first_crop"), events.end());
}

TEST(CropMode, AnAppliedPartialCropShrinksTheCroppedSourceSize) {
  CropDocument d;
  d.f.model->beginCrop();
  d.f.model->setCropDraft(Crop{0.25, 0.25, 0.5, 0.25});
  d.f.model->applyCrop();
  ASSERT_EQ(d.f.kit.applied.size(), 1u);
  // 1920 × 0.5 = 960 and 1080 × 0.25 = 270. Crop mode has ended by now, so the size comes from the
  // crop stored on the clip and not from a draft.
  EXPECT_EQ(d.f.model->croppedSourceSize(), QSizeF(960, 270));
}

TEST(CanvasSize, ValuesPassThrough) {
  CropDocument d;
  d.f.model->setCanvasSize(320, 240, "Canvas Size");
  // The caller's "op" is deliberately a wrong one: setCanvas must replace it with canvas.set, so
  // that this route cannot send another kind of edit, while the other fields go through untouched.
  d.f.model->setCanvas({{"op", "clip.delete"}, {"background", "#000000FF"}}, "Background");
  ASSERT_EQ(d.f.kit.applied.size(), 2u);
  EXPECT_EQ(d.f.kit.applied[0].op, json({{"op", "canvas.set"}, {"width", 320}, {"height", 240}}));
  EXPECT_EQ(d.f.kit.applied[0].actionName, QStringLiteral("Canvas Size"));
  EXPECT_EQ(d.f.kit.applied[1].op, json({{"op", "canvas.set"}, {"background", "#000000FF"}}));
  EXPECT_EQ(d.f.saved()["canvas"]["width"], 320);
}

}  // namespace
}  // namespace zoetra
