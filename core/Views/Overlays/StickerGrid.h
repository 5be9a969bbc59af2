// StickerGrid: the picker's lazy grid of sticker tiles: adaptive columns at least 72 wide, and
// tiles only for the rows in view.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "Media/StickerLibrary.h"

namespace zoetra {

class StickerCell;
class StickerThumbnails;

// Meant as the content of a scroll view: it is as tall as all its rows, and builds tiles only for
// the rows that meet its parent's rectangle (the viewport), so only those ask for thumbnails.
// Tiles of rows that scroll away are hidden and given to rows that come into view; a sticker that
// stays in view keeps its tile. Among the tiles the arrows move the keys a tile or a row on,
// scrolling it into view; Up from the top row asks for the keys above (leftAbove). Main thread only.
class StickerGrid : public QWidget {
  Q_OBJECT

 public:
  static constexpr int minimumColumn = 72;
  static constexpr int spacing = 8;

  using Sticker = StickerLibrary::Sticker;
  // Called for each tile made, once: where the owner attaches what every tile carries.
  using Prepare = std::function<void(StickerCell&)>;

  // `choose` runs with the sticker of a clicked tile.
  StickerGrid(std::function<void(const Sticker&)> choose, Prepare prepare = {},
              StickerThumbnails* thumbnails = nullptr, QWidget* parent = nullptr);

  void setStickers(std::vector<Sticker> stickers);
  const std::vector<Sticker>& stickers() const { return stickers_; }

  // As many columns of at least 72 with 8 between as fit the width; at least one.
  static int columnsFor(int width);
  int columns() const { return columnsFor(width()); }
  // The tile's square for the sticker at `index`, centred in its column.
  QRect cellRect(int index) const;
  // The tiles shown now, in sticker order.
  std::vector<StickerCell*> visibleCells() const;
  // Scrolls the sticker at `index` into view and gives its tile the keys; false past the ends.
  bool focusSticker(int index);

 signals:
  // Up was pressed on a tile of the top row.
  void leftAbove();

 public:
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {minimumColumn, 0}; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Gives a tile to every sticker in a row in view, and takes them from the rest.
  void placeTiles();
  QRect visibleArea() const;
  // Where an arrow goes from the tile showing sticker `index`; false for a key that is no arrow.
  bool moveFrom(int index, int key);

  std::function<void(const Sticker&)> choose_;
  Prepare prepare_;
  StickerThumbnails* thumbnails_;
  std::vector<Sticker> stickers_;
  std::vector<StickerCell*> tiles_;  // every tile made; hidden ones are spare
  QPointer<QWidget> watched_;
};

}  // namespace zoetra
