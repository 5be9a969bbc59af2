// ZoetraEffects: the looks of the decorative effects, drawn on the CPU with QPainter, and the
// spray's burst clock. No widgets here: the overlays that pace and place them sit with the controls.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <optional>

class QPainter;

namespace zoetra::ZoetraEffects {

// Square cells of `cell` pixels, `a` where the cell's column and row sum is even, over `shape`.
// A cell that is not above 0 (or NaN) draws nothing.
void paintCheckerboard(QPainter& painter, const QPainterPath& shape, qreal cell, const QColor& a,
                       const QColor& b);

// The same pattern as an image of `size` pixels with cells of `cell` pixels (at least 1), the first
// cell at its top left: for a widget that shows it behind every frame, where copying an image stays
// on the painting thread while the pattern fill above hands its rows to Qt's worker threads and
// waits for them. Opaque colours make an RGB32 image, others ARGB32 premultiplied.
QImage checkerboardImage(QSize size, int cell, const QColor& a, const QColor& b);

// A soft band sweeping across `bounds` over the part done (`progress` 0...1), every two seconds of
// `time`.
void paintScan(QPainter& painter, const QRectF& bounds, double progress, const QColor& tint, double time);

// The burst `elapsed` seconds after it began: sparks flying out from the centre of `bounds`,
// fading by sprayDuration.
inline constexpr double sprayDuration = 1.2;
inline constexpr qreal spraySide = 320;
void paintSpray(QPainter& painter, const QRectF& bounds, double elapsed, const QColor& tint,
                const QColor& tint2);

// A breathing glow inside the edge of `bounds`.
void paintDropGlow(QPainter& painter, const QRectF& bounds, double time, const QColor& tint);

// The fallback of the glow: the rectangle stroked 2 wide inside its edge.
inline constexpr qreal glowFallbackWidth = 2;
void paintGlowFallback(QPainter& painter, const QRectF& bounds, const QColor& tint);

// When the spray's current burst began. The first trigger value seen starts nothing; every change
// after it (re)starts the burst; the burst ends at the first frame at or past sprayDuration.
// Times are seconds on any steady clock.
class SprayBurst {
 public:
  void trigger(int value, double now);
  // The elapsed time to draw at `now`, or none when no burst runs (and ending it when it is over).
  std::optional<double> frame(double now);
  bool running() const { return started_.has_value(); }

 private:
  std::optional<int> trigger_;
  std::optional<double> started_;
};

}  // namespace zoetra::ZoetraEffects
