// Tests of the wordmark reader: colours, numbers, fills from attributes, styles and class rules,
// view boxes, layer ids, the scaled layers and the committed artwork.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "DesignSystem/Brand/ZoetraWordmark.h"
#include "Resources/ZoetraResources.h"

namespace zoetra {
namespace {

// Both placeholders are filled by a single arg call, so a percent sign and digit inside the view
// box would not be taken for the body's placeholder.
QString svg(const QString& body, const QString& viewBox = QStringLiteral("0 0 100 100")) {
  return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"%1\">%2</svg>")
      .arg(viewBox, body);
}

TEST(WordmarkColor, ThreeOrSixDigitsAfterAHashOnly) {
  // Each digit of the short form is doubled, so #ABC means aa, bb, cc.
  const QColor abc = QColor::fromRgb(0xaa, 0xbb, 0xcc);
  const struct {
    const char* text;
    std::optional<QColor> color;
  } cases[] = {
      {"#ABC", abc},
      {" \t#aabbcc  ", abc},
      {"#102030", QColor::fromRgb(0x10, 0x20, 0x30)},
      {"#aabbccdd", std::nullopt},  // alpha is not read
      {"#abcd", std::nullopt},
      {"red", std::nullopt},
      {"none", std::nullopt},
      {"#12345g", std::nullopt},
      {"#+abcde", std::nullopt},
      {"\n#abc", std::nullopt},  // only blanks and tabs are trimmed
      {"aabbcc", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto color = ZoetraWordmark::color(QString::fromUtf8(c.text));
    // Compares optionals, so a text that must be refused fails here if it yields any colour at
    // all.
    EXPECT_EQ(color, c.color) << c.text;
    if (color) {
      EXPECT_EQ(color->alpha(), 255);
    }
  }
}

TEST(WordmarkNumbers, EveryDecimalInOrderWhateverSeparatesThem) {
  // Letters and quotes are skipped, a comma or blank separates, and a sign or leading point starts
  // a number: -1.5e2 reads as -150 and .5px as 0.5 without its unit.
  EXPECT_EQ(ZoetraWordmark::numbers(QStringLiteral("viewBox=\"0,0 -1.5e2 .5px+7\"")),
            (std::vector<double>{0, 0, -150, 0.5, 7}));
  // 1e999 is too large for a double. It is dropped rather than read as infinity, and the reading
  // goes on to the 2.
  EXPECT_EQ(ZoetraWordmark::numbers(QStringLiteral("1e999 2")), (std::vector<double>{2}));
  EXPECT_TRUE(ZoetraWordmark::numbers(QStringLiteral("none")).empty());
}

TEST(WordmarkParse, FillPrecedenceStyleThenAttributeThenClass) {
  // "styled" carries three fills: red from its class, blue from its attribute and #111 from its
  // style, which wins. Class b gets its fill from the shared rule and its fill rule from a second
  // one, so several rules for one class must add up.
  const auto wordmark = ZoetraWordmark::parse(svg(QStringLiteral(R"(
    <style>.a,.b{fill:#ff0000} .b{fill-rule:evenodd}
           .c{fill-rule:nonzero} .d { fill : #00ff00 ; }</style>
    <path id="b" class="b" d="M0 0H10V10Z"/>
    <path id="a" class="a" d="M0 0H10V10Z"/>
    <path id="styled" class="a" fill="#0000ff" style="fill: #111; fill-rule: evenodd" d="M0 0H1V1Z"/>
    <path id="attr" class="a" fill="#0000ff" d="M0 0H1V1Z"/>
    <path id="ac" class="a c" d="M0 0H1V1Z"/>
    <path id="acFilled" class="a c" fill="#222" d="M0 0H1V1Z"/>
    <path id="ca" class="c  a" d="M0 0H1V1Z"/>
    <path id="d" class="d" d="M0 0H1V1Z"/>)")));
  ASSERT_TRUE(wordmark);
  // For "ac" the last class, c, has a rule without a fill, so the red of a is not used and the
  // path is left out. "acFilled" survives through its own attribute. In "ca" the last class is a,
  // which gives red, and the double blank in the list must not count as a class.
  const struct {
    const char* id;
    std::optional<QColor> fill;  // none: left out
    bool evenOdd;
  } cases[] = {
      {"b", QColor(255, 0, 0), true},
      {"a", QColor(255, 0, 0), false},
      {"styled", QColor(0x11, 0x11, 0x11), true},
      {"attr", QColor(0, 0, 255), false},
      // The last class with a rule decides, even one without a fill.
      {"ac", std::nullopt, false},
      {"acFilled", QColor(0x22, 0x22, 0x22), false},
      {"ca", QColor(255, 0, 0), false},
      {"d", QColor(0, 255, 0), false},
  };
  for (const auto& c : cases) {
    const ZoetraWordmark::Layer* layer = wordmark->layer(QString::fromUtf8(c.id));
    if (!c.fill) {
      EXPECT_EQ(layer, nullptr) << c.id;
      continue;
    }
    // Stops the test before the null pointer would be dereferenced below.
    ASSERT_NE(layer, nullptr) << c.id;
    EXPECT_EQ(layer->fill, *c.fill) << c.id;
    EXPECT_EQ(layer->evenOdd, c.evenOdd) << c.id;
    // The path's own fill rule has to agree with the flag, since code that draws the path uses the
    // former.
    EXPECT_EQ(layer->path.fillRule(), c.evenOdd ? Qt::OddEvenFill : Qt::WindingFill) << c.id;
  }
}

TEST(WordmarkParse, LeftOutElementsUseUpNoLayerNumber) {
  // The first five paths give no layer: no usable fill in the first three, broken path data in the
  // fourth, and a fill in single quotes, which is not read, in the fifth.
  const auto wordmark = ZoetraWordmark::parse(svg(QStringLiteral(R"(
    <path fill="none" d="M0 0H1V1Z"/>
    <path d="M0 0H1V1Z"/>
    <path fill="#aabbccdd" d="M0 0H1V1Z"/>
    <path fill="#123" d="M0 0 L"/>
    <path fill='#123' d="M0 0H1V1Z"/>
    <path fill="#123" d="M0 0H1V1Z"/>
    <path id="named" fill="#123" d="M0 0H1V1Z"/>
    <path fill="#456" d="M0 0H2V2Z"></path>)")));
  ASSERT_TRUE(wordmark);
  QStringList ids;
  for (const auto& layer : wordmark->layers()) ids << layer.id;
  // The number is the position among the layers kept, and a named layer takes one up: the path
  // after "named" is layer2, not layer1.
  EXPECT_EQ(ids, (QStringList{"layer0", "named", "layer2"}));
  EXPECT_EQ(wordmark->layers().back().fill, QColor(0x44, 0x55, 0x66));
  // Ids are matched with regard to case.
  EXPECT_EQ(wordmark->layer(QStringLiteral("Named")), nullptr);
}

TEST(WordmarkParse, DocumentsWithoutAUsableViewBoxOrPathGiveNone) {
  const QString square = QStringLiteral(R"(<path fill="#000" d="M0 0H1V1Z"/>)");
  // The same path with a good view box parses, so each failure below is due to the view box alone.
  EXPECT_TRUE(ZoetraWordmark::parse(svg(square)));
  // In turn: zero width, three numbers, a negative height, five numbers, and no numbers.
  for (const char* viewBox : {"0 0 0 50", "0 0 100", "0 0 100 -1", "0 0 100 50 7", "a b c d"}) {
    EXPECT_FALSE(ZoetraWordmark::parse(svg(square, QString::fromUtf8(viewBox)))) << viewBox;
  }
  EXPECT_FALSE(ZoetraWordmark::parse(square));
  // The view box is fine here, but a document whose every path is left out gives nothing either.
  EXPECT_FALSE(ZoetraWordmark::parse(svg(QStringLiteral(R"(<path fill="none" d="M0 0H1V1Z"/>)"))));
  EXPECT_FALSE(ZoetraWordmark::parse(QString()));
}

TEST(WordmarkLayers, ScaledIntoTheWidthWithTheViewBoxOrigin) {
  const auto wordmark = ZoetraWordmark::parse(
      svg(QStringLiteral(R"(<path fill="#000" fill-rule="evenodd" d="M10 20 L210 70 L10 70Z"/>)"),
          QStringLiteral("10 20 200 50")));
  ASSERT_TRUE(wordmark);
  EXPECT_DOUBLE_EQ(wordmark->aspect(), 0.25);
  // Height follows from the aspect, 50 / 200 = 0.25, so a width of 100 gives 25. The origin is
  // taken off before scaling by 0.5: the corner (210, 70) becomes (200, 50) and then (100, 25).
  const auto tree = wordmark->makeLayer(100);
  EXPECT_EQ(tree.bounds, QSizeF(100, 25));
  ASSERT_EQ(tree.layers.size(), 1u);
  EXPECT_EQ(tree.layers[0].path.boundingRect(), QRectF(0, 0, 100, 25));
  // The fill rule must survive the move and scaling of the path.
  EXPECT_EQ(tree.layers[0].path.fillRule(), Qt::OddEvenFill);
}

TEST(WordmarkArtwork, BothVariantsCarryTheThreeLayersTheSplashAnimates) {
  const auto bundle = ZoetraResources::bundle();
  ASSERT_TRUE(bundle) << "the build puts the bundle beside the test";
  for (auto variant : {ZoetraWordmark::Variant::light, ZoetraWordmark::Variant::dark}) {
    const auto wordmark = ZoetraWordmark::load(variant);
    ASSERT_TRUE(wordmark) << ZoetraWordmark::rawValue(variant).toStdString();
    for (const char* id : {"outline", "fill", "highlights"}) {
      EXPECT_NE(wordmark->layer(QString::fromLatin1(id)), nullptr) << id;
    }
    // Together with the three ids above, the count rules out any further layer.
    EXPECT_EQ(wordmark->layers().size(), 3u);
  }
  QFile simplified(*bundle + "/Brand/zoetra-wordmark-simplified.svg");
  ASSERT_TRUE(simplified.open(QIODevice::ReadOnly));
  EXPECT_TRUE(ZoetraWordmark::parse(QString::fromUtf8(simplified.readAll())));
  // Variants are found by file name. The simplified artwork parses like the others but is not a
  // variant, so its name gives none.
  EXPECT_EQ(ZoetraWordmark::variant(QStringLiteral("zoetra-wordmark-darkmode")),
            ZoetraWordmark::Variant::dark);
  EXPECT_EQ(ZoetraWordmark::variant(QStringLiteral("zoetra-wordmark-simplified")), std::nullopt);
}

TEST(WordmarkArtwork, MissingOrUnreadableFilesGiveNone) {
  QTemporaryDir bundle;
  ASSERT_TRUE(QDir(bundle.path()).mkpath("Brand"));
  EXPECT_FALSE(ZoetraWordmark::load(ZoetraWordmark::Variant::light, bundle.path()));
  QFile bad(bundle.filePath("Brand/zoetra-wordmark.svg"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  // The document itself would parse; the two bytes added at the end can never occur in UTF-8, so
  // the whole file has to be refused.
  bad.write(svg(QStringLiteral(R"(<path fill="#000" d="M0 0H1V1Z"/>)")).toUtf8() + "\xff\xfe");
  // Closing flushes the bytes to disk, without which the load below might find an empty file and
  // fail for the wrong reason.
  bad.close();
  EXPECT_FALSE(ZoetraWordmark::load(ZoetraWordmark::Variant::light, bundle.path()));
}

}  // namespace
}  // namespace zoetra
