// Tests of the icon set: the symbol table, reading icon files into unit outlines, the cache of an
// icon set and painting.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include "DesignSystem/Brand/ZoetraIcons.h"
#include "Resources/ZoetraResources.h"

namespace zoetra {
namespace {

const QString kSquare = QStringLiteral(R"(<svg viewBox="0 0 256 256"><path d="M0 0H256V256H0Z"/></svg>)");

void writeFile(const QString& path, const QString& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text.toUtf8());
}

TEST(IconsResolve, SymbolNamesMapAndOtherNamesStand) {
  EXPECT_EQ(ZoetraIcons::resolve("trash"), "trash");
  EXPECT_EQ(ZoetraIcons::resolve("doc.on.doc"), "copy");
  EXPECT_EQ(ZoetraIcons::resolve("xmark.octagon"), "x-circle");
  EXPECT_EQ(ZoetraIcons::resolve("gear-six"), "gear-six");
  EXPECT_EQ(ZoetraIcons::symbolNames().size(), 96);
  EXPECT_EQ(ZoetraIcons::symbolNames().removeDuplicates(), 0);
}

TEST(IconsOutline, ViewBoxMapsOntoTheUnitSquare) {
  const auto unit = ZoetraIcons::outline(kSquare);
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->boundingRect(), QRectF(0, 0, 1, 1));
  EXPECT_EQ(unit->fillRule(), Qt::WindingFill);

  // An offset view box; every path element joins, whatever its other attributes; one that does
  // not parse is left out.
  const auto joined = ZoetraIcons::outline(
      QStringLiteral(R"(<svg viewBox="16,16,32,32"><path fill="red" d="M16 16H32V32H16Z"/><path d="M0 0 L"/>)"
                     R"x(<path transform="scale(2)" d="M32 32H48V48H32Z"/><rect d="M0 0H99V99Z"/></svg>)x"));
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->boundingRect(), QRectF(0, 0, 1, 1));
  EXPECT_TRUE(joined->contains(QPointF(0.25, 0.25)));
  EXPECT_FALSE(joined->contains(QPointF(0.75, 0.25)));
  EXPECT_TRUE(joined->contains(QPointF(0.75, 0.75)));

  // Two overlapping squares fill their overlap: non-zero, not even-odd.
  const auto overlap = ZoetraIcons::outline(
      QStringLiteral(R"(<svg viewBox="0 0 4 4"><path d="M0 0H3V3H0Z M1 1H4V4H1Z"/></svg>)"));
  ASSERT_TRUE(overlap);
  EXPECT_TRUE(overlap->contains(QPointF(0.5, 0.5)));
}

TEST(IconsOutline, NoUsableViewBoxOrPathGivesNone) {
  for (const char* text : {
           R"(<svg viewBox="0 0 256"><path d="M0 0H256V256H0Z"/></svg>)",
           R"(<svg viewBox="0 0 0 256"><path d="M0 0H256V256H0Z"/></svg>)",
           R"(<svg><path d="M0 0H256V256H0Z"/></svg>)",
           R"(<svg viewBox="0 0 256 256"><path d="M0 0 Z 5"/><path d="B"/></svg>)",
           R"(<svg viewBox="0 0 256 256"><circle r="4"/></svg>)",
       }) {
    EXPECT_FALSE(ZoetraIcons::outline(QString::fromUtf8(text))) << text;
  }
}

class IconSetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QDir(bundle_.path()).mkpath("Icons")); }
  QString icon(const QString& name) const { return bundle_.filePath("Icons/" + name + ".svg"); }

  QTemporaryDir bundle_;
  IconSet set_{[this] { return std::optional<QString>(bundle_.path()); }};
};

TEST_F(IconSetTest, ACachedIconSurvivesItsFileAndAMissIsLookedForAgain) {
  writeFile(icon("eye"), kSquare);
  ASSERT_TRUE(set_.path("eye"));
  ASSERT_TRUE(QFile::remove(icon("eye")));
  EXPECT_TRUE(set_.path("eye"));

  // A symbol name and its file name share one cache entry.
  EXPECT_FALSE(set_.path("xmark"));
  writeFile(icon("x"), kSquare);
  EXPECT_TRUE(set_.path("xmark"));
  ASSERT_TRUE(QFile::remove(icon("x")));
  EXPECT_TRUE(set_.path("x"));

  // Unreadable files are misses, not cached.
  writeFile(icon("broken"), QStringLiteral("<svg viewBox=\"0 0 1 1\"></svg>"));
  EXPECT_FALSE(set_.path("broken"));
  writeFile(icon("broken"), kSquare);
  EXPECT_TRUE(set_.path("broken"));

  // Names never reach outside the icon folder.
  writeFile(bundle_.filePath("outside.svg"), kSquare);
  EXPECT_FALSE(set_.path("../outside"));
}

TEST_F(IconSetTest, PaintingFillsTheStretchedOutlineAndAMissingIconPaintsNothing) {
  writeFile(icon("half"), QStringLiteral(R"(<svg viewBox="0 0 2 2"><path d="M0 0H1V2H0Z"/></svg>)"));
  QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paintIcon(painter, QRectF(0, 0, 40, 20), set_.path("half"), Qt::red);
  paintIcon(painter, QRectF(0, 0, 40, 20), set_.path("missing"), Qt::blue);
  painter.end();
  EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::red));  // the left half of the stretched frame
  EXPECT_EQ(image.pixelColor(30, 10).alpha(), 0);
}

// The bundle the build makes: every symbol of the table has its file once the set-up fetched the
// icon set, and the shared set draws it as a mask.
TEST(IconsBundle, EverySymbolHasAFileThatReads) {
  const auto folder = ZoetraResources::directory(QStringLiteral("Icons"));
  if (!folder) GTEST_SKIP() << "the asset cache holds no icons (scripts/install-deps.sh fetches them)";
  for (const QString& symbol : ZoetraIcons::symbolNames()) {
    EXPECT_TRUE(ZoetraIcons::path(symbol)) << symbol.toStdString();
  }
  const QImage mask = ZoetraIcons::templateImage(QStringLiteral("stop.fill"), 32, QStringLiteral("Stop"));
  ASSERT_FALSE(mask.isNull());
  EXPECT_EQ(mask.size(), QSize(32, 32));
  EXPECT_EQ(mask.text("Description"), "Stop");
  EXPECT_EQ(mask.pixelColor(16, 16), QColor(Qt::black));
  EXPECT_EQ(mask.pixelColor(0, 0).alpha(), 0);
  EXPECT_TRUE(ZoetraIcons::templateImage(QStringLiteral("no-such-icon"), 32, QString()).isNull());
}

}  // namespace
}  // namespace zoetra
