// What a screen reader says for a widget: its accessible name, empty when it has no interface.
#pragma once

#include <QAccessible>
#include <QString>
#include <QWidget>

namespace zoetra {

inline QString spoken(QWidget& widget) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
  return accessible ? accessible->text(QAccessible::Name) : QString();
}

}  // namespace zoetra
