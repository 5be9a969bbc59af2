// Every output frame painted as one grid widget, three cells a row.
#include "Views/Inspector/FrameGrid.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "DesignSystem/Components/GWidget.h"
#include "Views/Inspector/FrameCell.h"

namespace zoetra {

namespace {

// One cell to accessibility: a button named "Frame N", its delay or "Dropped" as the value. A
// reader's Press taps the cell, as a click without modifiers does.
class FrameCellAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  // Lays out the output frames in rows of cells, paints them, turns clicks into tapped() and
  // presents the same cells to accessibility. Painting, hit testing and the accessible rectangles
  // all derive from cellWidth() and cellHeight(), so they agree at whatever width the layout
  // gives. The setters store what the next paint reads. The accessible cells hold just the grid
  // and an index and look their frame up when asked; the grid keeps their ids and drops them when
  // the number of frames changes or it is destroyed.
  FrameCellAccessible(FrameGrid* grid, int index) : grid_(grid), index_(index) {}

  // The guarded pointer turns null when the grid is destroyed, and the index can fall past the end
  // once the frames shrink. Methods that read a frame check this first.
  bool isValid() const override { return grid_ && index_ < static_cast<int>(grid_->frames().size()); }
  // A cell has no QObject behind it, so Qt cannot find its interface through an object; child()
  // registers it by hand instead.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(grid_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text kind) const override {
    if (!isValid()) return {};
    const OutputFrameSummary& frame = grid_->frames()[static_cast<std::size_t>(index_)];
    if (kind == QAccessible::Name) return FrameCell::accessibleName(index_);
    if (kind == QAccessible::Value) return FrameCell::accessibleValue(frame);
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    // Rounds the fractional cell outwards to whole pixels, then moves it to screen coordinates,
    // which accessibility expects.
    const QRect local = grid_->cellRect(index_).toAlignedRect();
    return {grid_->mapToGlobal(local.topLeft()), local.size()};
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    state.selectable = true;
    // The selection holds frame times, not indexes, so the cell's frame has to be looked up first.
    state.selected = grid_->selection().count(grid_->frames()[static_cast<std::size_t>(index_)].time) > 0;
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast matters: with two base classes the action interface lies at another address than
    // the object, and the caller uses the untyped pointer as it comes.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction() && isValid()) emit grid_->tapped(index_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<FrameGrid> grid_;
  int index_;
};

}  // namespace

// The grid to accessibility: a list whose children are the cells.
class FrameGridAccessible : public QAccessibleWidget {
 public:
  // This class stands outside the unnamed namespace because FrameGrid names it as a friend, which
  // lets child() reach the private cellInterfaces_.
  explicit FrameGridAccessible(FrameGrid* grid) : QAccessibleWidget(grid, QAccessible::List) {}

  int childCount() const override { return static_cast<int>(grid()->frames().size()); }
  // Makes a cell's interface on first request and returns the same one afterwards, so a reader can
  // hold on to it and indexOfChild() can recognise it.
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    auto& cells = grid()->cellInterfaces_;
    if (const auto found = cells.find(index); found != cells.end())
      return QAccessible::accessibleInterface(found->second);
    auto* cell = new FrameCellAccessible(grid(), index);
    // Registration hands the interface to Qt's cache, which owns it from here on; the grid keeps
    // the id to delete it by.
    cells[index] = QAccessible::registerAccessibleInterface(cell);
    return cell;
  }
  // Searches just the interfaces already made, since an interface that child() never returned
  // cannot be one of ours.
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (const auto& [index, id] : grid()->cellInterfaces_)
      if (QAccessible::accessibleInterface(id) == child) return index;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const std::optional<int> index = grid()->indexAt(grid()->mapFromGlobal(QPoint(x, y)));
    return index ? child(*index) : nullptr;
  }
  QString text(QAccessible::Text kind) const override {
    return kind == QAccessible::Name ? QStringLiteral("Frames") : QAccessibleWidget::text(kind);
  }

 private:
  FrameGrid* grid() const { return static_cast<FrameGrid*>(widget()); }
};

// Qt offers each object to the installed factories in turn; null leaves other widgets to the next
// one.
QAccessibleInterface* FrameGrid::accessibleFactory(const QString&, QObject* object) {
  if (auto* grid = qobject_cast<FrameGrid*>(object)) return new FrameGridAccessible(grid);
  return nullptr;
}

FrameGrid::FrameGrid(QWidget* parent) : QWidget(parent) {
  static const bool installed = [] {
    QAccessible::installFactory(&FrameGrid::accessibleFactory);
    return true;
  }();
  Q_UNUSED(installed)
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Without this flag a layout would not ask heightForWidth(), and the grid's height would not
  // follow its width.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  G::followTheme(*this);
}

// Qt's cache owns the cell interfaces, so they would outlive the grid if they were not deleted
// here.
FrameGrid::~FrameGrid() { dropCellInterfaces(); }

void FrameGrid::dropCellInterfaces() {
  for (const auto& [index, id] : cellInterfaces_) QAccessible::deleteAccessibleInterface(id);
  cellInterfaces_.clear();
}

namespace {
// The form of std::equal with both ends also returns false for lists of different length. A
// further field that cells come to show has to be compared here, or its change will not be
// repainted.
bool sameFrames(const std::vector<OutputFrameSummary>& a, const std::vector<OutputFrameSummary>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.time == y.time && x.delayCs == y.delayCs && x.clamped == y.clamped && x.edited == y.edited &&
           x.dropped == y.dropped;
  });
}
}  // namespace

void FrameGrid::setFrames(const std::vector<OutputFrameSummary>& frames) {
  if (sameFrames(frames, frames_)) return;
  const bool resized = frames.size() != frames_.size();
  frames_ = frames;
  // With an unchanged count the interfaces stay valid, as they read their frame by index at each
  // call. A new count can change the number of rows, so the layout is asked again.
  if (resized) {
    dropCellInterfaces();
    updateGeometry();
  }
  update();
}

// Repaints even for the same pointer, because the map behind it may have gained pictures. The grid
// does not own the map, which must stay alive as long as it is set here.
void FrameGrid::setImages(const std::map<std::int64_t, QImage>* images) {
  images_ = images;
  update();
}

void FrameGrid::setSelection(const std::set<std::int64_t>& selection) {
  if (selection == selection_) return;
  selection_ = selection;
  update();
}

qreal FrameGrid::cellWidthFor(qreal width) const {
  // Two gaps separate three columns: a width of 288 gives (288 - 16) / 3, about 90.67. The floor
  // of 1 keeps cells from vanishing or turning negative in a very narrow widget.
  return std::max((width - spacing * (columns - 1)) / columns, 1.0);
}
qreal FrameGrid::cellWidth() const { return cellWidthFor(width()); }
qreal FrameGrid::cellHeight() const { return FrameCell::height(cellWidth()); }

// Rounds up so a partly filled row counts: 7 frames give (7 + 2) / 3 = 3 rows, and none give 0.
int FrameGrid::rows() const { return static_cast<int>((frames_.size() + columns - 1) / columns); }

// Works from the width passed in, not the present one, since a layout asks before it resizes.
// There is one gap fewer than rows; an empty grid is handled apart, as it would otherwise count a
// gap of -8, and is just its padding, 24.
int FrameGrid::heightForWidth(int width) const {
  const int count = rows();
  const qreal content =
      count == 0 ? 0 : count * FrameCell::height(cellWidthFor(width)) + (count - 1) * spacing;
  return static_cast<int>(std::ceil(content)) + 2 * verticalPadding;
}

QSize FrameGrid::sizeHint() const { return {288, heightForWidth(288)}; }

// Index 4 falls in row 1, column 1; at a width of 288 its left edge is at about 98.67. The index
// is not checked against the frames.
QRectF FrameGrid::cellRect(int index) const {
  const int row = index / columns;
  const int column = index % columns;
  const qreal w = cellWidth();
  const qreal h = cellHeight();
  return {column * (w + spacing), verticalPadding + row * (h + spacing), w, h};
}

std::optional<int> FrameGrid::indexAt(QPointF point) const {
  const qreal w = cellWidth();
  const qreal h = cellHeight();
  const qreal y = point.y() - verticalPadding;
  // Must come before the casts, which round towards zero and would put a point slightly left of or
  // above the grid into column or row 0.
  if (point.x() < 0 || y < 0) return std::nullopt;
  const int column = static_cast<int>(point.x() / (w + spacing));
  const int row = static_cast<int>(y / (h + spacing));
  // The remainder after whole steps tells a cell from the gap after it. At a width of 288 a step
  // is about 98.67: x = 95 is in column 0 but past its 90.67, so it hits nothing, while x = 100
  // lies in column 1.
  if (column >= columns || point.x() - column * (w + spacing) >= w || y - row * (h + spacing) >= h)
    return std::nullopt;
  const qint64 index = static_cast<qint64>(row) * columns + column;
  if (index >= static_cast<qint64>(frames_.size())) return std::nullopt;
  return static_cast<int>(index);
}

void FrameGrid::paintEvent(QPaintEvent* event) {
  if (frames_.empty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ZoetraPalette& palette = G::palette();
  const qreal pitch = cellHeight() + spacing;
  const QRect exposed = event->rect();
  // Dividing by the row pitch gives the rows the exposed area crosses; the clamps cover the
  // padding above the first row and the area below the last.
  const int first = std::max(0, static_cast<int>((exposed.top() - verticalPadding) / pitch));
  const int last = std::min(rows() - 1, static_cast<int>((exposed.bottom() - verticalPadding) / pitch));
  for (int row = first; row <= last; ++row) {
    for (int column = 0; column < columns; ++column) {
      const int index = row * columns + column;
      // The last row may hold fewer than three frames.
      if (index >= static_cast<int>(frames_.size())) break;
      const OutputFrameSummary& frame = frames_[static_cast<std::size_t>(index)];
      // Stays null while there is no picture for the frame's time, and the cell then shows its
      // bare surface.
      const QImage* image = nullptr;
      if (images_) {
        if (const auto found = images_->find(frame.time); found != images_->end()) image = &found->second;
      }
      FrameCell::paint(painter, cellRect(index), frame, index, image, selection_.count(frame.time) > 0,
                       palette);
    }
  }
}

void FrameGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  // A press in a gap stores no index, which also clears what an earlier press left.
  pressed_ = indexAt(event->position());
}

void FrameGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  const std::optional<int> released = indexAt(event->position());
  // Takes the pressed cell and clears it in one step, so a later release without a press of its
  // own cannot tap.
  const std::optional<int> pressed = std::exchange(pressed_, std::nullopt);
  // The first test is needed because a press and a release that both miss the cells compare equal,
  // as two empty values.
  if (pressed && released == pressed) emit tapped(*pressed);
}

}  // namespace zoetra

#include "moc_FrameGrid.cpp"
