// Tests of caption layout: the box's room, lines, alignment, letter spacing and reveals.
#include <gtest/gtest.h>

#include <cmath>

#include "Render/TextRasterizer.h"

namespace zoetra {
namespace {

// Size 40 is the base of the figures below wherever a test does not set its own size.
snapshot::Text dejaVuCaption(const QString& string) {
  snapshot::Text text;
  text.string = string;
  text.font = QStringLiteral("DejaVu Sans");
  text.size = 40;
  return text;
}

TEST(CaptionLayoutTest, MarginMakesRoomForTheShadowOrTheRevealMotion) {
  snapshot::Text text = dejaVuCaption(QStringLiteral("Hi"));
  text.shadow = {QStringLiteral("#000000FF"), 4, 3, -6};
  // The 14 is twice the 4 plus the larger offset without its sign, 6; a shadow upwards needs as
  // much room as one downwards.
  EXPECT_DOUBLE_EQ(TextRasterizer::layout(text).margin, 14);
  text.size = 48;
  text.revealStyle = snapshot::RevealStyle::drop;
  // A drop needs 0.6 of the size, 0.6 × 48 = 28.8. The larger of the two needs wins; they are not
  // added.
  EXPECT_DOUBLE_EQ(TextRasterizer::layout(text).margin, 28.8);
  text.revealStyle = snapshot::RevealStyle::pop;
  // A pop needs only 0.2 × 48 = 9.6, so the shadow's 14 decides until the shadow turns invisible
  // below.
  EXPECT_DOUBLE_EQ(TextRasterizer::layout(text).margin, 14);
  text.shadow.color = QStringLiteral("#00000000");  // an invisible shadow needs no room
  EXPECT_NEAR(TextRasterizer::layout(text).margin, 9.6, 1e-9);
}

TEST(CaptionLayoutTest, BoxSizeAddsFrameInsetSlantAndMargin) {
  snapshot::Text text = dejaVuCaption(QStringLiteral("Hello"));
  text.stroke.width = 3;
  text.box.padding = 5;
  const TextRasterizer::Layout plain = TextRasterizer::layout(text);
  // The inset is the stroke width plus the padding, 3 + 5.
  EXPECT_DOUBLE_EQ(plain.inset, 8);
  // The inset counts on both sides, hence 16. There is no slant, shadow or reveal motion here, so
  // nothing else is added.
  EXPECT_EQ(plain.width, int(std::ceil(plain.frameSize.width() + 16)));
  EXPECT_EQ(plain.height, int(std::ceil(plain.frameSize.height() + 16)));
  // The frame is the widest line rounded up to whole points, plus one.
  EXPECT_EQ(plain.frameSize.width(), std::ceil(plain.lines[0].width) + 1);

  text.string = QStringLiteral("Hello\nworld, again");
  const TextRasterizer::Layout two = TextRasterizer::layout(text);
  ASSERT_EQ(two.lines.size(), 2u);
  // Starts count characters of the whole string with the break included: five letters and the
  // newline put the second line at 6.
  EXPECT_EQ(two.lines[1].start, 6);
  EXPECT_GT(two.lines[1].baseline, two.lines[0].baseline);
  text.lineSpacing = 2;
  const TextRasterizer::Layout spaced = TextRasterizer::layout(text);
  // Line spacing multiplies the distance between baselines, so 2 doubles it.
  EXPECT_NEAR(spaced.lines[1].baseline - spaced.lines[0].baseline,
              2 * (two.lines[1].baseline - two.lines[0].baseline), 1e-6);
  // The first baseline lies one ascent below the frame's top.
  EXPECT_DOUBLE_EQ(two.lines[0].baseline, two.ascent);

  text.string = QStringLiteral("\r\n");
  EXPECT_EQ(TextRasterizer::layout(text).lines.size(), 2u) << "a CR LF pair is one break";
}

TEST(CaptionLayoutTest, LinesAlignWithinTheWidest) {
  snapshot::Text text = dejaVuCaption(QStringLiteral("a\nwide line"));
  using A = snapshot::TextAlignment;
  for (const A alignment : {A::left, A::center, A::right}) {
    text.alignment = alignment;
    const TextRasterizer::Layout laidOut = TextRasterizer::layout(text);
    // The room that the short first line leaves beside the wide second one; alignment shifts the
    // line by none, half or all of it.
    const double free = laidOut.frameSize.width() - laidOut.lines[0].width;
    const double expected = alignment == A::left ? 0 : alignment == A::center ? free / 2 : free;
    EXPECT_NEAR(laidOut.lines[0].x, expected, 1e-9) << int(alignment);
  }
}

TEST(CaptionLayoutTest, LetterSpacingWidensEveryCharacterButTheLastOfALine) {
  snapshot::Text text = dejaVuCaption(QStringLiteral("abc\nde"));
  const TextRasterizer::Layout plain = TextRasterizer::layout(text);
  text.letterSpacing = 0.25;  // 10 points at size 40
  const TextRasterizer::Layout spaced = TextRasterizer::layout(text);
  // Three letters have two gaps of 10 between them. The second line, with two letters, gains one
  // gap.
  EXPECT_NEAR(spaced.lines[0].width, plain.lines[0].width + 20, 1e-9);
  EXPECT_NEAR(spaced.lines[1].width, plain.lines[1].width + 10, 1e-9);
  // The third glyph is moved by both gaps before it, while its own advance stays the same because
  // nothing follows it on the line.
  EXPECT_NEAR(spaced.lines[0].glyphs[2].x, plain.lines[0].glyphs[2].x + 20, 1e-9);
  EXPECT_NEAR(spaced.lines[0].glyphs[2].advance, plain.lines[0].glyphs[2].advance, 1e-9);
}

TEST(CaptionLayoutTest, RevealedLengthByCharactersOrWordEnds) {
  struct Case {
    const char* string;
    bool byWords;
    bool allCaps;
    double reveal;
    int shown;
  };
  // Half of 11 characters is 5.5, which shows 6. By words the count is of words: 0.9 × 2 rounds to
  // both, and 0.34 × 3 rounds to one, which ends before its comma, at 3. Capitals are counted
  // after conversion, as ß becomes SS and the word grows to 7. A reveal that is negative or not a
  // number shows nothing.
  const Case cases[] = {
      {"Hello world", true, false, 0.5, 5},     {"Hello world", false, false, 0.5, 6},
      {"Hello world", true, false, 1.0, 11},    {"Hello world", false, false, 0.0, 0},
      {"Hello world", true, false, 0.2, 0},     {"Hello world", false, false, NAN, 0},
      {"Hello world", false, false, -1, 0},     {"Hello world", true, false, 0.9, 11},
      {"straße", false, true, 1.0, 7},          {"straße", false, true, 0.5, 4},
      {"one, two three", true, false, 0.34, 3},
  };
  for (const Case& c : cases) {
    snapshot::Text text = dejaVuCaption(QString::fromUtf8(c.string));
    text.revealByWords = c.byWords;
    text.allCaps = c.allCaps;
    EXPECT_EQ(TextRasterizer::revealedLength(text, c.reveal), c.shown)
        << c.string << " reveal " << c.reveal << (c.byWords ? " by words" : "");
  }
}

TEST(CaptionLayoutTest, RevealedGlyphsStopAtTheShownCount) {
  const TextRasterizer::Layout laidOut = TextRasterizer::layout(dejaVuCaption(QStringLiteral("ab\ncd")));
  // The frame is placed away from the origin so that bounds forgetting to add its position would
  // fail.
  const QRectF frame(QPointF(10, 20), laidOut.frameSize);
  EXPECT_TRUE(TextRasterizer::revealedGlyphs(laidOut, 0, frame).bounds.isNull());
  // Pieces go by line: one character gives one piece, and the full caption below gives two.
  const TextRasterizer::RevealedGlyphs one = TextRasterizer::revealedGlyphs(laidOut, 1, frame);
  ASSERT_EQ(one.pieces.size(), 1u);
  EXPECT_EQ(one.pieces[0].count, 1);
  EXPECT_DOUBLE_EQ(one.bounds.top(), frame.top());
  // While the second line is hidden, the bounds end at the first line's descent.
  EXPECT_DOUBLE_EQ(one.bounds.bottom(), frame.top() + laidOut.lines[0].baseline + laidOut.descent);
  EXPECT_DOUBLE_EQ(one.bounds.right(),
                   frame.left() + laidOut.lines[0].x + laidOut.lines[0].glyphs[0].advance);
  // Five counts the line break along with the four letters.
  const TextRasterizer::RevealedGlyphs all = TextRasterizer::revealedGlyphs(laidOut, 5, frame);
  EXPECT_EQ(all.pieces.size(), 2u);
  EXPECT_DOUBLE_EQ(all.bounds.bottom(), frame.bottom())
      << "a fully shown last line reaches the frame's bottom";
}

TEST(CaptionLayoutTest, LetterWindowsAndStarts) {
  // The three windows fit 3 / count held between 0.18 and 0.6: 10 letters give 0.3, one letter
  // meets the upper limit and 100 the lower.
  EXPECT_DOUBLE_EQ(TextRasterizer::letterWindow(1), 0.6);
  EXPECT_DOUBLE_EQ(TextRasterizer::letterStart(0, 1), 0.0);
  EXPECT_DOUBLE_EQ(TextRasterizer::letterWindow(100), 0.18);
  EXPECT_DOUBLE_EQ(TextRasterizer::letterWindow(10), 0.3);
  // The last letter starts at 1 − 0.18, so its window closes exactly when the reveal reaches 1.
  EXPECT_DOUBLE_EQ(TextRasterizer::letterStart(99, 100), 0.82);
}

TEST(CaptionLayoutTest, MeasuredStoresTheBoxSize) {
  const snapshot::Text text = dejaVuCaption(QStringLiteral("Measure me"));
  // Returns a copy with its size filled in; the caption passed in stays as it was.
  const snapshot::Text measured = TextRasterizer::measured(text);
  const TextRasterizer::Layout laidOut = TextRasterizer::layout(text);
  EXPECT_EQ(measured.width, laidOut.width);
  EXPECT_EQ(measured.height, laidOut.height);
  // Keeps the two comparisons above from passing on an empty layout.
  EXPECT_GT(measured.width, 100);
}

}  // namespace
}  // namespace zoetra
