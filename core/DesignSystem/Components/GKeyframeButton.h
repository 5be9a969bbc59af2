// The keyframe button: the small diamond beside an animatable property.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <functional>

#include "DesignSystem/Components/GAccessible.h"

namespace zoetra {

class GTooltip;

// A 16 × 16 hit square holding an 8.64-px square turned 45°: a textMuted outline without
// keyframes (textSecondary while hovered), an accent outline when animated, solid accent with a
// keyframe at the playhead. It never changes its own state: the caller passes the new one.
class GKeyframeButton : public QAbstractButton, public GAccessibleControl {
  Q_OBJECT

 public:
  enum class State { none, animated, keyed };
  static constexpr qreal baseSize = 12;
  static constexpr qreal side = baseSize * 0.72;
  static constexpr int frameSize = 16;

  GKeyframeButton(const QString& label, State state, std::function<void()> action, QWidget* parent = nullptr);

  State state() const { return state_; }
  void setState(State state);
  bool hovering() const { return hovering_; }
  // The diamond's colours as drawn now; the fill is transparent when clear.
  QColor fillColor() const;
  QColor borderColor() const;
  // The tooltip and accessibility hint.
  QString hint() const;

  QSize sizeHint() const override { return {frameSize, frameSize}; }
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  QString accessibleName() const override;
  QString accessibleValue() const override;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  void attachTooltip();

  QString label_;
  State state_;
  bool hovering_ = false;
  QPointer<GTooltip> tooltip_;
};

}  // namespace zoetra
