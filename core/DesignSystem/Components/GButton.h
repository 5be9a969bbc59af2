// Buttons of the design system: the shared button look (GButtonStyle), the push button, the key
// cap, the icon button and the joined button group.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "DesignSystem/Components/GAccessible.h"

namespace zoetra {

class ZoetraPalette;
namespace G {
class Transition;
}

enum class GButtonRole { primary, secondary, ghost, danger };
enum class GButtonSize { mini, small, medium, large };

// How a button of a role and size looks in every state. Painting only: the widget that uses it
// owns the hover and press state and hands their eased progress in.
class GButtonStyle {
 public:
  struct Colors {
    QColor label;
    QColor background;
    QColor border;
    friend bool operator==(const Colors&, const Colors&) = default;
  };

  static constexpr qreal cornerRadius = 6;
  static constexpr qreal pressedScale = 0.97;
  static constexpr qreal disabledOpacity = 0.45;
  static constexpr qreal labelSpacing = 6;

  GButtonStyle(GButtonRole role = GButtonRole::secondary, GButtonSize size = GButtonSize::medium,
               bool isOn = false)
      : role(role), size(size), isOn(isOn) {}

  static qreal height(GButtonSize size);
  static qreal iconSize(GButtonSize size);
  static qreal horizontalPadding(GButtonSize size);
  static qreal fontSize(GButtonSize size);
  static QFont labelFont(GButtonSize size);

  // The colours of one settled state.
  static Colors colors(const ZoetraPalette& palette, GButtonRole role, bool hovered, bool pressed, bool isOn);
  // Between states while hover (0 out ... 1 in) and press (0 up ... 1 down) animate.
  Colors colorsAt(const ZoetraPalette& palette, double hover, double press) const;

  // Background, outline, press scale and disabled opacity around `label`, which draws the content
  // into the padded rectangle in the label colour.
  using LabelPainter = std::function<void(QPainter& painter, const QRectF& content, const QColor& color)>;
  void paint(QPainter& painter, const QRectF& bounds, double hover, double press, bool enabled,
             const LabelPainter& label) const;

  GButtonRole role;
  GButtonSize size;
  bool isOn;
};

// A platform button drawn by GButtonStyle: hover follows the pointer (also while disabled), press
// and hover animate with the motion tokens, and `action` runs on click, Space or Return while
// enabled.
class GButtonBase : public QAbstractButton, public GAccessibleControl {
  Q_OBJECT
  Q_PROPERTY(bool isOn READ isOn WRITE setOn NOTIFY isOnChanged)

 public:
  using Action = std::function<void()>;

  GButtonBase(GButtonRole role, GButtonSize size, bool isOn, Action action, QWidget* parent);

  GButtonRole role() const { return style_.role; }
  // Buttons whose role follows a state (on: danger) change it in place.
  void setRole(GButtonRole role);
  GButtonSize buttonSize() const { return style_.size; }
  bool isOn() const { return style_.isOn; }
  void setOn(bool on);
  bool hovering() const { return hovering_; }
  void setAction(Action action) { action_ = std::move(action); }
  // The tooltip text, shown by the tooltip presenter; never Qt's own tooltip.
  QString tooltipText() const { return tooltipText_; }
  void setTooltipText(const QString& text) { tooltipText_ = text; }
  // Read by accessibility after the name.
  void setAccessibilityHint(const QString& hint) { accessibilityHint_ = hint; }

  // The drawn state: hover and press progress as the animations have them now.
  double hoverProgress() const;
  double pressProgress() const;

  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  bool accessibleSelected() const override { return isOn(); }
  QString accessibleHint() const override { return accessibilityHint_; }

 signals:
  void isOnChanged();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  virtual void paintLabel(QPainter& painter, const QRectF& content, const QColor& color) = 0;

 private:
  void setHovering(bool hovering);

  GButtonStyle style_;
  Action action_;
  QString tooltipText_;
  QString accessibilityHint_;
  bool hovering_ = false;
  G::Transition* hover_;
  G::Transition* press_;
};

// A push button: an optional icon and a title on one line; never truncates its title, it grows.
class GButton : public GButtonBase {
  Q_OBJECT
  Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
  Q_PROPERTY(QString systemImage READ systemImage WRITE setSystemImage NOTIFY systemImageChanged)

 public:
  explicit GButton(const QString& title, const QString& systemImage = {},
                   GButtonRole role = GButtonRole::secondary, GButtonSize size = GButtonSize::medium,
                   bool isOn = false, Action action = {}, QWidget* parent = nullptr);

  QString title() const { return title_; }
  void setTitle(const QString& title);
  QString systemImage() const { return systemImage_; }
  void setSystemImage(const QString& name);

  QSize sizeHint() const override;
  QString accessibleName() const override { return title_; }

 signals:
  void titleChanged();
  void systemImageChanged();

 protected:
  void paintLabel(QPainter& painter, const QRectF& content, const QColor& color) override;

 private:
  QString title_;
  QString systemImage_;
};

// An icon-only button: the style's padding and height around the icon, named by its label.
class GIconButton : public GButtonBase {
  Q_OBJECT
  Q_PROPERTY(QString systemImage READ systemImage WRITE setSystemImage NOTIFY systemImageChanged)
  Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)

 public:
  explicit GIconButton(const QString& systemImage, const QString& label,
                       GButtonRole role = GButtonRole::ghost, GButtonSize size = GButtonSize::medium,
                       bool isOn = false, Action action = {}, QWidget* parent = nullptr);

  static qreal iconSize(GButtonSize size);

  QString systemImage() const { return systemImage_; }
  void setSystemImage(const QString& name);
  QString label() const { return label_; }
  void setLabel(const QString& label);

  QSize sizeHint() const override;
  QString accessibleName() const override { return label_; }

 signals:
  void systemImageChanged();
  void labelChanged();

 protected:
  void paintLabel(QPainter& painter, const QRectF& content, const QColor& color) override;

 private:
  QString systemImage_;
  QString label_;
};

// The small key label beside a command. Decoration only: no element for accessibility.
class GKeyCap : public QWidget, public GAccessibleControl {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

 public:
  explicit GKeyCap(const QString& text, QWidget* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  bool isAccessibleElement() const override { return false; }
  QAccessible::Role accessibleRole() const override { return QAccessible::NoRole; }
  QString accessibleName() const override { return {}; }

 signals:
  void textChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

class GButtonGroup;

// One titled segment of a GButtonGroup: plain, filled while hovered, no pressed or on look.
class GButtonGroupSegment : public QAbstractButton, public GAccessibleControl {
  Q_OBJECT

 public:
  struct Item {
    Item(const QString& title, std::optional<QString> systemImage = std::nullopt,
         std::optional<QColor> iconTint = std::nullopt, const QString& help = {},
         std::function<void()> action = {})
        : id(title),
          title(title),
          help(help),
          systemImage(std::move(systemImage)),
          iconTint(iconTint),
          action(std::move(action)) {}

    QString id;
    QString title;
    QString help;
    std::optional<QString> systemImage;
    std::optional<QColor> iconTint;
    std::function<void()> action;
  };

  static qreal height(GButtonSize size);
  static qreal horizontalPadding(GButtonSize size);
  static qreal fontSize(GButtonSize size);

  GButtonGroupSegment(Item item, GButtonSize size, GButtonGroup& group);

  const Item& item() const { return item_; }
  bool hovering() const { return hovering_; }
  // A compact segment with an icon shows the icon alone; its title stays its name and the help its
  // tooltip.
  bool compact() const { return compact_; }
  void setCompact(bool compact);
  // The size with the title shown, compact or not.
  QSize titledSize() const;
  // The help, shown by the tooltip presenter; nothing when empty.
  QString tooltipText() const { return item_.help; }
  // The icon's colour: the tint, else textSecondary.
  QColor iconColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  QString accessibleName() const override { return item_.title; }
  QString accessibleHint() const override { return item_.help; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  Item item_;
  GButtonSize size_;
  GButtonGroup& group_;
  bool hovering_ = false;
  bool compact_ = false;
};

// A joined row of segments with 1-pixel dividers, one rounded outline around them all; drawn at
// the disabled opacity as a whole. A compact group, for a bar given less room than its titles take,
// shows its segments' icons alone.
class GButtonGroup : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  using Item = GButtonGroupSegment::Item;
  static constexpr qreal cornerRadius = 6;

  explicit GButtonGroup(QList<Item> items, GButtonSize size = GButtonSize::medium, QWidget* parent = nullptr);

  const QList<GButtonGroupSegment*>& segments() const { return segments_; }
  bool compact() const { return compact_; }
  void setCompact(bool compact);
  // The size with the titles shown, compact or not.
  QSize titledSize() const;
  // Where the dividers are, in the group's coordinates.
  QList<QRect> dividerRects() const;
  QPainterPath outline() const;
  qreal opacity() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
  QString accessibleName() const override { return {}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void layoutSegments();

  QList<GButtonGroupSegment*> segments_;
  QWidget* border_;
  GButtonSize size_;
  bool compact_ = false;
};

}  // namespace zoetra
