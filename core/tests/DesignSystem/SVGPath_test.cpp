// Tests of the path data reader: tokens, every command with its relative form and smooth
// reflections, arcs, and the data that must give no path at all.
#include "DesignSystem/Brand/SVGPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace zoetra {
namespace {

using SVGPath::Token;

void expectSamePath(const QPainterPath& actual, const QPainterPath& expected, const QString& data) {
  ASSERT_EQ(actual.elementCount(), expected.elementCount()) << data.toStdString();
  for (int i = 0; i < actual.elementCount(); ++i) {
    const auto a = actual.elementAt(i);
    const auto e = expected.elementAt(i);
    EXPECT_EQ(a.type, e.type) << data.toStdString() << " element " << i;
    EXPECT_NEAR(a.x, e.x, 1e-9) << data.toStdString() << " element " << i;
    EXPECT_NEAR(a.y, e.y, 1e-9) << data.toStdString() << " element " << i;
  }
}

TEST(SVGPathTokens, NumbersSplitAtSignsSecondDotsAndIncompleteExponents) {
  const struct {
    const char* text;
    std::vector<Token> tokens;
  } cases[] = {
      {"10-5", {Token::number(10), Token::number(-5)}},
      {"1.5.5", {Token::number(1.5), Token::number(0.5)}},
      {"M1e2,0", {Token::command('M'), Token::number(100), Token::number(0)}},
      {"M1e 2", {Token::command('M'), Token::number(1), Token::number(2)}},
      {"1e+", {Token::number(1)}},
      {"+3 -.25E-1", {Token::number(3), Token::number(-0.025)}},
      {"+ - . e", {}},
      {"l\n\t2;3", {Token::command('l'), Token::number(2), Token::number(3)}},
  };
  for (const auto& c : cases) EXPECT_EQ(SVGPath::tokenize(QString::fromUtf8(c.text)), c.tokens) << c.text;
}

TEST(SVGPathParse, CommandsDrawWhatTheyName) {
  const struct {
    const char* data;
    std::function<void(QPainterPath&)> expected;
  } cases[] = {
      {"M10 10 20 20",
       [](QPainterPath& p) {
         p.moveTo(10, 10);
         p.lineTo(20, 20);
       }},
      {"m10 10 20 20",
       [](QPainterPath& p) {
         p.moveTo(10, 10);
         p.lineTo(30, 30);
       }},
      {"M0 0L10-5",
       [](QPainterPath& p) {
         p.moveTo(0, 0);
         p.lineTo(10, -5);
       }},
      {"M.5.5", [](QPainterPath& p) { p.moveTo(0.5, 0.5); }},
      {"M1e2 0", [](QPainterPath& p) { p.moveTo(100, 0); }},
      {"M1 1 h5 v5 H0 V0",
       [](QPainterPath& p) {
         p.moveTo(1, 1);
         p.lineTo(6, 1);
         p.lineTo(6, 6);
         p.lineTo(0, 6);
         p.lineTo(0, 0);
       }},
      // A close returns to the subpath start; the next relative pair counts from there.
      {"M2 2 L10 2 L10 10 Z l5 5",
       [](QPainterPath& p) {
         p.moveTo(2, 2);
         p.lineTo(10, 2);
         p.lineTo(10, 10);
         p.closeSubpath();
         p.lineTo(7, 7);
       }},
      {"M0 0 c0 10 10 10 10 0 s10 -10 10 0",
       [](QPainterPath& p) {
         p.moveTo(0, 0);
         p.cubicTo(0, 10, 10, 10, 10, 0);
         p.cubicTo(10, -10, 20, -10, 20, 0);
       }},
      // S after a line has no control to reflect: the current point is the first control.
      {"M0 0 L5 5 S10 10 15 5",
       [](QPainterPath& p) {
         p.moveTo(0, 0);
         p.lineTo(5, 5);
         p.cubicTo(5, 5, 10, 10, 15, 5);
       }},
      {"M0 0 Q5 5 10 0 T20 0",
       [](QPainterPath& p) {
         p.moveTo(0, 0);
         p.quadTo(5, 5, 10, 0);
         p.quadTo(15, -5, 20, 0);
       }},
      {"M0 0 Q5 5 10 0 T20 0 T30 0",
       [](QPainterPath& p) {
         p.moveTo(0, 0);
         p.quadTo(5, 5, 10, 0);
         p.quadTo(15, -5, 20, 0);
         p.quadTo(25, 5, 30, 0);
       }},
      {"M0 0 L5 5 T10 0",
       [](QPainterPath& p) {
         p.moveTo(0, 0);
         p.lineTo(5, 5);
         p.quadTo(5, 5, 10, 0);
       }},
      // A cubic's control is not a quadratic's: T after C uses the current point.
      {"M0 0 C0 5 5 5 5 0 T10 0",
       [](QPainterPath& p) {
         p.moveTo(0, 0);
         p.cubicTo(0, 5, 5, 5, 5, 0);
         p.quadTo(5, 0, 10, 0);
       }},
      {"M0 0 A0 10 0 0 1 20 0",
       [](QPainterPath& p) {
         p.moveTo(0, 0);
         p.lineTo(20, 0);
       }},
      {"M5 5 A10 10 0 0 1 5 5", [](QPainterPath& p) { p.moveTo(5, 5); }},
  };
  for (const auto& c : cases) {
    const QString data = QString::fromUtf8(c.data);
    const std::optional<QPainterPath> parsed = SVGPath::parse(data);
    ASSERT_TRUE(parsed) << c.data;
    QPainterPath expected;
    c.expected(expected);
    expectSamePath(*parsed, expected, data);
  }
}

TEST(SVGPathParse, HalfCircleArcIsTwoCubicsEndingExactlyAtTheEndPoint) {
  const auto path = SVGPath::parse(QStringLiteral("M0 0 A10 10 0 0 1 20 0"));
  ASSERT_TRUE(path);
  ASSERT_EQ(path->elementCount(), 7);           // the move and two cubics of three elements each
  EXPECT_NEAR(path->elementAt(3).x, 10, 1e-9);  // the segment joint on top of the circle
  EXPECT_NEAR(path->elementAt(3).y, -10, 1e-9);
  EXPECT_EQ(path->elementAt(6).x, 20.0);
  EXPECT_EQ(path->elementAt(6).y, 0.0);
  for (int i = 0; i <= 20; ++i) {
    const QPointF p = path->pointAtPercent(i / 20.0);
    EXPECT_NEAR(std::hypot(p.x() - 10, p.y()), 10, 0.03) << i;
    EXPECT_LE(p.y(), 1e-9) << "sweep 1 goes over the top";
  }
  // The other sweep and a radius too small to reach: scaled up to the half circle below.
  const auto below = SVGPath::parse(QStringLiteral("M0 0 A2 2 0 0 0 20 0"));
  ASSERT_TRUE(below);
  EXPECT_NEAR(below->pointAtPercent(0.5).y(), 10, 1e-6);
  // A large arc of a rotated ellipse ends where asked.
  const auto rotated = SVGPath::parse(QStringLiteral("M0 0 a30 10 45 1 0 10 5"));
  ASSERT_TRUE(rotated);
  const auto last = rotated->elementAt(rotated->elementCount() - 1);
  EXPECT_EQ(QPointF(last.x, last.y), QPointF(10, 5));
}

TEST(SVGPathParse, AnyErrorGivesNoPathAtAll) {
  for (const char* data : {
           "M0 0 L10",   // missing coordinate
           "M0 0 Z 5",   // a number after a close
           "M0 0 B1 2",  // no such command
           "",
           " , ",                // nothing drawn
           "M0 0 L10 L5 5",      // a command where a number is needed
           "M0 0 A10 10 0 0 1",  // arc without its end point
           "M1e999 0",           // not finite
           "M0 0 A1e999 10 0 0 1 20 0",
           "M0 0 A10 10 1e999 0 1 20 0",
           "M1e308 0 l1e308 0",  // overflows while adding
           "M0 0 A1e200 1e200 0 0 1 1e200 -1e200",
       }) {
    EXPECT_FALSE(SVGPath::parse(QString::fromUtf8(data))) << data;
  }
}

}  // namespace
}  // namespace zoetra
