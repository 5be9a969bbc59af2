// Run by hand under a real X server (xvfb-run -s "-screen 0 1280x1024x24" with
// QT_QPA_PLATFORM=xcb): shows the component gallery, lets the screenshot hook raise the "Resize"
// tooltip as its own top-level window, and saves the whole screen, so the picture shows what the
// window system really composed rather than a widget rendered into an image.
// Arguments: the PNG to write, then "dark" for the dark theme.
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "DesignSystem/Components/GComponentShowcase.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"

using namespace zoetra;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s out.png [dark]\n", argv[0]);
    return 2;
  }
  qputenv("ZOETRA_EVIDENCE_TOOLTIP", "Resize");
  QApplication app(argc, argv);
  G::installWidgetLayer();
  const bool dark = argc > 2 && QByteArray(argv[2]) == "dark";
  ZoetraThemeManager::shared().selectTransient({ZoetraThemeFamily::zoetra, dark});
  std::unique_ptr<GComponentShowcase> showcase(GComponentShowcase::makeWindow());
  showcase->move(40, 40);
  showcase->show();
  showcase->activateWindow();
  int status = 1;
  // The hook fires about 2.3 s after the first show; the grab waits a little longer.
  QTimer::singleShot(3500, &app, [&] {
    QWidget* panel = GTooltipPresenter::shared().panel();
    if (!panel || !panel->isVisible()) {
      std::fprintf(stderr, "no tooltip is showing\n");
      app.exit(1);
      return;
    }
    const QRect frame = panel->frameGeometry();
    std::printf("platform %s, tooltip \"%s\" at %d,%d %dx%d, top-level %d, translucent %d, state %d\n",
                qPrintable(QGuiApplication::platformName()),
                qPrintable(GTooltipPresenter::shared().shownText()), frame.x(), frame.y(), frame.width(),
                frame.height(), panel->isWindow(), GTooltipPresenter::shared().translucent(),
                static_cast<int>(QGuiApplication::applicationState()));
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    status = screen.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
    app.exit(status);
  });
  app.exec();
  return status;
}
