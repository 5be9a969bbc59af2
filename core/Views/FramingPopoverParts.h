// FramingPopoverParts: what the resize and canvas popovers share: their column with its title, and
// the pixel-size stepper rows.
#pragma once

#include <QString>

class QVBoxLayout;
class QWidget;

namespace zoetra {

class GInspectorRow;
class GStepperField;

namespace FramingPopover {

inline constexpr int width = 352;
inline constexpr int padding = 16;
inline constexpr int spacing = 12;
// The sides a canvas may have, in pixels.
inline constexpr int smallestSide = 16;
inline constexpr int largestSide = 4096;

// Lays `popover` out as a fixed-width, leading-aligned column headed by `title`; the caller adds the
// rest of the items in order.
QVBoxLayout& column(QWidget& popover, const QString& title);

// A row labelled `rowLabel` holding a stepper field named `fieldLabel` over 16 ... 4096 px.
GInspectorRow& sizeRow(const QString& rowLabel, const QString& fieldLabel, int value, GStepperField*& field);

}  // namespace FramingPopover

}  // namespace zoetra
