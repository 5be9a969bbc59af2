// Context menus: the items, the keyboard- and pointer-driven list, and the attachment that opens
// the list at a right click in a dropdown panel.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

#include "DesignSystem/Components/GAccessible.h"

namespace zoetra {

class GDropdown;
class GDropdownList;
class GScrollView;

struct GMenuItem {
  enum class Role { normal, destructive };

  GMenuItem(const QString& title, std::optional<QString> icon = std::nullopt, Role role = Role::normal,
            bool disabled = false, std::function<void()> action = {})
      : id(QUuid::createUuid()),
        title(title),
        icon(std::move(icon)),
        role(role),
        disabled(disabled),
        action(std::move(action)) {}
  // A separator: disabled, no title, an action that does nothing.
  static GMenuItem divider();

  QUuid id;
  QString title;
  std::optional<QString> icon;
  Role role;
  bool disabled;
  bool isDivider = false;
  std::function<void()> action;
};

class GMenuRow;

// The rows of one open menu, at least 180 wide, with a 4-px margin. Takes the keyboard when shown
// and answers the keys of a dropdown list (GDropdownList) over its enabled rows; choosing runs the
// row. A list taller than `available` scrolls and keeps the highlighted row in view.
class GMenuList : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr int minimumWidth = 180;

  // `setOpen` is the menu's open binding.
  GMenuList(QList<GMenuItem> items, std::function<void(bool)> setOpen, qreal available = 1e9,
            QWidget* parent = nullptr);

  const QList<GMenuItem>& items() const { return items_; }
  std::optional<int> highlighted() const;
  void setHighlighted(std::optional<int> index);
  void move(int delta);
  // Closes, then runs the item's action on the next turn; dividers and disabled items do nothing.
  void run(int index);
  // One widget per item, dividers included.
  const QList<QWidget*>& rows() const { return rows_; }
  GScrollView* scrollView() const { return scroll_; }

  QAccessible::Role accessibleRole() const override { return QAccessible::PopupMenu; }
  QString accessibleName() const override { return {}; }
  bool accessibleModal() const override { return true; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QList<GMenuItem> items_;
  std::function<void(bool)> setOpen_;
  GDropdownList* keys_;
  QList<QWidget*> rows_;
  GScrollView* scroll_ = nullptr;
};

// zoetraContextMenu: a right click on the widget opens the items `items` gives at that moment at
// the pointer; an empty list opens nothing. Inert where "zoetraInteractive" is false on the widget
// or an ancestor. Escape closes.
class GContextMenu : public QObject {
  Q_OBJECT

 public:
  using Items = std::function<QList<GMenuItem>()>;

  static GContextMenu* attach(QWidget& widget, Items items);

  bool isOpen() const;
  // The binding's setter: true evaluates the items and opens only when there are any.
  void setOpen(bool open);
  // The list on screen, if any.
  GMenuList* list() const;
  GDropdown& dropdown() const { return *dropdown_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  GContextMenu(QWidget& widget, Items items);
  bool interactive() const;

  QPointer<QWidget> widget_;
  Items items_;
  QList<GMenuItem> shown_;
  GDropdown* dropdown_;
  bool asked_ = false;
};

}  // namespace zoetra
