// What a G control tells accessibility. Every G widget implements it; one factory turns it into the
// accessible interface, so the controls need no interface class each.
#pragma once

#include <QAccessible>
#include <QString>

class QAccessibleInterface;
class QObject;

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
};

namespace G {
// For QAccessible::installFactory: an interface for any widget that is a GAccessibleControl.
QAccessibleInterface* accessibleFor(const QString& className, QObject* object);
}  // namespace G

}  // namespace zoetra
