// The widget layer's shared ground: theme following, shapes, fonts, icons, hover and press
// animation, and the one accessibility factory of every G control.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QtGlobal>
#include <cmath>
#include <optional>

#include "DesignSystem/Motion/ZoetraMotion.h"

class QPainter;
class QWidget;

namespace zoetra {

class MotionAnimation;
class ZoetraPalette;

// A measured length rounded up to whole pixels, so that text and outlines are never clipped.
inline int ceilInt(qreal value) { return static_cast<int>(std::ceil(value)); }

namespace G {

// Once per process, with a QApplication: gives every top-level window the palette's base colour on
// each theme change, makes the G controls known to accessibility and lets Return press a focused
// push button. Later calls do nothing.
void installWidgetLayer();

// Repaints `widget` after every theme change for as long as it lives.
void followTheme(QWidget& widget);
const ZoetraPalette& palette();

// A rounded rectangle whose corners ease into the sides (no visible joint where the arc meets the
// straight edge); the radius is clamped to half the shorter side, which gives a capsule.
QPainterPath continuousRect(const QRectF& rect, qreal radius);
QPainterPath capsule(const QRectF& rect);
// A 1-pixel outline that lies wholly inside the shape's edge, so the filled and stroked shape keeps
// its size.
void strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color);
// The face of a card that floats over other content: surfaceElevated framed by the border colour.
void paintFloatingCard(QPainter& painter, const QRectF& rect, qreal radius);

enum class FontWeight { regular, medium, semibold, bold };
// Sans or mono at a pixel size: device independent, so a control measures the same on any screen.
QFont font(qreal pixelSize, FontWeight weight, bool mono = false);

// Draws the named icon's outline filled with `color` into `rect`; an unknown name draws nothing and
// still takes its square. Returns whether anything was drawn.
bool paintIcon(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);

QColor withAlpha(QColor color, qreal alpha);
QColor mix(const QColor& from, const QColor& to, qreal t);

// One eased 0...1 value (hover, press) that follows its target through a motion token, or jumps
// when the token is nothing (reduce motion). Calls `changed` on every step.
class Transition : public QObject {
  Q_OBJECT

 public:
  explicit Transition(QObject* parent = nullptr);

  double value() const { return value_; }
  bool target() const { return target_; }
  void setTarget(bool on, std::optional<ZoetraMotion::Animation> animation);

 signals:
  void changed();

 private:
  MotionAnimation* running_ = nullptr;
  double value_ = 0;
  double from_ = 0;
  bool target_ = false;
};

}  // namespace G
}  // namespace zoetra
