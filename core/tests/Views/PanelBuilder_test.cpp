// The panel builder: widgets kept by key and kind and updated in place, remade when what they are
// made with changes, deleted when left out; write actions of their own run; runs at most once per
// turn. Then the settings panel under a person's hands: a slider drag and typed text.
#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "DesignSystem/Components/GInspector.h"
#include "DesignSystem/Components/GNumberField.h"
#include "DesignSystem/Components/GSlider.h"
#include "DesignSystem/Components/GTooltip.h"
#include "Views/InspectorKit.h"

namespace zoetra {
namespace {

// A panel whose content a test scripts.
class ScriptedPanel : public InspectorPanel {
 public:
  // The first run happens here, so a test can look widgets up as soon as the panel exists. The
  // script is stored before the body starts, which the run needs because it calls build(). The
  // fixed size gives the layout tests a known width.
  explicit ScriptedPanel(std::function<void(PanelBuilder&)> script) : script_(std::move(script)) {
    resize(320, 600);
    rebuildNow();
    show();
  }

 protected:
  // Runs the script anew on each rebuild. Scripts capture the test's locals by reference, so a
  // test changes a local, rebuilds, and gets the new description; those locals are declared before
  // the panel so that they outlive it.
  void build(PanelBuilder& builder) override { script_(builder); }

 private:
  std::function<void(PanelBuilder&)> script_;
};

// The second pass picks up work that was queued while the first one ran.
void turn() {
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

TEST(PanelBuilder, KeepsAWidgetByKeyAndKindAndRemakesItWhenWhatItIsMadeWithChanges) {
  qint64 value = 10;
  QString label = "Count";
  ScriptedPanel panel([&](PanelBuilder& b) { b.stepper("count", {label, value, 0, 100, 1, {}}, {}); });
  // A QPointer turns null when its widget is deleted, which lets the test tell a kept widget from
  // a replaced one without touching freed memory.
  QPointer<GStepperField> first = panel.find<GStepperField>("count");
  ASSERT_TRUE(first);
  value = 20;
  panel.rebuildNow();
  EXPECT_EQ(panel.find<GStepperField>("count"), first.data());
  EXPECT_EQ(first->value(), 20);
  EXPECT_EQ(first->entry().text(), "20");
  // The value is updated in place, but the label is part of what the stepper is made with, so
  // changing it replaces the widget under the same key. No turn passes before the checks: the old
  // one is gone when the rebuild returns.
  label = "Total";
  panel.rebuildNow();
  GStepperField* second = panel.find<GStepperField>("count");
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(first.isNull()) << "the replaced widget is deleted";
  EXPECT_EQ(second->accessibleName(), "Total");
}

TEST(PanelBuilder, LeavesOutUndescribedKeysAndFollowsTheDescribedOrder) {
  QStringList keys = {"a", "b", "c", "d"};
  ScriptedPanel panel([&](PanelBuilder& b) {
    b.vstack("list", 4, {}, [&] {
      for (const QString& key : keys) b.status(key, key, GBadgeTone::neutral);
    });
  });
  QPointer<QWidget> b = panel.widget("b");
  QPointer<QWidget> d = panel.widget("d");
  // "b" is dropped and "d" moves from the last place to the first. The count of 3 below shows that
  // the layout keeps no leftover item for the removed widget.
  keys = {"d", "a", "c"};
  panel.rebuildNow();
  EXPECT_TRUE(b.isNull());
  EXPECT_EQ(panel.widget("d"), d.data()) << "a moved widget is kept";
  QLayout& layout = *panel.widget("list")->layout();
  ASSERT_EQ(layout.count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(layout.itemAt(i)->widget(), panel.widget(keys[i])) << i;
}

TEST(PanelBuilder, AContainerRemadeForANewTitleKeepsItsChildren) {
  QString title = "Select frames";
  ScriptedPanel panel([&](PanelBuilder& b) {
    b.section("selection", title, QString("selection"), [&] {
      b.stepper("delay", {"Delay", 100, 20, 1000, 10, {}}, {});
    });
  });
  QPointer<QWidget> section = panel.widget("selection");
  QPointer<GStepperField> stepper = panel.find<GStepperField>("delay");
  // Leaves an edit open in the stepper, the state a person would be in when a selection change
  // retitles the section around it.
  testkit::typeWithoutCommit(*stepper, "250");
  title = "3 selected";
  panel.rebuildNow();
  turn();
  EXPECT_TRUE(section.isNull());
  ASSERT_TRUE(stepper);
  EXPECT_EQ(panel.find<GStepperField>("delay"), stepper.data());
  EXPECT_TRUE(panel.widget("selection")->isAncestorOf(stepper));
  // Qt hides a widget when it is given a new parent, so a child moved into the new section has to
  // be shown again.
  EXPECT_TRUE(stepper->isVisible());
}

TEST(PanelBuilder, WriteActionsSeeTheValuesOfTheirRunAndBringAnotherRun) {
  int shown = 1;
  std::vector<int> pressed;
  // The action copies the value at the time of the run. The button is kept across runs, so its
  // action must be replaced: after the second run a press records 2, not the 1 of the first.
  ScriptedPanel panel(
      [&](PanelBuilder& b) { b.button("go", {"Go"}, [&pressed, at = shown] { pressed.push_back(at); }); });
  shown = 2;
  panel.rebuildNow();
  // Counted after the manual rebuild, so the one further run can come from the press alone, and it
  // arrives with the next turn.
  const int runs = panel.runs();
  testkit::click(*panel.widget("go"));
  EXPECT_EQ(pressed, std::vector<int>{2});
  turn();
  EXPECT_EQ(panel.runs(), runs + 1);
}

TEST(PanelBuilder, RunsAtMostOncePerTurn) {
  ScriptedPanel panel([](PanelBuilder& b) { b.valueField("v", "1"); });
  const int runs = panel.runs();
  panel.scheduleRebuild();
  panel.scheduleRebuild();
  panel.scheduleRebuild();
  // Scheduling does not run anything on the spot; the three requests are merged into the single
  // run that the turn brings.
  EXPECT_EQ(panel.runs(), runs);
  turn();
  EXPECT_EQ(panel.runs(), runs + 1);
}

TEST(PanelBuilder, StatesEnabledAndTooltipAnewOnEveryRun) {
  bool enabled = false;
  QString tip = "First";
  ScriptedPanel panel([&](PanelBuilder& b) {
    b.row("row", "Rate", [&] {
       // The tooltip is set on the stepper but the enabled state on the row around it. Qt disables
       // children along with their parent, so the stepper reports the row's state.
       b.stepper("rate", {"Rate", 1, 1, 50, 1, {}}, {}).tooltip(tip);
     }).enabled(enabled);
  });
  QWidget* stepper = panel.widget("rate");
  auto* row = qobject_cast<GInspectorRow*>(panel.widget("row"));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(&row->control(), stepper);
  EXPECT_FALSE(stepper->isEnabled());
  QPointer<GTooltip> tooltip = GTooltip::of(*stepper);
  ASSERT_TRUE(tooltip);
  EXPECT_EQ(tooltip->text(), "First");

  enabled = true;
  panel.rebuildNow();
  EXPECT_TRUE(stepper->isEnabled());
  EXPECT_EQ(GTooltip::of(*stepper), tooltip.data()) << "an unchanged text keeps its tooltip";

  // A new text replaces the tooltip object, and the accessible description follows it. An empty
  // text, tested next, removes both.
  tip = "Second";
  panel.rebuildNow();
  EXPECT_TRUE(tooltip.isNull());
  ASSERT_NE(GTooltip::of(*stepper), nullptr);
  EXPECT_EQ(GTooltip::of(*stepper)->text(), "Second");
  EXPECT_EQ(stepper->accessibleDescription(), "Second");

  tip.clear();
  panel.rebuildNow();
  EXPECT_EQ(GTooltip::of(*stepper), nullptr);
  EXPECT_TRUE(stepper->accessibleDescription().isEmpty());
}

TEST(PanelBuilder, ARowTakesANewControlWhenItsKindChanges) {
  bool calculated = true;
  ScriptedPanel panel([&](PanelBuilder& b) {
    // The key "count" stays while the kind of widget changes, so the field is remade. The row's
    // own title is unchanged, so the row is kept and must take the new widget as its control.
    b.row("row", "Frame Count", [&] {
      if (calculated)
        b.valueField("count", "24");
      else
        b.stepper("count", {"Frame Count", 24, 1, 10000, 1, {}}, {});
    });
  });
  QPointer<QWidget> row = panel.widget("row");
  QPointer<QWidget> field = panel.widget("count");
  calculated = false;
  panel.rebuildNow();
  turn();
  EXPECT_EQ(panel.widget("row"), row.data());
  EXPECT_TRUE(field.isNull());
  EXPECT_EQ(&static_cast<GInspectorRow*>(row.data())->control(), panel.widget("count"));
  EXPECT_TRUE(panel.widget("count")->isVisible());
}

TEST(PanelBuilder, AnHstackPacksItsChildrenAtTheLeadingEdgeOnEveryRun) {
  bool both = true;
  ScriptedPanel panel([&](PanelBuilder& b) {
    b.hstack("actions", 8, [&] {
      b.button("drop", {"Drop", "minus.circle"}, {});
      if (both) b.button("reset", {"Reset"}, {});
    });
  });
  // Going from two buttons to one and back checks that a kept layout neither spreads a lone button
  // nor loses the spacing later.
  for (bool second : {true, false, true}) {
    both = second;
    panel.rebuildNow();
    turn();
    QWidget* drop = panel.widget("drop");
    EXPECT_EQ(drop->x(), 0);
    if (second) {
      // QRect::right() is left + width - 1, so the next free pixel is right + 1, and the gap of 8
      // comes on top. A button 60 wide ends at 59, and its neighbour starts at 68.
      EXPECT_EQ(panel.widget("reset")->x(), drop->geometry().right() + 1 + 8);
    }
  }
}

TEST(PanelBuilder, AStretchedChildTakesTheRoomBeforeTheChildrenAfterIt) {
  int stretch = 1;
  ScriptedPanel panel([&](PanelBuilder& b) {
    b.hstack("title", 8, [&] {
      b.custom<QWidget>("name", "name", [] {
         auto* name = new QWidget;
         // The size policy is the same in all three runs, so the badge's place depends on the
         // stretch factor alone. Returning to 1 at the end checks that the factor is also set on a
         // widget that was kept.
         name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
         return name;
       }).stretch(stretch);
      b.button("badge", {"Badge"}, {});
    });
  });
  QWidget* stack = panel.widget("title");
  for (int factor : {1, 0, 1}) {
    stretch = factor;
    panel.rebuildNow();
    turn();
    QWidget* badge = panel.widget("badge");
    if (factor) {
      EXPECT_EQ(badge->geometry().right(), stack->width() - 1) << "pushed to the trailing edge";
    } else {
      EXPECT_LT(badge->geometry().right(), stack->width() - 40) << "packed after the name";
    }
  }
}

// --- The settings panel under a person's hands ---

TEST(PanelBuilderInUse, DraggingSpeedKeepsOneSliderAndLeavesOneUndoStep) {
  testkit::InspectorFixture f;
  QPointer<GSlider> speed = f.find<GSlider>("speed_pct");
  ASSERT_TRUE(speed);
  ASSERT_EQ(speed->value(), 100);
  int publications = 0;
  QObject::connect(&f.model(), &DocumentWindowSlices::snapshotChanged, [&] { ++publications; });
  // The callback settles during the drag, so the panel rebuilds while the slider is still held. If
  // a rebuild replaced the slider, the drag would lose the widget it is working on.
  testkit::drag(*speed, 100, 150, 5, [&] {
    f.settle();
    EXPECT_EQ(f.find<GSlider>("speed_pct"), speed.data());
  });
  f.settle();
  EXPECT_GE(publications, 5);
  ASSERT_TRUE(speed);
  EXPECT_EQ(speed->value(), 150);
  EXPECT_EQ(f.model().snapshot()->output.speedPct, 150);
  // The model is published at least five times on the way from 100 to 150, but these changes must
  // merge into one step, so that a single undo takes back the whole drag.
  ASSERT_EQ(f.undo().count(), 1);
  EXPECT_EQ(f.undo().text(0), "Change Speed");
}

TEST(PanelBuilderInUse, TypedTextSurvivesAnUnrelatedPublication) {
  testkit::InspectorFixture f;
  GStepperField* loops = f.find<GStepperField>("loop_count");
  ASSERT_NE(loops, nullptr);
  testkit::typeWithoutCommit(*loops, "7");
  const int runs = f.panel()->runs();
  // Changes another setting while "7" is typed but not committed. The run count proves that the
  // panel was rebuilt, so the text survived a real run and was not overwritten with the stored
  // loop count.
  f.apply({{"op", "output.set"}, {"colors", 64}});
  EXPECT_GT(f.panel()->runs(), runs);
  EXPECT_EQ(f.find<GSlider>("colors")->value(), 64);
  EXPECT_EQ(f.find<GStepperField>("loop_count"), loops);
  EXPECT_EQ(loops->entry().text(), "7");
  // Return commits the text that was kept, and only then is 7 expected in the snapshot.
  QTest::keyClick(&loops->entry(), Qt::Key_Return);
  f.settle();
  EXPECT_EQ(f.model().snapshot()->output.loopCount, 7);
}

}  // namespace
}  // namespace zoetra
