// CanvasElement: an accessibility element of an on-canvas tool, which has no widget of its own.
#pragma once

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QRectF>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace zoetra {

class CanvasToolLayer;

// A child of the tool layer's element (or of another canvas element) whose texts, place and
// actions are read from its behaviour at each question. Main thread.
class CanvasElement : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  struct Behaviour {
    QAccessible::Role role = QAccessible::StaticText;
    std::function<QString()> name;
    std::function<QString()> value;
    // In the canvas area's space; none: a point at the canvas's top-left corner.
    std::function<QRectF()> rect;
    std::function<QStringList()> actions;
    std::function<void(const QString&)> act;
  };

  CanvasElement(CanvasToolLayer& layer, Behaviour behaviour, CanvasElement* parent = nullptr);

  void setChildren(std::vector<CanvasElement*> children) { children_ = std::move(children); }

  bool isValid() const override { return true; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int index) const override;
  int childCount() const override { return int(children_.size()); }
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QString text(QAccessible::Text t) const override;
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override;
  QAccessible::Role role() const override { return behaviour_.role; }
  QAccessible::State state() const override { return {}; }
  void* interface_cast(QAccessible::InterfaceType type) override;
  QStringList actionNames() const override;
  void doAction(const QString& action) override;
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  CanvasToolLayer& layer_;
  Behaviour behaviour_;
  CanvasElement* parent_;
  std::vector<CanvasElement*> children_;
};

// Registers the elements it makes and unregisters (which deletes) them when it goes.
class CanvasElements {
 public:
  CanvasElements() = default;
  ~CanvasElements();
  CanvasElements(const CanvasElements&) = delete;
  CanvasElements& operator=(const CanvasElements&) = delete;

  CanvasElement* make(CanvasToolLayer& layer, CanvasElement::Behaviour behaviour,
                      CanvasElement* parent = nullptr);

 private:
  std::vector<QAccessible::Id> ids_;
};

}  // namespace zoetra
