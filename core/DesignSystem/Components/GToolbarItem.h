// The toolbar item: an icon over a short title, coloured by its state, with a built-in tooltip.
#pragma once

#include <QAbstractButton>
#include <functional>

#include "DesignSystem/Components/GAccessible.h"

namespace zoetra {

class ZoetraPalette;
namespace G {
class Transition;
}

// accent while active; else textSecondary easing to textPrimary while hovered. At least 68 wide,
// 4 above and below; 0.4 and no action when disabled. Role Button, selected while active. A compact
// item, for a toolbar given less room than its titled items take, shows the icon alone, 36 wide;
// its title stays its name and its tooltip.
class GToolbarItem : public QAbstractButton, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr int minimumWidth = 68;
  static constexpr int compactWidth = 36;
  static constexpr qreal disabledOpacity = 0.4;

  GToolbarItem(const QString& title, const QString& systemImage, bool active, std::function<void()> action,
               QWidget* parent = nullptr);

  bool active() const { return active_; }
  void setActive(bool active);
  bool hovering() const { return hovering_; }
  // The icon and title colour as drawn now.
  QColor color() const;

  bool compact() const { return compact_; }
  void setCompact(bool compact);
  // The size with the title shown, compact or not.
  QSize titledSize() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  QString accessibleName() const override { return text(); }
  bool accessibleSelected() const override { return active_; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  QString systemImage_;
  bool active_;
  bool hovering_ = false;
  bool compact_ = false;
  G::Transition* hover_;
};

}  // namespace zoetra
