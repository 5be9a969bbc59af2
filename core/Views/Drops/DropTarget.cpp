// DropTarget: accepting, showing and taking drops of media for one widget.
#include "Views/Drops/DropTarget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QWidget>

namespace zoetra {

DropTarget::DropTarget(QWidget& widget, Handlers handlers)
    : QObject(&widget), handlers_(std::move(handlers)) {
  widget.setAcceptDrops(true);
  widget.installEventFilter(this);
}

void DropTarget::setTargeted(bool targeted) {
  if (targeted_ == targeted) return;
  targeted_ = targeted;
  if (handlers_.hover) handlers_.hover(targeted);
}

bool DropTarget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != parent()) return false;
  switch (event->type()) {
    case QEvent::DragEnter: {
      auto* enter = static_cast<QDragEnterEvent*>(event);
      if (!ImageDrop::offers(*enter->mimeData())) {
        enter->ignore();
        return true;
      }
      enter->acceptProposedAction();
      setTargeted(true);
      return true;
    }
    case QEvent::DragMove: {
      auto* move = static_cast<QDragMoveEvent*>(event);
      if (ImageDrop::offers(*move->mimeData())) move->acceptProposedAction();
      return true;
    }
    case QEvent::DragLeave:
      setTargeted(false);
      return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      setTargeted(false);
      ImageDrop::Providers providers = ImageDrop::Providers::from(*drop->mimeData());
      if (providers.items.empty() || (handlers_.open && !handlers_.open())) {
        drop->ignore();
        return true;
      }
      ImageDrop::Promises promises = ImageDrop::promises(ImageDrop::ProviderPasteboard(providers));
      drop->acceptProposedAction();
      handlers_.take(std::move(providers), std::move(promises));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace zoetra
