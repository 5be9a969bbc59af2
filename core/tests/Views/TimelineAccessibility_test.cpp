// The timeline canvas through accessibility: its clips' and transitions' labels and values, the
// selected state and the named actions, read and run as an assistive technology would.
#include "Views/Timeline/TimelineAccessibility.h"

#include <gtest/gtest.h>

#include <QAccessible>

#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Transport/PlayheadClock.h"
#include "App/Model/Window/DocumentWindowSlices.h"
#include "Document/EditSliceKit.h"
#include "Views/Timeline/TimelineCanvas.h"

namespace zoetra {
namespace {

using json = nlohmann::json;
using testing::EditWindow;

// Only the id and the enabled flag vary, so two of these differ in nothing else that could explain
// why one is counted as an effect and the other is not.
json filter(const char* id, bool enabled) {
  return {{"id", id},
          {"kind", "brightness"},
          {"amount", 0.5},
          {"params", {0, 0, 0, 0}},
          {"color", "#FFFFFFFF"},
          {"color2", "#FFFFFFFF"},
          {"enabled", enabled}};
}

// Takes seconds and stores flicks. The caption that uses these keys starts at 0, so their times
// are also timeline times, and the keyframe actions can be checked directly against the clock.
json key(const char* property, double t) {
  return {{"property", property}, {"t", Flicks::from(t)}, {"value", 0.5}, {"interp", "linear"}};
}

// Goes through the snapshot's own writer, so the JSON has the fields a stored mask has; everything
// but the kind is the default.
json rectMask() {
  ProjectSnapshot::Mask mask;
  mask.kind = ProjectSnapshot::MaskKind::rect;
  return mask.json();
}

// Only describes a file: nothing here opens the path, so no such film has to exist. Ten seconds is
// long enough for the source range of 1 to 3 s that v1 uses.
MediaAsset video(const char* name) {
  MediaAsset asset;
  asset.kind = MediaAsset::Kind::video;
  asset.url = QUrl::fromLocalFile(QStringLiteral("/films/") + QLatin1String(name));
  asset.name = QString::fromLatin1(name);
  asset.width = 64;
  asset.height = 48;
  asset.duration = Flicks::from(10);
  return asset;
}

// "Track 1": the caption "Hello" from 0 to 3 s with keyframes at 1 s (x and y) and 2 s, one
// enabled and one disabled filter and a mask, touching the video v1 (beach.mov, loaded) from 3 to
// 5 s with a crossfade between them; the video v2 (gone.mov, not loaded) at 6 s; "Track 2": an
// adjustment clip at 0.4 s.
struct AccessibleTimeline {
  EditWindow document{{{"Track 1",
                        {{"t1c",
                          0,
                          3,
                          100,
                          {{"text", {{"string", "Hello"}}},
                           {"keyframes", {key("x", 1), key("y", 1), key("x", 2)}},
                           {"filters", {filter("f1", true), filter("f2", false)}},
                           {"mask", rectMask()}}},
                         {"v1",
                          3,
                          2,
                          100,
                          {{"asset", "a1"}, {"source_in", Flicks::from(1)}, {"source_out", Flicks::from(3)}}},
                         {"v2", 6, 1, 100, {{"asset", "a2"}}}}},
                       {"Track 2", {{"adj", 0.4, 1}}}},
                      json::array({video("beach.mov").engineAsset(QStringLiteral("a1")),
                                   video("gone.mov").engineAsset(QStringLiteral("a2"))})};
  DocumentWindowSlices& model = *document.model;
  // Members are built in the order they are declared and destroyed in reverse, so the canvas must
  // stay below the document it draws. The same model object serves as both constructor arguments.
  TimelineCanvas canvas{model, model};

  AccessibleTimeline() {
    // Only a1 is registered. a2 stays known to the project without loaded media, which is the
    // state that the "Missing media" label needs.
    testing::registerMedia(model, video("beach.mov"), QStringLiteral("a1"));
    model.addTransition(ProjectSnapshot::TransitionKind::crossfade, QStringLiteral("Track 1"),
                        QStringLiteral("t1c"), QStringLiteral("v1"));
    // A refused transition shows up as a banner, so its text is printed with the failure. These
    // are EXPECT checks because ASSERT macros cannot be used in a constructor.
    EXPECT_FALSE(model.panels().banner()) << model.panels().banner().value_or(QString()).toStdString();
    EXPECT_EQ(model.snapshot()->transitions.size(), 1u);
  }
  QAccessibleInterface& timeline() { return *QAccessible::queryAccessibleInterface(&canvas); }
  // The element named `name`, looked up afresh: elements are rebuilt after edits.
  QAccessibleInterface* element(const QString& prefix) {
    QAccessibleInterface& root = timeline();
    // The first child whose name begins with the prefix wins, so a prefix must be long enough to
    // tell elements apart: "Clip clip" finds the clip with missing media and passes over "Video
    // clip".
    for (int index = 0; index < root.childCount(); ++index)
      if (QAccessibleInterface* child = root.child(index); child->text(QAccessible::Name).startsWith(prefix))
        return child;
    // Records a failure and carries on to the return, since an ASSERT macro needs a function that
    // returns void.
    ADD_FAILURE() << "no element " << prefix.toStdString();
    return nullptr;
  }
  // Looks the element up for each action, so calls can follow one another although every edit may
  // have replaced the elements.
  void act(const QString& prefix, const QString& action) {
    element(prefix)->actionInterface()->doAction(action);
  }
  std::int64_t start(const char* id) const { return model.clip(QString::fromLatin1(id))->start; }
};

TEST(TimelineAccessibility, ElementsSpeakForEachClipAndTransition) {
  AccessibleTimeline t;
  QAccessibleInterface& timeline = t.timeline();
  EXPECT_EQ(timeline.text(QAccessible::Name), QStringLiteral("Timeline"));
  EXPECT_EQ(timeline.text(QAccessible::Value), QStringLiteral("2 tracks"));
  std::vector<std::pair<std::string, std::string>> read;
  for (int index = 0; index < timeline.childCount(); ++index) {
    QAccessibleInterface* child = timeline.child(index);
    // The two directions must agree: the index found for a child has to be the one it was fetched
    // by.
    EXPECT_EQ(timeline.indexOfChild(child), index);
    // Converted to std::string so that GoogleTest can print both lists readably when they differ.
    read.emplace_back(child->text(QAccessible::Name).toStdString(),
                      child->text(QAccessible::Value).toStdString());
  }
  // Clips come track by track, with the transitions after them. The caption has three keys but
  // reads "2 keyframes", as x and y share the one at 1 s, and only its enabled filter counts as an
  // effect. Where the media is missing, the label falls back on the word "Clip" for the kind. The
  // crossfade leaves the neighbouring clips' times as they were.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Text clip, Hello", "00:00.00 to 00:03.00, Track 1, 2 keyframes, 1 effect, masked"},
      {"Video clip, beach.mov", "00:03.00 to 00:05.00, Track 1"},
      {"Clip clip, Missing media", "00:06.00 to 00:07.00, Track 1"},
      {"Adjustment clip", "00:00.40 to 00:01.40, Track 2"},
      {"Crossfade transition", "0.50s"},
  };
  EXPECT_EQ(read, expected);
}

// Rounding halves upwards would give 0.13 and 0.63, so either case would expose it.
TEST(TimelineAccessibility, ATransitionsDurationReadsAsEveryOtherDurationDoes) {
  AccessibleTimeline t;
  const QString id = t.model.snapshot()->transitions.front().id;
  // Exactly 0.125 s and 0.625 s: ties, read to the even hundredth as the other durations are.
  const std::pair<std::int64_t, const char*> cases[] = {{88'200'000, "0.12s"}, {441'000'000, "0.62s"}};
  for (const auto& [flicks, read] : cases) {
    testing::setTransition(t.model, id, {{"duration", flicks}}, QStringLiteral("Transition Duration"));
    // Makes sure the model kept the duration unchanged; a limited or adjusted value would no
    // longer be a tie and the text would prove nothing.
    ASSERT_EQ(t.model.snapshot()->transitions.front().duration, flicks);
    EXPECT_EQ(t.element("Crossfade transition")->text(QAccessible::Value), QString::fromLatin1(read));
  }
}

TEST(TimelineAccessibility, TheFocusedClipIsSelectedAndTheElementsFollowEdits) {
  AccessibleTimeline t;
  t.model.selectClips({QStringLiteral("v1"), QStringLiteral("v2")}, false);
  testing::setSelectedClipID(t.model, QStringLiteral("v1"));
  testing::setExtendingSelection(t.model, true);
  testing::setSelectedClipID(t.model, QStringLiteral("v1"));
  testing::setExtendingSelection(t.model, false);
  EXPECT_TRUE(t.element("Video clip")->state().selected);
  EXPECT_FALSE(t.element("Clip clip")->state().selected) << "only the focused clip";
  // Copies the caption's text and changes only its string, so the rest of the style is handed back
  // as it was.
  t.model.setText(
      QStringLiteral("t1c"),
      [&] {
        ProjectSnapshot::Text text = *t.model.clip(QStringLiteral("t1c"))->text;
        text.string = QStringLiteral("Bye");
        return text;
      }(),
      QStringLiteral("Edit Text"));
  // Finding the clip under its new name shows that the elements follow the edit.
  EXPECT_NE(t.element("Text clip, Bye"), nullptr);
}

TEST(TimelineAccessibility, ClipActions) {
  AccessibleTimeline t;
  // The order is part of the check. The last two are Qt's own action names, which assistive
  // technology uses for focusing and pressing.
  EXPECT_EQ(
      t.element("Adjustment")->actionInterface()->actionNames(),
      (QStringList{"Select", "Move later by one second", "Move earlier by one second", "Delete",
                   "Next keyframe", "Previous keyframe", "Add transition after this clip",
                   QAccessibleActionInterface::setFocusAction(), QAccessibleActionInterface::pressAction()}));
  t.act("Adjustment", QStringLiteral("Move earlier by one second"));
  EXPECT_EQ(t.start("adj"), 0) << "0.4 s earlier by a second stops at 0";
  // Starts from the 0 reached above and not from the original 0.4 s, so it lands exactly on 1 s.
  t.act("Adjustment", QStringLiteral("Move later by one second"));
  EXPECT_EQ(t.start("adj"), Flicks::from(1));

  // Keyframes at 1 s and 2 s: on the first, next goes to the second; on the last, nothing.
  t.model.transport().seek(Flicks::from(1));
  t.act("Text clip", QStringLiteral("Next keyframe"));
  EXPECT_EQ(t.model.transport().clock().time(), Flicks::from(2));
  t.act("Text clip", QStringLiteral("Next keyframe"));
  EXPECT_EQ(t.model.transport().clock().time(), Flicks::from(2));
  t.act("Text clip", QStringLiteral("Previous keyframe"));
  EXPECT_EQ(t.model.transport().clock().time(), Flicks::from(1));
  t.act("Text clip", QStringLiteral("Previous keyframe"));
  EXPECT_EQ(t.model.transport().clock().time(), Flicks::from(1)) << "no wrap-around";

  t.act("Video clip", QStringLiteral("Select"));
  EXPECT_EQ(t.model.selection().selectedClipID(), QStringLiteral("v1"));
  // A reader's Press on a push button is what a click does: the clip is selected.
  t.act("Adjustment", QAccessibleActionInterface::pressAction());
  EXPECT_EQ(t.model.selection().selectedClipID(), QStringLiteral("adj"));
  // The adjustment clip is the selected one at this point, so this also shows that the action
  // works on the element's own clip and not on the selection.
  t.act("Clip clip", QStringLiteral("Delete"));
  EXPECT_FALSE(t.model.clip(QStringLiteral("v2")));
  EXPECT_TRUE(t.model.clip(QStringLiteral("v1")));
}

TEST(TimelineAccessibility, AddTransitionAfterAClipFollowsTheCutRule) {
  AccessibleTimeline t;
  // The fixture's crossfade already occupies the only cut and has to go first. The id is copied
  // because it belongs to the snapshot that the removal replaces.
  t.model.removeTransition(QString(t.model.snapshot()->transitions.front().id));
  // v1 starts where the caption ends: its cut is the one before it.
  t.act("Video clip", QStringLiteral("Add transition after this clip"));
  ASSERT_EQ(t.model.snapshot()->transitions.size(), 1u);
  EXPECT_EQ(t.model.snapshot()->transitions.front().right, QStringLiteral("v1"));
  t.model.removeTransition(QString(t.model.snapshot()->transitions.front().id));
  // The adjustment clip meets nothing: the nearest cut elsewhere.
  t.act("Adjustment", QStringLiteral("Add transition after this clip"));
  // One transition and no banner: the action found the cut between the caption and v1 although it
  // was run from a clip on the other track.
  ASSERT_EQ(t.model.snapshot()->transitions.size(), 1u);
  EXPECT_FALSE(t.model.panels().banner());

  // c1 ends at 1 s and c2 starts at 2 s, so this window has no cut anywhere. The action then
  // changes nothing it could report as a transition and explains itself in the banner.
  EditWindow apart{{{"t1", {{"c1", 0, 1}, {"c2", 2, 1}}}}};
  TimelineCanvas canvas(*apart.model, *apart.model);
  QAccessibleInterface* first = QAccessible::queryAccessibleInterface(&canvas)->child(0);
  first->actionInterface()->doAction(QStringLiteral("Add transition after this clip"));
  EXPECT_EQ(apart.model->panels().banner(),
            QStringLiteral("Put two clips end to end on a track to add a transition between them."));
}

TEST(TimelineAccessibility, TransitionActions) {
  AccessibleTimeline t;
  // Sets up what Select has to keep and what it has to change: the clip selection must survive
  // beside the transition's, while the inspector must leave the effects tab for the clip tab.
  t.model.selectClip(QStringLiteral("v2"));
  t.model.panels().chooseInspectorTab(InspectorTab::effects);
  QAccessibleInterface* transition = t.element("Crossfade transition");
  // Shorter than a clip's list: moving and keyframes do not apply, and there is no focus action.
  EXPECT_EQ(transition->actionInterface()->actionNames(),
            (QStringList{"Select", "Remove", QAccessibleActionInterface::pressAction()}));
  transition->actionInterface()->doAction(QStringLiteral("Select"));
  EXPECT_EQ(t.model.selection().selectedTransitionID(), t.model.snapshot()->transitions.front().id);
  EXPECT_EQ(t.model.selection().selectedClipID(), QStringLiteral("v2")) << "the clip selection stays";
  EXPECT_EQ(t.model.panels().inspector(), InspectorTab::clip);
  EXPECT_TRUE(t.element("Crossfade transition")->state().selected);
  t.act("Crossfade", QStringLiteral("Remove"));
  EXPECT_TRUE(t.model.snapshot()->transitions.empty());
  // Four clips remain of the five elements, so removing the transition took its element away too.
  EXPECT_EQ(t.timeline().childCount(), 4);
}

}  // namespace
}  // namespace zoetra
