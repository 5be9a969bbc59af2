// Test main of the typography tests: fontconfig sees DejaVu alone, so which faces are "installed"
// does not depend on the machine, then a GUI application for the font database.
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  QFile file(config.filePath("fonts.conf"));
  if (!config.isValid() || !file.open(QIODevice::WriteOnly)) return 2;
  file.write(
      QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                     "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n  <cachedir>%1</cachedir>\n"
                     "</fontconfig>\n")
          .arg(config.filePath("cache"))
          .toUtf8());
  file.close();
  qputenv("FONTCONFIG_FILE", QFile::encodeName(file.fileName()));
  ::testing::InitGoogleTest(&argc, argv);
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
