// The splash window on a real X server, frozen at 0.6 s: mapped, cut to its wall when no
// compositing manager runs, and its picture as the screen shows it. Skips without DISPLAY.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "DesignSystem/Brand/ZoetraWordmark.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Views/Splash/SplashWindow.h"
#include "Views/Splash/ZoetraSplash.h"

using namespace zoetra;

namespace {

bool onX() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

}  // namespace

TEST(SplashOnX, frozenWindowShowsItsWall) {
  if (!onX()) GTEST_SKIP() << "no X display";
  for (bool dark : {false, true}) {
    ZoetraThemeManager::shared().selectTransient({ZoetraThemeFamily::zoetra, dark});
    const std::optional<ZoetraWordmark> wordmark =
        ZoetraWordmark::load(dark ? ZoetraWordmark::Variant::dark : ZoetraWordmark::Variant::light);
    ASSERT_TRUE(wordmark);
    QScreen& screen = *QGuiApplication::primaryScreen();
    const auto geometry =
        ZoetraSplash::Geometry::make(screen.availableGeometry().size(), wordmark->viewBox());
    std::unique_ptr<SplashWindow> window(ZoetraSplash::makeWindow(screen, geometry.splash));
    window->view().makeWall(geometry.splash, geometry.largest);
    ZoetraSplash::build(*wordmark, window->view(), geometry.markWidth, 0.6);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_FALSE(QGuiApplication::focusWindow() == window->windowHandle()) << "the splash never takes focus";
    EXPECT_EQ(window->translucent(), GTooltipPresenter::compositingAvailable());
    QCoreApplication::processEvents();
    const QImage shot = screen.grabWindow(0).toImage();
    const QString name = dark ? QStringLiteral("dark") : QStringLiteral("light");
    shot.save(QStringLiteral(ZT_TEST_ARTEFACTS_DIR "/splash-xvfb-%1.png").arg(name));
    // The wall's background beside the mark, where neither mortar nor wordmark lies.
    const QRect frame = window->geometry();
    const QPoint probe = frame.center() + QPoint(-int(geometry.splash.width() / 2) + 12, 0);
    const QColor expected = ZoetraThemeManager::shared().palette().basePlatformColor();
    const QColor seen = shot.pixelColor(probe);
    EXPECT_NEAR(seen.red(), expected.red(), 12);
    EXPECT_NEAR(seen.green(), expected.green(), 12);
    EXPECT_NEAR(seen.blue(), expected.blue(), 12);
    window->hide();
  }
  ZoetraThemeManager::shared().selectTransient({ZoetraThemeFamily::zoetra, false});
}

int main(int argc, char** argv) {
  // Test discovery and runs without a display fall back to offscreen, where the test skips.
  if (qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  else
    qputenv("QT_QPA_PLATFORM", "xcb");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  G::installWidgetLayer();
  return RUN_ALL_TESTS();
}
