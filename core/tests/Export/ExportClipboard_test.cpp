// Tests of copying an exported file to the clipboard (offscreen platform).
#include "Export/ExportClipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <memory>

namespace zoetra {
namespace {

// Each test puts files made in a temporary folder on the clipboard through ExportClipboard::copy,
// reads the clipboard back, and compares it with what mimeData offers for the same URL. The
// clipboard belongs to the QGuiApplication that main builds before any test runs. Its contents
// outlast a test, so a check that old contents are gone has to put some there first.
class ExportClipboardTest : public testing::Test {
 protected:
  QUrl write(const QString& name, const QByteArray& bytes) {
    QFile file(dir_.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // The file object closes as the function returns, so the bytes are on disk before the caller
    // hands the URL to copy.
    return QUrl::fromLocalFile(file.fileName());
  }
  const QMimeData& held() { return *QGuiApplication::clipboard()->mimeData(); }

  QTemporaryDir dir_;
};

TEST_F(ExportClipboardTest, ImagesGoOnAsUrlAndBytesOtherFilesAsUrlOnly) {
  struct Case {
    const char* name;
    const char* dataType;  // null: URL only
  };
  const Case cases[] = {
      {"a.GIF", ExportClipboard::gifType},
      {"b.gif", ExportClipboard::gifType},
      {"c.Png", ExportClipboard::pngType},
      {"d.mov", nullptr},
      {"e.webp", nullptr},
  };
  // The length is given because of the zero byte: 6 letters and 3 bytes make 9, while a plain C
  // string would end after 6.
  const QByteArray bytes("GIF89a\0\1\2", 9);
  for (const Case& c : cases) {
    const QUrl url = write(QString::fromUtf8(c.name), bytes);
    EXPECT_TRUE(ExportClipboard::copy(url)) << c.name;
    EXPECT_EQ(held().urls(), QList<QUrl>{url}) << c.name;
    const QStringList formats = held().formats();
    // A row without a type makes both right sides false, so d.mov must offer neither image format.
    EXPECT_EQ(formats.contains(ExportClipboard::gifType), c.dataType == ExportClipboard::gifType) << c.name;
    EXPECT_EQ(formats.contains(ExportClipboard::pngType), c.dataType == ExportClipboard::pngType) << c.name;
    if (c.dataType) {
      EXPECT_EQ(held().data(c.dataType), bytes) << c.name;
    }
    // A drag offers the same item.
    const std::unique_ptr<QMimeData> offered(ExportClipboard::mimeData(url));
    EXPECT_EQ(offered->formats(), formats) << c.name;
    EXPECT_EQ(offered->urls(), QList<QUrl>{url}) << c.name;
    if (c.dataType) {
      EXPECT_EQ(offered->data(c.dataType), bytes) << c.name;
    }
  }
}

TEST_F(ExportClipboardTest, AnUnreadableFileGoesOnAsItsUrlAlone) {
  // Gives copy something to replace, so a call that leaves the clipboard alone is noticed.
  QGuiApplication::clipboard()->setText("old");
  const QUrl missing = QUrl::fromLocalFile(dir_.filePath("gone.gif"));
  const QUrl folder = QUrl::fromLocalFile(QDir(dir_.path()).filePath("folder.gif"));
  ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.gif"));
  for (const QUrl& url : {missing, folder}) {
    EXPECT_TRUE(ExportClipboard::copy(url)) << url.toString().toStdString();
    EXPECT_EQ(held().urls(), QList<QUrl>{url});
    EXPECT_FALSE(held().hasFormat(ExportClipboard::gifType));
    // QMimeData also answers hasText for URLs, so the text itself is compared.
    EXPECT_FALSE(held().hasText() && held().text() == "old");  // the old contents are gone
    const std::unique_ptr<QMimeData> offered(ExportClipboard::mimeData(url));
    EXPECT_EQ(offered->urls(), QList<QUrl>{url});
    EXPECT_FALSE(offered->hasFormat(ExportClipboard::gifType));
  }
}

}  // namespace
}  // namespace zoetra

int main(int argc, char** argv) {
  // Test discovery runs the executable without the test's environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt picks its platform plugin here, so the variable has to be set before this line.
  QGuiApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
