// DropTarget: the one way a view takes drops of media: files, images and image promises.
#pragma once

#include <QObject>
#include <functional>

#include "Media/ImageDrop.h"

class QWidget;

namespace zoetra {

// Makes `widget` take drags that offer media: it accepts them while they hover, says when one comes
// in and when it goes (left or dropped), and on a drop copies the drag's items and promises while
// the drop is delivered (they are gone after) and hands them on. A drop without items, or one that
// comes while `open` says no, is refused and nothing is taken. Lives as the widget's child and
// filters its events, so the widget needs no drag handlers of its own. Main thread.
class DropTarget : public QObject {
 public:
  struct Handlers {
    std::function<void(bool targeted)> hover;  // may be empty: nothing shows a hovering drag
    std::function<bool()> open;                // may be empty: drops are always taken
    std::function<void(ImageDrop::Providers providers, ImageDrop::Promises promises)> take;
  };

  DropTarget(QWidget& widget, Handlers handlers);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setTargeted(bool targeted);

  Handlers handlers_;
  bool targeted_ = false;
};

}  // namespace zoetra
