#include "DesignSystem/Components/GAccessible.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace zoetra::G {

namespace {

class ControlInterface : public QAccessibleWidget {
 public:
  ControlInterface(QWidget* widget, const GAccessibleControl& control)
      : QAccessibleWidget(widget, control.accessibleRole()), control_(control) {}

  QString text(QAccessible::Text kind) const override {
    switch (kind) {
      case QAccessible::Name:
        return control_.accessibleName();
      case QAccessible::Description:
        return control_.accessibleHint();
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
    return result;
  }

 private:
  const GAccessibleControl& control_;
};

}  // namespace

QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
  Q_UNUSED(className)
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  auto* control = dynamic_cast<GAccessibleControl*>(widget);
  if (!control) return nullptr;
  return new ControlInterface(widget, *control);
}

}  // namespace zoetra::G
