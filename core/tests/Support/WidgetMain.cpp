// Test main of the widget tests: a QApplication on the offscreen platform with one fixed screen, so
// geometry and pixels come out the same on every machine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "Base/ProcessPool.h"
#include "Support/WidgetKit.h"

int main(int argc, char** argv) {
  // Test discovery runs the executable without the test's environment; a screen configured here
  // wins over whatever the environment asks for, since the tests depend on its size and ratio.
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" ZT_OFFSCREEN_SCREENS);
  qunsetenv("QT_SCALE_FACTOR");
  qunsetenv("QT_SCREEN_SCALE_FACTORS");
  // Choices the controls store (the theme picker's family and mode) go to a folder of this run.
  QTemporaryDir settings;
  qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  zoetra::testkit::prepareWidgetTests();
  const int status = RUN_ALL_TESTS();
  // Work a test left in flight (pictures of a closed document) ends before the application does.
  zoetra::finishBackgroundWork();
  return status;
}
