// The vertical scroll container of the design system.
#include "DesignSystem/Components/GScrollView.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>

namespace zoetra {

GScrollView::GScrollView(QWidget* content, QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  // No stop of its own, which a reader could only call a nameless pane: Tab goes through what it
  // holds, and Qt scrolls each control it reaches into view.
  setFocusPolicy(Qt::NoFocus);
  // Qt's scroll bar has no name of its own; a reader says this one before its position.
  verticalScrollBar()->setAccessibleName(QStringLiteral("Scroll"));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Sizes are ours: QScrollArea's own resizing would stretch short content to the viewport.
  setWidgetResizable(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The container draws nothing; what is behind shows through.
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  setWidget(content);
  // setWidget turns the content's own background on; the content here is transparent too.
  content->setAutoFillBackground(false);
  content->installEventFilter(this);
  fitContent();
}

int GScrollView::offset() const { return verticalScrollBar()->value(); }

bool GScrollView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget() && event->type() == QEvent::LayoutRequest) fitContent();
  return QScrollArea::eventFilter(watched, event);
}

void GScrollView::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  fitContent();
}

bool GScrollView::viewportEvent(QEvent* event) {
  const bool handled = QScrollArea::viewportEvent(event);
  // Content without a layout of its own announces a new size hint to its parent, the viewport.
  if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) fitContent();
  return handled;
}

void GScrollView::fitContent() {
  QWidget* content = widget();
  if (!content) return;
  const int width = viewport()->width();
  const int height =
      content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
  const QSize size(width, std::max(height, 0));
  if (content->size() == size) return;
  const int before = offset();
  content->resize(size);
  if (before <= 1) verticalScrollBar()->setValue(0);
}

}  // namespace zoetra
