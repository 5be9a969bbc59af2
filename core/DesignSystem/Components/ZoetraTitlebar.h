// Title-bar views: the one-colour wordmark and the themed background with its one-pixel rule.
// Both let every click through to what lies beneath and are invisible to accessibility.
#pragma once

#include <QImage>
#include <QWidget>
#include <optional>

#include "DesignSystem/Components/GAccessible.h"

namespace zoetra {

// The simplified wordmark, 18 px high, filled with textSecondary and following the theme.
class ZoetraTitlebarWordmarkView : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr int height = 18;

  explicit ZoetraTitlebarWordmarkView(QWidget* parent = nullptr);

  // The artwork as a coverage mask, rendered once per process through the SVG renderer; null when
  // the bundle has no "Brand/zoetra-wordmark-simplified.svg" or it does not render.
  static const QImage& artwork();

  QSize sizeHint() const override;
  bool isAccessibleElement() const override { return false; }
  QAccessible::Role accessibleRole() const override { return QAccessible::NoRole; }
  QString accessibleName() const override { return {}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The panel colour with a borderSubtle rule one device pixel high along the bottom edge.
class ZoetraTitlebarBackgroundView : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  explicit ZoetraTitlebarBackgroundView(QWidget* parent = nullptr);

  // 1 ÷ scale, where scale is the window's device pixel ratio: 2 without a window, 1 when below 1
  // or not a number.
  static qreal ruleHeight(std::optional<qreal> windowRatio);
  qreal ruleHeight() const;

  bool isAccessibleElement() const override { return false; }
  QAccessible::Role accessibleRole() const override { return QAccessible::NoRole; }
  QString accessibleName() const override { return {}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace zoetra
