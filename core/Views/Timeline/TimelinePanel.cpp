// The timeline panel, its height divider and its scrollers.
#include "Views/Timeline/TimelinePanel.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <cmath>

#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Transport/PlayheadClock.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/TimelineSlice.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GSlider.h"
#include "DesignSystem/Components/GTooltip.h"
#include "Engine/EngineError.h"
#include "Integration/ZoetraEvent.h"
#include "Integration/ZoetraEventSink.h"
#include "Views/Timeline/TimelineCanvas.h"
#include "Views/Timeline/TimelineGeometry.h"
#include "Views/Timeline/TrackHeaders.h"

namespace zoetra {

namespace {

// Builds the timeline panel and keeps its controls in step with the window's model. Control runs
// in a loop: a button, slider or scroller calls the model, the model's signals come back, and the
// sync methods move the controls to the new values. Scroller positions are fractions computed by
// plain functions that know nothing of widgets. The height divider is the panel's sibling, so the
// panel has to place it again whenever it moves, resizes, shows, hides or changes parent. Canvas
// and lane scroller overlap inside one area and are placed by hand through an event filter.
constexpr double kHeightMin = 180;
constexpr double kHeightMax = 480;
// Reciprocal of the zoom-in factor, so one step out and one step in cancel: 90 becomes 60, then 90
// again.
constexpr double kZoomOut = 2.0 / 3.0;
constexpr double kZoomIn = 1.5;
constexpr int kHeaderInset = 8;
constexpr int kHeaderSpacing = 8;
constexpr int kSliderWidth = 120;

// Limits for the stored height, used by drags and accessibility steps alike: 500 becomes 480. The
// laid-out height may still be smaller, since the panel's minimum size is 132.
double clampedHeight(double height) { return std::clamp(height, kHeightMin, kHeightMax); }

}  // namespace

// ---- TimelineScrolling

namespace TimelineScrolling {

std::optional<Position> lanes(std::optional<std::size_t> tracks, double lanesHeight,
                              double clampedLaneScroll) {
  if (!tracks) return std::nullopt;
  const double content = timeline::laneHeight * static_cast<double>(*tracks);
  // The ruler takes its share of the height first. The floor of 1 keeps the visible part positive
  // in a tiny or not yet laid out panel.
  const double visible = std::max(lanesHeight - timeline::rulerHeight, 1.0);
  // Half a point of slack keeps rounding from flashing a scroller for lanes that really fit. Zero
  // tracks also end here, because nothing exceeds a visible part of at least 1, so the divisions
  // below never see a content of 0.
  if (!(visible + 0.5 < content)) return std::nullopt;
  return Position{clampedLaneScroll / content, visible / content};
}

double laneScrollAt(double fraction, std::size_t tracks) {
  return fraction * timeline::laneHeight * static_cast<double>(tracks);
}

// Zoom is points per second, so width over zoom is the seconds on screen. With a width of 600, a
// zoom of 100 and a scroll limit of 18 s, the span is 6 s and the total 24 s, giving a visible
// part of 0.25; at the scroll limit the start is 0.75 and the thumb touches the end.
Time time(double timelineWidth, double zoom, std::int64_t scroll, std::int64_t scrollLimit) {
  const double span =
      std::round(std::max(timelineWidth, 1.0) / zoom * static_cast<double>(Flicks::perSecond));
  // A negative limit falls back to one span, which keeps the total above zero for the divisions
  // below.
  const double total = std::max(static_cast<double>(scrollLimit) + span, span);
  return {total, {static_cast<double>(scroll) / total, span / total}};
}

std::int64_t scrollAt(double fraction, double total, std::int64_t limit) {
  const double wanted = std::trunc(fraction * total);
  // Written as a negation so that NaN gives 0 too, along with zero and negative values.
  if (!(wanted > 0)) return 0;
  // Compared as a double before the cast, so a huge value never reaches the integer conversion.
  // With a total of 24 and a limit of 18, a fraction of 0.9 asks for 21 and gets 18.
  if (wanted >= static_cast<double>(limit)) return std::max<std::int64_t>(limit, 0);
  return static_cast<std::int64_t>(wanted);
}

}  // namespace TimelineScrolling

// ---- TimelineHeightDivider

TimelineHeightDivider::TimelineHeightDivider(WindowPanels& panels, TimelinePanel& panel, QWidget* parent)
    : QWidget(parent), panels_(panels), panel_(panel) {
  setCursor(Qt::SizeVerCursor);
  setAttribute(Qt::WA_NoSystemBackground);
}

QString TimelineHeightDivider::accessibleValue() const {
  return QString::number(static_cast<qint64>(std::trunc(panels_.timelineHeight()))) +
         QStringLiteral(" points");
}

// Steps from the stored height, not the shown one, and stops at the limits: 470 plus a step of 20
// gives 480.
void TimelineHeightDivider::adjust(double by) {
  panels_.resizeTimeline(clampedHeight(panels_.timelineHeight() + by));
}

// Records the press alone; the starting height is taken at the first real movement, so a plain
// click leaves the height as it was.
void TimelineHeightDivider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressedAt_ = event->globalPosition();
  dragging_ = false;
}

void TimelineHeightDivider::mouseMoveEvent(QMouseEvent* event) {
  if (!pressedAt_) return;
  const QPointF moved = event->globalPosition() - *pressedAt_;
  // The 1 px threshold counts until the drag has begun. After that, returning to the press point
  // still resizes, back to the starting height.
  if (!dragging_ && std::hypot(moved.x(), moved.y()) < 1) return;
  dragging_ = true;
  // The whole drag measures from the height shown when it began, which is less than the stored
  // one while the window squeezes the panel.
  if (!resizeStart_) resizeStart_ = panel_.shownHeight().value_or(panels_.timelineHeight());
  // Screen y grows downwards, so an upward drag adds height: from 300, a move of -40 gives 340.
  // Measuring from the press rather than the last event means that overshooting a limit leaves no
  // offset when the pointer comes back.
  panels_.resizeTimeline(clampedHeight(*resizeStart_ - moved.y()));
}

void TimelineHeightDivider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressedAt_.reset();
  dragging_ = false;
  resizeStart_.reset();
}

// ---- TimelinePanel

TimelinePanel::TimelinePanel(DocumentWindowProperties& state, TimelineSlice& timeline, QWidget* parent)
    : TimelinePanel(state, timeline, parent, ZoetraEventSink::shared(), Clock::now) {}

TimelinePanel::TimelinePanel(DocumentWindowProperties& state, TimelineSlice& timeline, QWidget* parent,
                             ZoetraEventSink& sink, std::function<Clock::time_point()> now)
    : GPanel(nullptr, parent), state_(state), timeline_(timeline), sink_(sink), now_(std::move(now)) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(makeHeaderBar());

  auto* lower = new QHBoxLayout;
  lower->setSpacing(0);
  headers_ = new TrackHeaders(state, timeline);
  headers_->setFixedWidth(TrackHeaders::width);
  lower->addWidget(headers_);
  lower->addWidget(new GRule(true));
  auto* canvasColumn = new QVBoxLayout;
  canvasColumn->setSpacing(0);
  canvasArea_ = new QWidget;
  // The filter leads to placeOverlays, which uses the canvas and both scrollers, so these must
  // exist before the area gets its first resize or show.
  canvasArea_->installEventFilter(this);
  canvas_ = new TimelineCanvas(state, timeline, canvasArea_);
  laneScroller_ = new GHorizontalScroller(
      QStringLiteral("Tracks"), Qt::Vertical, 0, 1,
      [this](double f) {
        // The track count turns the fraction into a distance, so without a snapshot there is
        // nothing to scroll.
        if (!state_.snapshot()) return;
        noteNavigated("scroll_lanes", "scroller", "scroll.lanes");
        timeline_.scrollLanes(TimelineScrolling::laneScrollAt(f, state_.snapshot()->tracks.size()));
      },
      canvasArea_);
  timeScroller_ =
      new GHorizontalScroller(QStringLiteral("Timeline position"), Qt::Horizontal, 0, 1, [this](double f) {
        noteNavigated("scroll", "scroller", "scroll.time");
        // Uses the total saved by the last syncTimeScroller, so the fraction is read on the same
        // scale the scroller was drawn with.
        const std::int64_t to = TimelineScrolling::scrollAt(f, timeTotal_, timeline_.timelineScrollLimit());
        if (to != timeline_.timelineScroll()) timeline_.setTimelineScroll(to);
      });
  canvasColumn->addWidget(canvasArea_, 1);
  canvasColumn->addWidget(timeScroller_);
  lower->addLayout(canvasColumn, 1);
  column->addLayout(lower, 1);
  setContent(body);

  TimelineViewport& viewport = timeline.viewport();
  connect(&viewport, &TimelineViewport::zoomChanged, this, &TimelinePanel::syncSlider);
  // Zoom changes the visible span and scroll changes the start, so either one moves the time
  // scroller.
  for (auto signal : {&TimelineViewport::zoomChanged, &TimelineViewport::scrollChanged}) {
    connect(&viewport, signal, this, &TimelinePanel::syncTimeScroller);
  }
  for (auto signal : {&TimelineViewport::laneScrollChanged, &TimelineViewport::lanesHeightChanged}) {
    connect(&viewport, signal, this, &TimelinePanel::syncLaneScroller);
  }
  connect(&state, &DocumentWindowProperties::snapshotChanged, this, [this] {
    syncLaneScroller();
    syncTimeScroller();
  });
  // Makes the parent's layout ask for sizeHint again, which is how a new stored height reaches the
  // screen.
  connect(&timeline.panels(), &WindowPanels::timelineHeightChanged, this, [this] { updateGeometry(); });
  // The signals report later changes only, so the first state is fetched here.
  syncSlider();
  syncLaneScroller();
  syncTimeScroller();
  placeDivider();
}

// The divider is owned by the panel's parent and holds a reference to the panel, so it must not
// outlive it. If the parent deleted it first, the pointer is already null.
TimelinePanel::~TimelinePanel() { delete divider_.data(); }

QWidget* TimelinePanel::makeHeaderBar() {
  auto* bar = new QWidget;
  bar->setFixedHeight(headerHeight);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(kHeaderInset, 0, kHeaderInset, 0);
  row->setSpacing(kHeaderSpacing);
  const auto hinted = [](QWidget& control, const char* text) {
    GTooltip::attach(control, QLatin1String(text), true);
  };

  addMedia_ = new GButton(QStringLiteral("Add Media"), QStringLiteral("plus"), GButtonRole::secondary,
                          GButtonSize::small, false, [this] { timeline_.runAddMediaPanel(); });
  hinted(*addMedia_, "Add videos, images or GIFs (or drop files on the timeline)");
  addTrack_ =
      new GButton(QStringLiteral("Track"), QStringLiteral("plus.rectangle.on.rectangle"),
                  GButtonRole::secondary, GButtonSize::small, false, [this] { timeline_.addTrack(); });
  hinted(*addTrack_, "Add an empty track on top");
  zoomOut_ = new GIconButton(QStringLiteral("minus.magnifyingglass"), QStringLiteral("Zoom out"),
                             GButtonRole::ghost, GButtonSize::small, false, [this] { zoomBy(kZoomOut); });
  // The slider works in powers of two, so equal travel gives equal zoom ratios: 2.0 stands for a
  // zoom of 4, 11.2 for about 2353.
  SliderModel range{zoomSliderMin, zoomSliderMax, 0.1};
  slider_ = new GSlider(QStringLiteral("Zoom"), zoomSliderMin, range, 0, false, true,
                        [](double) { return QString(); });
  slider_->setFixedWidth(kSliderWidth);
  connect(slider_, &GSlider::valueWritten, this, [this](double p) {
    noteNavigated("zoom", "slider", "zoom.slider");
    timeline_.setTimelineZoom(std::exp2(p));
  });
  zoomIn_ = new GIconButton(QStringLiteral("plus.magnifyingglass"), QStringLiteral("Zoom in"),
                            GButtonRole::ghost, GButtonSize::small, false, [this] { zoomBy(kZoomIn); });
  fit_ = new GButton(
      QStringLiteral("Fit"), QStringLiteral("arrows-out-line-horizontal"), GButtonRole::secondary,
      GButtonSize::small, false, [this] {
        sink_.note(ZoetraEvent::command(QStringLiteral("timeline.zoomFit"), QStringLiteral("button")));
        timeline_.zoomToFit(timeline_.panels().timelineWidth());
      });
  hinted(*fit_, "Show the whole timeline (Shift+Z)");

  row->addWidget(addMedia_);
  row->addWidget(addTrack_);
  row->addStretch(1);
  for (QWidget* control : std::initializer_list<QWidget*>{zoomOut_, slider_, zoomIn_, fit_})
    row->addWidget(control, 0, Qt::AlignVCenter);
  return bar;
}

// The key separates the throttling: a slider drag does not hold back the note of a zoom button.
void TimelinePanel::noteNavigated(const char* action, const char* via, const char* key) {
  sink_.noteThrottled(ZoetraEvent::timelineNavigated(QLatin1String(action), QLatin1String(via)),
                      QLatin1String(key), ZoetraEvent::timelineNavigationInterval, now_());
}

void TimelinePanel::zoomBy(double factor) {
  noteNavigated("zoom", "button", "zoom.button");
  timeline_.setTimelineZoom(timeline_.timelineZoom() * factor);
}

// A zoom outside the slider's range rests the knob at the nearer end while the model keeps its
// value: a zoom of 2 has the logarithm 1 and shows as 2.0.
void TimelinePanel::syncSlider() {
  // Shown only: a model change never writes the zoom back through the slider.
  slider_->setValue(std::clamp(std::log2(timeline_.timelineZoom()), zoomSliderMin, zoomSliderMax));
}

void TimelinePanel::syncLaneScroller() {
  const std::optional<ProjectSnapshot>& snapshot = state_.snapshot();
  const std::optional<TimelineScrolling::Position> position =
      TimelineScrolling::lanes(snapshot ? std::optional(snapshot->tracks.size()) : std::nullopt,
                               timeline_.timelineLanesHeight(), timeline_.clampedLaneScroll());
  // While the lanes fit there is no position, and the hidden scroller keeps its last one.
  if (position) laneScroller_->setPosition(position->start, position->visible);
  laneScroller_->setVisible(position.has_value());
}

void TimelinePanel::syncTimeScroller() {
  const TimelineScrolling::Time time =
      TimelineScrolling::time(timeline_.panels().timelineWidth(), timeline_.timelineZoom(),
                              timeline_.timelineScroll(), timeline_.timelineScrollLimit());
  timeTotal_ = time.total;
  timeScroller_->setPosition(time.position.start, time.position.visible);
}

void TimelinePanel::placeOverlays() {
  const QRect area = canvasArea_->rect();
  canvas_->setGeometry(area);
  const int top = static_cast<int>(timeline::rulerHeight);
  laneScroller_->setGeometry(area.width() - GHorizontalScroller::thickness, top,
                             GHorizontalScroller::thickness, std::max(0, area.height() - top));
  laneScroller_->raise();
  // The width decides the visible span, and no signal connected here reports it, so the time
  // scroller is synced directly. The comparison skips a new layout when only the height changed.
  if (timeline_.panels().timelineWidth() != area.width()) {
    timeline_.layOutTimeline(area.width());
    syncTimeScroller();
  }
}

void TimelinePanel::placeDivider() {
  QWidget* parent = parentWidget();
  if (!parent) return;
  // A divider is tied to the parent it was made in; after a parent change it is replaced, as its
  // coordinates are the parent's.
  if (!divider_ || divider_->parentWidget() != parent) {
    delete divider_.data();
    divider_ = new TimelineHeightDivider(timeline_.panels(), *this, parent);
  }
  // Centred on the top edge: a panel at y 500 gets a strip from 496 to 504.
  divider_->setGeometry(x(), y() - TimelineHeightDivider::reach, width(), 2 * TimelineHeightDivider::reach);
  divider_->setVisible(isVisible());
  divider_->raise();
}

QSize TimelinePanel::sizeHint() const { return {600, static_cast<int>(timeline_.panels().timelineHeight())}; }

// Below the 180 a drag can store, so a short window can squeeze the panel without changing the
// stored height.
QSize TimelinePanel::minimumSizeHint() const { return {0, static_cast<int>(smallestHeight)}; }

bool TimelinePanel::event(QEvent* event) {
  // The base class handles the event first; the divider then follows the resulting state.
  const bool handled = GPanel::event(event);
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
      placeDivider();
      break;
    default:
      break;
  }
  return handled;
}

void TimelinePanel::resizeEvent(QResizeEvent* event) {
  GPanel::resizeEvent(event);
  // Kept for the divider, which starts a drag from this height.
  shownHeight_ = height();
  placeDivider();
}

// Only watches: the event still goes on to the canvas area.
bool TimelinePanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == canvasArea_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
    placeOverlays();
  return GPanel::eventFilter(watched, event);
}

}  // namespace zoetra

#include "moc_TimelinePanel.cpp"
