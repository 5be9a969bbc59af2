// TextRasterizer: drawing a laid-out caption (box, shadow, stroke, fill), typed or letter by letter.
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "Media/Texture.h"
#include "Render/GaussianBlur.h"
#include "Render/RenderDevice.h"
#include "Render/TextRasterizer.h"

namespace zoetra::TextRasterizer {

namespace {

using snapshot::RevealStyle;

// Paints a caption in points, scaled to pixels, onto a transparent premultiplied picture. render()
// draws a whole or partly typed caption and hands over to renderLetters() while an animated style
// is in progress; both take the picture's size from the full Layout, so it stays the same
// throughout a reveal. Each paints the box first, then strokes and fills the text in a separate
// layer that composite() lays over its blurred shadow. A visible box casts the shadow in place of
// the text, so it never falls twice.
QColor colour(const QString& string) {
  const std::array<float, 4> c = rgba(string);
  return QColor::fromRgbF(c[0], c[1], c[2], c[3]);
}

// A transparent picture of the caption's pixel size; none when a side passes what a texture may
// hold or the memory cannot be had.
std::optional<QImage> blank(const Layout& layout, double scale) {
  // A scale of 0 leads to a 1×1 picture, which the callers return undrawn.
  if (!std::isfinite(scale) || scale <= 0) scale = 0;
  const double w = std::max(1.0, std::ceil(scale * layout.width));
  const double h = std::max(1.0, std::ceil(scale * layout.height));
  // Compared as doubles, before the conversion to int could overflow.
  if (w > Texture::maxSide || h > Texture::maxSide) return std::nullopt;
  QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return std::nullopt;
  image.fill(Qt::transparent);
  return image;
}

QRectF frameRect(const Layout& layout) {
  // Must mirror the sums in layout(): the slant pad counts towards the width only.
  return QRectF(QPointF(layout.margin + layout.inset + layout.slantPad, layout.margin + layout.inset),
                layout.frameSize);
}

// The glyph's outline at its place, slanted about its baseline when the italic is synthetic.
QPainterPath placed(const Glyph& glyph, QPointF lineOrigin, double shear) {
  // y points down, so the negative shear moves points above the baseline to the right: 10 points
  // up shifts by about 2.1 at the usual slant. Points on the baseline stay put.
  return QTransform(1, 0, -shear, 1, lineOrigin.x() + glyph.x, lineOrigin.y()).map(glyph.outline);
}

QPainterPath boxPath(QRectF rect, const Layout& layout, double radius) {
  // Grows the box by inset and slant pad but not by the margin, which stays free for shadow and
  // motion.
  rect.adjust(-(layout.inset + layout.slantPad), -layout.inset, layout.inset + layout.slantPad, layout.inset);
  radius = std::max(0.0, finiteOr(radius, 0.0));
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  // Each radius is capped at half its own side: a 200×40 box with radius 50 gets corners 50 wide
  // and 20 high.
  path.addRoundedRect(rect, std::min(rect.width() / 2, radius), std::min(rect.height() / 2, radius));
  return path;
}

struct Shadow {
  bool on = false;
  QColor colour;
  double radius = 0;
  double offsetX = 0;
  double offsetY = 0;
};

Shadow shadowOf(const snapshot::Text& text, bool on) {
  Shadow shadow;
  shadow.colour = colour(text.shadow.color);
  // A fully transparent colour turns the shadow off, which spares the blur.
  shadow.on = on && shadow.colour.alphaF() > 0;
  shadow.radius = std::max(0.0, finiteOr(text.shadow.radius, 0.0));
  shadow.offsetX = finiteOr(text.shadow.offsetX, 0.0);
  shadow.offsetY = finiteOr(text.shadow.offsetY, 0.0);
  return shadow;
}

// The rows and columns holding ink, grown by `grow` and kept inside the image; empty without ink.
QRect inkBounds(const QImage& layer, int grow) {
  // The bounds start inverted, so the first row with ink sets them and a `right` still at −1 means
  // there was none.
  int left = layer.width(), right = -1, top = layer.height(), bottom = -1;
  for (int y = 0; y < layer.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
    int x = 0;
    while (x < layer.width() && qAlpha(row[x]) == 0) ++x;
    // Past this check the row holds ink, so the scan from the right needs no bound of its own.
    if (x == layer.width()) continue;
    int last = layer.width() - 1;
    while (qAlpha(row[last]) == 0) --last;
    left = std::min(left, x);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  if (right < 0) return {};
  return QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-grow, -grow, grow, grow) & layer.rect();
}

// Draws `layer` over `target`, under it first its shadow: the layer's alpha blurred at σ = radius / 2,
// tinted and offset (positive offsets go right and down). Only the inked part, grown by the blur's
// reach, is blurred: captions leave wide transparent margins for motion.
void composite(QImage& target, const QImage& layer, const Shadow& shadow, double scale) {
  QPainter painter(&target);
  if (shadow.on) {
    const double sigma = scale * shadow.radius / 2;
    // Scale 2 and radius 4 give σ = 4 and a border of 3 × 4 + 2 = 14 pixels.
    const QRect area = inkBounds(layer, int(std::ceil(3 * sigma)) + 2);
    const int w = area.width();
    const int h = area.height();
    QImage tinted(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
    if (!area.isEmpty() && !tinted.isNull()) {
      std::vector<float> plane(size_t(w) * size_t(h));
      for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(layer.constScanLine(area.top() + y)) + area.left();
        float* out = plane.data() + size_t(y) * size_t(w);
        // Only alpha is taken: the shadow has its own colour whatever the layer's colours are.
        for (int x = 0; x < w; ++x) out[x] = float(qAlpha(row[x]));
      }
      const std::shared_ptr<RenderDevice>& device = RenderDevice::shared().device();
      // The worker pool is optional; without a device the blur is given none.
      gaussianBlurPlane(plane.data(), w, h, sigma, BlurEdge::zero, device ? &device->pool() : nullptr);
      // Premultiplied tint in integers: alpha = coverage × the colour's alpha, each channel × alpha.
      const int a = shadow.colour.alpha();
      const int r = shadow.colour.red(), g = shadow.colour.green(), b = shadow.colour.blue();
      for (int y = 0; y < h; ++y) {
        const float* in = plane.data() + size_t(y) * size_t(w);
        auto* row = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < w; ++x) {
          const int coverage = std::clamp(int(in[x] + 0.5f), 0, 255);
          // Adding 127 rounds to the nearest value: coverage 128 under alpha 128 gives 64, and a
          // red of 200 then becomes 50. Multiplying by the final alpha keeps each channel at or
          // below it, as the premultiplied format requires.
          const int alpha = (coverage * a + 127) / 255;
          row[x] = qRgba((r * alpha + 127) / 255, (g * alpha + 127) / 255, (b * alpha + 127) / 255, alpha);
        }
      }
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      // The offset is in points, hence the scale; it can land between pixels, which the smooth
      // transform hint above is for.
      painter.drawImage(QPointF(area.left() + scale * shadow.offsetX, area.top() + scale * shadow.offsetY),
                        tinted);
    }
  }
  painter.drawImage(QPointF(0, 0), layer);
}

QImage layerLike(const QImage& image) {
  QImage layer(image.size(), QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  return layer;
}

void drawBox(QImage& image, const QPainterPath& path, const QColor& fill, const Shadow& shadow,
             double scale) {
  QImage layer = layerLike(image);
  {
    // The inner block ends this painter before composite() reads the layer.
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    painter.fillPath(path, fill);
  }
  composite(image, layer, shadow, scale);
}

struct Passes {
  double strokeWidth = 0;  // the caption's stroke; 0: no stroke pass
  double embolden = 0;
  QColor stroke;
  QColor fill;
};

Passes passesOf(const snapshot::Text& text, const Layout& layout) {
  return {std::max(0.0, finiteOr(text.stroke.width, 0.0)), layout.embolden, colour(text.stroke.color),
          colour(text.color)};
}

// The stroke pass, centred on the outline and twice as wide as asked so the outer half shows
// around the fill; synthetic bold widens it by the extra outline too.
void strokePass(QPainter& painter, const QPainterPath& path, const Passes& passes) {
  // Stroke 3 with embolden 2 makes a pen 8 wide, 4 on each side. The bold fill then covers 1 of
  // those, leaving the 3 asked for.
  painter.strokePath(path, QPen(passes.stroke, 2 * passes.strokeWidth + passes.embolden, Qt::SolidLine,
                                Qt::RoundCap, Qt::RoundJoin));
}

void fillPass(QPainter& painter, const QPainterPath& path, const Passes& passes) {
  painter.fillPath(path, passes.fill);
  // Synthetic bold outlines the glyph in its own fill colour, adding half of embolden on each
  // side. The check matters because Qt draws a pen of width 0 as a hairline.
  if (passes.embolden > 0)
    painter.strokePath(path, QPen(passes.fill, passes.embolden, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

QPainter& prepare(QPainter& painter, double scale) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(scale, scale);
  return painter;
}

// A glyph ready to animate: its placed outline, its cell (advance wide, ascent plus descent high)
// and its own progress p from 0 to 1. The cell, not the ink, sizes the box and gives `pop` its
// centre.
struct Letter {
  QPainterPath path;
  QRectF rect;
  double p = 0;
};

// Blank glyphs are left out of the letters, so spaces take no turn in the animation.
bool isBlank(const QString& string, int index) {
  if (index >= string.size()) return true;
  const QChar c = string[index];
  if (c.isSurrogate()) return false;
  return c.isSpace() || c == QChar(0x2028) || c == QChar(0x2029);
}

}  // namespace

std::optional<QImage> render(const snapshot::Text& text, double scale, std::optional<int> revealed,
                             std::optional<double> progress) {
  // Negative progress, −∞ included, counts as 0. NaN fails the comparison and draws the settled
  // caption below.
  if (progress && *progress < 1 && text.revealStyle != RevealStyle::typing)
    return renderLetters(text, scale, std::max(std::isfinite(*progress) ? *progress : 0.0, 0.0));
  const Layout laidOut = layout(text);
  std::optional<QImage> image = blank(laidOut, scale);
  if (!image || !std::isfinite(scale) || scale <= 0) return image;
  const int length = int(laidOut.string.size());
  const int shown = std::clamp(revealed.value_or(length), 0, length);
  if (shown == 0) return image;

  const QRectF frame = frameRect(laidOut);
  const RevealedGlyphs glyphs = revealedGlyphs(laidOut, shown, frame);
  const QColor boxColour = colour(text.box.color);
  const bool boxVisible = boxColour.alphaF() > 0;
  if (boxVisible) {
    // While typing, the box fits the glyphs shown so far; once complete it takes the whole frame.
    const QRectF rect = shown < length ? glyphs.bounds : frame;
    drawBox(*image, boxPath(rect, laidOut, text.box.radius), boxColour, shadowOf(text, laidOut.margin > 0),
            scale);
  }
  // All glyphs share one winding path, so a translucent colour is not laid down twice where
  // neighbours overlap.
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  for (const RevealedPiece& piece : glyphs.pieces) {
    for (int g = piece.first; g < piece.first + piece.count; ++g)
      path.addPath(placed(piece.line->glyphs[size_t(g)], piece.origin, laidOut.shear));
  }
  // Stroke and fill go into one layer so the shadow falls from both together, once.
  QImage layer = layerLike(*image);
  {
    QPainter painter(&layer);
    prepare(painter, scale);
    const Passes passes = passesOf(text, laidOut);
    if (passes.strokeWidth > 0) strokePass(painter, path, passes);
    fillPass(painter, path, passes);
  }
  composite(*image, layer, shadowOf(text, laidOut.margin > 0 && !boxVisible), scale);
  return image;
}

std::optional<QImage> renderLetters(const snapshot::Text& text, double scale, double progress) {
  const Layout laidOut = layout(text);
  std::optional<QImage> image = blank(laidOut, scale);
  if (!image || !std::isfinite(scale) || scale <= 0) return image;
  const QRectF frame = frameRect(laidOut);
  std::vector<Letter> letters;
  // Letters are gathered line by line in glyph order, and that order decides when each one starts.
  for (const Line& line : laidOut.lines) {
    const QPointF origin(frame.left() + line.x, frame.top() + line.baseline);
    for (const Glyph& glyph : line.glyphs) {
      if (isBlank(laidOut.string, glyph.cluster)) continue;
      letters.push_back({placed(glyph, origin, laidOut.shear),
                         QRectF(origin.x() + glyph.x, origin.y() - laidOut.ascent, glyph.advance,
                                laidOut.ascent + laidOut.descent),
                         0.0});
    }
  }
  const int n = int(letters.size());
  const double window = letterWindow(n);
  QRectF visibleBounds;
  std::vector<const Letter*> visible;
  for (int i = 0; i < n; ++i) {
    Letter& letter = letters[size_t(i)];
    // With 10 letters the window is 0.3 and letter 3 starts at 0.233, so at progress 0.5 its p is
    // 0.267 / 0.3, about 0.89.
    letter.p = std::clamp((progress - letterStart(i, n)) / window, 0.0, 1.0);
    // Letters that have not started are kept out of the bounds too, so the box grows as they
    // arrive.
    if (!(letter.p > 0)) continue;
    visible.push_back(&letter);
    visibleBounds = visibleBounds.isNull() ? letter.rect : visibleBounds.united(letter.rect);
  }
  if (visible.empty()) return image;

  const QColor boxColour = colour(text.box.color);
  const bool boxVisible = boxColour.alphaF() > 0;
  if (boxVisible)
    drawBox(*image, boxPath(visibleBounds, laidOut, text.box.radius), boxColour,
            shadowOf(text, laidOut.margin > 0), scale);

  const Passes passes = passesOf(text, laidOut);
  // Keep equal to the reveal room in layout(), or moving letters could leave the picture.
  const double travel = 0.6 * std::max(0.0, finiteOr(text.size, 0.0));
  QImage layer = layerLike(*image);
  {
    QPainter painter(&layer);
    prepare(painter, scale);
    // Every stroke is painted before the first fill, so no letter's stroke covers its neighbour's
    // fill.
    for (const bool strokePhase : {true, false}) {
      if (strokePhase && passes.strokeWidth <= 0) continue;
      for (const Letter* letter : visible) {
        const double q = letter->p - 1;
        // With q = p − 1, e is 0 at p = 0, about 1.09 at p = 0.5, peaks near 1.1 and settles at 1.
        const double e = 1 + 2.70158 * q * q * q + 1.70158 * q * q;  // eases out past 1 and back
        painter.save();
        switch (text.revealStyle) {
          case RevealStyle::drop:
            // Starts a full travel above the resting place and, once e passes 1, dips slightly
            // below it: size 100 has a travel of 60 and is about 5 too low at p = 0.5.
            painter.translate(0, -travel * (1 - e));
            break;
          case RevealStyle::rise:
            painter.translate(0, travel * (1 - e));
            break;
          case RevealStyle::pop: {
            const QPointF centre = letter->rect.center();
            // The floor keeps the scale from reaching 0, where the transform could not be
            // inverted. The two translations around it make the letter grow from its centre.
            const double s = std::max(e, 0.01);
            painter.translate(centre);
            painter.scale(s, s);
            painter.translate(-centre);
            break;
          }
          default:
            break;
        }
        // Moving letters are opaque from p = 0.4 and popping ones from 0.25, before they settle; a
        // fade takes all of p.
        double alpha = std::min(2.5 * letter->p, 1.0);
        if (text.revealStyle == RevealStyle::pop) alpha = std::min(4 * letter->p, 1.0);
        if (text.revealStyle == RevealStyle::fade) alpha = letter->p;
        painter.setOpacity(alpha);
        if (strokePhase)
          strokePass(painter, letter->path, passes);
        else
          fillPass(painter, letter->path, passes);
        // Undoes this letter's transform and opacity, which would otherwise carry over to the
        // next.
        painter.restore();
      }
    }
  }
  // The shadow is made from the finished layer's alpha, so it moves and fades along with the
  // letters.
  composite(*image, layer, shadowOf(text, laidOut.margin > 0 && !boxVisible), scale);
  return image;
}

}  // namespace zoetra::TextRasterizer
