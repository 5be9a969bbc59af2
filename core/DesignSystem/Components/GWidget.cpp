// The ground every G control stands on: theme, shapes, fonts, hover and press animation.
#include "DesignSystem/Components/GWidget.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "DesignSystem/Brand/ZoetraIcons.h"
#include "DesignSystem/Components/GAccessible.h"
#include "DesignSystem/Components/GPressKeys.h"
#include "DesignSystem/Motion/MotionAnimation.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "DesignSystem/Typography/ZoetraTypography.h"

namespace zoetra::G {

void installWidgetLayer() {
  static bool installed = false;
  if (installed || !qApp) return;
  installed = true;
  ZoetraThemeManager::shared().setWindowBackground([](QWindow& window, const QColor& base) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->windowHandle() != &window) continue;
      QPalette colours = widget->palette();
      colours.setColor(QPalette::Window, base);
      widget->setPalette(colours);
    }
  });
  QAccessible::installFactory(&accessibleFor);
  installPressKeys();
}

void followTheme(QWidget& widget) {
  QObject::connect(&ZoetraThemeManager::shared(), &ZoetraThemeManager::themeDidChange, &widget,
                   [&widget] { widget.update(); });
}

const ZoetraPalette& palette() { return ZoetraThemeManager::shared().palette(); }

QPainterPath continuousRect(const QRectF& rect, qreal radius) {
  QPainterPath path;
  const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
  if (r <= 0) {
    path.addRect(rect);
    return path;
  }
  // The corner starts further along each side than a circular arc would (up to 1.28 r, the share a
  // continuous corner takes) and bends with cubic handles that keep the curvature rising smoothly
  // from the straight edge; where the side is too short the corner falls back towards a circle.
  const qreal reach = std::min(r * 1.28, std::min(rect.width(), rect.height()) / 2);
  const qreal handle = reach * 0.36;
  const qreal l = rect.left(), t = rect.top(), rr = rect.right(), b = rect.bottom();
  path.moveTo(l + reach, t);
  path.lineTo(rr - reach, t);
  path.cubicTo(rr - handle, t, rr, t + handle, rr, t + reach);
  path.lineTo(rr, b - reach);
  path.cubicTo(rr, b - handle, rr - handle, b, rr - reach, b);
  path.lineTo(l + reach, b);
  path.cubicTo(l + handle, b, l, b - handle, l, b - reach);
  path.lineTo(l, t + reach);
  path.cubicTo(l, t + handle, l + handle, t, l + reach, t);
  path.closeSubpath();
  return path;
}

QPainterPath capsule(const QRectF& rect) {
  return continuousRect(rect, std::min(rect.width(), rect.height()) / 2);
}

void strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color) {
  if (color.alpha() == 0) return;
  painter.save();
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color, 1));
  painter.drawPath(continuousRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), std::max<qreal>(0, radius - 0.5)));
  painter.restore();
}

void paintFloatingCard(QPainter& painter, const QRectF& rect, qreal radius) {
  const ZoetraPalette& colours = palette();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colours.surfaceElevated());
  painter.drawPath(continuousRect(rect, radius));
  strokeInside(painter, rect, radius, colours.border());
  painter.restore();
}

QFont font(qreal pixelSize, FontWeight weight, bool mono) {
  using ZoetraTheme::Typography::Weight;
  static constexpr Weight weights[] = {Weight::regular, Weight::medium, Weight::semibold, Weight::bold};
  return ZoetraTheme::Typography::font(mono ? ZoetraFontFamily::jetBrainsMono : ZoetraFontFamily::monaSans,
                                       pixelSize, weights[static_cast<int>(weight)]);
}

bool paintIcon(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color) {
  const std::optional<QPainterPath> unit = ZoetraIcons::path(name);
  if (!unit) return false;
  zoetra::paintIcon(painter, rect, unit, color);
  return true;
}

QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
  return color;
}

QColor mix(const QColor& from, const QColor& to, qreal t) {
  if (t <= 0) return from;
  if (t >= 1) return to;
  // Premultiplied, so a fade from clear does not pass through the clear colour's black.
  const auto channel = [t](qreal a, qreal b) { return a + (b - a) * t; };
  const qreal alpha = channel(from.alphaF(), to.alphaF());
  if (alpha <= 0) return QColor(0, 0, 0, 0);
  const auto premultiplied = [&](qreal a, qreal b) {
    return channel(a * from.alphaF(), b * to.alphaF()) / alpha;
  };
  return QColor::fromRgbF(static_cast<float>(premultiplied(from.redF(), to.redF())),
                          static_cast<float>(premultiplied(from.greenF(), to.greenF())),
                          static_cast<float>(premultiplied(from.blueF(), to.blueF())),
                          static_cast<float>(alpha));
}

Transition::Transition(QObject* parent) : QObject(parent) {}

void Transition::setTarget(bool on, std::optional<ZoetraMotion::Animation> animation) {
  const double goal = on ? 1 : 0;
  if (on == target_ && (running_ || value_ == goal)) return;
  target_ = on;
  if (running_) {
    running_->stop();
    running_->deleteLater();
    running_ = nullptr;
  }
  if (!animation || value_ == goal) {
    value_ = goal;
    emit changed();
    return;
  }
  from_ = value_;
  running_ = new MotionAnimation(*animation, this);
  connect(running_, &MotionAnimation::progressChanged, this, [this, goal](double progress) {
    value_ = from_ + (goal - from_) * progress;
    emit changed();
  });
  connect(running_, &QAbstractAnimation::finished, this, [this, goal] {
    value_ = goal;
    running_->deleteLater();
    running_ = nullptr;
    emit changed();
  });
  running_->start();
}

}  // namespace zoetra::G
