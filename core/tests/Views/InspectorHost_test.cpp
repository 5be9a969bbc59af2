// The inspector host: the panel of each tab, panels made anew on a tab change, the column's padding,
// colour and rule, and the settings panel as pictures in both themes.
#include <gtest/gtest.h>

#include <QPointer>

#include "App/Model/Panels/WindowPanels.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GPanel.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Views/Inspector/SettingsInspector.h"
#include "Views/InspectorKit.h"

namespace zoetra {
namespace {

// Drives a real inspector host and reads back what it holds: the class and lifetime of the panel,
// its place in the column, and the pixels drawn. A tab change goes through the model's panels,
// never straight to the host, and is followed by settle, because the replaced panel is only
// deleted later and layouts need turns of the event loop. What the host shows is read after that.
// The fixture starts with a project open unless NoProject is passed.
TEST(InspectorHost, ShowsThePanelOfEachTabThatHasOne) {
  testkit::InspectorFixture f(InspectorTab::clip);
  for (InspectorTab tab : allInspectorTabs) {
    f.model().panels().chooseInspectorTab(tab);
    f.settle();
    EXPECT_EQ(f.host().shownTab(), tab);
    QWidget* panel = f.host().panel();
    // A tab not named here is expected to have no panel at all, so a tab that gains one needs its
    // class added. The names come from the meta-object, which spares including every panel's
    // header.
    const char* expected = tab == InspectorTab::settings   ? "zoetra::SettingsInspector"
                           : tab == InspectorTab::frames   ? "zoetra::FramesInspector"
                           : tab == InspectorTab::clip     ? "zoetra::ClipInspector"
                           : tab == InspectorTab::overlays ? "zoetra::OverlaysInspector"
                           : tab == InspectorTab::animate  ? "zoetra::AnimateInspector"
                           : tab == InspectorTab::effects  ? "zoetra::EffectsInspector"
                                                           : nullptr;
    if (expected) {
      ASSERT_NE(panel, nullptr) << rawValue(tab).toStdString();
      EXPECT_STREQ(panel->metaObject()->className(), expected);
      EXPECT_TRUE(panel->isVisible());
      // The search goes through all descendants, so an old panel still waiting for its deferred
      // deletion would be counted as a second one.
      EXPECT_EQ(f.host().findChildren<InspectorPanel*>().size(), 1) << "the old panel is gone";
    } else {
      EXPECT_EQ(panel, nullptr) << rawValue(tab).toStdString();
    }
  }
}

TEST(InspectorHost, ShowsTheSettingsPanelWithoutAProject) {
  testkit::InspectorFixture f(testkit::InspectorFixture::NoProject{});
  ASSERT_NE(f.find<GStatusLine>("empty.note"), nullptr);
  EXPECT_EQ(f.find<GStatusLine>("empty.note")->text(), "Open a video to adjust its GIF settings.");
}

TEST(InspectorHost, APanelIsMadeAnewOnEveryTabChange) {
  testkit::InspectorFixture f;
  auto* advanced = f.find<GDisclosure>("advanced");
  ASSERT_NE(advanced, nullptr);
  EXPECT_FALSE(advanced->expanded());
  testkit::click(advanced->header());
  ASSERT_TRUE(advanced->expanded());
  // A QPointer turns null when its object is destroyed, so the check below proves deletion and not
  // mere hiding. Comparing addresses would not do, since a new panel may be given the old one's
  // memory.
  QPointer<QWidget> first = f.host().panel();
  f.model().panels().chooseInspectorTab(InspectorTab::frames);
  f.settle();
  f.model().panels().chooseInspectorTab(InspectorTab::settings);
  f.settle();
  EXPECT_TRUE(first.isNull());
  ASSERT_NE(f.find<GDisclosure>("advanced"), nullptr);
  EXPECT_FALSE(f.find<GDisclosure>("advanced")->expanded());
}

TEST(InspectorHost, PadsThePanelAndDrawsTheColumnInTheThemesPanelColour) {
  testkit::InspectorFixture f;
  QWidget* panel = f.host().panel();
  const QPoint at = panel->mapTo(&f.host(), QPoint(0, 0));
  EXPECT_EQ(at, QPoint(InspectorHost::horizontalPadding, InspectorHost::topPadding));
  EXPECT_EQ(panel->width(), testkit::InspectorFixture::columnWidth - 2 * InspectorHost::horizontalPadding);
  // The rule is one point wide, down the left edge over the host's full height, so the pixel at x
  // 0 read below lies on it.
  EXPECT_EQ(f.host().rule().geometry(), QRect(0, 0, 1, f.host().height()));
  EXPECT_TRUE(f.host().rule().vertical());

  // A probe in the top padding, clear of the rule, follows the theme without a tab change.
  const QPoint probe(InspectorHost::horizontalPadding + 40, InspectorHost::topPadding / 2);
  for (bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    const QImage image = testkit::grab(f.host());
    EXPECT_TRUE(testkit::sameColour(image.pixelColor(probe), ZoetraThemeManager::shared().palette().panel()))
        << (dark ? "dark" : "light");
    EXPECT_TRUE(
        testkit::sameColour(image.pixelColor(0, 200), ZoetraThemeManager::shared().palette().borderSubtle()))
        << "the rule";
  }
}

TEST(InspectorHost, ScrollsATallPanelToItsBottomPadding) {
  testkit::InspectorFixture f;
  // Low enough that the opened disclosure makes the column taller than the viewport, which the
  // first check confirms before the padding is measured.
  f.host().resize(testkit::InspectorFixture::columnWidth, 300);
  testkit::click(f.find<GDisclosure>("advanced")->header());
  f.settle();
  GScrollView& scroll = f.host().scrollView();
  QWidget& column = *scroll.content();
  EXPECT_GT(column.height(), scroll.viewport()->height());
  const QWidget* panel = f.host().panel();
  // Measured in the column's own coordinates, so the scroll position does not matter.
  EXPECT_EQ(column.height() - (panel->y() + panel->height()), InspectorHost::bottomPadding);
}

TEST(InspectorHost, PicturesOfTheSettingsPanel) {
  // Thirty frames a second alternate 3 and 4 centiseconds: the note shows.
  testkit::InspectorFixture f;
  f.apply({{"op", "output.set"}, {"fps_num", 30}, {"fps_den", 1}, {"dither", "floyd_steinberg"}});
  testkit::click(f.find<GDisclosure>("advanced")->header());
  f.settle();
  for (bool dark : {false, true}) {
    // The picture helper makes its own checks of the column's colour and of whole rows; this line
    // only adds that an image came back.
    const QImage image = testkit::picture(f.host(), "settings-inspector", dark);
    EXPECT_FALSE(image.isNull());
  }
}

}  // namespace
}  // namespace zoetra
