// Feedback chrome: the inline banner, the floating toast and its shadow, and the drop zone.
#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "DesignSystem/Components/GAccessible.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Theme/ZoetraDesign.h"

namespace zoetra {

class GButton;
class GIconButton;
class ZoetraPalette;
namespace G {
class Transition;
}

// The shadow of a floating card: drawn by a mouse-transparent widget beside the card in the card's
// parent, stacked under it, so the shadow may reach past the card without the card taking clicks
// there. It follows the card's geometry, visibility and parent, and goes with the card. Main thread.
class GFloatingShadow : public QObject {
  Q_OBJECT

 public:
  GFloatingShadow(QWidget& card, const ZoetraDesign::ShadowStyle& style, qreal cornerRadius);
  ~GFloatingShadow() override;

  // How far the shadow widget reaches past the card on each side.
  static int margin(const ZoetraDesign::ShadowStyle& style);
  // None while the card has no parent.
  QWidget* widget() const { return widget_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void sync();

  QWidget& card_;
  ZoetraDesign::ShadowStyle style_;
  qreal cornerRadius_;
  QPointer<QWidget> widget_;
};

// A message strip tinted by its tone: the tone's icon, the title and an optional wrapping message,
// then an action button when there is both a title and an action for it, and a dismiss button
// when there is a dismiss action. It grows in height as the message wraps.
class GBanner : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr int padding = 12;
  static constexpr int spacing = 8;
  static constexpr int iconSize = 14;
  static constexpr qreal cornerRadius = 8;

  GBanner(const QString& title, std::optional<QString> message, GBadgeTone tone,
          std::optional<QString> actionTitle = std::nullopt, std::function<void()> action = {},
          std::function<void()> dismiss = {}, QWidget* parent = nullptr);

  // Icon, tint and border colour: textSecondary for neutral, else the tone's own role.
  static QColor toneColor(const ZoetraPalette& palette, GBadgeTone tone);
  static QString icon(GBadgeTone tone);

  QString title() const { return title_; }
  const std::optional<QString>& message() const { return message_; }
  GButton* actionButton() const { return actionButton_; }
  GIconButton* dismissButton() const { return dismissButton_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
  QString accessibleName() const override { return title_; }
  QString accessibleHint() const override { return message_.value_or(QString()); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The buttons and the spacing and least spacer before them.
  int trailingWidth() const;
  int textLeft() const { return padding + iconSize + spacing; }
  qreal textWidth(int width) const;
  qreal textHeight(qreal width) const;

  QString title_;
  std::optional<QString> message_;
  GBadgeTone tone_;
  GButton* actionButton_ = nullptr;
  GIconButton* dismissButton_ = nullptr;
};

// A floating confirmation card 420 wide: a success check, a one-line title, a detail of at most
// two lines and the caller's action widgets, on surfaceElevated with a border and the toast shadow.
// The shadow lies outside the card: it is a sibling under the card in the card's parent.
class GToast : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr int width = 420;
  static constexpr int padding = 12;
  static constexpr int spacing = 12;
  static constexpr int iconSize = 16;
  static constexpr int actionSpacing = 4;
  static constexpr qreal cornerRadius = 8;

  // Takes ownership of `actions`.
  GToast(const QString& title, std::optional<QString> detail, const QList<QWidget*>& actions = {},
         QWidget* parent = nullptr);
  ~GToast() override;

  const QList<QWidget*>& actions() const { return actions_; }
  // The detail as drawn in `width`: at most two lines, the second elided when more would follow.
  QStringList detailLines(qreal width) const;
  QWidget* shadow() const { return shadow_->widget(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
  QString accessibleName() const override { return title_; }
  QString accessibleHint() const override { return detail_.value_or(QString()); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int actionsWidth() const;
  qreal textLeft() const { return padding + iconSize + spacing; }
  qreal textWidth() const;

  QString title_;
  std::optional<QString> detail_;
  QList<QWidget*> actions_;
  GFloatingShadow* shadow_;
};

// A large dashed drop target: icon, title, detail and an open button in a column, 240 high and as
// wide as it is given up to 420. The caller handles the drag and sets `highlighted`, which eases
// fill, border and icon to the accent look in 0.15 s, at once under reduce motion.
class GDropZone : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr int maxWidth = 420;
  static constexpr int zoneHeight = 240;
  static constexpr int padding = 24;
  static constexpr int spacing = 12;
  static constexpr int iconSize = 40;
  static constexpr qreal cornerRadius = 12;
  static constexpr qreal borderWidth = 2;
  static constexpr qreal dashOn = 6;
  static constexpr qreal dashOff = 5;

  struct Colors {
    QColor fill;
    QColor border;
    QColor icon;
  };

  GDropZone(const QString& title, const QString& detail, const QString& systemImage, bool highlighted,
            const QString& actionTitle, std::function<void()> action, QWidget* parent = nullptr);

  // Between idle (0) and highlighted (1).
  static Colors colors(const ZoetraPalette& palette, double highlight);

  bool highlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);
  // The highlight as drawn now, 0 ... 1.
  double highlightProgress() const;
  GButton& button() const { return *button_; }

  QSize sizeHint() const override { return {maxWidth, zoneHeight}; }
  QSize minimumSizeHint() const override { return {0, zoneHeight}; }
  QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
  QString accessibleName() const override { return title_; }
  QString accessibleHint() const override { return detail_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Layout {
    QRectF icon;
    QRectF title;
    QRectF detail;
    QRect button;
  };
  Layout layoutFor(const QSize& size) const;

  QString title_;
  QString detail_;
  QString systemImage_;
  bool highlighted_;
  GButton* button_;
  G::Transition* highlight_;
};

}  // namespace zoetra
