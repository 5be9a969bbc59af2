// TimelineCanvas: the widget that shows a document's timeline, and TimelinePlayhead over it.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRegion>
#include <QSet>
#include <QWidget>
#include <optional>

#include "Views/Timeline/TimelineCurveHost.h"
#include "Views/Timeline/TimelineDrawing.h"
#include "Views/Timeline/TimelineGeometry.h"

namespace zoetra {

class DocumentWindowProperties;
class PlayheadClock;
class ThumbnailCache;
class TimelineCurvePopover;
class TimelineSlice;

// The playhead drawn from the clock alone: a tick repaints the strips of its old and new places,
// never the lanes under it. Passes the pointer through. Main thread.
class TimelinePlayhead : public QWidget {
  Q_OBJECT

 public:
  TimelinePlayhead(PlayheadClock& clock, QWidget* parent);
  // The zoom and scroll the playhead's x follows; repaints it whole when they change.
  void setTimeline(double zoom, std::int64_t scroll);
  double playheadX() const;

#ifdef ZT_TEST_HOOKS
  // What the last paint covered.
  QRegion lastPainted() const { return lastPainted_; }
#endif

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void tick();

  PlayheadClock& clock_;
  TimelineGeometry timeline_;
  double shownX_ = 0;
#ifdef ZT_TEST_HOOKS
  QRegion lastPainted_;
#endif
};

// Paints the timeline drawing from a cache that is drawn again only when the model, the viewport
// or the theme signals; hover sets the pointer cursor and a double click on a keyframe diamond
// opens its curve. Left-button presses, moves and releases go to TimelineDrag, wheel and pinch to
// its TimelineEventCatcher. Keeps the viewport's lanes height equal to its own height. Main thread;
// the model outlives it.
class TimelineCanvas : public QWidget, public TimelineCurveHost {
  Q_OBJECT

 public:
  using Target = TimelineTarget;
  using DragState = TimelineDragState;
  using CurveTarget = TimelineCurveTarget;

  TimelineCanvas(DocumentWindowProperties& state, TimelineSlice& timeline, QWidget* parent = nullptr);
  ~TimelineCanvas() override;

  // The pointer shape over a target; `now` are the keys held at this moment.
  static Qt::CursorShape cursorFor(const Target& target, Qt::KeyboardModifiers now, bool dragging);

  const TimelineGeometry& geometry() const override { return geometry_; }
  TimelinePlayhead& playhead() const { return *playhead_; }
  const std::optional<DragState>& drag() const { return drag_; }
  // Redraws the previews of the new state.
  void setDrag(std::optional<DragState> drag);
  const std::optional<CurveTarget>& curve() const override { return curve_; }
  void setCurve(std::optional<CurveTarget> curve) override;
  const std::optional<QPointF>& hover() const override { return hover_; }

#ifdef ZT_TEST_HOOKS
  // How often the whole drawing was made.
  int renderCount() const { return renderCount_; }
#endif

 signals:
  void curveChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // Drops go to a TimelineDrop made with the geometry of the moment.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The model, viewport or theme changed: new geometry now, a new drawing at the next paint.
  void invalidate();
  void render();
  void watchStrips();
  void updateCursor(QPointF at, Qt::KeyboardModifiers now);
  // A left press, and the press of a double click: the drag begins and changes at once.
  void press(const QMouseEvent& event);

  DocumentWindowProperties& state_;
  TimelineSlice& timeline_;
  TimelinePlayhead* playhead_;
  TimelineCurvePopover* curvePopover_ = nullptr;
  TimelineGeometry geometry_;
  TimelineTileCache tiles_;
  QImage cache_;
  bool dirty_ = true;
  std::optional<DragState> drag_;
  std::optional<CurveTarget> curve_;
  std::optional<QPointF> hover_;
  QSet<const ThumbnailCache*> watchedStrips_;
#ifdef ZT_TEST_HOOKS
  int renderCount_ = 0;
#endif
};

}  // namespace zoetra
