// Tests of caption font resolution, weights and the face catalogue.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

#include "Render/FontCatalogue.h"
#include "Render/TextRasterizer.h"
#include "Render/TextShaper.h"

namespace zoetra {
namespace {

// Fixed system font folders. Tests that need Inter skip when its files are absent, but those that
// use DejaVu have no such check and fail without it.
const QString dejaVuFolder = QStringLiteral("/usr/share/fonts/truetype/dejavu");
const QString interFolder = QStringLiteral("/usr/share/fonts/opentype/inter");
const QString interVariableFolder = QStringLiteral("/usr/share/fonts/truetype/inter-vf");

// The PostScript name of a face, read from its file.
QString postScriptName(const QString& folder, const QString& file) {
  // Builds a catalogue of this one folder, so the name found belongs to the wanted file even if
  // the same font is installed elsewhere too.
  const FontCatalogue files({folder}, false);
  for (const FontFace& face : files.faces()) {
    // The slash makes the whole file name match, so a longer name that merely ends the same way is
    // passed over.
    if (face.file.endsWith(u'/' + file)) return face.postScriptName;
  }
  // An empty name means that the file was not found; callers test for it to decide whether to
  // skip.
  return {};
}

// Null when the shared catalogue has no Anton, which the tests use as their cue to skip. Faces are
// compared by address, so the pointer has to come from that same catalogue.
const FontFace* anton() { return FontCatalogue::shared().named(QStringLiteral("Anton")); }

// The fallback is not silent: found stays false even though a usable face is returned, and layout
// passes the same fact on as fontFound.
TEST(CaptionFontsTest, UnknownFontsFallBackToAntonWithASyntheticSlantWhenItalic) {
  if (!anton()) GTEST_SKIP() << "the bundle's Anton face is not installed";
  for (const bool italic : {false, true}) {
    const TextRasterizer::FaceChoice choice =
        TextRasterizer::face(QStringLiteral("No Such Face Zz"), 48, 700, italic);
    EXPECT_FALSE(choice.found);
    EXPECT_EQ(choice.font.face, anton());
    // A weight of 700 was asked for, yet none is set on the returned font.
    EXPECT_FALSE(choice.font.weight.has_value()) << "the fallback takes no weight";
    EXPECT_DOUBLE_EQ(choice.shear, italic ? TextRasterizer::italicShear : 0.0);
  }
  // Impact also resolves to Anton, but as a known name: found is true, unlike for the made-up name
  // above.
  const TextRasterizer::FaceChoice impact = TextRasterizer::face(QStringLiteral("Impact"), 48, 400, false);
  EXPECT_TRUE(impact.found);
  EXPECT_EQ(impact.font.face, anton());
  snapshot::Text missing;
  missing.string = QStringLiteral("x");
  missing.font = QStringLiteral("Nope");
  EXPECT_FALSE(TextRasterizer::layout(missing).fontFound);
}

TEST(CaptionFontsTest, CharactersAFaceLacksComeFromAFallbackFace) {
  if (!anton()) GTEST_SKIP() << "the bundle's Anton face is not installed";
  const TextRasterizer::Font font{anton(), 48, std::nullopt};
  // Asks for a face that has the arrow, given that Anton is the one lacking it.
  const FontFace* arrowFace = FontCatalogue::shared().fallback(*anton(), U'→');
  ASSERT_NE(arrowFace, nullptr);
  EXPECT_TRUE(arrowFace->family.startsWith(QLatin1String("DejaVu"))) << arrowFace->family.toStdString();
  const QString string = QStringLiteral("A→B");
  // Shapes the whole string as one line; the glyphs must come back in string order although the
  // middle one is from another face.
  const std::vector<TextRasterizer::Glyph> glyphs =
      TextShaper::shapeLine(font, string, 0, int(string.size()));
  ASSERT_EQ(glyphs.size(), 3u);
  for (const TextRasterizer::Glyph& glyph : glyphs) {
    EXPECT_FALSE(glyph.outline.isEmpty()) << "cluster " << glyph.cluster;
    EXPECT_GT(glyph.advance, 0);
  }
  // Clusters are indices into the whole string, not into the run of one face: the arrow is at 1
  // and B at 2, even though each is shaped apart from the A.
  EXPECT_EQ(glyphs[1].cluster, 1);
  EXPECT_EQ(glyphs[2].cluster, 2);
}

TEST(CaptionFontsTest, SyntheticBoldOnlyWhereTheFamilyHasNoBoldFace) {
  const QString interRegular = postScriptName(interFolder, QStringLiteral("Inter-Regular.otf"));
  if (!anton() || interRegular.isEmpty()) GTEST_SKIP() << "Anton or Inter is not installed";
  snapshot::Text text;
  text.string = QStringLiteral("Bold");
  text.font = QStringLiteral("Anton");
  text.size = 40;
  text.weight = 700;
  // The outline is thickened by 0.035 of the size, so 1.4 at size 40.
  EXPECT_DOUBLE_EQ(TextRasterizer::layout(text).embolden, 0.035 * 40);
  // 500 is not bold enough to ask for thickening.
  text.weight = 500;
  EXPECT_DOUBLE_EQ(TextRasterizer::layout(text).embolden, 0.0);
  // Named by its regular face, Inter still reaches the family's real bold at 700, so nothing is
  // thickened on top.
  text.font = interRegular;
  text.weight = 700;
  EXPECT_DOUBLE_EQ(TextRasterizer::layout(text).embolden, 0.0);
}

TEST(CaptionFontsTest, CssWeightsOfWeightTraits) {
  // Traits run from -1 to 1 with 0 as regular, and the steps are uneven: 0.25 is already 500,
  // while 900 is reached above 0.59. Values between steps snap to a hundred, so 0.2 and 0.25 both
  // give 500.
  const std::pair<double, int> cases[] = {{0.25, 500}, {0.35, 600}, {-1, 100},   {1, 900},   {0, 400},
                                          {-0.5, 200}, {0.2, 500},  {0.48, 700}, {0.59, 800}};
  for (const auto& [trait, css] : cases) EXPECT_EQ(TextRasterizer::cssWeight(trait), css) << trait;
  EXPECT_EQ(TextRasterizer::weightName(100), QLatin1String("Thin"));
  // Names go by the nearest hundred with halves going up: 449 counts as 400 and 650 as 700.
  EXPECT_EQ(TextRasterizer::weightName(449), QLatin1String("Regular"));
  EXPECT_EQ(TextRasterizer::weightName(650), QLatin1String("Bold"));
  EXPECT_EQ(TextRasterizer::weightName(900), QLatin1String("Black"));
}

TEST(CaptionFontsTest, AvailableWeightsOfFullNamesStaticFamiliesAndWeightAxes) {
  const QString interRegular = postScriptName(interFolder, QStringLiteral("Inter-Regular.otf"));
  const QString interVariable = postScriptName(interVariableFolder, QStringLiteral("Inter.var.ttf"));
  if (interRegular.isEmpty() || interVariable.isEmpty()) GTEST_SKIP() << "Inter's faces are not installed";
  const std::vector<int> hundreds{100, 200, 300, 400, 500, 600, 700, 800, 900};

  EXPECT_EQ(TextRasterizer::availableWeights(QStringLiteral("DejaVu Sans Bold")), std::vector<int>{400})
      << "a full name names one face";
  EXPECT_EQ(TextRasterizer::availableWeights(QStringLiteral("DejaVu Sans")),
            (std::vector<int>{200, 400, 700}));
  // Unlike the full name above, this PostScript name of a static face lists the weights of the
  // whole family.
  EXPECT_EQ(TextRasterizer::availableWeights(interRegular), hundreds);
  EXPECT_TRUE(TextRasterizer::hasRealBold(interRegular));
  // Only this check needs Anton, so its absence must not skip the rest of the test.
  if (anton()) {
    EXPECT_FALSE(TextRasterizer::hasRealBold(QStringLiteral("Anton")));
  }

  const FontFace* variable = FontCatalogue::shared().named(interVariable);
  ASSERT_NE(variable, nullptr);
  ASSERT_TRUE(variable->weightAxis.has_value());
  EXPECT_EQ(TextRasterizer::availableWeights(interVariable), hundreds);
  const TextRasterizer::Font font{variable, 20, std::nullopt};
  // The range comes from the weight axis itself; the font's own weight is unset here and does not
  // matter.
  EXPECT_EQ(TextRasterizer::weightRange(font), std::make_pair(100.0, 900.0));
  // Weights beyond the axis are clamped to its ends, 1200 to 900 and 40 to 100, rather than
  // refused.
  EXPECT_EQ(TextRasterizer::withWeight(font, 1200, 20).weight, 900.0);
  EXPECT_EQ(TextRasterizer::withWeight(font, 40, 20).weight, 100.0);
  // A static face has no axis, so there is no range at all.
  EXPECT_FALSE(
      TextRasterizer::weightRange(TextRasterizer::Font{FontCatalogue::shared().named(interRegular), 20, {}}));
}

TEST(CaptionFontsTest, WeightAndItalicPickFacesAxesOrASlant) {
  const QString interVariable = postScriptName(interVariableFolder, QStringLiteral("Inter.var.ttf"));
  if (interVariable.isEmpty()) GTEST_SKIP() << "Inter's variable face is not installed";
  // A family name: the nearest static face, its italic face when asked.
  TextRasterizer::FaceChoice choice = TextRasterizer::face(QStringLiteral("DejaVu Sans"), 30, 650, false);
  // Of the weights 200, 400 and 700, the last is nearest to 650.
  EXPECT_EQ(choice.font.face->weight, 700);
  EXPECT_FALSE(choice.font.face->italic);
  choice = TextRasterizer::face(QStringLiteral("DejaVu Sans"), 30, 700, true);
  EXPECT_TRUE(choice.font.face->italic);
  EXPECT_EQ(choice.font.face->weight, 700);
  // A real italic face must not be slanted a second time.
  EXPECT_EQ(choice.shear, 0.0);
  // A weight axis: set and clamped, the italic variable face when there is one.
  choice = TextRasterizer::face(interVariable, 30, 650, false);
  // An axis takes the exact weight, with no rounding to a face or to a hundred.
  EXPECT_EQ(choice.font.weight, 650.0);
  choice = TextRasterizer::face(interVariable, 30, 700, true);
  EXPECT_TRUE(choice.font.face->italic);
  EXPECT_EQ(choice.font.weight, 700.0);
  EXPECT_EQ(choice.shear, 0.0);
  // One face without an italic sibling: slanted.
  if (anton()) {
    EXPECT_DOUBLE_EQ(TextRasterizer::face(QStringLiteral("Anton-Regular"), 30, 400, true).shear,
                     TextRasterizer::italicShear);
  }
  // The axis changes the outlines, not only the record.
  const QString sample = QStringLiteral("W");
  // The same letter at the same size with only the axis weight changed, so any difference in the
  // bounds comes from the axis.
  const auto thin =
      TextShaper::shapeLine(TextRasterizer::face(interVariable, 100, 100, false).font, sample, 0, 1);
  const auto black =
      TextShaper::shapeLine(TextRasterizer::face(interVariable, 100, 900, false).font, sample, 0, 1);
  ASSERT_EQ(thin.size(), 1u);
  ASSERT_EQ(black.size(), 1u);
  EXPECT_NE(thin[0].outline.boundingRect(), black[0].outline.boundingRect());
}

TEST(CaptionFontsTest, FilesFreeTypeRefusesAreLeftOutOfTheCatalogue) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // Copied under an unrelated name, which shows that the face's names are read from inside the
  // file.
  ASSERT_TRUE(QFile::copy(dejaVuFolder + QStringLiteral("/DejaVuSans.ttf"),
                          folder.filePath(QStringLiteral("A.ttf"))));
  QFile broken(folder.filePath(QStringLiteral("Broken.ttf")));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  // A TrueType version tag followed by text, sized by the literal itself.
  static constexpr char kNotAFont[] = "\x00\x01\x00\x00 this is no font";
  // The length is given because the data starts with a zero byte, where a plain C string would
  // end; the minus one drops the literal's own terminator.
  broken.write(QByteArray(kNotAFont, sizeof kNotAFont - 1));
  // Closing flushes the bytes to disk before the catalogue reads the folder.
  broken.close();
  QFile empty(folder.filePath(QStringLiteral("Empty.otf")));
  // Opening for writing is enough to create the file, which stays at zero bytes.
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();

  const FontCatalogue catalogue({folder.path()}, false);
  // Three files but one face. This has to stop the test on failure because the lines below index
  // the first face.
  ASSERT_EQ(catalogue.faces().size(), 1u);
  EXPECT_EQ(catalogue.faces()[0].postScriptName, QLatin1String("DejaVuSans"));
  // Names match without regard to case, by full name as well as PostScript name, but a mere prefix
  // such as DejaVu finds nothing.
  EXPECT_EQ(catalogue.named(QStringLiteral("dejavu sans")), &catalogue.faces()[0]);
  EXPECT_EQ(catalogue.named(QStringLiteral("DEJAVUSANS")), &catalogue.faces()[0]);
  EXPECT_EQ(catalogue.named(QStringLiteral("DejaVu")), nullptr);
}

}  // namespace
}  // namespace zoetra
