// The snapshot's picture: the window at its screen's pixel ratio, a tooltip drawn where it floats
// over the window, and the modal dialog of the window drawn over everything else. Built once for
// each test screen ratio.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QScreen>
#include <QTest>

#include "DesignSystem/Components/GTooltip.h"
#include "Support/WidgetKit.h"
#include "Views/SnapshotScene.h"
#include "Views/WindowSnapshot.h"

namespace zoetra {
namespace {

QColor pixelAt(const QImage& image, QPointF point, qreal ratio) {
  return image.pixelColor(QPoint(int(point.x() * ratio), int(point.y() * ratio)));
}

TEST(WindowSnapshotPicture, DrawsTheTooltipAtItsPlaceAndTheModalDialogLast) {
  const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
  testing::SolidWindow window(QStringLiteral("Clip"), Qt::darkGreen);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QPoint origin = window.mapToGlobal(QPoint(0, 0));

  // The dialog opens first, so only the rule that sheets come last puts it over the tooltip.
  QFileDialog dialog(&window, QStringLiteral("Open"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setModal(true);
  dialog.setGeometry(QRect(origin + QPoint(130, 60), QSize(240, 160)));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

  GTooltipPresenter& tooltips = GTooltipPresenter::shared();
  tooltips.setTranslucent(false);
  tooltips.show(QStringLiteral("Trim the clip"), origin + QPoint(100, 50));
  QWidget* panel = tooltips.panel();
  ASSERT_TRUE(panel);
  panel->move(origin + QPoint(100, 50));
  ASSERT_GT(panel->width(), 60);
  ASSERT_GT(panel->height(), 15);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));

  const QImage image = composeSnapshot(window);
  EXPECT_EQ(image.size(), window.size() * ratio);
  const QImage card = panel->grab().toImage();
  const QImage sheet = dialog.grab().toImage();
  // Beside the card's text and away from its rounded corners.
  const QPointF inCard(4, panel->height() / 2.0);
  EXPECT_EQ(pixelAt(image, QPointF(90, 50) + inCard, ratio), QColor(Qt::darkGreen)) << "the window beside it";
  EXPECT_EQ(pixelAt(image, QPointF(100, 50) + inCard, ratio), pixelAt(card, inCard, ratio)) << "the tooltip";
  ASSERT_NE(pixelAt(sheet, {5, 3}, ratio), pixelAt(card, inCard, ratio)) << "a probe that tells them apart";
  EXPECT_EQ(pixelAt(image, {135, 63}, ratio), pixelAt(sheet, {5, 3}, ratio)) << "the dialog over the tooltip";
  tooltips.hide();
  tooltips.setTranslucent(true);
}

}  // namespace
}  // namespace zoetra
