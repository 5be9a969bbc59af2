// The timeline drawing into QImages: labels, filmstrips, drag previews and pixel probes of lanes,
// clips and diamonds, and the pictures of a scene with everything in both themes.
#include <gtest/gtest.h>

#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Support/WidgetKit.h"
#include "TimelineScene.h"

namespace zoetra {
namespace {

using testkit::captionClip;
using testkit::key;
using testkit::sameColour;
using testkit::sceneClip;
using testkit::sceneMedia;
using testkit::sceneTrack;
using testkit::seconds;
using Kind = TimelineTarget::Kind;

// Lanes from the top; the snapshot stores them the other way round.
void setLanes(ProjectSnapshot& snapshot, std::vector<ProjectSnapshot::Track> topDown) {
  snapshot.tracks.assign(topDown.rbegin(), topDown.rend());
}

// Turns the stored order back, so tracks[0] is the top lane again. Everything else keeps its
// default, and the pixel numbers in these tests rest on that: 120 points a second from x 0, a
// ruler of 24 points, then 44 points for each lane.
TimelineGeometry defaultGeometryOf(const ProjectSnapshot& snapshot) {
  TimelineGeometry g;
  g.tracks.assign(snapshot.tracks.rbegin(), snapshot.tracks.rend());
  return g;
}

QImage drawn(const TimelineDrawState& state, const ZoetraPalette& colors, QSize size = {800, 200}) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, and translucent fills need a known ground. It is the same
  // colour that layered() starts from, so the two can be compared.
  image.fill(colors.panel());
  QPainter painter(&image);
  TimelineDrawing::draw(painter, size, defaultGeometryOf(*state.snapshot), colors, state);
  return image;
}

// The colour of fills laid one over another on the canvas's background, each at its opacity.
QColor layered(const ZoetraPalette& colors, std::initializer_list<std::pair<QColor, double>> fills) {
  // Blends with the same painter and pixel format as drawn(), so the expected colour goes through
  // the same rounding as the drawing instead of being worked out by hand.
  QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
  pixel.fill(colors.panel());
  QPainter painter(&pixel);
  for (auto [colour, opacity] : fills) {
    // Multiplied, not set: a palette colour that is translucent by itself keeps its own alpha, so
    // an opacity of 1 means the colour as it is.
    colour.setAlphaF(colour.alphaF() * opacity);
    painter.fillRect(QRect(0, 0, 1, 1), colour);
  }
  // The painter has to finish before the pixel is read.
  painter.end();
  return pixel.pixelColor(0, 0);
}

TEST(TimelineClipLabel, LabelTable) {
  ProjectSnapshot snapshot;
  // The project knows this asset by name while no media is loaded for it, which sets it apart from
  // an id the project lacks.
  snapshot.assets.push_back(testkit::sceneAsset("known", "take-2.mov"));
  const MediaAsset beach = sceneMedia(MediaAsset::Kind::video, "beach.mov", 1920, 1080, 10);
  ProjectSnapshot::Clip slowBack = sceneClip("v", 0, 1, "a", 50);
  slowBack.reverse = true;
  struct Case {
    const char* name;
    ProjectSnapshot::Clip clip;
    // Null when no media is loaded for the clip, as for captions and adjustment clips, which have
    // none to load.
    const MediaAsset* asset;
    QString label;
    bool missing;
  };
  // A caption gives its first line that is not empty, in quotes. The speed is added only when it
  // is not 100%. A clip without an asset id is an adjustment clip and not missing, while one with
  // an id but no loaded media is missing, even when the project can still supply its name.
  for (const Case& c : std::vector<Case>{
           {"caption's first line", captionClip("t", 0, 1, "Hello\nWorld"), nullptr, "“Hello”", false},
           {"caption after empty lines", captionClip("t", 0, 1, "\n\nHi\n"), nullptr, "“Hi”", false},
           {"empty caption", captionClip("t", 0, 1, ""), nullptr, "“”", false},
           {"media at half speed, reversed", slowBack, &beach, "beach.mov · 50% · reversed", false},
           {"unloaded asset the project names", sceneClip("m", 0, 1, "known"), nullptr, "take-2.mov", true},
           {"unloaded asset the project lacks", sceneClip("m", 0, 1, "nowhere"), nullptr, "Missing", true},
           {"adjustment clip", sceneClip("a", 0, 1), nullptr, "Adjustment clip", false},
           {"adjustment clip at 200%", sceneClip("a", 0, 1, {}, 200), nullptr, "Adjustment clip · 200%",
            false},
       }) {
    EXPECT_EQ(TimelineDrawing::clipLabel(c.clip, c.asset, &snapshot), c.label) << c.name;
    EXPECT_EQ(TimelineDrawing::isMissing(c.clip, c.asset), c.missing) << c.name;
  }
}

TEST(TimelineClipDrawing, FilmstripIndicesFollowSpeedAndDirection) {
  // 24 strip pictures over 24 s: the index is the source second. Tiles are 120 points (one second
  // at 120 points per second) for a 120 × 38 picture.
  const MediaAsset asset = sceneMedia(MediaAsset::Kind::video, "v.mov", 120, 38, 24);
  // 480 points are 4 s at this zoom, room for four tiles of 120 points.
  const QRectF rect(10, 27, 480, 38);
  ProjectSnapshot::Clip clip = sceneClip("v", 0, 4, "v");
  clip.sourceIn = seconds(2);
  clip.sourceOut = seconds(6);
  using Tiles = std::vector<TimelineDrawing::FilmstripTile>;
  // The tiles begin 0, 1, 2 and 3 s into the clip; added to the source's start at 2 s, that gives
  // pictures 2 to 5.
  EXPECT_EQ(TimelineDrawing::filmstrip(clip, rect, 120, asset),
            (Tiles{{10, 2}, {130, 3}, {250, 4}, {370, 5}}));
  clip.reverse = true;
  // Reversed, the clip begins at its source end and counts down: 6 - 0, 6 - 1, 6 - 2, 6 - 3.
  EXPECT_EQ(TimelineDrawing::filmstrip(clip, rect, 120, asset),
            (Tiles{{10, 6}, {130, 5}, {250, 4}, {370, 3}}));
  clip.reverse = false;
  clip.speedPct = 200;
  // At double speed each tile covers 2 s of source. The last index, 2 + 3 * 2 = 8, lies past the
  // clip's source end at 6 s: the rectangle's width and the speed decide the pictures, and the
  // strip is not cut at sourceOut.
  EXPECT_EQ(TimelineDrawing::filmstrip(clip, rect, 120, asset),
            (Tiles{{10, 2}, {130, 4}, {250, 6}, {370, 8}}));
  // Past the end of the source the last picture stands.
  clip.sourceIn = seconds(23);
  // Still at double speed, the second tile would be at 23 + 2 = 25 s; the 24 pictures end at index
  // 23, so it repeats that one.
  EXPECT_EQ(TimelineDrawing::filmstrip(clip, QRectF(0, 0, 240, 38), 120, asset), (Tiles{{0, 23}, {120, 23}}));
  // A picture without width or a media without length gives no tiles instead of an endless strip.
  EXPECT_TRUE(TimelineDrawing::filmstrip(clip, rect, 120, sceneMedia(MediaAsset::Kind::video, "v", 0, 38, 24))
                  .empty());
  EXPECT_TRUE(
      TimelineDrawing::filmstrip(clip, rect, 120, sceneMedia(MediaAsset::Kind::video, "v", 120, 38, 0))
          .empty());
}

TEST(TimelineClipDrawing, StillsAreAskedForWhenThereIsNoPictureYet) {
  testkit::TimelineScene scene;
  scene.media.emplace("v", sceneMedia(MediaAsset::Kind::video, "v.mov", 1920, 1080, 5));  // no strip
  scene.media.emplace("i", sceneMedia(MediaAsset::Kind::image, "i.png", 100, 100));       // no still
  scene.addVideo("s", "strip.mov", 5);
  setLanes(scene.snapshot, {sceneTrack("t", {sceneClip("a", 0, 1, "v"), sceneClip("b", 1, 1, "i"),
                                             sceneClip("c", 2, 1, "s"), sceneClip("d", 3, 1, "gone")})});
  // Drawn only for its side effects: painting a clip whose picture is not there yet is what asks
  // for it.
  drawn(scene.state(), ZoetraPalette());
  // One request for each loaded media without a picture, in the order of the clips. The clip with
  // a strip needs none, and "gone" has no media to ask for.
  EXPECT_EQ(scene.stillRequests, (std::vector<QString>{"v", "i"}));
  EXPECT_GT(scene.tiles.count(), 0);
}

TEST(TimelineClipDrawing, PreviewTable) {
  ProjectSnapshot snapshot;
  // Lane 0: a 1 ... 2 s, b 3 ... 4 s (x 120 ... 240 and 360 ... 480). Lane 1: c 0 ... 1 s.
  setLanes(snapshot, {sceneTrack("top", {sceneClip("a", 1, 1), sceneClip("b", 3, 1)}),
                      sceneTrack("low", {sceneClip("c", 0, 1)})});
  const TimelineGeometry g = defaultGeometryOf(snapshot);
  // a and b point into g's tracks, so g has to stay unchanged while the cases run; the loop also
  // tells the two clips apart by these addresses.
  const ProjectSnapshot::Clip& a = g.tracks[0].clips[0];
  const ProjectSnapshot::Clip& b = g.tracks[0].clips[1];
  const QRectF aRect = g.clipRect(a, g.laneTop(0));
  const QRectF bRect = g.clipRect(b, g.laneTop(0));
  struct Case {
    const char* name;
    TimelineDragState drag;
    QSet<QString> selected;
    const ProjectSnapshot::Clip* clip;
    QRectF rect;
    std::size_t lane;
  };
  const auto drag = [](Kind kind, const char* id, QPointF from, QPointF to,
                       std::optional<std::int64_t> snapped = std::nullopt, Qt::KeyboardModifiers flags = {}) {
    return TimelineDragState{TimelineTarget::of(kind, id), from, to, snapped, flags};
  };
  // A clip's rectangle lies 3 points inside its lane: 24 + 3 = 27 in lane 0 and 68 + 3 = 71 in
  // lane 1, 44 - 6 = 38 high. A trimmed edge goes to the pointer itself, so a grab at 238 dragged
  // to 300 gives 300 - 120 = 180. A move adds the pointer's travel, 120 + 50 = 170, unless a
  // snapped time replaces it: 1.5 s is x 180. That snap moves a by 60 points, and b goes along
  // from 360 to 420.
  for (const Case& c : std::vector<Case>{
           {"trailing trim to the pointer",
            drag(Kind::trimTrailing, "a", {238, 40}, {300, 40}),
            {},
            &a,
            {120, 27, 180, 38},
            0},
           {"trailing trim past the start keeps 4 points",
            drag(Kind::trimTrailing, "a", {238, 40}, {20, 40}),
            {},
            &a,
            {120, 27, 4, 38},
            0},
           {"trailing trim to the snapped time",
            drag(Kind::trimTrailing, "a", {238, 40}, {300, 40}, seconds(2.5)),
            {},
            &a,
            {120, 27, 180, 38},
            0},
           {"leading trim past the end keeps 4 points",
            drag(Kind::trimLeading, "a", {122, 40}, {700, 40}),
            {},
            &a,
            {236, 27, 4, 38},
            0},
           {"leading trim keeps the right edge",
            drag(Kind::trimLeading, "a", {122, 40}, {60, 40}),
            {},
            &a,
            {60, 27, 180, 38},
            0},
           {"move down into the next lane",
            drag(Kind::move, "a", {150, 40}, {200, 90}),
            {"a"},
            &a,
            {170, 71, 120, 38},
            1},
           {"move above the ruler stays in its lane",
            drag(Kind::move, "a", {150, 40}, {200, 10}),
            {"a"},
            &a,
            {170, 27, 120, 38},
            0},
           {"snapped move",
            drag(Kind::move, "a", {150, 40}, {170, 40}, seconds(1.5)),
            {"a"},
            &a,
            {180, 27, 120, 38},
            0},
           {"another selected clip shifts in time only",
            drag(Kind::move, "a", {150, 40}, {200, 90}),
            {"a", "b"},
            &b,
            {410, 27, 120, 38},
            0},
           {"another selected clip follows the snap",
            drag(Kind::move, "a", {150, 40}, {170, 40}, seconds(1.5)),
            {"a", "b"},
            &b,
            {420, 27, 120, 38},
            0},
           {"Alt copies: the others stay",
            drag(Kind::move, "a", {150, 40}, {200, 40}, {}, Qt::AltModifier),
            {"a", "b"},
            &b,
            bRect,
            0},
           {"an unselected clip stays", drag(Kind::move, "a", {150, 40}, {200, 40}), {"a"}, &b, bRect, 0},
       }) {
    TimelineDrawState state;
    state.snapshot = &snapshot;
    state.selectedClipIDs = c.selected;
    state.drag = c.drag;
    // Goes in as the clip's own lane, 0 for both a and b, and comes back as the lane to draw in.
    // Only the dragged clip may change it.
    std::size_t lane = 0;
    const QRectF from = c.clip == &a ? aRect : bRect;
    EXPECT_EQ(TimelineDrawing::previewRect(*c.clip, from, lane, g, state), c.rect) << c.name;
    EXPECT_EQ(lane, c.lane) << c.name;
  }
}

TEST(TimelineDrawingPixels, HiddenAndLockedTracksAreShadedOverDimmedClips) {
  const ZoetraPalette colors;
  testkit::TimelineScene scene;
  std::vector<ProjectSnapshot::Track> lanes = {
      sceneTrack("hidden", {sceneClip("h", 1, 2)}), sceneTrack("locked", {sceneClip("l", 1, 2)}),
      sceneTrack("both", {sceneClip("b", 1, 2)}), sceneTrack("plain", {sceneClip("p", 1, 2)})};
  lanes[0].hidden = true;
  lanes[1].locked = true;
  lanes[2].hidden = lanes[2].locked = true;
  setLanes(scene.snapshot, lanes);
  // The ruler and exactly four lanes.
  const QImage image = drawn(scene.state(), colors, {800, 24 + 4 * 44});
  const QColor muted = colors.textMuted();
  const QColor base = colors.base();
  // Clip pixels above the label strip, and empty lane space right of the clips.
  struct Probe {
    const char* name;
    int lane;
    QColor clip;
    QColor empty;
  };
  // Clips without an asset are painted in the muted text colour. A hidden track first dims its
  // clips by 0.35 and then shades the whole lane by 0.45, while a locked one only shades by 0.18.
  // With both set, hidden wins and the lock adds nothing. The empty colours differ also because
  // lanes alternate: the even ones lie on the surface colour, the odd ones on the panel colour.
  for (const Probe& p : std::vector<Probe>{
           {"hidden", 0, layered(colors, {{muted, 1}, {base, 0.35}, {base, 0.45}}),
            layered(colors, {{colors.surface(), 1}, {base, 0.45}})},
           {"locked", 1, layered(colors, {{muted, 1}, {base, 0.18}}),
            layered(colors, {{colors.panel(), 1}, {base, 0.18}})},
           {"hidden and locked", 2, layered(colors, {{muted, 1}, {base, 0.35}, {base, 0.45}}),
            layered(colors, {{colors.surface(), 1}, {base, 0.45}})},
           {"plain", 3, muted, colors.panel()},
       }) {
    const int top = 24 + 44 * p.lane;
    // The clips cover x 120 ... 360, so 200 is inside them and 600 is beyond.
    EXPECT_TRUE(sameColour(image.pixelColor(200, top + 10), p.clip)) << p.name;
    EXPECT_TRUE(sameColour(image.pixelColor(600, top + 20), p.empty)) << p.name;
  }
}

TEST(TimelineDrawingPixels, TrimHandlesOnlyOnTheFocusedClip) {
  const ZoetraPalette colors;
  testkit::TimelineScene scene;
  setLanes(scene.snapshot,
           {sceneTrack("t", {sceneClip("a", 1, 1), sceneClip("b", 3, 1), sceneClip("c", 5, 1)})});
  TimelineDrawState state = scene.state();
  // a is selected and focused, b only selected, c neither, so each probe below separates two of
  // these states.
  state.selectedClipIDs = {"a", "b"};
  state.selectedClipID = "a";
  const QImage image = drawn(state, colors);
  // Ruler, the clip's inset in its lane, then half of its height of 38.
  const int mid = 24 + 3 + 19;
  // a covers x 120 ... 240, so these two probes lie 3 points inside its left edge and 4 inside its
  // right one. x 363 is the same spot on b as 123 is on a.
  EXPECT_TRUE(sameColour(image.pixelColor(123, mid), colors.clipLabel()));
  EXPECT_TRUE(sameColour(image.pixelColor(236, mid), colors.clipLabel()));
  EXPECT_TRUE(sameColour(image.pixelColor(363, mid), colors.textMuted())) << "selected, not focused";
  EXPECT_TRUE(sameColour(image.pixelColor(360, 40), colors.clipSelected()))
      << "selected: the 2-point outline";
  EXPECT_FALSE(sameColour(image.pixelColor(600, 40), colors.clipSelected())) << "not selected";
}

TEST(TimelineDrawingPixels, AMoveIsDrawnInItsDestinationLaneEitherWay) {
  const ZoetraPalette colors;
  testkit::TimelineScene scene;
  scene.addStill("i", "i.png", MediaAsset::Kind::image, 0);
  // Without a still, and with no url below to load one from, the clip is a flat fill that a single
  // pixel can identify.
  scene.stills.clear();  // the image colour alone
  scene.media["i"].url = QUrl();
  setLanes(scene.snapshot, {sceneTrack("top", {sceneClip("down", 1, 1, "i")}), sceneTrack("mid", {}),
                            sceneTrack("low", {sceneClip("up", 4, 1, "i")})});
  const QColor image = colors.trackImage();
  // The pointer keeps its x, so only the lane changes. One clip goes to a lane below its own and
  // the other to a lane above: whichever order the lanes are painted in, one of the two would be
  // covered by a later lane's background if it were painted along with its old lane.
  for (const auto& [id, from, to] : std::vector<std::tuple<const char*, QPointF, QPointF>>{
           {"down", {150, 40}, {150, 128}}, {"up", {510, 128}, {510, 40}}}) {
    TimelineDrawState state = scene.state();
    state.drag = TimelineDragState{TimelineTarget::of(Kind::move, id), from, to, std::nullopt, {}};
    const QImage picture = drawn(state, colors, {800, 24 + 3 * 44});
    // 8 points above the pointer is y 120 or 32, inside the clip's rectangle in the lowest or the
    // top lane.
    EXPECT_TRUE(sameColour(picture.pixelColor(to.toPoint() - QPoint(0, 8)), image))
        << id << " at its destination";
    EXPECT_FALSE(sameColour(picture.pixelColor(from.toPoint() - QPoint(0, 8)), image))
        << id << " gone from its lane";
  }
}

TEST(TimelineDrawingPixels, DiamondsHideDuringAMove) {
  const ZoetraPalette colors;
  testkit::TimelineScene scene;
  ProjectSnapshot::Clip clip = sceneClip("k", 1, 2);
  // Key times count from the clip's start at 1 s: 0.5 s stands at x 180, and 3 s at x 480, beyond
  // the clip's end at x 360.
  clip.keyframes = {key(seconds(0.5)), key(seconds(3))};
  setLanes(scene.snapshot, {sceneTrack("t", {clip})});
  TimelineDrawState state = scene.state();
  state.selectedClipIDs = {"k"};
  state.selectedClipID = "k";
  const QPoint inside(180, 24 + 32);
  const QPoint pastTheEnd(480, 24 + 32);
  QImage image = drawn(state, colors);
  EXPECT_TRUE(sameColour(image.pixelColor(inside), colors.keyframe()));
  // A key past the clip's end is still shown, but in the muted colour at half opacity over the
  // bare lane.
  EXPECT_TRUE(sameColour(image.pixelColor(pastTheEnd),
                         layered(colors, {{colors.surface(), 1}, {colors.textMuted(), 0.5}})));
  // The pointer has not travelled, so the clip stays where it was and only the kind of drag can
  // make the diamond vanish.
  state.drag = TimelineDragState{TimelineTarget::of(Kind::move, "k"), {200, 40}, {200, 40}, std::nullopt, {}};
  image = drawn(state, colors);
  EXPECT_FALSE(sameColour(image.pixelColor(inside), colors.keyframe()));
  // The trim puts the clip's end at the pointer's x 200, so the key at x 180 is still inside the
  // clip.
  state.drag->target = TimelineTarget::of(Kind::trimTrailing, "k");
  image = drawn(state, colors);
  EXPECT_TRUE(sameColour(image.pixelColor(inside), colors.keyframe())) << "only moves hide them";
}

TEST(TimelineDrawingPixels, AnAdjustmentClipIsNotHatchedAndAMissingOneIs) {
  const ZoetraPalette colors;
  testkit::TimelineScene scene;
  // The clips cover x 60 ... 300 and 480 ... 720. "gone" names an asset that is not loaded, while
  // the adjustment clip names none.
  setLanes(scene.snapshot,
           {sceneTrack("t", {sceneClip("adjust", 0.5, 2), sceneClip("missing", 4, 2, "gone")})});
  const QImage image = drawn(scene.state(), colors);
  // True when 40 pixels in a row, near the top of the clip, all have the plain clip colour. A
  // hatched clip fails because at least one line crosses the row.
  const auto plainRow = [&](int from) {
    for (int x = from; x < from + 40; ++x) {
      if (!sameColour(image.pixelColor(x, 24 + 10), colors.textMuted())) return false;
    }
    return true;
  };
  EXPECT_TRUE(plainRow(100));
  EXPECT_FALSE(plainRow(520));
}

TEST(TimelineDrawingPixels, RulerMarksRangeAndMajorTicks) {
  const ZoetraPalette colors;
  testkit::TimelineScene scene;
  // At 120 points a second the marks stand at x 240 and 480, and x 300 lies between them.
  scene.snapshot.output.rangeStart = seconds(2);
  scene.snapshot.output.rangeEnd = seconds(4);
  const QImage image = drawn(scene.state(), colors);
  EXPECT_TRUE(sameColour(image.pixelColor(240, 12), colors.markerIn()));
  EXPECT_TRUE(sameColour(image.pixelColor(480, 12), colors.markerOut()));
  // The fill may be translucent, so it is compared as blended over the panel and not as the bare
  // palette colour.
  EXPECT_TRUE(sameColour(image.pixelColor(300, 4), layered(colors, {{colors.rangeFill(), 1}})));
  EXPECT_TRUE(sameColour(image.pixelColor(120, 20), layered(colors, {{colors.textMuted(), 0.9}})))
      << "major tick";
  // The label "0:01" starts 3 points right of its tick: ink there, none left of the tick.
  bool ink = false;
  // This stretch lies left of the range, so its ground is the bare panel and any other colour is
  // ink. The search ends at the first such pixel, since the shape of the digits depends on the
  // font.
  for (int x = 123; x < 140 && !ink; ++x) {
    for (int y = 2; y < 12 && !ink; ++y) ink = !sameColour(image.pixelColor(x, y), colors.panel());
  }
  EXPECT_TRUE(ink);
  for (int y = 2; y < 12; ++y) EXPECT_TRUE(sameColour(image.pixelColor(118, y), colors.panel()));
}

// The scene with every kind of clip, drawn at twice the pixels as on a high-density screen, with the
// playhead at `playhead` points if given.
QImage showcaseAtTwice(const testkit::TimelineScene& scene, const TimelineDrawState& state,
                       const ZoetraPalette& colors, std::optional<double> playhead = std::nullopt) {
  const QSize size(1000, 24 + 6 * 44);
  // Twice the pixels but the same points: with the ratio set below, the painter works in points,
  // so the drawing still gets the plain size while probes into the image must double their
  // coordinates.
  QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  image.fill(colors.panel());
  QPainter painter(&image);
  TimelineDrawing::draw(painter, size, defaultGeometryOf(scene.snapshot), colors, state);
  // The playhead is not part of draw() and goes on top of the finished timeline.
  if (playhead) TimelineDrawing::drawPlayhead(painter, size, *playhead, colors);
  return image;
}

// A point of the timeline, in the pixels of a picture at twice the points.
QPoint twice(double x, double y) { return QPoint(int(2 * x), int(2 * y)); }

// The scene with every kind of clip in both themes: the range's marks on the ruler, the selected but
// not focused GIF's outline and the playhead, each in its theme's colour.
TEST(TimelineDrawingPictures, ShowcaseInBothThemes) {
  for (const bool dark : {false, true}) {
    // Has to come before the palette is fetched, since the colours are taken from the theme in
    // force.
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    testkit::TimelineScene scene;
    testkit::fillShowcase(scene);
    TimelineDrawState state = scene.state();
    // v1 is focused as well as selected and p2 only selected, so p2 shows the outline without the
    // trim handles.
    state.selectedClipIDs = {"v1", "p2"};
    state.selectedClipID = "v1";
    state.selectedTransitionID = "x1";
    const ZoetraPalette& colors = ZoetraThemeManager::shared().palette();
    const QImage image = showcaseAtTwice(scene, state, colors, 300);
    // Kept for looking at; the test itself asks only that the picture can be written and then
    // probes single pixels.
    ASSERT_TRUE(image.save(
        testkit::artefactPath(dark ? "timeline-showcase-dark.png" : "timeline-showcase-light.png")));

    const TimelineGeometry g = defaultGeometryOf(scene.snapshot);
    EXPECT_TRUE(sameColour(image.pixelColor(twice(g.x(seconds(1)), 12)), colors.markerIn()));
    EXPECT_TRUE(sameColour(image.pixelColor(twice(g.x(seconds(6)), 12)), colors.markerOut()));
    // The GIF in the third lane, from 4 s: its 2-point outline down its left edge.
    EXPECT_TRUE(
        sameColour(image.pixelColor(twice(g.x(seconds(4)) + 0.5, g.laneTop(2) + 16)), colors.clipSelected()));
    // The playhead was put at x 300, which is 2.5 s.
    EXPECT_TRUE(sameColour(image.pixelColor(twice(300, g.laneTop(3) + 20)), colors.playhead()));
  }
}

// A move into another lane with its snap guide, and a marquee, in both themes: the guide at the
// snapped time and the marquee's edge, each in its theme's colour.
TEST(TimelineDrawingPictures, MoveWithGuideAndMarqueeInBothThemes) {
  for (const bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    const ZoetraPalette& colors = ZoetraThemeManager::shared().palette();
    testkit::TimelineScene scene;
    testkit::fillShowcase(scene);
    const TimelineGeometry g = defaultGeometryOf(scene.snapshot);
    TimelineDrawState state = scene.state();
    state.selectedClipIDs = {"p2"};
    state.selectedClipID = "p2";
    const QString suffix = QString::fromLatin1(dark ? "dark" : "light");

    // The GIF from the pictures lane dragged up into the captions lane, its start snapped to 4 s.
    state.drag =
        TimelineDragState{TimelineTarget::of(Kind::move, "p2"), {500, 120}, {505, 40}, seconds(4), {}};
    // The guide stands at x 480, the snapped time, and not at the pointer's x 505.
    const QImage move = showcaseAtTwice(scene, state, colors);
    ASSERT_TRUE(move.save(testkit::artefactPath(QStringLiteral("timeline-move-%1.png").arg(suffix))));
    // Down the whole height, over the empty end of the lowest lane too.
    EXPECT_TRUE(sameColour(move.pixelColor(twice(g.x(seconds(4)), g.laneTop(5) + 40)), colors.snapGuide()));

    // Dragged to the left and down, so the start is the box's top right corner: it covers x 380
    // ... 700 and y 100 ... 250.
    state.drag = TimelineDragState{TimelineTarget::of(Kind::empty), {700, 100}, {380, 250}, std::nullopt, {}};
    const QImage marquee = showcaseAtTwice(scene, state, colors);
    ASSERT_TRUE(marquee.save(testkit::artefactPath(QStringLiteral("timeline-marquee-%1.png").arg(suffix))));
    // The middle of each side: 175 is halfway down and 540 halfway across. A square of 5 pixels
    // around each point is searched, because a thin line may fall on either side of its
    // coordinate.
    for (const QPoint& onEdge : {twice(380, 175), twice(700, 175), twice(540, 100), twice(540, 250)})
      EXPECT_TRUE(
          testkit::showsColour(marquee, QRect(onEdge - QPoint(2, 2), QSize(5, 5)), colors.clipSelected()))
          << onEdge.x() << "," << onEdge.y();
  }
}

}  // namespace
}  // namespace zoetra
