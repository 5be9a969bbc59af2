// The transport and action bars end to end: the real zoetra executable opening a project package
// and writing its window's picture, whose clock and length texts must be the bars' own pixels at
// the places the same window, laid out here, gives the bars.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <nlohmann/json.hpp>

#include "App/Document/Document.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "DesignSystem/Typography/ZoetraFontRegistry.h"
#include "PictureDifference.h"
#include "Views/DocumentWindowKit.h"
#include "Views/DocumentWindowView.h"
#include "Views/Transport/ActionBar.h"
#include "Views/Transport/TransportBar.h"
#include "ZoetraRun.h"

namespace zoetra {
namespace {

using testing::differing;
using testing::ZoetraRun;

QImage render(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Pixels that are not the panel colour: the ink of the text.
int inked(const QImage& picture, const QColor& panel) {
  QImage plain(picture.size(), picture.format());
  plain.fill(panel);
  return differing(picture, plain);
}

TEST(HarnessTransport, APackagesWindowShowsTheBarsTextsWhereTheBarsAlonePutThem) {
  // A package made by the executable itself from a fixture movie, then opened by it.
  ZoetraRun run;
  const QString package = run.path("Trip.zoetra");
  run.environment.insert("ZOETRA_OPEN", run.movie("clip.mov"));
  run.environment.insert("ZOETRA_SAVE_PROJECT", package);
  run.environment.insert("ZOETRA_SPLASH", "off");
  run.environment.insert("ZOETRA_THEME", "zoetra-light");
  // The export probe saves the package before it exports, then quits.
  run.environment.insert("ZOETRA_EXPORT_PROBE", run.path("made.gif"));
  ASSERT_EQ(run.finish(), 0);
  QFile saved(package + "/project.json");
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << "the package was saved";
  const QByteArray json = saved.readAll();
  const QString png = run.path("window.png");
  run.environment.remove("ZOETRA_SAVE_PROJECT");
  run.environment.remove("ZOETRA_EXPORT_PROBE");
  run.environment.insert("ZOETRA_OPEN", package);
  run.environment.insert("ZOETRA_SNAPSHOT_PATH", png);
  run.environment.insert("ZOETRA_SNAPSHOT_DELAY", "1");
  ASSERT_EQ(run.finish(), 0);
  const QImage shot = QImage(png).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  ASSERT_FALSE(shot.isNull());
  QFile sidecar(png + ".json");
  ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
  EXPECT_EQ(nlohmann::json::parse(sidecar.readAll().toStdString(), nullptr, false)["captured"], "Trip");

  // The same package in a window of the picture's size, laid out here with the executable's fonts
  // and theme.
  ZoetraFontRegistry::registerBundledFonts();
  ZoetraMotion::setOverrideReduceMotion(true);
  G::installWidgetLayer();
  ZoetraThemeManager::shared().selectTransient({ZoetraThemeFamily::zoetra, false});
  const std::unique_ptr<DocumentWindowSlices> held = testing::makeWindow({});
  DocumentWindowSlices& model = *held;
  Document document;
  testing::setDocument(model, &document);
  testing::load(model, json, QUrl::fromLocalFile(package));
  const std::unique_ptr<DocumentWindowView> made = testing::makeView(model);
  DocumentWindowView& view = *made;
  view.resize(shot.size());
  view.show();
  // Loading finishes on later turns of the event loop.
  QElapsedTimer waited;
  waited.start();
  while (!view.transportBar() && waited.elapsed() < 10000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
  auto* transport = qobject_cast<TransportBar*>(view.transportBar());
  auto* actions = qobject_cast<ActionBar*>(view.actionBar());
  ASSERT_NE(transport, nullptr);
  ASSERT_NE(actions, nullptr);
  EXPECT_EQ(transport->clockText().text(), QStringLiteral("00:00.00"));
  EXPECT_EQ(actions->lengthText(), QStringLiteral("Length: 2.00s")) << "the whole 2-s movie";

  const QColor panel = ZoetraThemeManager::shared().palette().panel();
  const std::pair<QWidget*, QWidget*> texts[] = {{transport, &transport->clockText()},
                                                 {actions, &actions->lengthLabel()}};
  for (const auto& [bar, text] : texts) {
    SCOPED_TRACE(text->metaObject()->className());
    const QRect inBar(text->mapTo(bar, QPoint()), text->size());
    const QRect inWindow(text->mapTo(&view, QPoint()), text->size());
    const QImage alone = render(*bar).copy(inBar);
    const QImage shown = shot.copy(inWindow);
    EXPECT_GT(inked(alone, panel), 20) << "the bar alone draws its text";
    EXPECT_LE(differing(alone, shown), alone.width() * alone.height() / 100)
        << "the window's picture shows the same text at " << inWindow.x() << ", " << inWindow.y();
  }
}

}  // namespace
}  // namespace zoetra
