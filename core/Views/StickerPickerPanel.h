// StickerPickerPanel: the sticker picker as the toolbar presents it.
#pragma once

#include <functional>

class QWidget;

namespace zoetra {

class DocumentSlice;

// The picker for `document`; `dismiss` closes it. The caller owns the widget and gives it its frame.
QWidget* makeStickerPicker(DocumentSlice& document, std::function<void()> dismiss);

}  // namespace zoetra
