// The toolbar end to end: the real zoetra executable's window picture shows every item at full
// strength for an opened package, and only Settings once the package's movie is cut short.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>

#include "DesignSystem/Components/GToolbarItem.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Components/ZoetraHeaderStrip.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "DesignSystem/Typography/ZoetraFontRegistry.h"
#include "Document/DocumentSliceKit.h"
#include "Views/ToolbarView.h"
#include "ZoetraRun.h"

namespace zoetra {
namespace {

using testing::ZoetraRun;

// The strongest difference in any channel from `panel` inside `area` of the picture: an item's
// ink, which a disabled item draws at 0.4 of its strength.
int strongestInk(const QImage& picture, const QRect& area, const QColor& panel) {
  int strongest = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor p = picture.pixelColor(x, y);
      strongest = std::max({strongest, std::abs(p.red() - panel.red()), std::abs(p.green() - panel.green()),
                            std::abs(p.blue() - panel.blue())});
    }
  }
  return strongest;
}

// Each item of a toolbar as wide as the picture, drawn here at full strength in a ready window
// with the inspector on Settings as the executable opens it: where it sits in the window (below
// the header strip) and its strongest ink.
struct Item {
  QRect place;
  int ink = 0;
};

std::vector<Item> drawnItems(int width, const QColor& panel) {
  const std::unique_ptr<DocumentWindowSlices> held = testing::makeWindow({});
  DocumentWindowSlices& model = *held;
  testing::setPhase(model, DocumentPhase::ready());
  ToolbarView toolbar(model, model.panels(), model.mediaFiles(), model, model, model);
  toolbar.setGeometry(0, 0, width, ToolbarView::barHeight);
  toolbar.show();
  QApplication::processEvents();
  QImage drawn(toolbar.size(), QImage::Format_ARGB32);
  drawn.fill(panel);
  toolbar.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
  std::vector<Item> items;
  for (int index = 0; index < ToolbarView::itemCount; ++index) {
    const GToolbarItem& item = toolbar.item(ToolbarView::Item(index));
    const QRect inBar(item.mapTo(&toolbar, QPoint()), item.size());
    items.push_back({inBar.translated(0, ZoetraHeaderStrip::height), strongestInk(drawn, inBar, panel)});
  }
  toolbar.hide();
  return items;
}

// The items drawn at full strength in the executable's picture of the window opening `file`:
// a disabled item draws at 0.4 of the strength it has here.
std::vector<bool> fullStrength(ZoetraRun& run, const QString& file) {
  const QString png = run.path("window.png");
  QFile::remove(png);
  run.environment.insert("ZOETRA_OPEN", file);
  run.environment.insert("ZOETRA_SNAPSHOT_PATH", png);
  run.environment.insert("ZOETRA_SNAPSHOT_DELAY", "1");
  EXPECT_EQ(run.finish(), 0);
  const QImage shot = QImage(png).convertToFormat(QImage::Format_ARGB32);
  if (shot.isNull()) {
    ADD_FAILURE() << "no picture";
    return {};
  }
  const QColor panel = ZoetraThemeManager::shared().palette().panel();
  std::vector<bool> strengths;
  for (const Item& item : drawnItems(shot.width(), panel)) {
    const int ink = strongestInk(shot, item.place, panel);
    EXPECT_GT(item.ink, 60);
    EXPECT_TRUE(ink > item.ink * 0.8 || ink < item.ink * 0.6)
        << "an item between the two strengths: " << ink << " of " << item.ink;
    strengths.push_back(ink > item.ink * 0.8);
  }
  return strengths;
}

TEST(HarnessToolbar, ItemsShowEnabledForAPackageAndOnlySettingsForAFailedMovie) {
  ZoetraFontRegistry::registerBundledFonts();
  ZoetraMotion::setOverrideReduceMotion(true);
  G::installWidgetLayer();
  ZoetraThemeManager::shared().selectTransient({ZoetraThemeFamily::zoetra, false});

  ZoetraRun run;
  run.environment.insert("ZOETRA_SPLASH", "off");
  run.environment.insert("ZOETRA_THEME", "zoetra-light");
  const QString package = run.package("Trip.zoetra");
  ASSERT_FALSE(package.isEmpty());
  EXPECT_EQ(fullStrength(run, package), std::vector<bool>(ToolbarView::itemCount, true));

  QFile movie(run.path("clip.mov"));
  ASSERT_TRUE(movie.open(QIODevice::ReadOnly));
  const QByteArray start = movie.read(movie.size() / 3);
  movie.close();
  run.write("clip.mov", start);
  std::vector<bool> onlySettings(ToolbarView::itemCount, false);
  onlySettings.back() = true;
  EXPECT_EQ(fullStrength(run, package), onlySettings);
}

}  // namespace
}  // namespace zoetra
