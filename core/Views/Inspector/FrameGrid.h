// FrameGrid: every output frame as one painted widget, three cells a row.
#pragma once

#include <QAccessible>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "App/Model/Shared/DocumentWindowState.h"

namespace zoetra {

// The grid holds up to the engine's 10,000 frames, so cells are painted, not widgets: the grid is
// as tall as its rows (it lives in the inspector's scroll view and has no scroll of its own),
// paints only the rows that cross the exposed rectangle and finds the cell under a click by
// arithmetic. Accessibility sees one element per cell. Main thread only.
class FrameGrid : public QWidget {
  Q_OBJECT

 public:
  static constexpr int columns = 3;
  static constexpr qreal spacing = 8;
  static constexpr int verticalPadding = 12;

  explicit FrameGrid(QWidget* parent = nullptr);
  ~FrameGrid() override;

  // Each is redrawn only when it differs; the images are the thumbnail store's, by frame time.
  void setFrames(const std::vector<OutputFrameSummary>& frames);
  void setImages(const std::map<std::int64_t, QImage>* images);
  void setSelection(const std::set<std::int64_t>& selection);
  const std::vector<OutputFrameSummary>& frames() const { return frames_; }
  const std::set<std::int64_t>& selection() const { return selection_; }

  // Geometry, in the widget.
  qreal cellWidth() const;
  qreal cellHeight() const;
  int rows() const;
  QRectF cellRect(int index) const;
  // The cell under a point; none between cells and past the last frame.
  std::optional<int> indexAt(QPointF point) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

  // Installed once per process with the first grid.
  static QAccessibleInterface* accessibleFactory(const QString& className, QObject* object);

 signals:
  // One click on a cell, released where it was pressed.
  void tapped(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  friend class FrameGridAccessible;
  qreal cellWidthFor(qreal width) const;
  void dropCellInterfaces();

  std::vector<OutputFrameSummary> frames_;
  const std::map<std::int64_t, QImage>* images_ = nullptr;
  std::set<std::int64_t> selection_;
  std::optional<int> pressed_;
  // Accessibility's cell interfaces, made when asked for and let go when the frames change.
  mutable std::map<int, QAccessible::Id> cellInterfaces_;
};

}  // namespace zoetra
