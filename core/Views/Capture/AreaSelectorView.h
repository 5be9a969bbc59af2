// AreaSelectorView: the overlay over one screen where the area of a recording is dragged out,
// nudged with the arrow keys and confirmed or cancelled.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <optional>

namespace zoetra {

class GButton;
class InspectorText;

// Coordinates are points from the screen's top-left corner, y growing downwards; the selection
// always lies inside the view. Main thread.
class AreaSelectorView final : public QWidget {
  Q_OBJECT

 public:
  // Called once: the confirmed rectangle, or none for a cancel.
  using Done = std::function<void(std::optional<QRectF>)>;

  static constexpr qreal dragThreshold = 2;
  static constexpr qreal dimming = 0.6;

  // `still`: the screen as it was when the overlay opened, painted under the dimming where windows
  // cannot be translucent; none leaves the view's background clear.
  AreaSelectorView(QSizeF size, qreal scale, Done done, QImage still = {}, QWidget* parent = nullptr);

  const std::optional<QRectF>& selection() const { return rect_; }
  void setSelection(const std::optional<QRectF>& rect);
  qreal scale() const { return scale_; }

  // The toolbar's top-left corner for a selection in a view of `size`: 8 below it, above it near the
  // bottom edge, never nearer than 320 to the right edge, never above 8.
  static QPointF toolbarPosition(const QRectF& selection, QSizeF size);
  QWidget& toolbar() const { return *toolbar_; }
  GButton& recordButton() const { return *record_; }
  GButton& cancelButton() const { return *cancel_; }
  QString sizeLabel() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void finish(std::optional<QRectF> rect);
  void layoutToolbar();

  QSizeF size_;
  qreal scale_;
  Done done_;
  QImage still_;
  std::optional<QPointF> press_;
  std::optional<QPointF> anchor_;
  std::optional<QRectF> rect_;
  bool finished_ = false;
  QWidget* toolbar_;
  InspectorText* label_;
  GButton* record_;
  GButton* cancel_;
};

}  // namespace zoetra
