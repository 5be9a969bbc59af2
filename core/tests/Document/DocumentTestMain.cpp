// Test main with a QGuiApplication: the registry asks it for the focus window, and undo grouping
// closes on a turn of its event loop.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "Base/ProcessPool.h"

int main(int argc, char** argv) {
  // Test discovery runs the executable without the test's environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Opened files go to the desktop's recent list; keep the person's own list out of the tests.
  QTemporaryDir data;
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  QGuiApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  // Work a test left in flight (pictures of a closed document) ends before the application does.
  zoetra::finishBackgroundWork();
  return status;
}
