// The column and size rows of the framing popovers.
#include "Views/FramingPopoverParts.h"

#include <QBoxLayout>

#include "DesignSystem/Components/GInspector.h"
#include "DesignSystem/Components/GNumberField.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Views/Inspector/InspectorText.h"

namespace zoetra::FramingPopover {

QVBoxLayout& column(QWidget& popover, const QString& title) {
  popover.setFixedWidth(width);
  auto* layout = new QVBoxLayout(&popover);
  layout->setContentsMargins(padding, padding, padding, padding);
  layout->setSpacing(spacing);
  auto* heading = new InspectorText(G::font(14, G::FontWeight::semibold), &ZoetraPalette::textPrimary, true);
  heading->setText(title);
  layout->addWidget(heading);
  return *layout;
}

GInspectorRow& sizeRow(const QString& rowLabel, const QString& fieldLabel, int value, GStepperField*& field) {
  field =
      new GStepperField(fieldLabel, value, StepperModel{smallestSide, largestSide, 1}, QStringLiteral("px"));
  return *new GInspectorRow(rowLabel, field);
}

}  // namespace zoetra::FramingPopover
