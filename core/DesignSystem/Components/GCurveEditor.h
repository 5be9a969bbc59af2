// The curve editor: a timing curve from (0, 0) to (1, 1) with two control points to drag, five
// presets and the four numbers as text.
#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>

#include "DesignSystem/Components/GAccessible.h"

namespace zoetra {

class GButton;
class GCurveHandle;

class GCurveEditor : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  using Points = std::array<double, 4>;  // x1, y1, x2, y2
  using Commit = std::function<void(const Points&)>;

  struct Preset {
    const char* name;
    Points points;
  };
  static const std::array<Preset, 5> presets;
  static constexpr Points defaultPoints{0.25, 0.1, 0.25, 1};
  static constexpr qreal canvasSize = 180;
  static constexpr qreal handleDiameter = 14;
  // The canvas does not clip: this much room around it keeps a handle on its edge whole.
  static constexpr qreal overhang = handleDiameter / 2;

  // `points` seeds the editor when it holds exactly four finite numbers.
  GCurveEditor(const QList<double>& points, Commit commit, QWidget* parent = nullptr);

  const Points& points() const { return points_; }
  // The four numbers with two decimals and a full stop, whatever the locale.
  static QString format(const double* values, int count);
  QString numbersText() const { return format(points_.data(), 4); }

  // Between curve values and the canvas (its top-left corner at 0, 0).
  static QPointF toCanvas(QPointF value);
  static QPointF fromCanvas(QPointF point);
  // The canvas's top-left corner in the editor.
  static QPointF canvasOrigin() { return {overhang, overhang}; }

  const std::array<GCurveHandle*, 2>& handles() const { return handles_; }
  const QList<GButton*>& presetButtons() const { return presetButtons_; }

  QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
  QString accessibleName() const override { return {}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class GCurveHandle;
  void drag(int handle, QPointF canvasPoint);
  void endDrag();
  void apply(const Points& points);
  void placeHandles();

  Points points_;
  Commit commit_;
  std::array<GCurveHandle*, 2> handles_{};
  QList<GButton*> presetButtons_;
  QWidget* numbers_;
};

// One control point: a 14-px circle that starts a drag on press, reports "x, y" to accessibility.
class GCurveHandle : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  GCurveHandle(GCurveEditor& editor, int index);

  QAccessible::Role accessibleRole() const override { return QAccessible::Indicator; }
  QString accessibleName() const override;
  QString accessibleValue() const override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointF canvasPoint(QMouseEvent& event) const;

  GCurveEditor& editor_;
  int index_;
  bool dragging_ = false;
};

}  // namespace zoetra
