// Helpers the component tests share: the palette of the theme shown now and what assistive
// technology reads of a widget.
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

}  // namespace zoetra::testkit
