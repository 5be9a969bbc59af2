// Tests of animations and lights, adjustment clips, the cinemagraph, masks and the key colour on a
// real project: what the commands send, what the engine keeps, and what they select afterwards.
#include <gtest/gtest.h>

#include "App/Model/CanvasTools/CanvasTools.h"
#include "App/Model/Panels/DocumentPanels.h"
#include "EditTestKit.h"
#include "TimelineSecond.h"

namespace zoetra {
namespace {

using testing::ClipRow;
using testing::EditDocument;
using testing::nextTurn;
using testing::TrackRow;
using json = nlohmann::json;
using AnimationKind = ProjectSnapshot::AnimationKind;
using Phase = ProjectSnapshot::AnimationPhase;
using FilterKind = ProjectSnapshot::FilterKind;

using testing::kSecond;

// Counts the logged events that equal the complete milestone line for `name`. The comparison is
// exact, so an event with further fields would not count, and a milestone logged twice gives 2.
// That lets the tests tell "reached once" from "logged on every edit".
std::size_t milestones(const EditDocument& f, const std::string& name) {
  const std::vector<std::string> events = f.kit.events();
  return static_cast<std::size_t>(
      std::count(events.begin(), events.end(), "milestone.reached milestone=" + name));
}

TEST(AnimationCatalogue, NewAnimationsTakeTheKindsSettingsOverTheRecordDefaults) {
  // Times are ticks, 705'600'000 to the second, so the duration below is 0.6 s and the gap 1.6 s.
  // Without a phase argument the glint comes out looping.
  const ProjectSnapshot::Animation glint = DocumentWindowModel::defaultAnimation(AnimationKind::glint);
  EXPECT_EQ(glint.phase, Phase::loop);
  EXPECT_EQ(glint.duration, 423'360'000);
  EXPECT_EQ(glint.gap, 1'128'960'000);
  EXPECT_EQ(glint.amount, 0.9);
  EXPECT_EQ(glint.width, 0.25);
  EXPECT_EQ(glint.softness, 0.6);
  // Blend, ease and direction are compared through json(), which pins the spelling that goes into
  // the project and not just the enum value.
  EXPECT_EQ(glint.json()["blend"], "linear_dodge");
  EXPECT_EQ(glint.angle, 25.0);
  EXPECT_EQ(glint.color, QStringLiteral("#FFFFFFFF"));
  EXPECT_TRUE(glint.id.startsWith(QLatin1Char('n')));

  const ProjectSnapshot::Animation spotlight =
      DocumentWindowModel::defaultAnimation(AnimationKind::spotlight, Phase::exit);
  EXPECT_EQ(spotlight.phase, Phase::exit);
  EXPECT_EQ(spotlight.color, QStringLiteral("#FFF2CCFF"));
  EXPECT_EQ(spotlight.softness, 1.0);
  const ProjectSnapshot::Animation kenBurns = DocumentWindowModel::defaultAnimation(AnimationKind::kenBurns);
  EXPECT_EQ(kenBurns.json()["ease"], "ease_in_out");
  EXPECT_EQ(kenBurns.json()["direction"], "right");

  // Runs over every kind, so a newly added one has to fit these rules too. The upper bound of the
  // amount is 2 for lights, 5 for spin and 3 for the rest, and Ken Burns alone offers no phases.
  for (const AnimationKind kind : snapshot::allCases<AnimationKind>()) {
    const AnimationTraits& traits = DocumentWindowModel::animationTraits(kind);
    const double upper = snapshot::isLight(kind) ? 2 : kind == AnimationKind::spin ? 5 : 3;
    EXPECT_EQ(traits.amountUpper, upper) << snapshot::rawValue(kind);
    EXPECT_EQ(traits.phases.empty(), kind == AnimationKind::kenBurns) << snapshot::rawValue(kind);
  }
  EXPECT_EQ(DocumentWindowModel::animationTraits(AnimationKind::twin).title, QStringLiteral("Twin Shimmer"));
  EXPECT_EQ(DocumentWindowModel::animationTraits(AnimationKind::glow).widthTitle, std::nullopt);
  EXPECT_EQ(DocumentWindowModel::animationTraits(AnimationKind::stripes).widthTitle,
            QStringLiteral("Spacing"));
}

// The clips last 0.3, 0.05, 5 and 0.2 s, laid end to end on one track, so each row can meet a clip
// that is shorter or longer than the animation it adds.
TEST(Animations, WhatPlaysOnceIsFittedIntoTheClip) {
  EditDocument f({{"t1", {{"short", 0, 0.3}, {"tiny", 0.3, 0.05}, {"long", 0.35, 5}, {"brief", 5.35, 0.2}}}});
  struct Row {
    const char* clip;
    AnimationKind kind;
    std::optional<Phase> phase;
    std::int64_t duration;
  };
  // A fade entering the 0.3 s clip is cut to 0.3 s (211'680'000). On the 0.05 s clip it gets 0.1
  // s, so fitting can leave an animation longer than a very short clip. The shake keeps its full
  // second on the 0.3 s clip because it is not fitted. Ken Burns takes 0.5 s on the long clip and
  // 0.2 s on the brief one.
  for (const Row& row : std::vector<Row>{{"short", AnimationKind::fade, Phase::enter, 211'680'000},
                                         {"tiny", AnimationKind::fade, std::nullopt, 70'560'000},
                                         {"short", AnimationKind::shake, std::nullopt, 705'600'000},
                                         {"long", AnimationKind::kenBurns, std::nullopt, 352'800'000},
                                         {"brief", AnimationKind::kenBurns, std::nullopt, 141'120'000},
                                         {"short", AnimationKind::shimmer, Phase::exit, 211'680'000}}) {
    f.model->addAnimation(row.clip, row.kind, row.phase);
    EXPECT_EQ(f.model->clip(row.clip)->animations.back().duration, row.duration) << row.clip;
    EXPECT_EQ(f.kit.applied.back().actionName, "Add " + DocumentWindowModel::animationTraits(row.kind).title);
    EXPECT_EQ(f.kit.applied.back().coalesce, "clip:" + QString::fromLatin1(row.clip) + ":animations");
    // Edits of one clip's animations share a coalesce key. Moving the clock two seconds on keeps
    // each add clear of the one-second span in which such edits merge.
    f.kit.advance(2);
  }
  // An unknown clip id is dropped before anything is sent, so the count of sent edits must not
  // move. The milestone is logged for the first of the six adds and not repeated.
  const std::size_t sent = f.kit.applied.size();
  f.model->addAnimation("nope", AnimationKind::fade);
  EXPECT_EQ(f.kit.applied.size(), sent);
  EXPECT_EQ(milestones(f, "first_animation"), 1u);
}

// Shimmer is a light and forms a group apart from fade and pop, though all three share one list. A
// move swaps an animation with its neighbour in the same group, and `true` moves it towards the
// front.
TEST(Animations, MovesStayInsideTheirGroupAndDragsAreOneStep) {
  EditDocument f({{"t1", {{"c1", 0, 2}}}});
  for (const AnimationKind kind : {AnimationKind::fade, AnimationKind::shimmer, AnimationKind::pop}) {
    f.model->addAnimation("c1", kind);
    f.kit.advance(2);
    nextTurn();
  }
  auto kinds = [&] {
    std::string text;
    // The clip is copied first so that its animation list outlives the loop. A range over a member
    // reached through a temporary would not guarantee that.
    const ProjectSnapshot::Clip clip = *f.model->clip("c1");
    for (const ProjectSnapshot::Animation& each : clip.animations)
      text += std::string(snapshot::rawValue(each.kind)) + " ";
    return text;
  };
  const std::vector<ProjectSnapshot::Animation> added = f.model->clip("c1")->animations;
  // Six calls that must send nothing: shimmer has no partner in either direction, fade is already
  // first of its group, pop is already last, and the final two name an unknown animation and an
  // unknown clip.
  const std::size_t sent = f.kit.applied.size();
  f.model->moveAnimation("c1", added[1].id, true);
  f.model->moveAnimation("c1", added[1].id, false);
  f.model->moveAnimation("c1", added[0].id, true);
  f.model->moveAnimation("c1", added[2].id, false);
  f.model->moveAnimation("c1", "nope", true);
  f.model->removeAnimation("nope", added[0].id);
  EXPECT_EQ(f.kit.applied.size(), sent);

  // Pop steps over the shimmer and trades places with fade, giving pop, shimmer, fade. The light
  // keeps its position in the list.
  f.model->moveAnimation("c1", added[2].id, true);
  EXPECT_EQ(kinds(), "pop shimmer fade ");
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Reorder Animations"));
  // Without this pause the amount changes below could join the reorder, which has the same
  // coalesce key, and the undo count would not grow by one.
  f.kit.advance(2);
  nextTurn();

  const int steps = f.undo().count();
  ProjectSnapshot::Animation shimmer = f.model->clip("c1")->animations[1];
  // Imitates a slider drag: two values half a second apart become one undo step, and the later
  // one, 1.25, is what the clip keeps.
  for (const double amount : {1.5, 1.25}) {
    shimmer.amount = amount;
    f.model->setAnimation("c1", shimmer, "Light Intensity");
    f.kit.advance(0.5);
    nextTurn();
  }
  EXPECT_EQ(f.undo().count(), steps + 1);
  EXPECT_EQ(f.model->clip("c1")->animations[1].amount, 1.25);
  f.model->removeAnimation("c1", shimmer.id);
  EXPECT_EQ(kinds(), "pop fade ");
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Remove Animation"));
}

TEST(Animations, ALightOverEverythingIsSelectedWhenItsOwnEditSucceeds) {
  EditDocument f({{"t1", {{"c1", 0, 0.4}}}, {"t2", {{"c2", 0, 0.2}}}});
  // A banner left by an earlier refusal must not keep the new clip unselected.
  f.model->setClip("nope", {{"opacity_pct", 10}}, "Opacity");
  ASSERT_TRUE(f.model->panelState().banner().has_value());

  // The project is only 0.4 s long, yet the light's clip is a full second, so the length has a
  // one-second minimum. The clip goes on a new third track, hence "Sheen 3", and the track is sent
  // without an index.
  f.model->addLightOverEverything(AnimationKind::sheen);
  const json& op = f.kit.applied.back().op;
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Add Sheen Over Everything"));
  EXPECT_EQ(op["ops"][0]["name"], "Sheen 3");
  EXPECT_FALSE(op["ops"][0].contains("index"));
  const json& clip = op["ops"][1]["clip"];
  EXPECT_EQ(clip["source_out"], 705'600'000);
  EXPECT_EQ(clip["start"], 0);
  EXPECT_EQ(clip["adjust"], true);
  EXPECT_FALSE(clip.contains("asset"));
  EXPECT_EQ(clip["animations"][0]["kind"], "sheen");
  EXPECT_EQ(clip["animations"][0]["phase"], "loop");
  EXPECT_EQ(f.model->selectedClipID(), QString::fromStdString(clip["id"].get<std::string>()));
  // Looks the name up by the selected clip's id, which shows that the selection points at a clip
  // the engine really holds and not just at an id that was sent.
  EXPECT_EQ(f.model->track(*f.model->selectedClipID())->name, QStringLiteral("Sheen 3"));
}

TEST(AdjustmentClips, StartAtThePlayheadButHalfASecondBeforeTheEndAtTheLatest) {
  struct Row {
    const char* name;
    std::vector<TrackRow> tracks;
    std::int64_t playhead;
    std::optional<FilterKind> kind;
    std::int64_t start, sourceOut;
  };
  // With ten seconds of project and the playhead at 2 s, the clip starts there and runs the
  // remaining 8 s (5'644'800'000). At 10 s the start is pulled back to 9.5 s and the one-second
  // minimum carries the clip past the end. In an empty project the latest start would be negative,
  // so it becomes 0.
  for (const Row& row : std::vector<Row>{
           {"inside", {{"t1", {{"c1", 0, 10}}}}, 2 * kSecond, std::nullopt, 1'411'200'000, 5'644'800'000},
           {"at the end",
            {{"t1", {{"c1", 0, 10}}}},
            10 * kSecond,
            FilterKind::blur,
            9 * kSecond + kSecond / 2,
            kSecond},
           {"empty project", {}, 3 * kSecond, std::nullopt, 0, kSecond},
       }) {
    EditDocument f(row.tracks);
    f.model->setPlayhead(row.playhead);
    f.model->addAdjustmentClip(row.kind);
    ASSERT_EQ(f.kit.applied.size(), 1u) << row.name;
    const json& op = f.kit.applied[0].op;
    EXPECT_EQ(f.kit.applied[0].actionName, QStringLiteral("Add Adjustment Clip")) << row.name;
    EXPECT_EQ(op["ops"][0]["name"], "Adjustment " + std::to_string(row.tracks.size() + 1)) << row.name;
    const json& clip = op["ops"][1]["clip"];
    EXPECT_EQ(clip["start"], row.start) << row.name;
    EXPECT_EQ(clip["source_out"], row.sourceOut) << row.name;
    // The filters key is left out altogether when no kind was asked for, rather than sent as an
    // empty list.
    EXPECT_EQ(clip.contains("filters"), row.kind.has_value()) << row.name;
    // Stops the row here if the edit was refused, since the lines below dereference the selected
    // clip. The banner text then tells why.
    ASSERT_TRUE(f.model->selectedClip().has_value())
        << row.name << " " << f.model->panelState().banner()->toStdString();
    EXPECT_TRUE(f.model->selectedClip()->adjust) << row.name;
    if (row.kind) {
      ASSERT_EQ(f.model->selectedClip()->filters.size(), 1u);
      EXPECT_EQ(f.model->selectedClip()->filters[0].amount, 4);
    }
    // The milestone is reached by adding the adjustment clip itself, so it is also expected in the
    // rows that bring no filter.
    EXPECT_EQ(milestones(f, "first_filter"), 1u) << row.name;
  }
}

// a1 is a 4 s video and a2 an image; "mov" plays 0 ... 2 s of a1 from 1 s on the middle track.
json mediaAssets() {
  json video = {{"id", "a1"},   {"kind", "video"}, {"name", "clip.mp4"},      {"path", "/nowhere/clip.mp4"},
                {"width", 320}, {"height", 180},   {"duration", 4 * kSecond}, {"fps_num", 30},
                {"fps_den", 1}};
  // The image starts as a copy of the video, so it keeps the same size, duration and frame rate.
  // Only the four keys replaced below differ.
  json image = video;
  image.update({{"id", "a2"}, {"kind", "image"}, {"name", "still.png"}, {"path", "/nowhere/still.png"}});
  return json::array({video, image});
}

// Three tracks with the moving clip in the middle, so an insertion below it is visible as a shift
// of track positions. Selection starts on "c1", which lets a test see whether a command moved it.
struct CinemagraphDocument : EditDocument {
  explicit CinemagraphDocument(bool locked = false)
      : EditDocument({{"t1", {{"c1", 0, 10}}},
                      {"t2", {ClipRow{"mov", 1, 2, 100, json{{"asset", "a1"}}}}},
                      {"t3", {ClipRow{"pic", 0, 2, 100, json{{"asset", "a2"}}}}}},
                     mediaAssets()) {
    // The lock goes straight to the project, past the model's commands, so it shows up neither
    // among the sent edits nor in the undo stack. The model then has to be refreshed to see it.
    if (locked) {
      model->project()->apply(json{{"op", "track.set"}, {"id", "t2"}, {"locked", true}});
      model->refresh();
    }
    MediaAsset video, image;
    image.kind = MediaAsset::Kind::image;
    // Ids here match the project's assets. The cinemagraph command depends on this table: with an
    // empty one it sends nothing even for "mov".
    model->setMedia({{"a1", video}, {"a2", image}});
    model->setSelectedClipID(QStringLiteral("c1"));
  }
};

TEST(Cinemagraph, AStillCopyBelowAndAPaintedMaskOnTheMovingClip) {
  CinemagraphDocument f;
  // The playhead is beyond "mov", which ends at 3 s. The frozen time is therefore held to the last
  // tick of its 2 s source range, 2 × 705'600'000 − 1 = 1'411'199'999.
  f.model->setPlayhead(5 * kSecond);
  f.model->makeCinemagraph("mov");
  ASSERT_EQ(f.kit.applied.size(), 1u);
  const json& op = f.kit.applied[0].op;
  EXPECT_EQ(f.kit.applied[0].actionName, QStringLiteral("Make Cinemagraph"));
  EXPECT_EQ(op["ops"][0]["name"], "Still frame");
  // Index 1 is the place "mov"'s own track had, so the still slides in beneath it and t2 moves up
  // to index 2, as the saved project confirms.
  EXPECT_EQ(op["ops"][0]["index"], 1);
  const json& still = op["ops"][1]["clip"];
  EXPECT_EQ(still["freeze"], 1'411'199'999);
  EXPECT_EQ(still["asset"], "a1");
  EXPECT_EQ(still["start"], kSecond);
  EXPECT_EQ(still["fit"], "fit");
  EXPECT_EQ(still["crop"], json({{"x", 0.0}, {"y", 0.0}, {"w", 1.0}, {"h", 1.0}}));

  const json saved = f.saved();
  EXPECT_EQ(saved["tracks"][1]["name"], "Still frame");
  EXPECT_EQ(saved["tracks"][2]["id"], "t2");
  const std::optional<ProjectSnapshot::Mask> mask = f.model->clip("mov")->mask;
  ASSERT_TRUE(mask.has_value());
  EXPECT_EQ(mask->kind, ProjectSnapshot::MaskKind::painted);
  EXPECT_EQ(mask->feather, 10);
  ASSERT_EQ(mask->strokes.size(), 1u);
  EXPECT_NEAR(mask->strokes[0].radius, 0.12, 1e-6);
  EXPECT_EQ(f.model->selectedClipID(), QStringLiteral("mov"));
  EXPECT_EQ(f.model->panelState().inspector(), InspectorTab::effects);
  EXPECT_TRUE(f.model->canvasTools().maskEditing());

  // The opposite end: a playhead before the clip's start freezes source time 0 and not a negative
  // one.
  CinemagraphDocument before;
  before.model->setPlayhead(0);
  before.model->makeCinemagraph("mov");
  EXPECT_EQ(before.kit.applied[0].op["ops"][1]["clip"]["freeze"], 0);
}

TEST(Cinemagraph, StillsMissingMediaAndRefusedEditsChangeNothing) {
  // An image, "c1", an unknown id and a video whose media entry is gone are all turned away before
  // an edit is sent.
  CinemagraphDocument f;
  f.model->makeCinemagraph("pic");
  f.model->makeCinemagraph("c1");
  f.model->makeCinemagraph("nope");
  f.model->setMedia({});
  f.model->makeCinemagraph("mov");
  EXPECT_TRUE(f.kit.applied.empty());

  // Here the edit does go out and the engine refuses it because t2 is locked. Selection, inspector
  // tab and mask editing must then stay as they were, so these follow-up steps depend on the
  // edit's success.
  CinemagraphDocument locked(true);
  locked.model->makeCinemagraph("mov");
  ASSERT_EQ(locked.kit.applied.size(), 1u);
  EXPECT_TRUE(locked.model->panelState().banner().has_value());
  EXPECT_EQ(locked.model->selectedClipID(), QStringLiteral("c1"));
  EXPECT_EQ(locked.model->panelState().inspector(), InspectorTab::settings);
  EXPECT_FALSE(locked.model->canvasTools().maskEditing());
  EXPECT_EQ(locked.undo().count(), 0);
}

TEST(Masks, StrokesPaintIntoAPaintedMaskAndMergeWithinASecond) {
  // Starts from a rectangle mask to show that painting replaces a mask of another kind with a
  // painted one that holds just the new stroke.
  ProjectSnapshot::Mask rect;
  rect.kind = ProjectSnapshot::MaskKind::rect;
  EditDocument f({{"t1", {ClipRow{"c1", 0, 2, 100, json{{"mask", rect.json()}}}}}});
  ProjectSnapshot::Stroke stroke;
  // Quarters and eighths are exact in binary, so the stroke can be compared for equality after its
  // trip through the engine. A value such as 0.12 needs a tolerance.
  stroke.points = {{0.25, 0.25}, {0.5, 0.75}};
  stroke.radius = 0.125;
  f.model->addStroke("c1", stroke);
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Paint Mask"));
  EXPECT_EQ(f.kit.applied.back().coalesce, QStringLiteral("clip:c1:mask"));
  ProjectSnapshot::Mask painted = *f.model->clip("c1")->mask;
  EXPECT_EQ(painted.kind, ProjectSnapshot::MaskKind::painted);
  EXPECT_EQ(painted.feather, 8);
  EXPECT_EQ(painted.strokes, std::vector{stroke});
  nextTurn();

  // Half a second later and with the same coalesce key, the erasing stroke joins the first undo
  // step even though its action name differs. Both strokes stay in the mask, in one step.
  f.kit.advance(0.5);
  stroke.erase = true;
  f.model->addStroke("c1", stroke);
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Erase Mask"));
  nextTurn();
  EXPECT_EQ(f.model->clip("c1")->mask->strokes.size(), 2u);
  EXPECT_EQ(f.undo().count(), 1);

  f.model->setMask("c1", std::nullopt, "Remove Mask");
  // Removal is sent as an explicit null under the mask key.
  EXPECT_TRUE(f.kit.applied.back().op["mask"].is_null());
  EXPECT_FALSE(f.model->clip("c1")->mask.has_value());
  const std::size_t sent = f.kit.applied.size();
  f.model->addStroke("nope", stroke);
  EXPECT_EQ(f.kit.applied.size(), sent);
}

TEST(KeyColor, TheColourIsReadAsItShowsAtThePoint) {
  EditDocument f({{"t1", {{"c1", 0, 2}}}});
  f.model->addFilter("c1", FilterKind::chromaKey);
  const QString filter = f.model->clip("c1")->filters[0].id;
  // Forgets the edit that added the filter, so that an empty list below means the pick itself sent
  // nothing.
  f.kit.applied.clear();

  f.model->pickKeyColor("c1", filter, {0.5, 0.5});
  EXPECT_TRUE(f.kit.applied.empty()) << "no canvas presented yet";

  QImage canvas(4, 4, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(qRgba(0, 0, 255, 255));
  canvas.setPixel(3, 3, qRgba(0, 255, 0, 255));
  // setPixel stores the value as given, so a half-transparent colour has to be premultiplied by
  // hand for this image format. The opaque colours are the same either way.
  canvas.setPixel(0, 0, qPremultiply(qRgba(255, 0, 0, 128)));
  f.kit.preview->canvas = canvas;
  struct Row {
    QPointF at;
    const char* color;
  };
  // Points are fractions of the canvas. 1.0 would land on pixel 4 and is held to 3, the green
  // corner. (-3, 7) is held to the bottom left, which is blue, and NaN counts as 0. The
  // half-transparent red at the origin is read back as full red with full alpha, so
  // premultiplication does not darken the key.
  for (const Row& row : std::vector<Row>{{{1.0, 1.0}, "#00FF00FF"},
                                         {{0.0, 0.0}, "#FF0000FF"},
                                         {{0.5, 0.5}, "#0000FFFF"},
                                         {{-3.0, 7.0}, "#0000FFFF"},
                                         {{std::nan(""), std::nan("")}, "#FF0000FF"}}) {
    f.kit.advance(2);
    f.model->pickKeyColor("c1", filter, row.at);
    EXPECT_EQ(f.model->clip("c1")->filters[0].color, QString::fromLatin1(row.color))
        << row.at.x() << "," << row.at.y();
    EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Key Color"));
  }
  const std::size_t sent = f.kit.applied.size();
  f.model->pickKeyColor("c1", "nope", {0.5, 0.5});
  f.model->pickKeyColor("nope", filter, {0.5, 0.5});
  EXPECT_EQ(f.kit.applied.size(), sent);
}

}  // namespace
}  // namespace zoetra
