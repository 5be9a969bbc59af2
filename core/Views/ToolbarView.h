// ToolbarView: the strip across the top of a document window: the media bin, the framing
// popovers, crop mode, captions, the sticker picker and the six inspector tabs.
#pragma once

#include <QWidget>
#include <array>

#include "App/Model/Shared/DocumentWindowState.h"

namespace zoetra {

class CanvasSlice;
class DocumentSlice;
class DocumentWindowProperties;
class GDropdown;
class GRule;
class GToolbarItem;
class InspectorSlice;
class MediaFiles;
class WindowPanels;

// Edits nothing itself: each item changes a presentation flag (its own or the model's) or calls
// one model operation. The resize and canvas popovers are the toolbar's own flags; the sticker
// picker follows the model's stickerPickerVisible. Tab and media-bin changes run under the panel
// spring (none while motion is reduced). Main thread; the model outlives it.
class ToolbarView : public QWidget {
  Q_OBJECT

 public:
  enum class Item {
    media,
    resize,
    crop,
    canvas,
    text,
    stickers,
    effects,
    animate,
    clip,
    overlays,
    frames,
    settings
  };
  static constexpr int itemCount = 12;
  static constexpr int barHeight = 60;
  static constexpr int paddingX = 12;
  static constexpr int stickerPickerWidth = 420;
  static constexpr int stickerPickerHeight = 440;

  // All parts of one window; its popovers take the parts they use from these.
  ToolbarView(DocumentWindowProperties& state, WindowPanels& panels, const MediaFiles& media,
              CanvasSlice& canvas, InspectorSlice& inspector, DocumentSlice& document,
              QWidget* parent = nullptr);

  GToolbarItem& item(Item item) const { return *items_[std::size_t(item)]; }
  bool showResize() const { return showResize_; }
  bool showCanvas() const { return showCanvas_; }
  GDropdown& resizePopover() const { return *resizePopover_; }
  GDropdown& canvasPopover() const { return *canvasPopover_; }
  GDropdown& stickerPopover() const { return *stickerPopover_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void makeItems();
  // The room the items take with their titles, padding included.
  int titledWidth() const;
  void syncEnabled();
  void syncActive();
  void setShowResize(bool show);
  void setShowCanvas(bool show);
  void toggleCrop();
  void select(InspectorTab tab);

  DocumentWindowProperties& state_;
  WindowPanels& panels_;
  const MediaFiles& media_;
  CanvasSlice& canvas_;
  InspectorSlice& inspector_;
  DocumentSlice& document_;
  std::array<GToolbarItem*, itemCount> items_{};
  GRule* rule_ = nullptr;
  GDropdown* resizePopover_ = nullptr;
  GDropdown* canvasPopover_ = nullptr;
  GDropdown* stickerPopover_ = nullptr;
  bool showResize_ = false;
  bool showCanvas_ = false;
};

}  // namespace zoetra
