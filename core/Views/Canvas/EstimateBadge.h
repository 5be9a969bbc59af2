// EstimateBadge: the compact text of the export size estimate in the canvas's top-right corner.
#pragma once

#include <QWidget>

#include "App/Model/Shared/DocumentWindowState.h"
#include "DesignSystem/Components/GAccessible.h"

namespace zoetra {

class GSpinner;

// What a screen reader says of the estimate: nothing while idle, "Estimating file size",
// "Estimated size 12 KB" (the count as Timecode::bytes writes it) or "No size estimate".
QString accessibilityText(const DocumentEstimateState& state);

// One accessibility element for the whole row (the spinner inside it is not announced on its own),
// labelled with the state's accessibility text. Main thread.
class EstimateBadge : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr int spacing = 4;
  static constexpr int iconSize = 12;
  static constexpr int fontSize = 11;

  explicit EstimateBadge(const DocumentEstimateState& state, QWidget* parent = nullptr);

  const DocumentEstimateState& state() const { return state_; }
  void setState(const DocumentEstimateState& state);
  // What the row shows after its icon or spinner; empty while idle.
  static QString text(const DocumentEstimateState& state);
  // The icon before the text; none while idle or computing (the spinner turns then).
  static QString icon(const DocumentEstimateState& state);
  GSpinner* spinner() const { return spinner_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  QString accessibleName() const override { return accessibilityText(state_); }
  bool accessibleHidesChildren() const override { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Where the text starts: after the spinner or icon and the spacing, at 0 without either.
  int textLeft() const;
  void placeSpinner();

  DocumentEstimateState state_;
  GSpinner* spinner_;
};

}  // namespace zoetra
