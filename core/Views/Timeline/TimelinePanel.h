// TimelinePanel: the document window's timeline area: header bar with zoom, the track headers, the
// canvas with its lane and time scrollers, and the height divider on its top edge.
#pragma once

#include <QPointer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "DesignSystem/Components/GAccessible.h"
#include "DesignSystem/Components/GHorizontalScroller.h"
#include "DesignSystem/Components/GPanel.h"

namespace zoetra {

class DocumentWindowProperties;
class GButton;
class GIconButton;
class GSlider;
class TimelineCanvas;
class TimelinePanel;
class TimelineSlice;
class TrackHeaders;
class WindowPanels;
class ZoetraEventSink;

// Where the scrollers stand, as fractions of the whole content. Plain arithmetic over the model's
// values, so the panel's widgets only pass them on.
namespace TimelineScrolling {

struct Position {
  double start = 0;
  double visible = 1;
  friend bool operator==(const Position&, const Position&) = default;
};

// Lanes: none without tracks to show (no snapshot) or while every lane fits.
std::optional<Position> lanes(std::optional<std::size_t> tracks, double lanesHeight,
                              double clampedLaneScroll);
// The lane scroll a start fraction asks for (the model clamps it).
double laneScrollAt(double fraction, std::size_t tracks);

// Time: `total` flicks of content (the scroll limit plus one visible span).
struct Time {
  double total = 1;
  Position position;
};
Time time(double timelineWidth, double zoom, std::int64_t scroll, std::int64_t scrollLimit);
// The scroll a start fraction asks for, within 0 ... limit.
std::int64_t scrollAt(double fraction, double total, std::int64_t limit);

}  // namespace TimelineScrolling

// The transparent strip over the panel's top edge (4 above, 4 below) that resizes it. A sibling
// above the panel, since a child would be clipped at the panel's edge. The drag starts after 1 px
// and is measured on the screen, as the panel moves under the pointer while it grows.
class TimelineHeightDivider : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr int reach = 4;
  static constexpr double step = 20;

  TimelineHeightDivider(WindowPanels& panels, TimelinePanel& panel, QWidget* parent);

  // The height the current drag measures from; none outside a drag.
  std::optional<double> resizeStart() const { return resizeStart_; }

  QAccessible::Role accessibleRole() const override { return QAccessible::Splitter; }
  QString accessibleName() const override { return QStringLiteral("Timeline height"); }
  QString accessibleValue() const override;
  bool accessibleAdjustable() const override { return true; }
  void accessibleIncrease() override { adjust(step); }
  void accessibleDecrease() override { adjust(-step); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void adjust(double by);

  WindowPanels& panels_;
  TimelinePanel& panel_;
  std::optional<QPointF> pressedAt_;  // global
  bool dragging_ = false;
  std::optional<double> resizeStart_;
};

// Made by the document window for its model; edits nothing itself: buttons call model
// operations, scrollers and the slider write the viewport through the model, the divider the
// timeline height. Usage notes go to `sink`, throttled per key by `now`. Main thread; the model
// and the sink outlive it.
class TimelinePanel : public GPanel {
  Q_OBJECT

 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int headerHeight = 32;
  static constexpr double smallestHeight = 132;
  static constexpr double zoomSliderMin = 2.0;
  static constexpr double zoomSliderMax = 11.2;

  TimelinePanel(DocumentWindowProperties& state, TimelineSlice& timeline, QWidget* parent = nullptr);
  TimelinePanel(DocumentWindowProperties& state, TimelineSlice& timeline, QWidget* parent,
                ZoetraEventSink& sink, std::function<Clock::time_point()> now);
  ~TimelinePanel() override;

  // The height the panel was last laid out at; none before its first layout.
  std::optional<double> shownHeight() const { return shownHeight_; }

  TimelineHeightDivider& divider() const { return *divider_; }
  TrackHeaders& headers() const { return *headers_; }
  TimelineCanvas& canvas() const { return *canvas_; }
  GSlider& zoomSlider() const { return *slider_; }
  GIconButton& zoomOutButton() const { return *zoomOut_; }
  GIconButton& zoomInButton() const { return *zoomIn_; }
  GButton& fitButton() const { return *fit_; }
  GButton& addMediaButton() const { return *addMedia_; }
  GButton& addTrackButton() const { return *addTrack_; }
  // The lane scroller shows only while the lanes do not fit.
  GHorizontalScroller& laneScroller() const { return *laneScroller_; }
  GHorizontalScroller& timeScroller() const { return *timeScroller_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* makeHeaderBar();
  void noteNavigated(const char* action, const char* via, const char* key);
  void zoomBy(double factor);
  void syncSlider();
  void syncLaneScroller();
  void syncTimeScroller();
  void placeOverlays();
  void placeDivider();

  const DocumentWindowProperties& state_;
  TimelineSlice& timeline_;
  ZoetraEventSink& sink_;
  std::function<Clock::time_point()> now_;
  std::optional<double> shownHeight_;
  QPointer<TimelineHeightDivider> divider_;
  GButton* addMedia_ = nullptr;
  GButton* addTrack_ = nullptr;
  GIconButton* zoomOut_ = nullptr;
  GSlider* slider_ = nullptr;
  GIconButton* zoomIn_ = nullptr;
  GButton* fit_ = nullptr;
  TrackHeaders* headers_ = nullptr;
  QWidget* canvasArea_ = nullptr;
  TimelineCanvas* canvas_ = nullptr;
  GHorizontalScroller* laneScroller_ = nullptr;
  GHorizontalScroller* timeScroller_ = nullptr;
  double timeTotal_ = 1;
};

}  // namespace zoetra
