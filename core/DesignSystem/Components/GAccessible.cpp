// The one accessible interface every G control is read through.
#include "DesignSystem/Components/GAccessible.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace zoetra::G {

namespace {

// Content under a shown dialog: Qt cannot hide a subtree from accessibility, so its container
// reports no children while covered.
bool covered(const QWidget* widget) { return widget && widget->property("zoetraCoverCount").toInt() > 0; }

class CoveredContentInterface : public QAccessibleWidget {
 public:
  explicit CoveredContentInterface(QWidget* widget) : QAccessibleWidget(widget) {}
  int childCount() const override { return covered(widget()) ? 0 : QAccessibleWidget::childCount(); }
  QAccessibleInterface* child(int index) const override {
    return covered(widget()) ? nullptr : QAccessibleWidget::child(index);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return covered(widget()) ? -1 : QAccessibleWidget::indexOfChild(child);
  }
};

class ControlInterface : public QAccessibleWidget {
 public:
  ControlInterface(QWidget* widget, GAccessibleControl& control)
      : QAccessibleWidget(widget, control.accessibleRole()), control_(control) {}

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (control_.accessibleAdjustable()) names << increaseAction() << decreaseAction();
    return names + control_.accessibleActionNames();
  }

  void doAction(const QString& name) override {
    if (control_.accessibleAdjustable() && name == increaseAction())
      control_.accessibleIncrease();
    else if (control_.accessibleAdjustable() && name == decreaseAction())
      control_.accessibleDecrease();
    else if (control_.accessibleActionNames().contains(name))
      control_.accessibleDoAction(name);
    else
      QAccessibleWidget::doAction(name);
  }

  int childCount() const override {
    return control_.accessibleHidesChildren() ? 0 : QAccessibleWidget::childCount();
  }
  QAccessibleInterface* child(int index) const override {
    return control_.accessibleHidesChildren() ? nullptr : QAccessibleWidget::child(index);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return control_.accessibleHidesChildren() ? -1 : QAccessibleWidget::indexOfChild(child);
  }

  QString text(QAccessible::Text kind) const override {
    switch (kind) {
      case QAccessible::Name: {
        // A name set on the widget says more in its place than the control's title ("Export…").
        const QString set = widget()->accessibleName();
        return set.isEmpty() ? control_.accessibleName() : set;
      }
      case QAccessible::Description: {
        // A tooltip's hint is the widget's accessible description when the control has none.
        const QString hint = control_.accessibleHint();
        return hint.isEmpty() ? widget()->accessibleDescription() : hint;
      }
      case QAccessible::Value:
        return control_.accessibleValue();
      default:
        return QAccessibleWidget::text(kind);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State result = QAccessibleWidget::state();
    if (control_.accessibleSelected()) {
      result.selectable = true;
      result.selected = true;
    }
    if (!control_.isAccessibleElement()) result.invisible = true;
    if (const std::optional<bool> checked = control_.accessibleChecked()) {
      result.checkable = true;
      result.checked = *checked;
    }
    if (const std::optional<bool> expanded = control_.accessibleExpanded()) {
      result.expandable = true;
      result.expanded = *expanded;
      result.collapsed = !*expanded;
    }
    if (control_.accessibleModal()) result.modal = true;
    return result;
  }

 private:
  bool hidesChildren() const { return control_.accessibleHidesChildren() || covered(widget()); }

  GAccessibleControl& control_;
};

}  // namespace

QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
  Q_UNUSED(className)
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  if (auto* control = dynamic_cast<GAccessibleControl*>(widget))
    return new ControlInterface(widget, *control);
  if (widget->property("zoetraPresenterContent").toBool()) return new CoveredContentInterface(widget);
  return nullptr;
}

}  // namespace zoetra::G
