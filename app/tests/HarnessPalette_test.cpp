// The command palette end to end: the real zoetra executable asked for the palette over a package's
// window writes a picture with the palette's panel over the window's editor, in both zoetra themes.
#include <gtest/gtest.h>

#include <QImage>

#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Views/CommandPalette.h"
#include "Views/DocumentWindowLayout.h"
#include "ZoetraRun.h"

namespace zoetra {
namespace {

using testing::ZoetraRun;

bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
         std::abs(a.blue() - b.blue()) <= 6;
}

// The share of the pixels of `area` that are `colour`.
double share(const QImage& picture, const QRect& area, const QColor& colour) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) count += near(picture.pixelColor(x, y), colour);
  return double(count) / double(area.width() * area.height());
}

TEST(HarnessPalette, ThePaletteShowsOverTheWindowInBothThemes) {
  ZoetraRun run;
  run.environment.insert("ZOETRA_SPLASH", "off");
  const QString package = run.package("Trip.zoetra");
  ASSERT_FALSE(package.isEmpty());
  run.environment.insert("ZOETRA_OPEN", package);
  run.environment.insert("ZOETRA_SNAPSHOT_DELAY", "1");
  const auto picture = [&](bool palette, bool dark) {
    const QString png =
        run.path(QStringLiteral("%1-%2.png").arg(palette ? "palette" : "plain", dark ? "dark" : "light"));
    run.environment.insert("ZOETRA_THEME", dark ? "zoetra-dark" : "zoetra-light");
    run.environment.insert("ZOETRA_SNAPSHOT_PATH", png);
    if (palette) {
      run.environment.insert("ZOETRA_PALETTE", "1");
    } else {
      run.environment.remove("ZOETRA_PALETTE");
    }
    EXPECT_EQ(run.finish(), 0);
    return QImage(png).convertToFormat(QImage::Format_ARGB32);
  };
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const QImage plain = picture(false, dark);
    const QImage shot = picture(true, dark);
    ASSERT_FALSE(shot.isNull());
    ASSERT_EQ(shot.size(), plain.size());
    ZoetraThemeManager::shared().selectTransient({ZoetraThemeFamily::zoetra, dark});
    const QColor panel = ZoetraThemeManager::shared().palette().panel();
    const int top = int(DocumentWindowLayout::paletteTop);
    const int width = std::min(CommandPalette::paletteWidth, shot.width());
    const QRect palette((shot.width() - width) / 2, top, width,
                        std::min(CommandPalette::paletteHeight, shot.height() - top));
    // Inside the palette's rounded edge: mostly its panel, between the rows' ink, where the
    // window alone shows its editor.
    const QRect inside = palette.adjusted(16, 16, -16, -16);
    EXPECT_GT(share(shot, inside, panel), 0.5);
    int changed = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      for (int x = inside.left(); x <= inside.right(); ++x)
        changed += !near(shot.pixelColor(x, y), plain.pixelColor(x, y));
    EXPECT_GT(changed, inside.width() * inside.height() / 3);
  }
}

}  // namespace
}  // namespace zoetra
