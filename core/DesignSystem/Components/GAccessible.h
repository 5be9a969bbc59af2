// What a G control tells accessibility. Every G widget implements it; one factory turns it into the
// accessible interface, so the controls need no interface class each.
#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>
#include <optional>

class QAccessibleInterface;
class QObject;
class QWidget;

namespace zoetra {

class GAccessibleControl {
 public:
  virtual ~GAccessibleControl() = default;

  // Icons and key caps are decoration: they have no element of their own.
  virtual bool isAccessibleElement() const { return true; }
  virtual QAccessible::Role accessibleRole() const = 0;
  // The control's label.
  virtual QString accessibleName() const = 0;
  // The hint read after the name.
  virtual QString accessibleHint() const { return {}; }
  virtual QString accessibleValue() const { return {}; }
  virtual bool accessibleSelected() const { return false; }
  // Check boxes and switches: whether the control is on; none for controls that cannot be checked.
  virtual std::optional<bool> accessibleChecked() const { return std::nullopt; }
  // Disclosures: whether the content shows; none for controls that do not expand.
  virtual std::optional<bool> accessibleExpanded() const { return std::nullopt; }
  // A dialog card: modal while shown.
  virtual bool accessibleModal() const { return false; }
  // Adjustable controls (sliders, steppers): the increase and decrease actions, when they have
  // them. Called by the accessibility action interface.
  virtual bool accessibleAdjustable() const { return false; }
  // The number behind the value text, for controls that have one; a reader's value interface
  // moves it through setAccessibleCurrent, which goes the control's own way of writing.
  struct Range {
    double current = 0;
    double minimum = 0;
    double maximum = 0;
    double step = 0;
  };
  virtual std::optional<Range> accessibleRange() const { return std::nullopt; }
  virtual void setAccessibleCurrent(double /*value*/) {}
  // A row highlighted in an open list holds the reader's focus while the keyboard stays on the list.
  virtual bool accessibleFocused() const { return false; }
  virtual void accessibleIncrease() {}
  virtual void accessibleDecrease() {}
  // Named actions of their own ("Move Up"), offered after the adjustable ones.
  virtual QStringList accessibleActionNames() const { return {}; }
  virtual void accessibleDoAction(const QString& /*name*/) {}
  // Containers that hide their content from accessibility (a covered dialog presenter).
  virtual bool accessibleHidesChildren() const { return false; }
};

namespace G {
// For QAccessible::installFactory: an interface for any widget that is a GAccessibleControl, and
// for the plain widgets that hold them (windows among them).
QAccessibleInterface* accessibleFor(const QString& className, QObject* object);
// Tells readers that `row` of an open list is its list's selected row now, and, when the row says
// it holds their focus, that it does: the keyboard stays on the list or its field, so no focus
// change of Qt's would say it.
void announceHighlight(QWidget& row);
}  // namespace G

}  // namespace zoetra
