// The children a reader meets under a widget of ours: decoration left out, and under a shown dialog
// only the dialog.
#pragma once

#include <QAccessibleInterface>
#include <QAccessibleWidget>
#include <QList>
#include <QWidget>

namespace zoetra::G {

// Whether a dialog is shown over `widget` (a presenter's content).
bool covered(const QWidget* widget);
// Whether a reader meets `child` of a widget: controls that are no element (icons, key caps) are
// left out, and under a dialog only the dialog's layer and host stay.
bool meetsChild(const QObject& child, bool underDialog);

// A widget interface whose children are the ones a reader meets. Qt cannot hide a subtree, so the
// parent leaves the hidden children out of its count and indices, which keeps every index that a
// child's parent reports for it valid.
template <typename Base>
class ShownChildren : public Base {
 public:
  using Base::Base;

  int childCount() const override { return static_cast<int>(shown().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QAccessibleInterface*> list = shown();
    return index >= 0 && index < list.size() ? list[index] : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return static_cast<int>(shown().indexOf(const_cast<QAccessibleInterface*>(child)));
  }

 protected:
  // Containers that show nothing of their content (a stepper's parts are its own value).
  virtual bool hidesAllChildren() const { return false; }

 private:
  QList<QAccessibleInterface*> shown() const {
    QList<QAccessibleInterface*> list;
    if (hidesAllChildren()) return list;
    const bool underDialog = covered(this->widget());
    for (int i = 0, count = Base::childCount(); i < count; ++i) {
      QAccessibleInterface* child = Base::child(i);
      if (child && child->object() && meetsChild(*child->object(), underDialog)) list.append(child);
    }
    return list;
  }
};

}  // namespace zoetra::G
