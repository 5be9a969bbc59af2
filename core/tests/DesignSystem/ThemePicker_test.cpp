// Title-bar views and the theme picker: rule heights, click-through, card geometry, rows, the mode
// and family rules through the shared manager, accessibility and the pictures.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "ComponentKit.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GComponentShowcase.h"
#include "DesignSystem/Components/GEffects.h"
#include "DesignSystem/Components/GThemePicker.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Components/ZoetraTitlebar.h"
#include "DesignSystem/Effects/ZoetraEffects.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Support/WidgetKit.h"

using namespace zoetra;

namespace {

// The shared manager lives as long as the process, so a choice made in one test is still in force
// in the next unless it is put back.
ZoetraThemeManager& manager() { return ZoetraThemeManager::shared(); }

// Leaves the manager's choice as the tests found it: zoetra, light, the transient light theme.
struct ChoiceScope {
  // The transient theme must come last, because selecting a family or a mode ends any transient
  // theme. In another order the tests that follow would not run under it.
  ~ChoiceScope() {
    manager().selectFamily(ZoetraThemeFamily::zoetra);
    manager().selectMode(ZoetraThemeMode::light);
    manager().selectTransient({ZoetraThemeFamily::zoetra, false});
  }
};

// Returns null when the picker has no card for the family, so check the result before using it.
GThemeCard* card(GThemePicker& picker, ZoetraThemeFamily family) {
  for (GThemeCard* card : picker.cards())
    if (card->family() == family) return card;
  return nullptr;
}

}  // namespace

TEST(Titlebar, ruleIsOneDevicePixel) {
  struct Case {
    std::optional<qreal> ratio;
    qreal height;
  };
  // The rule is 1 divided by the device pixel ratio, so a ratio of 3 gives a third. An unknown
  // ratio counts as 2 and gives 0.5, while ratios below 1 and NaN give a full 1.0.
  for (const Case& c : {Case{1.0, 1.0}, Case{2.0, 0.5}, Case{3.0, 1.0 / 3}, Case{std::nullopt, 0.5},
                        Case{0.5, 1.0}, Case{std::nan(""), 1.0}})
    EXPECT_DOUBLE_EQ(ZoetraTitlebarBackgroundView::ruleHeight(c.ratio), c.height);

  QWidget window;
  window.resize(300, 40);
  auto* background = new ZoetraTitlebarBackgroundView(&window);
  background->setGeometry(window.rect());
  // Until the window is shown there is no ratio to go by, so the height for an unknown one
  // applies. Showing it yields 1.0, and the pixel checks below count on that.
  EXPECT_DOUBLE_EQ(background->ruleHeight(), 0.5) << "not yet in a shown window";
  window.show();
  EXPECT_DOUBLE_EQ(background->ruleHeight(), 1.0);
  const QImage image = testkit::grab(*background);
  const ZoetraPalette& colours = G::palette();
  // The view is 40 high, so row 39 is the last one and holds the rule; row 38 just above it must
  // already be plain panel colour.
  EXPECT_EQ(image.pixelColor(150, 39), colours.borderSubtle());
  EXPECT_EQ(image.pixelColor(150, 38), colours.panel());
}

TEST(Titlebar, clicksReachTheWidgetBeneath) {
  // The counter is the parent of both views. A press it counts has therefore passed through the
  // view on top of it.
  testkit::PressCounter window;
  window.resize(400, 60);
  auto* wordmark = new ZoetraTitlebarWordmarkView(&window);
  // The wordmark covers x from 100 to 299 and the background x from 0 to 99. They do not overlap,
  // so each click below tests one view alone; click points are relative to the view, so (100, 20)
  // in the wordmark is (200, 30) in the window.
  wordmark->setGeometry(100, 10, 200, 40);
  auto* background = new ZoetraTitlebarBackgroundView(&window);
  background->setGeometry(0, 0, 100, 60);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::mouseClick(wordmark, Qt::LeftButton, {}, QPoint(100, 20));
  QTest::mouseClick(background, Qt::LeftButton, {}, QPoint(50, 30));
  EXPECT_EQ(window.presses, 2);
  for (QWidget* view : {static_cast<QWidget*>(wordmark), static_cast<QWidget*>(background)}) {
    // Both views are decoration, so accessibility tools must find them marked as invisible even
    // while they are on screen.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->state().invisible);
  }
}

TEST(Titlebar, wordmarkIs18HighInTextSecondary) {
  ASSERT_FALSE(ZoetraTitlebarWordmarkView::artwork().isNull());
  ZoetraTitlebarWordmarkView wordmark;
  // At 18 high the artwork is 18 * 192 / 60 = 57.6 wide, and a tolerance of 1 accepts either way
  // of rounding it.
  const QSize size = wordmark.sizeHint();
  EXPECT_EQ(size.height(), 18);
  EXPECT_NEAR(size.width(), 18 * 192 / 60.0, 1);  // the artwork's 192 × 60 view box
  for (bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    wordmark.resize(size);
    const QImage image = testkit::grab(wordmark);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        // Pixels at the edge of a shape are only partly covered, and their colour is not reliable,
        // so only nearly opaque ones are compared.
        if (pixel.alpha() < 250) continue;
        ++inked;
        // Building the colours from rgb() drops their alpha, so the comparison is about hue and
        // lightness alone.
        EXPECT_TRUE(testkit::sameColour(QColor(pixel.rgb()), QColor(G::palette().textSecondary().rgb())));
      }
    // Without this, a wordmark that drew nothing would pass, because the loop would have no pixel
    // to compare.
    EXPECT_GT(inked, 20);
  }
}

TEST(ThemePicker, cardsShareTheWidth) {
  struct Case {
    int width, columns, card;
  };
  // The widths fit 4 taken off once and 12 between cards, rounded down: (501 - 4 - 24) / 3 = 157
  // and (572 - 4 - 36) / 4 = 133. Zero or negative columns count as one, giving 497, and a width
  // too small for its columns still yields 1.
  for (const Case& c :
       {Case{501, 3, 157}, Case{572, 4, 133}, Case{501, 0, 497}, Case{501, -2, 497}, Case{10, 4, 1}})
    EXPECT_EQ(GThemePicker::cardWidth(c.width, c.columns), c.card) << c.width << " " << c.columns;
  // A thumbnail is three quarters as high as it is wide: 157 * 0.75 = 117.75.
  EXPECT_DOUBLE_EQ(GThemePicker::thumbnailHeight(157), 117.75);

  // Eight cards in three columns make rows of 3, 3 and 2, so one filler takes the ninth place. It
  // has a card's width but a height of 1, which keeps the last row aligned without making it
  // taller.
  GThemePicker three(501, 3);
  EXPECT_EQ(three.cards().size(), 8u);
  ASSERT_EQ(three.fillers().size(), 1u);
  EXPECT_EQ(three.fillers()[0]->size(), QSize(157, 1));
  EXPECT_DOUBLE_EQ(three.cards()[0]->thumbnailRect().height(), 117.75);
  EXPECT_EQ(three.cards()[0]->sizeHint().width(), 157);
  const auto rows = GThemePicker::rows(3);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2], (std::vector{ZoetraThemeFamily::catppuccin, ZoetraThemeFamily::greyscale}));
  // Zero columns count as one, so each of the eight families gets a row of its own.
  EXPECT_EQ(GThemePicker::rows(0).size(), 8u);
  GThemePicker none(501, 0);
  EXPECT_EQ(none.columns(), 1);
  EXPECT_TRUE(none.fillers().empty());
  // Eight cards fill two rows of four exactly, so no filler is needed.
  GThemePicker four(572, 4);
  EXPECT_TRUE(four.fillers().empty());
  EXPECT_EQ(four.cards()[7]->sizeHint().width(), 133);
}

TEST(ThemePicker, modeInForceMakesNoCall) {
  // Declared first so that its destructor restores the choice on every way out, including a failed
  // ASSERT that returns early.
  ChoiceScope restore;
  manager().selectMode(ZoetraThemeMode::light);
  GThemePicker picker(501, 3);
  // The buttons stand in the order light, dark, system, and the indices below depend on it.
  const auto& buttons = picker.modeSwitch().buttons();
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_TRUE(buttons[0]->isOn());
  EXPECT_FALSE(buttons[2]->isOn());
  picker.show();
  // Created after the setup, so it counts only what the clicks cause.
  QSignalSpy changes(&manager(), &ZoetraThemeManager::themeDidChange);
  // The manager activates even when the mode it already has is selected again, so a count of 0
  // shows that the picker itself holds the call back.
  QTest::mouseClick(buttons[0], Qt::LeftButton);
  EXPECT_EQ(changes.count(), 0);
  QTest::mouseClick(buttons[1], Qt::LeftButton);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(manager().mode(), ZoetraThemeMode::dark);
  EXPECT_TRUE(picker.dark());
  EXPECT_TRUE(buttons[1]->isOn());
  EXPECT_TRUE(picker.cards()[3]->dark()) << "thumbnails follow the darkness";
  EXPECT_EQ(buttons[2]->accessibleHint(),
            QStringLiteral("Switch between the current theme's light and dark mode with the system"));
}

TEST(ThemePicker, currentFamilyStillSelectsThenKeepsTheShownDarkness) {
  ChoiceScope restore;
  manager().selectFamily(ZoetraThemeFamily::dracula);
  manager().selectMode(ZoetraThemeMode::light);
  // A transient dark theme: the picker shows dark while the chosen mode is light.
  manager().selectTransient({ZoetraThemeFamily::dracula, true});
  GThemePicker picker(501, 3);
  picker.show();
  EXPECT_TRUE(picker.dark());
  // The card is looked up after the transient theme is set; it counts as current because it
  // matches the family, whatever the darkness.
  GThemeCard* dracula = card(picker, ZoetraThemeFamily::dracula);
  ASSERT_TRUE(dracula);
  EXPECT_TRUE(dracula->isCurrent());
  // The click selects dracula again, which ends the transient theme and would show light under the
  // light mode. The picker was showing dark before the click, so it then selects dark mode to keep
  // what the user saw.
  QTest::mouseClick(dracula, Qt::LeftButton);
  EXPECT_EQ(manager().family(), ZoetraThemeFamily::dracula);
  EXPECT_EQ(manager().mode(), ZoetraThemeMode::dark) << "the family change showed light, so dark was asked";
  EXPECT_TRUE(manager().palette().isDark());

  // Darkness unchanged by the family: the mode stays as it is.
  manager().selectMode(ZoetraThemeMode::system);
  // Read from the manager instead of assumed, since system mode follows whatever appearance is
  // reported where the tests run.
  const bool systemDark = manager().palette().isDark();
  GThemeCard* gruvbox = card(picker, ZoetraThemeFamily::gruvbox);
  // This card is chosen with the keyboard: it needs the focus first, and Space must do the same as
  // a click.
  gruvbox->setFocus();
  QTest::keyClick(gruvbox, Qt::Key_Space);
  EXPECT_EQ(manager().family(), ZoetraThemeFamily::gruvbox);
  EXPECT_EQ(manager().mode(), ZoetraThemeMode::system);
  EXPECT_EQ(manager().palette().isDark(), systemDark);
  EXPECT_TRUE(gruvbox->isCurrent());
  EXPECT_FALSE(dracula->isCurrent());
}

TEST(ThemePicker, accessibility) {
  ChoiceScope restore;
  manager().selectFamily(ZoetraThemeFamily::catppuccin);
  GThemePicker picker(572, 4);
  QAccessibleInterface* container = QAccessible::queryAccessibleInterface(&picker);
  ASSERT_TRUE(container);
  EXPECT_EQ(container->text(QAccessible::Name), QStringLiteral("Themes"));
  for (GThemeCard* each : picker.cards()) {
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(each);
    EXPECT_EQ(element->text(QAccessible::Name), displayName(each->family()) + QStringLiteral(" theme"));
    // Compared for every card, so the test fails both when the current card is not marked as
    // selected and when another one is.
    EXPECT_EQ(element->state().selected, each->family() == ZoetraThemeFamily::catppuccin);
  }
}

TEST(ThemePicker, pictures) {
  for (bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
    // The same two layouts as in cardsShareTheWidth, each drawn in light and dark, which makes
    // four pictures.
    for (auto [width, columns] : {std::pair{501, 3}, std::pair{572, 4}}) {
      QWidget page;
      // A plain widget needs this to paint its ground with the Window colour, which is set to the
      // theme's base below so the picker is seen as it would be in use.
      page.setAutoFillBackground(true);
      QPalette colours = page.palette();
      colours.setColor(QPalette::Window, G::palette().base());
      page.setPalette(colours);
      // The page is the parent and deletes the picker at the end of each pass.
      auto* picker = new GThemePicker(width, columns, &page);
      picker->move(16, 16);
      picker->resize(width, picker->sizeHint().height());
      // The picker sits 16 in from the left and the top, so adding 32 leaves the same margin on
      // all sides: 501 becomes 533.
      page.resize(width + 32, picker->height() + 32);
      page.show();
      // Lets posted layout work finish, so the cards are in their final places before the picture
      // is taken.
      QCoreApplication::sendPostedEvents();
      const QImage picture = testkit::grab(page);
      EXPECT_TRUE(picture.save(
          testkit::artefactPath(QStringLiteral("theme-picker-%1-%2.png").arg(width).arg(suffix))));
      // Every card whole on the page, with its name and swatches drawn on it.
      EXPECT_TRUE(testkit::drawnWhole(page));
      for (GThemeCard* card : picker->cards()) {
        SCOPED_TRACE(displayName(card->family()).toStdString());
        EXPECT_TRUE(testkit::writtenIn(picture, testkit::areaIn(*card, page)));
      }
    }
  }
}

TEST(Effects, pictures) {
  testkit::FullMotion motion;
  for (bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    const ZoetraPalette& colours = G::palette();
    // The three areas are kept apart: the bar ends at x 320, the spray covers 360 to 680 and the
    // zone 720 to 1020. A difference inside one area therefore points to the effect meant for it.
    const QRectF bar(20, 160, 300, 40);
    const QRectF spray(360, 20, 320, 320);
    const QRectF zone(720, 40, 300, 280);
    // The grounds alone, then with each effect over its own: every effect must show on its ground.
    const auto sheetOf = [&](bool effects) {
      QImage sheet(1040, 360, QImage::Format_ARGB32_Premultiplied);
      sheet.fill(colours.base());
      QPainter painter(&sheet);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.fillPath(G::continuousRect(bar, 6), colours.surface());
      // The filled part covers 0.7 of the bar, 210 of its 300, and the same 0.7 goes to paintScan
      // so that the scan matches the fill. Change the two together.
      painter.fillRect(QRectF(bar.left(), bar.top(), bar.width() * 0.7, bar.height()),
                       colours.accentSubtle());
      if (effects) ZoetraEffects::paintScan(painter, bar, 0.7, colours.accent(), 0.9);
      if (effects) ZoetraEffects::paintSpray(painter, spray, 0.35, colours.accent(), colours.success());
      // Filled right before the glow, which has to lie on top of this ground to be seen.
      painter.fillRect(zone, colours.surface());
      if (effects) ZoetraEffects::paintDropGlow(painter, zone, 0.4, colours.dropTarget());
      return sheet;
    };
    // Both sheets come from the same drawing steps, so any pixel that differs between them was put
    // there by an effect.
    const QImage grounds = sheetOf(false);
    const QImage sheet = sheetOf(true);
    EXPECT_TRUE(
        sheet.save(testkit::artefactPath(QStringLiteral("effects-%1.png").arg(dark ? "dark" : "light"))));
    for (const auto& [name, area] :
         {std::pair{"scan", bar}, std::pair{"spray", spray}, std::pair{"glow", zone}}) {
      const QRect inside = area.toAlignedRect();
      EXPECT_NE(sheet.copy(inside), grounds.copy(inside)) << name << " draws nothing";
    }
  }
}
