// SVGPath: the path data tokenizer and the command interpreter, arcs as cubic segments.
#include "DesignSystem/Brand/SVGPath.h"

#include <QByteArray>
#include <QPointF>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <utility>

namespace zoetra::SVGPath {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of the number starting at `start`, sign included; 0 when nothing numeric is there.
std::size_t scanNumber(const QByteArray& bytes, std::size_t start) {
  const std::size_t size = std::size_t(bytes.size());
  std::size_t i = start;
  // Only a leading sign belongs to the number, and only one dot: "1-2" stops after "1", and
  // "1.5.5" after "1.5", which leaves ".5" as the next number. A sign or dot without digits still
  // counts as length 1; tokenize() then finds no value in it and drops it.
  if (i < size && (bytes[qsizetype(i)] == '+' || bytes[qsizetype(i)] == '-')) ++i;
  bool dot = false;
  while (i < size) {
    const char c = bytes[qsizetype(i)];
    if (isDigit(c)) {
      ++i;
    } else if (c == '.' && !dot) {
      dot = true;
      ++i;
    } else {
      break;
    }
  }
  // The exponent belongs to the number only when at least one digit follows it.
  if (i < size && (bytes[qsizetype(i)] == 'e' || bytes[qsizetype(i)] == 'E')) {
    // The scan looks ahead with its own index so that it can back out: "2e3" has length 3, but
    // "2e" has length 1.
    std::size_t j = i + 1;
    if (j < size && (bytes[qsizetype(j)] == '+' || bytes[qsizetype(j)] == '-')) ++j;
    if (j < size && isDigit(bytes[qsizetype(j)])) {
      while (j < size && isDigit(bytes[qsizetype(j)])) ++j;
      i = j;
    }
  }
  return i - start;
}

bool finite(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// Walks the tokens once, front to back, adding to the path as it goes. One bad command discards
// the whole result, so a partly built path is never returned.
class Interpreter {
 public:
  explicit Interpreter(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  std::optional<QPainterPath> run() {
    // The letter outlives its step, so further numbers repeat the command without it. Data that
    // opens with numbers is read as a move.
    char command = 'M';
    while (cursor_ < tokens_.size()) {
      if (tokens_[cursor_].kind == Token::Kind::command) command = tokens_[cursor_++].letter;
      // Each round consumes at least one token or fails, which is what ends the loop. Z takes no
      // parameters, so it has to refuse a number behind it.
      if (!step(command)) return std::nullopt;
    }
    if (path_.elementCount() == 0) return std::nullopt;
    return path_;
  }

 private:
  bool number(double& out) {
    // Fails without moving on when a command stands where a parameter is due. An infinite value
    // from tokenize() is refused by the last test.
    if (cursor_ >= tokens_.size() || tokens_[cursor_].kind != Token::Kind::number) return false;
    out = tokens_[cursor_++].value;
    return std::isfinite(out);
  }
  bool point(bool relative, QPointF& out) {
    double x = 0, y = 0;
    if (!number(x) || !number(y)) return false;
    // current_ changes only once a command has all its points, so every relative point of one
    // curve is measured from the same start. The sum is tested again because two finite values can
    // add up to an infinite one.
    out = relative ? current_ + QPointF(x, y) : QPointF(x, y);
    return finite(out);
  }

  // One command with its parameters; false on any error. `command` may be changed (M to L).
  bool step(char& command) {
    const bool relative = command >= 'a' && command <= 'z';
    const char upper = relative ? char(command - 'a' + 'A') : command;
    // The remembered control points are taken and cleared on every command. S and T therefore
    // mirror a point only when the command directly before them was a curve of their own kind.
    const std::optional<QPointF> cubic = std::exchange(lastCubic_, std::nullopt);
    const std::optional<QPointF> quad = std::exchange(lastQuad_, std::nullopt);
    QPointF p, c1, c2;
    double v = 0;
    switch (upper) {
      case 'M':
        if (!point(relative, p)) return false;
        path_.moveTo(p);
        current_ = start_ = p;
        // Pairs after the first are lines: "M0 0 10 0 10 10" is one move and two lines, and "m"
        // turns into relative lines.
        command = relative ? 'l' : 'L';
        return true;
      case 'L':
        if (!point(relative, p)) return false;
        path_.lineTo(p);
        current_ = p;
        return true;
      case 'H':
      case 'V':
        if (!number(v)) return false;
        // Starting from the current point keeps the coordinate that the command does not mention.
        p = current_;
        (upper == 'H' ? p.rx() : p.ry()) = relative ? (upper == 'H' ? p.x() : p.y()) + v : v;
        if (!finite(p)) return false;
        path_.lineTo(p);
        current_ = p;
        return true;
      case 'C':
        if (!point(relative, c1) || !point(relative, c2) || !point(relative, p)) return false;
        path_.cubicTo(c1, c2, p);
        current_ = p;
        lastCubic_ = c2;
        return true;
      case 'S':
        if (!point(relative, c2) || !point(relative, p)) return false;
        // Mirrors the previous second control point through the current point so that the curve
        // goes on smoothly: at (10, 0) with (8, 3) before, this gives (12, -3). Without a cubic
        // before it, the current point itself is used.
        c1 = cubic ? 2 * current_ - *cubic : current_;
        if (!finite(c1)) return false;
        path_.cubicTo(c1, c2, p);
        current_ = p;
        lastCubic_ = c2;
        return true;
      case 'Q':
        if (!point(relative, c1) || !point(relative, p)) return false;
        path_.quadTo(c1, p);
        current_ = p;
        lastQuad_ = c1;
        return true;
      case 'T':
        if (!point(relative, p)) return false;
        c1 = quad ? 2 * current_ - *quad : current_;
        if (!finite(c1)) return false;
        path_.quadTo(c1, p);
        current_ = p;
        // The mirrored point is remembered like a written one, so a run of T commands mirrors each
        // from the last.
        lastQuad_ = c1;
        return true;
      case 'A':
        return arc(relative);
      case 'Z':
        path_.closeSubpath();
        // After closing, relative commands count from the start of the subpath, not from the last
        // point drawn.
        current_ = start_;
        return !(cursor_ < tokens_.size() && tokens_[cursor_].kind == Token::Kind::number);
      default:
        return false;
    }
  }

  // Endpoint to centre conversion, then at most four cubic segments of a quarter turn or less.
  bool arc(bool relative) {
    double rx = 0, ry = 0, rotation = 0, large = 0, sweep = 0;
    QPointF end;
    if (!number(rx) || !number(ry) || !number(rotation) || !number(large) || !number(sweep) ||
        !point(relative, end))
      return false;
    const QPointF from = current_;
    current_ = end;
    // An arc that ends where it starts draws nothing, and a zero radius makes it a straight line.
    // Handling both here also keeps the divisions by the radii below away from zero.
    if (end == from) return true;
    if (rx == 0 || ry == 0) {
      path_.lineTo(end);
      return true;
    }
    rx = std::abs(rx);
    ry = std::abs(ry);
    const double phi = rotation * M_PI / 180.0;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    // Half the chord, turned by -phi into the ellipse's own axes, where the equations need no
    // rotation.
    const double dx = (from.x() - end.x()) / 2, dy = (from.y() - end.y()) / 2;
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = cosPhi * dy - sinPhi * dx;
    const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    // Radii too small to span the two points are enlarged until they just do. From (0, 0) to (10,
    // 0) with radii 2, lambda is 25 / 4 = 6.25, so both grow by 2.5 to 5 and the centre falls on
    // the midpoint (5, 0).
    if (lambda > 1) {
      rx *= std::sqrt(lambda);
      ry *= std::sqrt(lambda);
    }
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // Just after such scaling the difference should be zero, and rounding can push it slightly
    // below; the maximum keeps the square root real.
    double coef =
        den == 0 ? 0
                 : std::sqrt(std::max(rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1, 0.0) / den);
    // Two ellipses pass through both points, and the flags choose between their centres. From (0,
    // 0) to (10, 10) with radii 10, large 0 and sweep 1 keep coef at 1, giving centre (0, 10);
    // sweep 0 gives (10, 0).
    if ((large != 0) == (sweep != 0)) coef = -coef;
    const double cxp = coef * rx * y1 / ry;
    const double cyp = -coef * ry * x1 / rx;
    const QPointF centre((from.x() + end.x()) / 2 + cosPhi * cxp - sinPhi * cyp,
                         (from.y() + end.y()) / 2 + sinPhi * cxp + cosPhi * cyp);
    // The directions from the centre to the start and the end, on the unit circle. In the example
    // with sweep 1 they are (0, -1) and (1, 0), so theta1 is -90 degrees and delta +90.
    const QPointF u((x1 - cxp) / rx, (y1 - cyp) / ry);
    const QPointF w((-x1 - cxp) / rx, (-y1 - cyp) / ry);
    const double theta1 = std::atan2(u.y(), u.x());
    double delta = std::atan2(u.x() * w.y() - u.y() * w.x(), u.x() * w.x() + u.y() * w.y());
    // atan2 yields the shorter way round. When its sign disagrees with the sweep flag, a full turn
    // is added or taken off to go the other way: -90 degrees becomes 270.
    if (sweep == 0 && delta > 0) delta -= 2 * M_PI;
    if (sweep != 0 && delta < 0) delta += 2 * M_PI;
    // Overflowing radii or coordinates give no finite angle: the data is unusable.
    if (!std::isfinite(theta1) || !std::isfinite(delta) || !finite(centre)) return false;

    // A cubic follows an ellipse closely only over a short angle, so 200 degrees becomes three
    // segments of about 67. At least one segment is kept, as the step divides by this count.
    const int segments = std::max(1, int(std::ceil(std::abs(delta) / (M_PI / 2))));
    const double step = delta / segments;
    // Scales the tangents into control handles that make each cubic hug the curve; for a quarter
    // turn it is about 0.552.
    const double t = 4.0 / 3.0 * std::tan(step / 4);
    const auto at = [&](double theta) {
      return centre + QPointF(cosPhi * rx * std::cos(theta) - sinPhi * ry * std::sin(theta),
                              sinPhi * rx * std::cos(theta) + cosPhi * ry * std::sin(theta));
    };
    // The derivative of at() by the angle, hence the direction of travel. With a negative step t
    // is negative too, so the handles turn round with it.
    const auto slope = [&](double theta) {
      return QPointF(-cosPhi * rx * std::sin(theta) - sinPhi * ry * std::cos(theta),
                     -sinPhi * rx * std::sin(theta) + cosPhi * ry * std::cos(theta));
    };
    for (int k = 0; k < segments; ++k) {
      const double a = theta1 + k * step;
      const double b = a + step;
      const QPointF c1 = at(a) + t * slope(a);
      const QPointF c2 = at(b) - t * slope(b);
      // The last segment ends on the given point rather than the computed one, so rounding cannot
      // leave the path apart from current_.
      const QPointF to = k == segments - 1 ? end : at(b);
      if (!finite(c1) || !finite(c2) || !finite(to)) return false;
      path_.cubicTo(c1, c2, to);
    }
    return true;
  }

  std::vector<Token> tokens_;
  std::size_t cursor_ = 0;
  QPainterPath path_;
  // The pen position and the start of the open subpath, to which Z returns.
  QPointF current_, start_;
  std::optional<QPointF> lastCubic_, lastQuad_;
};

}  // namespace

std::vector<Token> tokenize(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  const std::size_t size = std::size_t(bytes.size());
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < size) {
    const char c = bytes[qsizetype(i)];
    if (isLetter(c)) {
      // A lone "e" can only be left over from an exponent that was not one, so it gives no token.
      // Every other letter does, known or not; step() refuses the unknown ones.
      if (c != 'e' && c != 'E') tokens.push_back(Token::command(c));
      ++i;
      continue;
    }
    // Commas, spaces and any other bytes merely separate tokens.
    if (c != '+' && c != '-' && c != '.' && !isDigit(c)) {
      ++i;
      continue;
    }
    const std::size_t length = scanNumber(bytes, i);
    // from_chars: independent of the process locale, which the application object sets. It takes
    // no leading "+", so that is stepped over.
    const char* first = bytes.constData() + i;
    const char* last = first + length;
    if (length > 0 && *first == '+') ++first;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (length > 0 && first != last && ptr == last &&
        (ec == std::errc() || ec == std::errc::result_out_of_range)) {
      // Out of range reads as infinite (or zero), which parse then refuses.
      if (ec == std::errc::result_out_of_range) {
        const std::string_view digits(first, std::size_t(last - first));
        const std::size_t e = digits.find_first_of("eE");
        // from_chars does not tell too large from too small, so the sign of the exponent decides:
        // "1e999" becomes infinite and is refused by number(), while "1e-999" becomes 0 and is
        // accepted.
        const bool underflow = e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
        value = underflow ? 0.0 : std::numeric_limits<double>::infinity();
        if (bytes[qsizetype(i)] == '-') value = -value;
      }
      tokens.push_back(Token::number(value));
    }
    // Steps over the whole scanned run even when it gave no token, and by at least one byte, so
    // the loop always advances.
    i += std::max<std::size_t>(length, 1);
  }
  return tokens;
}

std::optional<QPainterPath> parse(const QString& text) { return Interpreter(tokenize(text)).run(); }

}  // namespace zoetra::SVGPath
