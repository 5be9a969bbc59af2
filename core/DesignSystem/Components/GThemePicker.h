// The theme picker: the light, dark and system switch above a grid of theme cards, each with a
// miniature window painted from its family's colours.
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <vector>

#include "DesignSystem/Components/GAccessible.h"
#include "DesignSystem/Components/GFocusRing.h"
#include "DesignSystem/Theme/ZoetraThemeDefinition.h"
#include "DesignSystem/Theme/ZoetraThemeID.h"

namespace zoetra {

class GButton;
namespace G {
class Transition;
}

// The miniature of the document window: plain shapes in the definition's colours, magenta where a
// colour does not read.
namespace GThemeThumbnail {
void paint(QPainter& painter, const QRectF& frame, const ZoetraThemeDefinition& definition);
}

// Light, Dark and System as ghost buttons; the one of the manager's mode is on. Choosing writes the
// palette's darkness back through `darkChanged`.
class GThemeModeSwitch : public QWidget {
  Q_OBJECT

 public:
  explicit GThemeModeSwitch(QWidget* parent = nullptr);

  // Nothing when `mode` is in force already; else selects it on the shared manager.
  void choose(ZoetraThemeMode mode);
  const std::vector<GButton*>& buttons() const { return buttons_; }

 signals:
  void darkChanged(bool dark);

 private:
  void refresh();
  std::vector<GButton*> buttons_;
};

// One family: thumbnail (3:4 of the width), outline by state, caption; the whole card is the
// button. Its shadow is painted by the grid behind it; the keyboard focus ring goes round the
// thumbnail, drawn over the window so that no neighbour or edge hides part of it.
class GThemeCard : public QAbstractButton, public GAccessibleControl, public GFocusRingShape {
  Q_OBJECT

 public:
  static constexpr qreal cornerRadius = 8;
  static constexpr qreal captionSpacing = 4;

  GThemeCard(ZoetraThemeFamily family, bool dark, bool isCurrent, int width, std::function<void()> action,
             QWidget* parent = nullptr);

  ZoetraThemeFamily family() const { return family_; }
  bool dark() const { return dark_; }
  bool isCurrent() const { return isCurrent_; }
  bool hovering() const { return hovering_; }
  void setState(bool dark, bool isCurrent);
  // The thumbnail's rectangle in the card.
  QRectF thumbnailRect() const;
  double hoverProgress() const;

  QSize sizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  QString accessibleName() const override;
  bool accessibleSelected() const override { return isCurrent_; }
  QRectF focusRingRect() const override { return thumbnailRect(); }
  qreal focusRingRadius() const override { return cornerRadius; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  ZoetraThemeFamily family_;
  bool dark_;
  bool isCurrent_;
  int width_;
  bool hovering_ = false;
  G::Transition* hover_;
};

// The whole picker: the mode switch, then the cards in rows of `columns` (at least 1), each
// max(⌊(width − 4 − (columns − 1) × 12) ÷ columns⌋, 1) wide. A container named "Themes".
class GThemePicker : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr int gridInset = 2;
  static constexpr int gridSpacing = 12;
  static constexpr int stackSpacing = 16;

  GThemePicker(int width, int columns, QWidget* parent = nullptr);

  static int cardWidth(int width, int columns);
  static qreal thumbnailHeight(int cardWidth) { return cardWidth * 0.75; }
  // The eight families in order, cut into rows of `columns` (at least 1).
  static std::vector<std::vector<ZoetraThemeFamily>> rows(int columns);

  int columns() const { return columns_; }
  bool dark() const { return dark_; }
  GThemeModeSwitch& modeSwitch() const { return *switch_; }
  const std::vector<GThemeCard*>& cards() const { return cards_; }
  // The invisible 1-px-high fillers that keep a short last row in its columns.
  const std::vector<QWidget*>& fillers() const { return fillers_; }

  QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
  QString accessibleName() const override { return QStringLiteral("Themes"); }

 private:
  void select(ZoetraThemeFamily family);
  void setDark(bool dark);
  void refresh();

  int columns_;
  bool dark_;
  GThemeModeSwitch* switch_;
  std::vector<GThemeCard*> cards_;
  std::vector<QWidget*> fillers_;
};

}  // namespace zoetra
