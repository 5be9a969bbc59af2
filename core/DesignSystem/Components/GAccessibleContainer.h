// The interface of the plain widgets that hold G controls, windows among them.
#pragma once

#include <QAccessibleWidget>
#include <QString>

#include "DesignSystem/Components/GAccessibleChildren.h"

class QWidget;

namespace zoetra::G {

// A window reads as a frame named by its title: its accessible name when one is set (a document
// window sets the title without its edited mark), else the title its window shows. Any other holder
// is a filler a reader passes through.
class GAccessibleContainer : public ShownChildren<QAccessibleWidget> {
 public:
  explicit GAccessibleContainer(QWidget* widget);

  QAccessible::Role role() const override;
  QString text(QAccessible::Text kind) const override;
  // A holder whose keys go to a control inside it (a caption's editor) is not focused itself: the
  // control is, with its own name and role.
  QAccessible::State state() const override;
};

}  // namespace zoetra::G
