// The promotion panel over a fake model: which items it offers, their buttons and names, the status
// lines, when it fetches and reports what it showed, and what opening an item does.
#include <gtest/gtest.h>

#include <QTest>

#include "Beaconry/ZoetraMorePanel.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GInspector.h"
#include "DesignSystem/Components/GWidget.h"
#include "FakeFeedbackModel.h"
#include "RecordingUrlHandler.h"
#include "SpokenName.h"
#include "ViewPictures.h"

namespace zoetra {
namespace {

using Reports = std::vector<std::string>;

beaconry::PromoItem item(std::string id, std::vector<std::string> platforms = {},
                         std::string url = "https://example.com/app", std::optional<std::string> cta = {},
                         std::string description = {}) {
  beaconry::PromoItem made;
  made.id = id;
  made.title = "Title " + id;
  made.description = std::move(description);
  made.url = std::move(url);
  made.cta = std::move(cta);
  made.platforms = std::move(platforms);
  return made;
}

beaconry::PromoPanel panel(std::vector<beaconry::PromoItem> items, std::string description = "Made by us") {
  return beaconry::PromoPanel{"panel", "More apps", std::move(description), "2026-01-01T00:00:00Z",
                              std::move(items)};
}

struct Panel {
  FakeFeedbackModel model;
  std::unique_ptr<ZoetraMorePanel> view;

  explicit Panel(std::optional<beaconry::PromoPanel> offered) {
    G::installWidgetLayer();
    model.promos = std::move(offered);
    view = std::make_unique<ZoetraMorePanel>(model);
    view->resize(480, 400);
    view->show();
  }

  QList<GInspectorRow*> rows() const {
    return view->section() ? view->section()->findChildren<GInspectorRow*>() : QList<GInspectorRow*>{};
  }
  GButton& button(int row) const { return *qobject_cast<GButton*>(&rows().at(row)->control()); }
  QStringList lines() const {
    QStringList texts;
    if (view->section()) {
      for (GStatusLine* line : view->section()->findChildren<GStatusLine*>()) texts << line->text();
    }
    return texts;
  }
  bool collapsed() const { return view->maximumHeight() == 0; }
};

TEST(PromotionPanel, OffersItemsForThisPlatformWhoseLinksMayOpen) {
  struct Case {
    std::string id;
    std::vector<std::string> platforms;
    std::string url;
    bool offered;
  };
  const Case cases[] = {
      {"any", {}, "https://example.com/any", true},
      {"ours", {"linux"}, "https://example.com/ours", true},
      {"among", {"windows", "linux"}, "https://example.com/among", true},
      {"other", {"macos"}, "https://example.com/other", false},
      {"capital", {"Linux"}, "https://example.com/capital", false},
      {"plain web", {}, "http://example.com/plain", false},
      {"store", {}, "market://details?id=app", true},
  };
  std::vector<beaconry::PromoItem> items;
  QStringList expectedRows;
  std::string expectedIds;
  for (const Case& c : cases) {
    items.push_back(item(c.id, c.platforms, c.url));
    if (!c.offered) continue;
    expectedRows << QString::fromStdString("Title " + c.id);
    expectedIds += (expectedIds.empty() ? "" : ",") + c.id;
  }
  Panel shown(panel(items));
  QStringList rows;
  for (GInspectorRow* row : shown.rows()) rows << row->label().text();
  EXPECT_EQ(rows, expectedRows);
  EXPECT_EQ(shown.model.reports, Reports{"promoShown panel [" + expectedIds + "]"});
  EXPECT_EQ(shown.view->section()->header()->text(), "MORE APPS");
}

TEST(PromotionPanel, AButtonIsTitledByItsCallToActionElseOpenAndNamedWithTheItem) {
  Panel shown(panel({item("a", {}, "https://example.com/a", "Get it"), item("b")}));
  ASSERT_EQ(shown.rows().size(), 2);
  EXPECT_EQ(shown.button(0).title(), "Get it");
  EXPECT_EQ(spoken(shown.button(0)), "Get it Title a");
  EXPECT_EQ(shown.button(1).title(), "Open");
  EXPECT_EQ(spoken(shown.button(1)), "Open Title b");
}

TEST(PromotionPanel, StatusLinesOnlyForDescriptionsThatSaySomething) {
  struct Case {
    const char* what;
    beaconry::PromoPanel offered;
    QStringList lines;
  };
  const Case cases[] = {
      {"described panel and item",
       panel({item("a", {}, "https://example.com/a", {}, "An editor")}),
       {"Made by us", "An editor"}},
      {"nothing described", panel({item("a"), item("b")}, ""), {}},
      {"every item left out",
       panel({item("a", {"macos"}), item("b", {}, "http://example.com")}),
       {"Made by us"}},
  };
  for (const Case& c : cases) {
    Panel shown(c.offered);
    ASSERT_NE(shown.view->section(), nullptr) << c.what;
    EXPECT_FALSE(shown.collapsed()) << c.what;
    EXPECT_EQ(shown.lines(), c.lines) << c.what;
  }
}

TEST(PromotionPanel, NoPanelTakesNoRoom) {
  Panel shown(std::nullopt);
  EXPECT_EQ(shown.model.promoFetches, 1);
  EXPECT_EQ(shown.view->section(), nullptr);
  EXPECT_TRUE(shown.collapsed());
  EXPECT_TRUE(shown.view->isVisible()) << "an empty panel still hears when it comes on screen";
  EXPECT_TRUE(shown.model.reports.empty());
}

TEST(PromotionPanel, UsageOffHidesAtOnceAndOnFetchesAndReportsAgain) {
  Panel shown(panel({item("a")}));
  shown.model.setSharing(false, true);
  EXPECT_EQ(shown.view->section(), nullptr);
  EXPECT_TRUE(shown.collapsed());
  EXPECT_EQ(shown.model.promoFetches, 1) << "nothing is fetched with usage off";

  shown.model.setSharing(false, false);
  EXPECT_EQ(shown.model.promoFetches, 1) << "only usage is the key";
  shown.model.setSharing(true, false);
  EXPECT_EQ(shown.model.promoFetches, 2);
  ASSERT_NE(shown.view->section(), nullptr);
  EXPECT_EQ(shown.model.reports, (Reports{"promoShown panel [a]", "promoShown panel [a]"}));
}

TEST(PromotionPanel, EachAppearanceFetchesAndReportsOnce) {
  Panel shown(panel({item("a")}));
  shown.view->hide();
  shown.view->show();
  EXPECT_EQ(shown.model.promoFetches, 2);
  EXPECT_EQ(shown.model.reports, (Reports{"promoShown panel [a]", "promoShown panel [a]"}));

  // A panel that arrives while the view is away is not reported until the view is back.
  shown.model.holdFetches = true;
  shown.model.setSharing(false, true);
  shown.view->hide();
  shown.model.setSharing(true, true);
  EXPECT_TRUE(shown.model.heldPromoFetches.empty()) << "no fetch while off screen";
  shown.view->show();
  ASSERT_EQ(shown.model.heldPromoFetches.size(), 1u);
  shown.view->hide();
  shown.model.heldPromoFetches[0](panel({item("late")}));
  EXPECT_EQ(shown.view->section(), nullptr) << "the answer of a run whose view went away is dropped";
  EXPECT_EQ(shown.model.reports.size(), 2u);
}

TEST(PromotionPanel, OpeningReportsThenHandsTheLinkToTheDesktopEvenWhenTheReportFails) {
  for (bool fails : {false, true}) {
    Panel shown(panel({item("a", {}, "https://example.com/a?x=1")}));
    RecordingUrlHandler desktop(shown.model.reports, {QStringLiteral("https")});
    shown.model.reports.clear();
    shown.model.reportsFail = fails;
    QTest::mouseClick(&shown.button(0), Qt::LeftButton);
    EXPECT_EQ(shown.model.reports, (Reports{"promoClicked panel a", "open https://example.com/a?x=1"}))
        << fails;
  }
}

TEST(PromotionPanel, ALinkThatFormsNoAddressOpensNothing) {
  // Accepted by the link rule, but its escape is no escape.
  Panel shown(panel({item("a", {}, "https://example.com/%zz")}));
  RecordingUrlHandler desktop(shown.model.reports, {QStringLiteral("https")});
  ASSERT_EQ(shown.rows().size(), 1);
  shown.model.reports.clear();
  QTest::mouseClick(&shown.button(0), Qt::LeftButton);
  EXPECT_TRUE(shown.model.reports.empty());
}

TEST(PromotionPanel, Pictures) {
  G::installWidgetLayer();
  FakeFeedbackModel model;
  model.promos = panel({item("a", {}, "https://example.com/a", "Get the App", "Record your screen as a GIF."),
                        item("b", {"linux"}, "https://example.com/b", {}, "Guides and examples.")},
                       "Other things we make.");
  const auto make = [&] { return new ZoetraMorePanel(model); };
  savePictures(
      "promotion-panel", 520, make, [](const QImage& picture, const QWidget& shown, const QWidget& backdrop) {
        const GInspectorSection* section = static_cast<const ZoetraMorePanel&>(shown).section();
        ASSERT_NE(section, nullptr);
        // The section's card stands 2 pixels in from its top and bottom; its surface shows in its padding.
        const QRect surface = testkit::areaIn(*section, backdrop);
        const int middle = surface.height() / 2;
        expectColourAt(picture, surface,
                       {{6, middle}, {-7, middle}, {surface.width() / 2, 8}, {surface.width() / 2, -9}},
                       G::palette().surface());
        const auto rows = section->findChildren<GInspectorRow*>();
        const auto lines = section->findChildren<GStatusLine*>();
        EXPECT_EQ(rows.size(), 2);
        EXPECT_EQ(lines.size(), 3);
        std::vector<const QWidget*> written{section->header()};
        for (const GInspectorRow* row : rows) written.insert(written.end(), {&row->label(), &row->control()});
        written.insert(written.end(), lines.begin(), lines.end());
        for (const QWidget* widget : written)
          EXPECT_TRUE(testkit::writtenIn(picture, testkit::areaIn(*widget, backdrop)))
              << widget->metaObject()->className() << " " << widget->accessibleName().toStdString();
      });
}

}  // namespace
}  // namespace zoetra
