// The toolbar's sticker picker: the picker on the shared sticker library.
#include "Views/StickerPickerPanel.h"

#include "Views/Overlays/StickerPicker.h"

namespace zoetra {

QWidget* makeStickerPicker(DocumentWindowSlices& model, std::function<void()> dismiss) {
  return new StickerPicker(model, std::move(dismiss));
}

}  // namespace zoetra
