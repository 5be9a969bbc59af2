// DocumentStickers: stickers and image overlays laid over a document's video, each on a track of
// its own, the drops on its window and timeline, and the notice of what the sticker library did;
// owned by the window's model, which it reaches through its host.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "App/Model/Stickers/StickerNotice.h"
#include "Base/ContentType.h"
#include "Base/FileChooser.h"
#include "Media/MediaAsset.h"

class QTimer;

namespace zoetra {

class PartHost;
class StickerLibrary;
class ZoetraEventSink;
struct ImageDrop;
struct StickerImportResult;

// Main thread only. Each sticker or overlay is a clip on a track of its own at the playhead, never
// later than half a second before the end; each is its own task and undo step.
class DocumentStickers : public StickerNotice {
 public:
  // What the window hands it: the sink its usage events go to, the window's own file panel and
  // its way of opening a project package in a window of its own; all outlive this part.
  struct Seams {
    ZoetraEventSink& sink;
    const FileChooser& chooseFiles;
    const std::function<void(const QUrl&)>& openElsewhere;
  };

  DocumentStickers(PartHost& host, Seams seams, std::chrono::milliseconds noticeDuration);

  void addSticker(const QUrl& url, const QString& via);
  // One image or GIF over the video, at half size: a GIF as long as it plays, a still 3 s.
  void runAddOverlayPanel();
  // Into the library first, then onto the canvas, with the library's notice.
  QCoro::Task<> addImagesAsStickers(std::vector<QUrl> urls, StickerLibrary* library, QString via);
  QCoro::Task<> addImageDataAsSticker(QByteArray data, ContentType type, std::optional<QString> name,
                                      StickerLibrary* library, QString via);
  // Image files on the clipboard first, then image data; what it needs of `clipboard` is read
  // before the task first waits.
  QCoro::Task<> pasteImageAsSticker(const QMimeData* clipboard, StickerLibrary* library);
  // What a library import did, shown for a while; a later notice replaces it with its full time.
  void noteStickers(const StickerImportResult& result);
  const std::optional<QString>& notice() const override { return notice_; }
  // Stores and signals; none takes the notice down (its timer, if running, runs on).
  void showNotice(const std::optional<QString>& notice);

  // A drop on the window. Ready: projects open as documents of their own, images go through the
  // library onto the canvas, other files join the project at the playhead. Otherwise the first
  // file (or, without files, the library copy of the first image) opens, here when the window is
  // replaceable, and the image files go into the library. Imports are awaited; the media import
  // is started last and not awaited.
  QCoro::Task<> handleWindowDrop(ImageDrop drop, StickerLibrary* library);
  // The drop's image files, then each image, imported one after another and placed as stickers.
  QCoro::Task<> placeDroppedImages(ImageDrop drop, StickerLibrary* library);
  // A drop on the timeline: images imported into the library, then the other files and the
  // library copies added at `at`, following one another on `track` when there are several.
  QCoro::Task<> addDroppedMedia(ImageDrop drop, std::int64_t at, std::optional<QString> track,
                                StickerLibrary* library);

 private:
  void place(const StickerImportResult& result, const QString& via);
  QCoro::Task<> addOverlay(QUrl url, double scale, std::optional<double> seconds, QString trackName);

  PartHost& host_;
  Seams seams_;
  std::chrono::milliseconds noticeDuration_;
  QTimer* noticeTimer_ = nullptr;  // made on the first notice; a child of the host's object
  std::optional<QString> notice_;
};

}  // namespace zoetra
