// Helpers the component tests share: the palette of the theme shown now, what assistive technology
// reads of a widget, and a widget that counts the presses reaching it.
#pragma once

#include <QAccessible>
#include <QWidget>

#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra::testkit {

inline const ZoetraPalette& colours() { return G::palette(); }

inline QAccessibleInterface* accessible(QWidget* widget) {
  return QAccessible::queryAccessibleInterface(widget);
}

// Counts the presses that reach it.
class PressCounter : public QWidget {
 public:
  using QWidget::QWidget;
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

}  // namespace zoetra::testkit
