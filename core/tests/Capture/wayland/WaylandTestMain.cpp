// The Wayland tests' main: a Wayland client where a Wayland desktop is named, else every test skips.
#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? "offscreen" : "wayland");
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
