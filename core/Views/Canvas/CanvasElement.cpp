// Accessibility elements of the canvas tools.
#include "Views/Canvas/CanvasElement.h"

#include <algorithm>

#include "Views/Canvas/CanvasToolLayer.h"

namespace zoetra {

// Answers accessibility questions about canvas tools by calling the functions stored in an
// element's behaviour at that moment, so nothing has to be pushed when a tool changes.
// CanvasElements::make() creates an element and registers it with Qt, and the destructor deletes
// it through the stored id, so callers hold plain pointers that are good only as long as that
// owner. Passing a parent links upwards only: the parent lists the child after setChildren() is
// called on it.
CanvasElement::CanvasElement(CanvasToolLayer& layer, Behaviour behaviour, CanvasElement* parent)
    : layer_(layer), behaviour_(std::move(behaviour)), parent_(parent) {}

QWindow* CanvasElement::window() const { return layer_.window()->windowHandle(); }

QAccessibleInterface* CanvasElement::parent() const {
  if (parent_) return parent_;
  return QAccessible::queryAccessibleInterface(&layer_);
}

QAccessibleInterface* CanvasElement::child(int index) const {
  return index >= 0 && std::size_t(index) < children_.size() ? children_[std::size_t(index)] : nullptr;
}

int CanvasElement::indexOfChild(const QAccessibleInterface* child) const {
  const auto at = std::find(children_.begin(), children_.end(), child);
  return at == children_.end() ? -1 : int(at - children_.begin());
}

QString CanvasElement::text(QAccessible::Text t) const {
  if (t == QAccessible::Name && behaviour_.name) return behaviour_.name();
  if (t == QAccessible::Value && behaviour_.value) return behaviour_.value();
  return {};
}

QRect CanvasElement::rect() const {
  // Without a rect function the element is a 1 × 1 spot at the frame's corner, so it still has a
  // place on screen.
  const QRectF area = behaviour_.rect ? behaviour_.rect() : QRectF(layer_.frame().topLeft(), QSizeF(1, 1));
  return {layer_.mapToGlobal(area.topLeft().toPoint()), area.size().toSize()};
}

void* CanvasElement::interface_cast(QAccessible::InterfaceType type) {
  // The cast matters: the action interface is the second base class, so its address differs from
  // `this`, and a void pointer would lose that difference.
  return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList CanvasElement::actionNames() const {
  return behaviour_.actions ? behaviour_.actions() : QStringList();
}

void CanvasElement::doAction(const QString& action) {
  if (behaviour_.act) behaviour_.act(action);
}

CanvasElements::~CanvasElements() {
  // Deleting by id also takes the element out of Qt's registry; a plain delete would leave a stale
  // entry there.
  for (QAccessible::Id id : ids_) QAccessible::deleteAccessibleInterface(id);
}

CanvasElement* CanvasElements::make(CanvasToolLayer& layer, CanvasElement::Behaviour behaviour,
                                    CanvasElement* parent) {
  auto* element = new CanvasElement(layer, std::move(behaviour), parent);
  ids_.push_back(QAccessible::registerAccessibleInterface(element));
  return element;
}

}  // namespace zoetra
