// RangeScrubber: the transport bar's time strip: the export range as a band between its two
// markers and the playhead over the whole project, one drag that moves whichever of them the press
// lands near, and one adjustable accessibility element.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>

#include "DesignSystem/Components/GAccessible.h"

namespace zoetra {

class TransportSlice;

// Made by the transport bar for its model; edits nothing itself: a drag calls the model's range
// setter and seek. It observes the model's snapshot and the playhead clock only, so a playback tick
// repaints this strip and nothing around it. Main thread; the model outlives it.
class RangeScrubber : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  enum class Handle { playhead, start, end };

  static constexpr int stripHeight = 22;
  // How near a marker a drag must begin to move it instead of the playhead.
  static constexpr qreal markerReach = 10;

  explicit RangeScrubber(TransportSlice& model, QWidget* parent = nullptr);

  // The handle the current drag moves; none between drags.
  std::optional<Handle> dragging() const { return dragging_; }
  // Where a time lies at the current width; times past the project lie past the right edge.
  qreal xOf(std::int64_t time) const;
  // The time under a pointer position, the position held to the strip.
  std::int64_t timeAt(qreal x) const;

  QSize sizeHint() const override { return {200, stripHeight}; }
  QSize minimumSizeHint() const override { return {0, stripHeight}; }

  QAccessible::Role accessibleRole() const override { return QAccessible::Slider; }
  QString accessibleName() const override { return QStringLiteral("Scrubber"); }
  QString accessibleValue() const override;
  bool accessibleAdjustable() const override { return true; }
  void accessibleIncrease() override;
  void accessibleDecrease() override;
  // The playhead in seconds over the project's length.
  std::optional<Range> accessibleRange() const override;
  void setAccessibleCurrent(double seconds) override;
  bool accessibleHidesChildren() const override { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The project length the width stands for: at least one flick, so an empty project still maps.
  std::int64_t scale() const;
  std::int64_t rangeStart() const;
  std::int64_t rangeEnd() const;
  void dragTo(qreal x);
  void endDrag();

  TransportSlice& model_;
  std::optional<Handle> dragging_;
  std::optional<qreal> pressedAt_;
};

}  // namespace zoetra
