// Drawing the canvas tools and routing the pointer to the one under it.
#include "Views/Canvas/CanvasToolLayer.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <utility>

namespace zoetra {

namespace {

// The layer for accessibility: its child widgets (an open caption editor), then the elements of
// its active tools, which are no widgets.
class ToolLayerAccessible : public QAccessibleWidget {
 public:
  // Paints a stack of plain tool objects on one widget and sends the mouse to the topmost active
  // one that claims the point. A left press stores that tool in grabbed_, and it then gets the
  // moves and the release even when the pointer leaves its shape, while hover reports go to all
  // tools. The last pointer place is kept so that the cursor can be worked out again without a new
  // mouse event. For accessibility, the layer lists its child widgets first and the active tools'
  // elements after them. Tools are held as raw pointers and must stay alive while the layer uses
  // them.
  explicit ToolLayerAccessible(CanvasToolLayer* layer) : QAccessibleWidget(layer, QAccessible::Pane) {}

  int childCount() const override { return QAccessibleWidget::childCount() + int(elements().size()); }
  QAccessibleInterface* child(int index) const override {
    const int widgets = QAccessibleWidget::childCount();
    if (index < widgets) return QAccessibleWidget::child(index);
    const std::vector<QAccessibleInterface*> tools = elements();
    // Tool elements are numbered after the widgets: with one child widget, index 2 is tools[1].
    const std::size_t at = std::size_t(index - widgets);
    return at < tools.size() ? tools[at] : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const int found = QAccessibleWidget::indexOfChild(child);
    if (found >= 0) return found;
    const std::vector<QAccessibleInterface*> tools = elements();
    const auto at = std::find(tools.begin(), tools.end(), child);
    // The reverse of child(): the widget count is added back, so both agree on an element's index.
    return at == tools.end() ? -1 : QAccessibleWidget::childCount() + int(at - tools.begin());
  }

 private:
  // Collected anew for each question, so a tool turning active or inactive changes the count and
  // the indexes without a cache to refresh.
  std::vector<QAccessibleInterface*> elements() const {
    std::vector<QAccessibleInterface*> all;
    for (CanvasTool* tool : static_cast<CanvasToolLayer*>(widget())->tools()) {
      if (!tool->active()) continue;
      for (QAccessibleInterface* element : tool->accessibleElements()) all.push_back(element);
    }
    return all;
  }
};

QAccessibleInterface* toolLayerAccessible(const QString& className, QObject* object) {
  // Qt offers the factory other classes too, and null leaves those to other factories. The text
  // has to match the class's qualified name, so renaming the class or its namespace means changing
  // it here.
  if (className != QLatin1String("zoetra::CanvasToolLayer")) return nullptr;
  return new ToolLayerAccessible(static_cast<CanvasToolLayer*>(object));
}

}  // namespace

CanvasToolLayer::CanvasToolLayer(QWidget* parent) : QWidget(parent) {
  // A static local runs its initialiser once, so the factory is installed with the first layer and
  // not again for later ones.
  static const bool installed = [] {
    QAccessible::installFactory(toolLayerAccessible);
    return true;
  }();
  Q_UNUSED(installed);
  setAttribute(Qt::WA_NoSystemBackground);
  // Without tracking, Qt sends moves only while a button is down, and neither hover nor the cursor
  // would follow a free pointer.
  setMouseTracking(true);
}

void CanvasToolLayer::setFrame(const QRectF& frame) {
  if (frame == frame_) return;
  frame_ = frame;
  for (CanvasTool* tool : tools_) tool->frameChanged();
  update();
}

void CanvasToolLayer::addTool(CanvasTool& tool) {
  tool.layer_ = this;
  tools_.push_back(&tool);
  update();
}

CanvasTool* CanvasToolLayer::toolAt(const CanvasPointer& at) const {
  // The reverse of the painting order, so the tool drawn on top is asked first. active() comes
  // before hits(), which may be called only on an active tool.
  for (auto tool = tools_.rbegin(); tool != tools_.rend(); ++tool) {
    if ((*tool)->active() && (*tool)->hits(at)) return *tool;
  }
  return nullptr;
}

CanvasPointer CanvasToolLayer::pointer(const QMouseEvent& event) {
  return {event.position(), event.modifiers(), event.buttons()};
}

void CanvasToolLayer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  for (CanvasTool* tool : tools_) {
    if (!tool->active()) continue;
    // Each tool starts from the same painter state, so a pen, clip or transform set by one does
    // not reach the next.
    painter.save();
    tool->paint(painter);
    painter.restore();
  }
}

void CanvasToolLayer::showCursor(const CanvasPointer& at) {
  last_ = at;
  // During a drag the grabbing tool decides the cursor, even where the pointer is over another
  // tool.
  CanvasTool* over = grabbed_ ? grabbed_ : toolAt(at);
  const std::optional<Qt::CursorShape> shape = over ? over->cursor(at) : std::nullopt;
  if (shape) {
    setCursor(*shape);
  } else {
    unsetCursor();
  }
}

void CanvasToolLayer::refreshCursor() {
  if (last_) {
    showCursor(*last_);
  } else {
    unsetCursor();
  }
}

void CanvasToolLayer::mousePressEvent(QMouseEvent* event) {
  const CanvasPointer at = pointer(*event);
  CanvasTool* tool = event->button() == Qt::LeftButton ? toolAt(at) : nullptr;
  if (!tool) {
    event->ignore();
    return;
  }
  // Set before press(), so that a tool calling refreshCursor() from there is already treated as
  // the one holding the pointer.
  grabbed_ = tool;
  tool->press(at);
  showCursor(at);
}

void CanvasToolLayer::mouseMoveEvent(QMouseEvent* event) {
  const CanvasPointer at = pointer(*event);
  if (grabbed_) grabbed_->move(at);
  for (CanvasTool* tool : tools_) tool->hover(at.at);
  showCursor(at);
}

void CanvasToolLayer::mouseReleaseEvent(QMouseEvent* event) {
  const CanvasPointer at = pointer(*event);
  if (event->button() != Qt::LeftButton || !grabbed_) {
    event->ignore();
    return;
  }
  // The grab is cleared before release() runs, so the tool sees the drag as over, and the cursor
  // that follows comes from a fresh hit test.
  CanvasTool* tool = std::exchange(grabbed_, nullptr);
  tool->release(at);
  showCursor(at);
}

void CanvasToolLayer::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // Qt sends press, release, double click, release: the double click stands for the second press,
  // so its moves and release reach the tool that takes it, unless that press came as well.
  if (!grabbed_) {
    mousePressEvent(event);
    // No tool took the press, and mousePressEvent() has already ignored the event, so it can go on
    // to the parent.
    if (!grabbed_) return;
  }
  grabbed_->doubleClick(pointer(*event));
}

void CanvasToolLayer::leaveEvent(QEvent*) {
  // With no last place, refreshCursor() drops the cursor instead of testing a point the pointer
  // has left.
  last_.reset();
  for (CanvasTool* tool : tools_) tool->hover(std::nullopt);
  // A drag that goes outside the layer keeps its cursor.
  if (!grabbed_) unsetCursor();
}

}  // namespace zoetra

#include "moc_CanvasToolLayer.cpp"
