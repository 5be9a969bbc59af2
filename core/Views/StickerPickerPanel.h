// StickerPickerPanel: the sticker picker as the toolbar presents it.
#pragma once

#include <functional>

class QWidget;

namespace zoetra {

class DocumentWindowSlices;

// The picker for `model`; `dismiss` closes it. The caller owns the widget and gives it its frame.
QWidget* makeStickerPicker(DocumentWindowSlices& model, std::function<void()> dismiss);

}  // namespace zoetra
