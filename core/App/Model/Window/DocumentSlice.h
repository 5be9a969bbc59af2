// DocumentSlice: what the window's commands, keyboard, toolbar and palette ask of a document window
// besides the other slices: its window and document, stickers and drops onto the window, and
// collecting the media into the package.
#pragma once

#include <qcoro/qcorotask.h>

#include <QMimeData>
#include <QUrl>
#include <QWindow>

namespace zoetra {

class Document;
class StickerLibrary;
class StickerNotice;
struct ImageDrop;
struct StickerImportResult;

class DocumentSlice {
 public:
  // Weak: the document owns the model.
  virtual Document* document() const = 0;
  // Weak: the window that shows the model.
  virtual QWindow* window() const = 0;

  virtual void collectMedia() = 0;
  virtual bool mediaIsCollected() const = 0;

  virtual void addSticker(const QUrl& url, const QString& via) = 0;
  virtual QCoro::Task<> pasteImageAsSticker(const QMimeData* clipboard, StickerLibrary* library) = 0;
  virtual void noteStickers(const StickerImportResult& result) = 0;
  // What the sticker library last did, shown for a while.
  virtual StickerNotice& stickerNotice() const = 0;
  virtual QCoro::Task<> handleWindowDrop(ImageDrop drop, StickerLibrary* library) = 0;

 protected:
  ~DocumentSlice() = default;
};

}  // namespace zoetra
