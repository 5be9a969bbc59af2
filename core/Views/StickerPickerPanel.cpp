// The toolbar's sticker picker: the picker on the shared sticker library.
#include "Views/StickerPickerPanel.h"

#include "Views/Overlays/StickerPicker.h"

namespace zoetra {

QWidget* makeStickerPicker(DocumentSlice& document, std::function<void()> dismiss) {
  return new StickerPicker(document, std::move(dismiss));
}

}  // namespace zoetra
