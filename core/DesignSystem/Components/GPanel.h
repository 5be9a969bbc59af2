// Panel surfaces and hairline rules.
#pragma once

#include <QPointer>
#include <QWidget>

#include "DesignSystem/Components/GAccessible.h"

namespace zoetra {

// Turns its content into a panel: the panel colour on a rounded rectangle (radius 8) behind it and
// a 1-px border inside the edge above it. It adds no spacing and no size: the content fills it
// and decides its size. Child widgets cannot be clipped to the rounded corners without jagged
// masks, so the border is a mouse-transparent child kept above everything put in the panel.
class GPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr qreal cornerRadius = 8;

  // Takes ownership of `content`, which may be null and set later.
  explicit GPanel(QWidget* content = nullptr, QWidget* parent = nullptr);

  QWidget* content() const { return content_; }
  // Replaces (and deletes) the current content.
  void setContent(QWidget* content);
  QWidget& borderOverlay() const { return *border_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointer<QWidget> content_;
  QWidget* border_;
};

// A 1-px line in borderSubtle: a column as tall as it is given when vertical, else a row as wide
// as it is given. Decoration: no accessibility element.
class GRule : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  explicit GRule(bool vertical = false, QWidget* parent = nullptr);

  bool vertical() const { return vertical_; }

  QSize sizeHint() const override { return vertical_ ? QSize(1, 16) : QSize(16, 1); }
  QSize minimumSizeHint() const override { return {1, 1}; }
  bool isAccessibleElement() const override { return false; }
  QAccessible::Role accessibleRole() const override { return QAccessible::NoRole; }
  QString accessibleName() const override { return {}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool vertical_;
};

}  // namespace zoetra
