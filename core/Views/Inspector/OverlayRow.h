// OverlayRow: one layer of the overlays panel: its icon, title and span, and while hovered or
// selected the buttons that move its track and delete it.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "DesignSystem/Components/GAccessible.h"

namespace zoetra {

class GIconButton;

// A tap anywhere outside the buttons selects the layer. For accessibility the row is one button
// whose own buttons are its named actions. The panel keeps a row by its clip id, so the hover
// lasts as long as the layer does. Main thread only.
class OverlayRow : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr int horizontalPadding = 8;
  static constexpr int verticalPadding = 4;
  static constexpr int spacing = 8;
  static constexpr qreal iconSize = 14;
  static constexpr qreal iconColumn = 16;
  static constexpr qreal cornerRadius = 6;

  struct Content {
    QString title;
    QString icon;
    QString time;
    bool selected = false;
    bool isTop = false;
    bool isBottom = false;
  };
  struct Actions {
    std::function<void()> select;
    std::function<void()> forward;
    std::function<void()> backward;
    std::function<void()> remove;
  };

  explicit OverlayRow(QWidget* parent = nullptr);

  // Called on every run of the panel with that run's values.
  void set(const Content& content, Actions actions);
  const Content& content() const { return content_; }
  bool hovering() const { return hovering_; }

  // The buttons as shown now (hidden ones are null).
  GIconButton* forwardButton() const;
  GIconButton* backwardButton() const;
  GIconButton* deleteButton() const;

  static QString forwardLabel(const QString& title) {
    return QStringLiteral("Bring ") + title + QStringLiteral(" forward");
  }
  static QString backwardLabel(const QString& title) {
    return QStringLiteral("Send ") + title + QStringLiteral(" backward");
  }
  static QString deleteLabel(const QString& title) { return QStringLiteral("Delete ") + title; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  QString accessibleName() const override { return content_.title; }
  QString accessibleValue() const override { return content_.time; }
  bool accessibleSelected() const override { return content_.selected; }
  QStringList accessibleActionNames() const override;
  void accessibleDoAction(const QString& name) override;
  bool accessibleHidesChildren() const override { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void showButtons();
  void setHovering(bool hovering);

  Content content_;
  Actions actions_;
  bool hovering_ = false;
  bool pressed_ = false;
  GIconButton* forward_;
  GIconButton* backward_;
  GIconButton* delete_;
};

}  // namespace zoetra
