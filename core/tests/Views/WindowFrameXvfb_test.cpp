// The document window's frame on a real X server: the _GTK_THEME_VARIANT the window manager reads
// follows the theme from the first map on and through every switch. Skips without DISPLAY.
#include <gtest/gtest.h>
#include <qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <string>

#include "App/Document/ZoetraProjectDocument.h"
#include "Base/ProcessPool.h"
#include "Capture/X11/X11Connection.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Views/DocumentWindow.h"

namespace zoetra {
namespace {

// The variant set on `window`'s native window, read as another client (the window manager) reads
// it; empty when there is none.
std::string frameVariant(const QWindow& window) {
  // A round trip on our own connection: the server has handled every change we sent before.
  if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
    std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
  }
  X11Connection x;
  const auto reply = readProperty(x, static_cast<xcb_window_t>(window.winId()), x.atom("_GTK_THEME_VARIANT"),
                                  x.atom("UTF8_STRING"));
  if (!reply || reply->format != 8) return {};
  return {static_cast<const char*>(xcb_get_property_value(reply.get())),
          static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
}

TEST(WindowFrameOnX, TheDocumentWindowsFrameVariantFollowsTheTheme) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "no X display";
  const auto name = [](bool dark) { return std::string(dark ? "dark" : "light"); };
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(name(dark));
    ZoetraThemeManager::shared().selectTransient({ZoetraThemeFamily::zoetra, dark});
    QPointer<ZoetraProjectDocument> document = new ZoetraProjectDocument();  // closing deletes it
    std::unique_ptr<DocumentWindowHost> host = makeDocumentWindow(*document);
    ASSERT_NE(host->window(), nullptr);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host->window()));
    EXPECT_EQ(frameVariant(*host->window()), name(dark)) << "as the window is first shown";
    // The other theme and back, as the settings switch it while the window is open.
    for (const bool next : {!dark, dark}) {
      ZoetraThemeManager::shared().selectTransient({ZoetraThemeFamily::zoetra, next});
      EXPECT_EQ(frameVariant(*host->window()), name(next)) << "after switching to " << name(next);
    }
    host->window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  ZoetraThemeManager::shared().selectTransient({ZoetraThemeFamily::zoetra, false});
}

}  // namespace
}  // namespace zoetra

int main(int argc, char** argv) {
  // Test discovery and runs without a display fall back to offscreen, where the test skips.
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
  // What the windows store (their frames) goes to a folder of this run.
  QTemporaryDir settings;
  qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  zoetra::G::installWidgetLayer();
  const int status = RUN_ALL_TESTS();
  zoetra::finishBackgroundWork();
  return status;
}
