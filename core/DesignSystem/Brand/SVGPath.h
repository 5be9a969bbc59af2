// SVGPath: reads SVG path data (M L H V C S Q T A Z, absolute and relative) into a painter path.
#pragma once

#include <QPainterPath>
#include <QString>
#include <optional>
#include <vector>

namespace zoetra::SVGPath {

struct Token {
  enum class Kind { command, number };
  Kind kind;
  char letter = 0;   // for commands: the ASCII letter as written
  double value = 0;  // for numbers

  static Token command(char c) { return {Kind::command, c, 0}; }
  static Token number(double v) { return {Kind::number, 0, v}; }
  bool operator==(const Token&) const = default;
};

// Splits path data into commands and numbers; anything else between them is skipped.
std::vector<Token> tokenize(const QString& text);

// The path in the data's own coordinates (y downwards), or none when the data has any error or
// draws nothing. Nothing partial is returned. Numbers that are not finite (or coordinates that
// overflow) make the data invalid. Pure; safe from any thread.
std::optional<QPainterPath> parse(const QString& text);

}  // namespace zoetra::SVGPath
