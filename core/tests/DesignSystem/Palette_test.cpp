// Tests of colour-string reading and palette construction (contrast borders, platform fallbacks).
#include <gtest/gtest.h>

#include "DesignSystem/Theme/ZoetraHex.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {
namespace {

using Role = ZoetraColorRole;

QColor rgba(int r, int g, int b, int a = 255) { return QColor::fromRgb(r, g, b, a); }

TEST(ZoetraHex, ReadsSixAndEightDigitsAfterTrimmingOneHash) {
  struct Case {
    const char* text;
    QColor expected;
  };
  // With eight digits the alpha comes last, unlike Qt's own #AARRGGBB: in C81D691A the final 1A is
  // alpha 26. Outer white space, including tabs and line ends, is trimmed before the hash, and
  // digits may be of either case.
  const Case cases[] = {
      {"#C81D69", rgba(200, 29, 105)},     {"C81D69", rgba(200, 29, 105)},
      {"  #c81d69\n", rgba(200, 29, 105)}, {"\t#C81D691A ", rgba(200, 29, 105, 26)},
      {"#00000080", rgba(0, 0, 0, 128)},   {"#FFFFFF00", rgba(255, 255, 255, 0)},
  };
  for (const Case& c : cases) {
    const auto read = ZoetraHex::read(QString::fromUtf8(c.text));
    ASSERT_TRUE(read.has_value()) << '"' << c.text << '"';
    // rgba() compares the 8-bit channels alone, so the colour model is checked separately on the
    // next line.
    EXPECT_EQ(read->rgba(), c.expected.rgba()) << '"' << c.text << '"';
    EXPECT_EQ(read->spec(), QColor::Rgb);
    EXPECT_EQ(ZoetraHex::color(QString::fromUtf8(c.text)), *read);
  }
}

TEST(ZoetraHex, AnythingElseIsNoColourAndShowsMagenta) {
  // Beside wrong lengths and letters past F, these hold strings a lenient reader would let
  // through: a second hash, a space after the hash, a plus sign, and "0xC81D69", which has eight
  // characters and which a base-16 number parser would accept.
  const char* texts[] = {"#C81D6", "#C81D691", "##C81D69", "#C81D6G",  "#GGGGGG",     "",
                         "#",      "# C81D69", "+C81D69",  "0xC81D69", "#C81D69FF00", "C8 1D 69"};
  for (const char* text : texts) {
    EXPECT_EQ(ZoetraHex::read(QString::fromUtf8(text)), std::nullopt) << '"' << text << '"';
    EXPECT_EQ(ZoetraHex::color(QString::fromUtf8(text)), QColor(Qt::magenta)) << '"' << text << '"';
  }
}

TEST(ZoetraPalette, IncreasedContrastStrengthensOnlyTheThreeBorders) {
  const auto definition = ZoetraThemeDefinition::table({ZoetraThemeFamily::zoetra, true});
  const ZoetraPalette normal(definition, false);
  const ZoetraPalette strong(definition, true);

  EXPECT_FALSE(normal.increasedContrast());
  EXPECT_TRUE(strong.increasedContrast());
  EXPECT_EQ(normal.border(), ZoetraHex::color("#4B4B51"));
  EXPECT_EQ(normal.borderSubtle(), ZoetraHex::color("#3A3A3F"));
  EXPECT_EQ(normal.borderFocus(), ZoetraHex::color("#FF4F9A"));
  // Increased contrast brings in no new colours: each border takes over the normal value of a
  // stronger role, named beside it. The subtle border therefore becomes what the plain border was.
  EXPECT_EQ(strong.border(), ZoetraHex::color("#8A8A94"));        // textMuted
  EXPECT_EQ(strong.borderSubtle(), ZoetraHex::color("#4B4B51"));  // border
  EXPECT_EQ(strong.borderFocus(), ZoetraHex::color("#EDEDF0"));   // textPrimary

  // Role values run from 0 without gaps, and roleNames is indexed by the same number, so the loop
  // reaches each role and can name the one that failed.
  for (std::size_t i = 0; i < kThemeRoleCount; ++i) {
    const Role role = static_cast<Role>(i);
    if (role == Role::border || role == Role::borderSubtle || role == Role::borderFocus) continue;
    EXPECT_EQ(strong.color(role), normal.color(role)) << ZoetraThemeDefinition::roleNames[i];
  }
  // The platform colours must be the same in both palettes. The selection keeps its own alpha,
  // hexadecimal 40, which is 64 of 255.
  for (const ZoetraPalette* palette : {&normal, &strong}) {
    EXPECT_EQ(palette->basePlatformColor(), ZoetraHex::color("#18181A"));
    EXPECT_EQ(palette->selectionPlatformColor(), ZoetraHex::color("#FF4F9A40"));
    EXPECT_EQ(palette->canvasBackdropPlatformColor(), ZoetraHex::color("#101012"));
  }
}

TEST(ZoetraPalette, UnreadableStringsShowMagentaButPlatformColoursFallBackToTheStandardPalette) {
  ZoetraThemeDefinition definition = ZoetraThemeDefinition::table({ZoetraThemeFamily::gruvbox, false});
  // Each string is overwritten, so no role can show a colour left from the table.
  for (QString& value : definition.values) value = "not a colour";
  // Five different greys, so a result reveals which standard role it was taken from. They are set
  // for the Active group alone, the one the fallbacks have to read.
  QPalette standard;
  standard.setColor(QPalette::Active, QPalette::Window, rgba(1, 1, 1));
  standard.setColor(QPalette::Active, QPalette::Text, rgba(2, 2, 2));
  standard.setColor(QPalette::Active, QPalette::PlaceholderText, rgba(3, 3, 3));
  standard.setColor(QPalette::Active, QPalette::Highlight, rgba(4, 4, 4));
  standard.setColor(QPalette::Active, QPalette::Dark, rgba(5, 5, 5));

  const ZoetraPalette palette(definition, true, standard);
  // Contrast is on here, so the borders borrow from other roles, but those are unreadable too and
  // come out magenta like the rest.
  for (std::size_t i = 0; i < kThemeRoleCount; ++i) {
    EXPECT_EQ(palette.color(static_cast<Role>(i)), QColor(Qt::magenta))
        << ZoetraThemeDefinition::roleNames[i];
  }
  // Several platform colours share one standard role: base and panel fall back to Window, accent
  // and selection to Highlight.
  EXPECT_EQ(palette.basePlatformColor(), rgba(1, 1, 1));
  EXPECT_EQ(palette.panelPlatformColor(), rgba(1, 1, 1));
  EXPECT_EQ(palette.textPrimaryPlatformColor(), rgba(2, 2, 2));
  EXPECT_EQ(palette.textMutedPlatformColor(), rgba(3, 3, 3));
  EXPECT_EQ(palette.accentPlatformColor(), rgba(4, 4, 4));
  EXPECT_EQ(palette.selectionPlatformColor(), rgba(4, 4, 4));
  EXPECT_EQ(palette.canvasBackdropPlatformColor(), rgba(5, 5, 5));
}

TEST(ZoetraPalette, PlatformColoursIgnoreContrastAndIdMatchesForEveryTheme) {
  for (const ZoetraThemeID& id : ZoetraThemeID::all()) {
    SCOPED_TRACE(id.rawValue().toStdString());
    const auto definition = ZoetraThemeDefinition::table(id);
    // Contrast is switched on to show that the text colours still equal the definition's own
    // strings in each theme, light or dark.
    const ZoetraPalette palette(definition, true);
    EXPECT_EQ(palette.id(), id);
    EXPECT_EQ(palette.isDark(), id.isDark);
    EXPECT_EQ(palette.accent(), ZoetraHex::color(definition.accent()));
    EXPECT_EQ(palette.textMutedPlatformColor(), ZoetraHex::color(definition.textMuted()));
    EXPECT_EQ(palette.textPrimaryPlatformColor(), ZoetraHex::color(definition.textPrimary()));
  }
}

}  // namespace
}  // namespace zoetra
