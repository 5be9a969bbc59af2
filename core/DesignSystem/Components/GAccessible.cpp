// The one accessible interface every G control is read through.
#include "DesignSystem/Components/GAccessible.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include "DesignSystem/Components/GAccessibleChildren.h"
#include "DesignSystem/Components/GAccessibleContainer.h"
#include "DesignSystem/Components/GAccessibleText.h"

namespace zoetra::G {

namespace {

class ControlInterface : public ShownChildren<QAccessibleWidget>,
                         public QAccessibleValueInterface,
                         public ReadOnlyAccessibleText {
 public:
  ControlInterface(QWidget* widget, GAccessibleControl& control)
      : ShownChildren<QAccessibleWidget>(widget, control.accessibleRole()), control_(control) {}

  QAccessible::Role role() const override {
    // Decoration reached through a parent of Qt's own is a filler there, never a node of no role,
    // which readers show as an invalid one.
    const QAccessible::Role role = control_.accessibleRole();
    return role == QAccessible::NoRole ? QAccessible::Client : role;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface)
      return control_.accessibleRange() ? static_cast<QAccessibleValueInterface*>(this) : nullptr;
    // The desktop's bridge forwards only numbers as values: a select's choice, or what a label
    // with a value shows (the playhead's time), reaches a reader as the control's text.
    if (type == QAccessible::TextInterface &&
        (role() == QAccessible::ComboBox ||
         (role() == QAccessible::StaticText && !control_.accessibleValue().isEmpty())))
      return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (button()) names << (role() == QAccessible::CheckBox ? toggleAction() : pressAction());
    if (control_.accessibleAdjustable()) names << increaseAction() << decreaseAction();
    return names + control_.accessibleActionNames();
  }

  void doAction(const QString& name) override {
    if (QAbstractButton* pressed = button(); pressed && (name == pressAction() || name == toggleAction()))
      pressLater(*pressed);
    else if (control_.accessibleAdjustable() && name == increaseAction())
      control_.accessibleIncrease();
    else if (control_.accessibleAdjustable() && name == decreaseAction())
      control_.accessibleDecrease();
    else if (control_.accessibleActionNames().contains(name))
      control_.accessibleDoAction(name);
    else
      QAccessibleWidget::doAction(name);
  }

  using ReadOnlyAccessibleText::text;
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
    // A control whose keys go to a field inside it (a stepper's number) takes the focus all the
    // same: Tab reaches it.
    if (const QWidget* proxy = widget()->focusProxy(); proxy && proxy->focusPolicy() != Qt::NoFocus)
      result.focusable = true;
    if (control_.accessibleSelected()) {
      result.selectable = true;
      result.selected = true;
    }
    if (control_.accessibleFocused()) {
      result.focusable = true;
      result.focused = true;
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

  QString readText() const override { return control_.accessibleValue(); }

  QVariant currentValue() const override { return rangePart(&GAccessibleControl::Range::current); }
  void setCurrentValue(const QVariant& value) override {
    if (control_.accessibleRange() && value.canConvert<double>())
      control_.setAccessibleCurrent(value.toDouble());
  }
  QVariant maximumValue() const override { return rangePart(&GAccessibleControl::Range::maximum); }
  QVariant minimumValue() const override { return rangePart(&GAccessibleControl::Range::minimum); }
  QVariant minimumStepSize() const override { return rangePart(&GAccessibleControl::Range::step); }

 protected:
  bool hidesAllChildren() const override { return control_.accessibleHidesChildren(); }

 private:
  // Controls that are buttons press (or, checkable, toggle) as a click would.
  QAbstractButton* button() const { return qobject_cast<QAbstractButton*>(widget()); }

  // The reader's call returns first: a press may open a file dialog whose own event loop would
  // hold the caller's reply (and the reader with it) until the dialog closed.
  static void pressLater(QAbstractButton& pressed) {
    QTimer::singleShot(0, &pressed, [button = QPointer<QAbstractButton>(&pressed)] {
      if (button) button->click();
    });
  }

  QVariant rangePart(double GAccessibleControl::Range::*part) const {
    const std::optional<GAccessibleControl::Range> range = control_.accessibleRange();
    return range ? QVariant((*range).*part) : QVariant();
  }

  GAccessibleControl& control_;
};

}  // namespace

QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  if (auto* control = dynamic_cast<GAccessibleControl*>(widget))
    return new ControlInterface(widget, *control);
  // Plain holders only: a class of Qt's own with an interface of its own never comes down to
  // QWidget, so it keeps that interface.
  if (widget->property("zoetraPresenterContent").toBool() || className == QLatin1String("QWidget"))
    return new GAccessibleContainer(widget);
  return nullptr;
}

void announceHighlight(QWidget& row) {
  if (!QAccessible::isActive()) return;
  // Only a row that holds the reader's focus says so: a reader moves its focus to whatever tells
  // it, away from the field where the keys are.
  if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&row);
      node && node->state().focused) {
    QAccessibleEvent focus(&row, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
  }
  QAccessibleEvent selection(&row, QAccessible::Selection);
  QAccessible::updateAccessibility(&selection);
}

}  // namespace zoetra::G
