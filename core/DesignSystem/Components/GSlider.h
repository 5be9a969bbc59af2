// The slider: a pure model of snapping and geometry, and the painted control on top of it.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "DesignSystem/Components/GAccessible.h"
#include "DesignSystem/Components/GFocusRing.h"

namespace zoetra {

// Snapping, clamping and the track's geometry for a range and step. A value.
struct SliderModel {
  static constexpr double knob = 14;
  static constexpr double trackHeight = 4;
  static constexpr double rowHeight = knob + 4;
  static constexpr double minimumFill = 4;

  double lower = 0;
  double upper = 1;
  double step = 1;

  // The candidate on the step grid (halves away from zero), then within the range; a result that
  // is not a number (a step of 0) gives the lower bound.
  double snapped(double candidate) const;
  // What `set` writes: the snapped candidate when it differs from `current`, else none.
  std::optional<double> set(double current, double candidate) const;

  // 0 at lower, 1 at upper; not limited to 0...1; 0 when the range is empty.
  double fraction(double value) const;
  // The knob's travel: max(width − 14, 1).
  static double travel(double width);
  double knobLeft(double width, double value) const;
  double fillWidth(double width, double value) const;
  // Left edges of the tick marks; none below 2 ticks.
  static std::vector<double> tickLefts(double width, int ticks);
  // The unsnapped value a pointer at `x` asks for: the travel's fraction held within 0...1.
  double valueAt(double x, double width) const;
};

// A caption row (label, formatted value) over an 18-px track row with fill, ticks and a 14-px
// knob. A press anywhere on the track row starts a drag; Left and Right step and are always taken.
// Every write goes through set(); valueWritten reports it. Disabled: drawn at 0.45, no focus.
class GSlider : public QWidget, public GAccessibleControl, public GFocusRingShape {
  Q_OBJECT

 public:
  using Format = std::function<QString(double)>;
  static constexpr double captionSpacing = 4;
  static constexpr double disabledOpacity = 0.45;

  GSlider(const QString& label, double value, SliderModel model, int ticks, bool showsFill, bool labelHidden,
          Format format, QWidget* parent = nullptr);

  double value() const { return value_; }
  // An outside change of the binding: redraws, writes nothing back.
  void setValue(double value);
  // The single write path: snapped and clamped, written only when different.
  void set(double candidate);
  const SliderModel& model() const { return model_; }
  bool hovering() const { return hovering_; }
  // The track row in the widget.
  QRectF trackRow() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::Slider; }
  QString accessibleName() const override { return label_; }
  QString accessibleValue() const override { return format_(value_); }
  bool accessibleAdjustable() const override { return true; }
  void accessibleIncrease() override { set(value_ + model_.step); }
  void accessibleDecrease() override { set(value_ - model_.step); }
  std::optional<Range> accessibleRange() const override {
    return Range{value_, model_.lower, model_.upper, model_.step};
  }
  void setAccessibleCurrent(double value) override { set(value); }
  // Round the knob, where the arrow keys act.
  QRectF focusRingRect() const override;
  qreal focusRingRadius() const override { return SliderModel::knob / 2; }

 signals:
  void valueWritten(double value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  double captionHeight() const;
  void drag(double x);

  QString label_;
  double value_;
  SliderModel model_;
  int ticks_;
  bool showsFill_;
  bool labelHidden_;
  Format format_;
  bool hovering_ = false;
  bool dragging_ = false;
};

}  // namespace zoetra
