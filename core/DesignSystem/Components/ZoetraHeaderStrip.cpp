// The header strip's layout of the title-bar views.
#include "DesignSystem/Components/ZoetraHeaderStrip.h"

#include <QChildEvent>
#include <QTimer>
#include <algorithm>

#include "DesignSystem/Components/ZoetraTitlebar.h"

namespace zoetra {

ZoetraHeaderStrip::ZoetraHeaderStrip(QWidget* parent) : QWidget(parent) { setFixedHeight(height); }

void ZoetraHeaderStrip::setLeading(QWidget* widget) {
  if (leading_ && leading_ != widget) leading_->deleteLater();
  leading_ = widget;
  if (widget) widget->setParent(this);
  arrange();
}

void ZoetraHeaderStrip::childEvent(QChildEvent* event) {
  QWidget::childEvent(event);
  // A view added from outside (the configurator's wordmark) is placed once it is fully made.
  if (event->added()) QTimer::singleShot(0, this, &ZoetraHeaderStrip::arrange);
}

void ZoetraHeaderStrip::resizeEvent(QResizeEvent*) { arrange(); }

void ZoetraHeaderStrip::arrange() {
  // The wordmark stays clear of the menus: centred while there is room, pushed right of them when
  // the window is narrow, and left out when even that would not fit.
  const int menusEnd = leading_ ? leading_->sizeHint().width() + wordmarkGap : 0;
  for (QObject* child : children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (!widget) continue;
    const QSize hint = widget->sizeHint();
    if (qobject_cast<ZoetraTitlebarBackgroundView*>(widget)) {
      widget->setGeometry(rect());
      widget->lower();
    } else if (qobject_cast<ZoetraTitlebarWordmarkView*>(widget)) {
      const int x = std::max((width() - hint.width()) / 2, menusEnd);
      widget->setGeometry(x, (height - hint.height()) / 2, hint.width(), hint.height());
      widget->setVisible(x + hint.width() + wordmarkGap <= width());
    } else if (widget == leading_) {
      widget->setGeometry(0, (height - hint.height()) / 2, hint.width(), hint.height());
    }
  }
}

}  // namespace zoetra
