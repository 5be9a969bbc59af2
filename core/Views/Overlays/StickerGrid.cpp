// The lazy sticker grid: column arithmetic and the tiles of the rows in view.
#include "Views/Overlays/StickerGrid.h"

#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QScrollArea>
#include <algorithm>

#include "Views/Overlays/StickerCell.h"

namespace zoetra {

namespace {

constexpr int kRow = StickerGrid::minimumColumn + StickerGrid::spacing;

}  // namespace

StickerGrid::StickerGrid(std::function<void(const Sticker&)> choose, Prepare prepare,
                         StickerThumbnails* thumbnails, QWidget* parent)
    : QWidget(parent), choose_(std::move(choose)), prepare_(std::move(prepare)), thumbnails_(thumbnails) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void StickerGrid::setStickers(std::vector<Sticker> stickers) {
  if (stickers == stickers_) return;
  stickers_ = std::move(stickers);
  updateGeometry();
  placeTiles();
}

int StickerGrid::columnsFor(int width) { return std::max(1, (width + spacing) / (minimumColumn + spacing)); }

int StickerGrid::heightForWidth(int width) const {
  const int count = static_cast<int>(stickers_.size());
  if (count == 0) return 0;
  const int rows = (count + columnsFor(width) - 1) / columnsFor(width);
  return rows * minimumColumn + (rows - 1) * spacing;
}

QSize StickerGrid::sizeHint() const {
  const int width = 4 * minimumColumn + 3 * spacing;
  return {width, heightForWidth(width)};
}

QRect StickerGrid::cellRect(int index) const {
  const int columns = this->columns();
  const int column = index % columns;
  const int row = index / columns;
  // The room left by the minimum columns is shared out among them, as an adaptive column does.
  const double columnWidth = (width() - (columns - 1) * spacing) / static_cast<double>(columns);
  const double left = column * (columnWidth + spacing) + (columnWidth - minimumColumn) / 2;
  return {static_cast<int>(std::lround(left)), row * kRow, minimumColumn, minimumColumn};
}

QRect StickerGrid::visibleArea() const {
  const QWidget* viewport = parentWidget();
  if (!viewport) return rect();
  return rect().intersected(QRect(mapFromParent(QPoint(0, 0)), viewport->size()));
}

void StickerGrid::placeTiles() {
  const QRect area = visibleArea();
  int first = 0;
  int last = -1;
  if (!area.isEmpty() && !stickers_.empty()) {
    const int columns = this->columns();
    const int rows = (static_cast<int>(stickers_.size()) + columns - 1) / columns;
    const int top = std::clamp(area.top() / kRow, 0, rows - 1);
    const int bottom = std::clamp(area.bottom() / kRow, 0, rows - 1);
    first = top * columns;
    last = std::min(static_cast<int>(stickers_.size()) - 1, (bottom + 1) * columns - 1);
  }
  // Tiles already showing a sticker that stays in view keep it; the others are spare.
  QHash<QUrl, StickerCell*> kept;
  std::vector<StickerCell*> spare;
  QHash<QUrl, int> wanted;
  for (int i = first; i <= last; ++i) wanted.insert(stickers_[std::size_t(i)].url, i);
  for (StickerCell* tile : tiles_) {
    if (tile->isVisibleTo(this) && wanted.contains(tile->sticker().url) &&
        !kept.contains(tile->sticker().url))
      kept.insert(tile->sticker().url, tile);
    else
      spare.push_back(tile);
  }
  for (int i = first; i <= last; ++i) {
    const Sticker& sticker = stickers_[std::size_t(i)];
    StickerCell* tile = kept.value(sticker.url);
    if (!tile && !spare.empty()) {
      tile = spare.back();
      spare.pop_back();
      tile->setSticker(sticker);
    } else if (!tile) {
      tile = new StickerCell(sticker, {}, thumbnails_, this);
      tile->installEventFilter(this);
      tiles_.push_back(tile);
      if (prepare_) prepare_(*tile);
    } else {
      tile->setSticker(sticker);
    }
    tile->setAction([this, tile] {
      if (choose_) choose_(tile->sticker());
    });
    tile->setGeometry(cellRect(i));
    tile->show();
  }
  for (StickerCell* tile : spare) tile->hide();
}

std::vector<StickerCell*> StickerGrid::visibleCells() const {
  std::vector<StickerCell*> shown;
  for (StickerCell* tile : tiles_) {
    if (tile->isVisibleTo(this)) shown.push_back(tile);
  }
  std::sort(shown.begin(), shown.end(), [](const StickerCell* a, const StickerCell* b) {
    return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
  });
  return shown;
}

bool StickerGrid::focusSticker(int index) {
  if (index < 0 || index >= static_cast<int>(stickers_.size())) return false;
  // The grid's parent is the scroll view's viewport: scrolling there places the row's tiles.
  if (auto* scroll = parentWidget() ? qobject_cast<QScrollArea*>(parentWidget()->parentWidget()) : nullptr) {
    const QRect cell = cellRect(index);
    scroll->ensureVisible(cell.center().x(), cell.center().y(), 0, cell.height() / 2 + spacing);
  }
  placeTiles();
  for (StickerCell* tile : tiles_) {
    if (tile->isVisibleTo(this) && tile->sticker().url == stickers_[std::size_t(index)].url) {
      tile->setFocus(Qt::TabFocusReason);
      return true;
    }
  }
  return false;
}

bool StickerGrid::moveFrom(int index, int key) {
  const int columns = this->columns();
  switch (key) {
    case Qt::Key_Left:
      focusSticker(index - 1);
      return true;
    case Qt::Key_Right:
      focusSticker(index + 1);
      return true;
    case Qt::Key_Up:
      if (index < columns)
        emit leftAbove();
      else
        focusSticker(index - columns);
      return true;
    case Qt::Key_Down:
      // A last row that is not full: Down from above its gap goes to its last tile.
      if (index / columns < (static_cast<int>(stickers_.size()) - 1) / columns)
        focusSticker(std::min(index + columns, static_cast<int>(stickers_.size()) - 1));
      return true;
    default:
      return false;
  }
}

bool StickerGrid::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) {
    if (watched_) watched_->removeEventFilter(this);
    watched_ = parentWidget();
    if (watched_) watched_->installEventFilter(this);
    placeTiles();
  }
  return QWidget::event(event);
}

bool StickerGrid::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* tile = qobject_cast<StickerCell*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!tile || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    const auto at = std::find_if(stickers_.begin(), stickers_.end(), [tile](const Sticker& sticker) {
      return sticker.url == tile->sticker().url;
    });
    return at != stickers_.end() && moveFrom(static_cast<int>(at - stickers_.begin()), key->key());
  }
  // The viewport may grow taller without the grid moving or resizing.
  if (watched == watched_ && event->type() == QEvent::Resize) placeTiles();
  return QWidget::eventFilter(watched, event);
}

void StickerGrid::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  placeTiles();
}

void StickerGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeTiles();
}

}  // namespace zoetra

#include "moc_StickerGrid.cpp"
