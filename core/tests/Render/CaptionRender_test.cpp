// Tests of caption drawing and of the caption and solid-colour texture caches; writes a sheet of
// captions (captions-sheet.png in the working folder) to look at.
#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>

#include "Render/RenderDevice.h"
#include "Render/SolidTextures.h"
#include "Render/TextRasterizer.h"
#include "Render/TextTextures.h"

namespace zoetra {
namespace {

snapshot::Text caption(const QString& string, const QString& font = QStringLiteral("DejaVu Sans")) {
  snapshot::Text text;
  text.string = string;
  text.font = font;
  text.size = 40;
  return text;
}

// One device serves all the texture tests, so the shared caches are used with the same device
// throughout.
const RenderDevice& device() { return RenderDevice::shared().value(); }

int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

// The inked columns' extent, or (-1, -1).
std::pair<int, int> inkColumns(const QImage& image, int firstRow = 0, int endRow = -1) {
  // A negative end row stands for the image's bottom. The end row itself is not scanned.
  if (endRow < 0) endRow = image.height();
  int left = -1;
  int right = -1;
  for (int y = firstRow; y < endRow; ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Faint edge pixels count as ink too, so the extent includes the soft rim of a glyph.
      if (alphaAt(image, x, y) == 0) continue;
      left = left < 0 ? x : std::min(left, x);
      right = std::max(right, x);
    }
  }
  return {left, right};
}

bool transparent(const QImage& image) { return inkColumns(image).first < 0; }

TEST(CaptionRenderTest, ATypedRevealHasNoInkPastItsLastCharacter) {
  const snapshot::Text text = caption(QStringLiteral("Hello world"));
  const double scale = 2;
  // Five characters are shown, which is the word Hello, at two pixels per point.
  const std::optional<QImage> image = TextRasterizer::render(text, scale, 5);
  ASSERT_TRUE(image);
  const TextRasterizer::Layout laidOut = TextRasterizer::layout(text);
  // The image keeps the size of the whole caption, so it does not change while the text is being
  // typed.
  EXPECT_EQ(image->width(), int(std::ceil(scale * laidOut.width)));
  const TextRasterizer::Line& line = laidOut.lines[0];
  // Walks from the image's corner to the fifth glyph's end: margin, inset and slant room lead to
  // the frame, then come the line's offset and the glyph's place in the line. The result is in
  // points and is scaled before it is compared with pixels.
  const double fifthEnd =
      laidOut.margin + laidOut.inset + laidOut.slantPad + line.x + line.glyphs[4].x + line.glyphs[4].advance;
  const auto [left, right] = inkColumns(*image);
  ASSERT_GE(left, 0);
  EXPECT_LE(right, int(std::ceil(fifthEnd * scale)));
  // The 10 pixels of slack, 5 points at this scale, allow for the blank space a glyph keeps inside
  // its advance.
  EXPECT_GT(right, int(fifthEnd * scale) - 10) << "the fifth glyph is drawn";
}

TEST(CaptionRenderTest, RevealZeroTypedIsTransparentAtFullSizeAndRevealOneIsWholeInEveryStyle) {
  snapshot::Text text = caption(QStringLiteral("Hello world"));
  // The cache is shared by the whole process, so it is emptied to have the textures below drawn
  // afresh.
  TextTextures::shared().clear();
  const std::optional<Texture> none = TextTextures::shared().texture(text, 1, 0, device());
  // A caption with nothing shown still yields a texture, so the layer keeps its full size.
  ASSERT_TRUE(none);
  const TextRasterizer::Layout laidOut = TextRasterizer::layout(text);
  EXPECT_EQ(none->width(), laidOut.width);
  EXPECT_EQ(none->height(), laidOut.height);
  for (int y = 0; y < none->height(); ++y) {
    // Pixels are four bytes with alpha last, hence the offset of 3. Rows are fetched one at a time
    // because their stride may exceed the width.
    for (int x = 0; x < none->width(); ++x) ASSERT_EQ(none->row(y)[4 * x + 3], 0);
  }
  const QImage whole = *TextRasterizer::render(text, 1);
  for (const auto style :
       {snapshot::RevealStyle::drop, snapshot::RevealStyle::pop, snapshot::RevealStyle::fade}) {
    text.revealStyle = style;
    // Styles with motion widen the margin, so compare against the whole caption in the same style.
    const QImage expected = *TextRasterizer::render(text, 1);
    const std::optional<Texture> full = TextTextures::shared().texture(text, 1, 1, device());
    ASSERT_TRUE(full);
    // Wraps the texture's memory without copying it, so the texture has to outlive this image. The
    // stride is passed in because rows may be padded.
    const QImage got(full->row(0), full->width(), full->height(), int(full->bytesPerRow()),
                     QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(got, expected) << int(style);
    // A finished reveal is keyed as -1, the same as no progress at all, so the whole caption has
    // one cache entry.
    EXPECT_EQ(TextTextures::key(text, 1, 1).progress, -1);
  }
  // Guards against both sides of the comparisons being blank.
  EXPECT_FALSE(transparent(whole));
}

TEST(CaptionRenderTest, LettersAnimateInOneByOne) {
  snapshot::Text text = caption(QStringLiteral("ab cd"));
  text.revealStyle = snapshot::RevealStyle::fade;
  // The third argument is a typed count and the fourth a progress through the letters; the
  // animated styles use the fourth and leave the third unset.
  const QImage start = *TextRasterizer::render(text, 1, std::nullopt, 0.0);
  EXPECT_TRUE(transparent(start));
  const QImage early = *TextRasterizer::render(text, 1, std::nullopt, 0.1);
  const QImage late = *TextRasterizer::render(text, 1, std::nullopt, 0.99);
  const auto [earlyLeft, earlyRight] = inkColumns(early);
  const auto [lateLeft, lateRight] = inkColumns(late);
  // Without ink here the extent would be -1, and the comparison below would pass with nothing
  // drawn.
  ASSERT_GE(earlyLeft, 0);
  EXPECT_LT(earlyRight, lateRight) << "only the first letters have started";
  // A drop starts above its resting place.
  text.revealStyle = snapshot::RevealStyle::drop;
  const QImage dropping = *TextRasterizer::render(text, 1, std::nullopt, 0.05);
  const QImage landed = *TextRasterizer::render(text, 1);
  // Gives the first row from the top that has ink, or -1 for a blank image.
  auto topInk = [](const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (alphaAt(image, x, y) > 0) return y;
      }
    }
    return -1;
  };
  // Both images use the same style and so the same margin, which lets their rows be compared
  // directly.
  EXPECT_LT(topInk(dropping), topInk(landed) - 5);
}

TEST(CaptionRenderTest, ShadowFallsBelowAndRightForPositiveOffsets) {
  snapshot::Text text = caption(QStringLiteral("I"));
  text.box = {QStringLiteral("#FF0000FF"), 4, 0};
  // The shadow is blue and the box red, so a single pixel tells which of them is showing.
  text.shadow = {QStringLiteral("#0000FFFF"), 0, 6, 10};
  const QImage image = *TextRasterizer::render(text, 1);
  const TextRasterizer::Layout laidOut = TextRasterizer::layout(text);
  // The box ends `margin` from the bottom; its shadow shows 10 points below it, not above.
  const int boxBottom = int(laidOut.height - laidOut.margin) - 1;
  // Five rows below the box is within the 10 points by which the shadow is moved down, and the
  // middle column is clear of the sideways shift.
  const QRgb below = image.pixel(image.width() / 2, boxBottom + 5);
  EXPECT_EQ(qBlue(below), 255);
  EXPECT_EQ(qRed(below), 0);
  // Three rows above the box is still inside the margin, where a shadow moved the wrong way would
  // show.
  const QRgb above = image.pixel(image.width() / 2, int(laidOut.margin) - 3);
  EXPECT_EQ(qAlpha(above), 0);
}

TEST(CaptionRenderTest, SyntheticItalicSlantsRight) {
  // A made-up font name leads to the fallback face, which has no italic of its own and must be
  // slanted.
  snapshot::Text text = caption(QStringLiteral("l"), QStringLiteral("Nope Sans"));  // the fallback face
  text.size = 100;
  text.italic = true;
  const QImage image = *TextRasterizer::render(text, 1);
  const TextRasterizer::Layout laidOut = TextRasterizer::layout(text);
  // Slanted letters lean past their advance, so layout reserves extra room for them.
  EXPECT_GT(laidOut.slantPad, 0);
  // The letter l is a plain upright stroke, so comparing a band near its top with one just above
  // the baseline measures the slant alone.
  const int top = int(laidOut.margin + laidOut.inset + laidOut.lines[0].baseline - laidOut.ascent * 0.6);
  const int bottom = int(laidOut.margin + laidOut.inset + laidOut.lines[0].baseline - 3);
  const auto high = inkColumns(image, top, top + 3);
  const auto low = inkColumns(image, bottom - 3, bottom);
  ASSERT_GE(high.first, 0);
  ASSERT_GE(low.first, 0);
  // Left edges are compared: the upper band has to start more than 5 pixels further right than the
  // lower one.
  EXPECT_GT(high.first, low.first + 5);
}

TEST(CaptionRenderTest, BadSizesScalesAndSpacingsGiveTransparentTexturesOfAtLeastOnePixel) {
  struct Case {
    double size;
    double scale;
    double lineSpacing;
    double letterSpacing;
  };
  // Each case spoils one value and keeps the others sound, so a failure points at that value.
  const Case cases[] = {{0, 1, 1, 0},   {-5, 1, 1, 0},   {40, NAN, 1, 0},      {40, INFINITY, 1, 0},
                        {40, -2, 1, 0}, {40, 1, NAN, 0}, {40, 1, 1, INFINITY}, {NAN, 1, 1, 0}};
  for (const Case& c : cases) {
    snapshot::Text text = caption(QStringLiteral("Bad"));
    text.size = c.size;
    text.lineSpacing = c.lineSpacing;
    text.letterSpacing = c.letterSpacing;
    const std::optional<Texture> texture = TextTextures::shared().texture(text, c.scale, 1, device());
    // Bad input must still give a texture, since a layer is drawn with whatever comes back; one
    // pixel is the smallest allowed.
    ASSERT_TRUE(texture) << c.size << " " << c.scale;
    EXPECT_GE(texture->width(), 1);
    EXPECT_GE(texture->height(), 1);
    // Written as a negated comparison so that a size that is not a number is caught as well. Bad
    // scales and spacings are held only to the minimum size, not to being blank.
    if (!(c.size > 0) || !std::isfinite(c.size)) {
      for (int y = 0; y < texture->height(); ++y) {
        for (int x = 0; x < texture->width(); ++x) ASSERT_EQ(texture->row(y)[4 * x + 3], 0);
      }
    }
  }
}

TEST(CaptionTexturesTest, LeastRecentlyUsedCaptionIsEvictedAndATouchRefreshes) {
  TextTextures& textures = TextTextures::shared();
  textures.clear();
  const snapshot::Text text = caption(QStringLiteral("."));
  // Scales lie one twentieth apart, starting at 0.05, the finest step the cache tells apart, so
  // each index makes its own entry.
  auto scaleOf = [](int i) { return (i + 1) / 20.0; };
  // Fills the cache to the brim without evicting. Index 500 below is new only while the capacity
  // is 500 or less.
  for (int i = 0; i < int(TextTextures::capacity); ++i)
    ASSERT_TRUE(textures.texture(text, scaleOf(i), 1, device()));
  EXPECT_EQ(textures.count(), TextTextures::capacity);
  // Using entry 0 again makes entry 1 the oldest, so entry 1 is the one to go when another caption
  // arrives.
  const std::optional<Texture> first = textures.texture(text, scaleOf(0), 1, device());  // a touch
  ASSERT_TRUE(textures.texture(text, scaleOf(500), 1, device()));
  EXPECT_EQ(textures.count(), TextTextures::capacity);
  EXPECT_TRUE(textures.contains(TextTextures::key(text, scaleOf(0), 1)));
  EXPECT_FALSE(textures.contains(TextTextures::key(text, scaleOf(1), 1)));
  const std::optional<Texture> again = textures.texture(text, scaleOf(0), 1, device());
  // Shared pixels prove that the touched entry was kept, not drawn again to the same look.
  EXPECT_TRUE(again->sharesPixelsWith(*first));
  // Placement and measured size do not tell captions apart; scales within a twentieth share.
  snapshot::Text placed = text;
  placed.preset = snapshot::TextPreset::title;
  placed.width = 999;
  // 0.06 rounds to the same twentieth as 0.05, and neither the preset nor the stored width is part
  // of the key, so this is a hit.
  EXPECT_TRUE(textures.texture(placed, scaleOf(0) + 0.01, 1, device())->sharesPixelsWith(*first));
  // Leaves the shared cache empty for the tests that follow.
  textures.clear();
}

TEST(CaptionTexturesTest, CaptionLayersDrawAtTheirOnCanvasScale) {
  ZtLayer layer{};
  layer.kind = ZT_LAYER_CAPTION;
  // The first two entries of the transform form a vector of length √(150² + 200²) = 250, which is
  // the caption's drawn width.
  layer.transform[0] = 150;
  layer.transform[1] = 200;
  snapshot::Text text = caption(QStringLiteral("x"));
  text.width = 100;
  // 250 drawn across a measured width of 100 gives 2.5.
  EXPECT_DOUBLE_EQ(TextTextures::displayScale(layer, text), 2.5);
  text.width = 0;
  // A caption that was never measured is divided by 1 rather than by 0.
  EXPECT_DOUBLE_EQ(TextTextures::displayScale(layer, text), 250);
  // The layer refers to a clip that an empty project does not have, so the lookup gives nothing
  // instead of failing.
  const ProjectSnapshot empty;
  EXPECT_FALSE(TextTextures::shared().texture(layer, empty, device())) << "no clip, no texture";
}

TEST(SolidTexturesTest, ColoursBecomeOpaqueBgraBytesAndTheCacheEmptiesPastItsSize) {
  SolidTextures& solids = SolidTextures::shared();
  solids.clear();
  // The layer's alpha is not stored in the texture: each of the three gives an opaque pixel.
  for (const float alpha : {1.0f, 0.0f, 0.3f}) {
    ZtLayer layer{};
    layer.kind = ZT_LAYER_SOLID;
    layer.color[0] = 1.0f;
    layer.color[1] = 0.5f;
    layer.color[2] = 0.0f;
    layer.color[3] = alpha;
    const std::optional<Texture> texture = solids.texture(layer, device());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 1);
    const uint8_t* p = texture->row(0);
    // Bytes run blue, green, red, alpha, so red 1.0 sits at index 2. Green 0.5 is 127.5 and rounds
    // up to 128.
    EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{0, 128, 255, 255}));
  }
  // The three layers differed only in alpha, so they share one entry.
  EXPECT_EQ(solids.count(), 1u);
  ZtLayer out{};
  out.color[0] = 7.0f;  // out of range and not a number are limited, not wrapped
  out.color[1] = -1.0f;
  out.color[2] = NAN;
  // Index 2 is red, where 7.0 is held to 255.
  EXPECT_EQ(solids.texture(out, device())->row(0)[2], 255);
  for (int i = 0; i < 40; ++i) {
    ZtLayer layer{};
    // Steps of 1/255 give every layer a different red byte, so none of the 40 hits an earlier
    // entry.
    layer.color[0] = float(i) / 255.0f;
    ASSERT_TRUE(solids.texture(layer, device()));
    // The count may pass the capacity by one before the cache is emptied, so the limit allows for
    // that one.
    EXPECT_LE(solids.count(), SolidTextures::capacity + 1);
  }
  solids.clear();
}

// Whether any pixel of `image` is drawn on.
bool anyInk(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).alpha() > 0) return true;
  // Reached only when every pixel is fully transparent.
  return false;
}

// The sheet of captions, for the eye: every caption leaves ink, and a caption part way through its
// reveal shows less than the whole (a reveal that ignored its progress would draw it all).
TEST(CaptionRenderTest, WritesASheetOfCaptions) {
  QImage sheet(1200, 1000, QImage::Format_ARGB32_Premultiplied);
  // An opaque mid-tone ground lets light, dark and translucent captions all be seen.
  sheet.fill(QColor(60, 90, 120));
  QPainter painter(&sheet);
  int y = 10;
  // Draws one caption, checks it and moves y down past it with a gap of 4, so the calls below
  // stack in order. A count or a progress marks a partial reveal.
  auto place = [&](const snapshot::Text& text, std::optional<int> revealed = {},
                   std::optional<double> progress = {}, double scale = 1) {
    const std::optional<QImage> image = TextRasterizer::render(text, scale, revealed, progress);
    EXPECT_TRUE(image && anyInk(*image)) << text.string.toStdString();
    // The expectation above does not stop the lambda, so a missing image has to be left here
    // before it is used.
    if (!image) return;
    painter.drawImage(10, y, *image);
    y += image->height() + 4;
    // Whole captions have nothing to be compared with; only a partial one is drawn a second time
    // in full.
    if (revealed || progress) {
      const std::optional<QImage> whole = TextRasterizer::render(text, scale, std::nullopt, std::nullopt);
      ASSERT_TRUE(whole);
      // Both are converted to one format so that the comparison is about pixels alone.
      EXPECT_NE(image->convertToFormat(QImage::Format_ARGB32), whole->convertToFormat(QImage::Format_ARGB32))
          << text.string.toStdString() << " shows all of itself part way through";
    }
  };
  snapshot::Text boxed = caption(QStringLiteral("Boxed, rounded, shadowed"));
  boxed.box = {QStringLiteral("#202020CC"), 10, 12};
  boxed.shadow = {QStringLiteral("#000000CC"), 4, 3, 6};
  place(boxed);
  // Impact stands for Anton, and the arrow has to come from another face, so stroke and shadow are
  // drawn over glyphs of two faces.
  snapshot::Text stroked = caption(QStringLiteral("IMPACT STROKE → fallback"), QStringLiteral("Impact"));
  stroked.stroke = {QStringLiteral("#000000FF"), 3};
  stroked.shadow = {QStringLiteral("#000000AA"), 3, 2, 4};
  place(stroked);
  snapshot::Text italic = caption(QStringLiteral("Synthetic italic, bold 700"), QStringLiteral("Anton"));
  // Anton has neither an italic nor a bold face, so this caption shows the slant and the
  // thickening together.
  italic.italic = true;
  italic.weight = 700;
  italic.color = QStringLiteral("#FFD400FF");
  place(italic);
  snapshot::Text weights = caption(QStringLiteral("Inter 100 / 900"), QStringLiteral("Inter"));
  weights.weight = 100;
  place(weights);
  // The same caption again with only the weight changed, so the two can be compared one above the
  // other.
  weights.weight = 900;
  place(weights);
  snapshot::Text lines = caption(QStringLiteral("Two lines,\nright aligned & spaced"));
  lines.alignment = snapshot::TextAlignment::right;
  // A tenth of the size, so 4 points between letters.
  lines.letterSpacing = 0.1;
  lines.box = {QStringLiteral("#FFFFFF55"), 6, 6};
  place(lines);
  snapshot::Text typed = caption(QStringLiteral("Typed half way"));
  typed.box = {QStringLiteral("#000000AA"), 8, 8};
  // Seven of the 14 characters, drawn on a box that still has its full size.
  place(typed, 7);
  snapshot::Text popping = caption(QStringLiteral("Pop letters in"));
  popping.revealStyle = snapshot::RevealStyle::pop;
  popping.stroke = {QStringLiteral("#CC0066FF"), 2};
  // The typed count is left out and the progress given, as the letters animate one after another.
  place(popping, std::nullopt, 0.5);
  snapshot::Text drop = caption(QStringLiteral("Drop letters in"));
  drop.revealStyle = snapshot::RevealStyle::drop;
  place(drop, std::nullopt, 0.5);
  // Ends painting before the sheet is saved, so that all drawing has reached the image.
  painter.end();
  EXPECT_TRUE(sheet.save(QStringLiteral("captions-sheet.png")));
}

}  // namespace
}  // namespace zoetra
