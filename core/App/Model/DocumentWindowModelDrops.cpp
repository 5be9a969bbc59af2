// Drops on a document: where each dropped file and image goes, on the window and on the timeline.
#include <QFileInfo>
#include <QPointer>

#include "App/Model/DocumentWindowModel.h"
#include "Media/ImageDrop.h"
#include "Media/StickerLibrary.h"

namespace zoetra {

namespace {

const QString kVia = QStringLiteral("drop");

// Recognised by the extension alone: a project package dropped from anywhere opens as a document.
bool isProjectPackage(const QUrl& url) {
  // Lowercasing makes the match ignore case, and only the part after the last dot counts:
  // cut.v2.ZOETRA is a package.
  return QFileInfo(url.path()).suffix().toLower() == QLatin1String("zoetra");
}

// The drop's image files once each, in drop order.
std::vector<QUrl> distinctImageFiles(const ImageDrop& drop) {
  std::vector<QUrl> distinct;
  for (const QUrl& file : drop.imageFiles()) {
    if (std::find(distinct.begin(), distinct.end(), file) == distinct.end()) distinct.push_back(file);
  }
  return distinct;
}

// Into the library without a category.
QCoro::Task<StickerImportResult> importImage(StickerLibrary& library, ImageDrop::Image image) {
  return library.importImageData(std::move(image.data), image.type, std::move(image.name), std::nullopt);
}

bool contains(const std::vector<QUrl>& urls, const QUrl& url) {
  return std::find(urls.begin(), urls.end(), url) != urls.end();
}

}  // namespace

// The drop is taken by value so that it lives in the coroutine across its suspensions. The library
// is a plain pointer: it must outlive the task and be non-null whenever the drop holds images. The
// model itself may be destroyed during an await, which the QPointer reveals.
QCoro::Task<> DocumentWindowModel::handleWindowDrop(ImageDrop drop, StickerLibrary* library) {
  QPointer<DocumentWindowModel> self(this);
  if (phase_.kind == Phase::Kind::ready) {
    const std::vector<QUrl> stickerImages = distinctImageFiles(drop);
    std::vector<QUrl> media;
    // Sorts each file one of three ways: packages open elsewhere, image files wait for the library
    // import below, and the rest is added as media.
    for (const QUrl& file : drop.files) {
      if (isProjectPackage(file)) {
        openElsewhere_(file);
      } else if (!contains(stickerImages, file)) {
        media.push_back(file);
      }
    }
    if (!stickerImages.empty() || !drop.images.empty()) {
      // Tasks made before they are awaited: GCC 12 destroys temporaries of a co_await twice.
      ImageDrop images{stickerImages, std::move(drop.images)};
      QCoro::Task<> placing = placeDroppedImages(std::move(images), library);
      co_await std::move(placing);
      if (!self) co_return;
    }
    // Runs after the images are placed, and reads the clock only now, so media lands where the
    // playhead is once the imports have finished.
    if (!media.empty()) addMedia(std::move(media), clock_->time(), std::nullopt, kVia);
    co_return;
  }

  std::optional<QUrl> opening;
  // The first file is opened from its own location, even if it is an image that is also imported
  // below.
  if (!drop.files.empty()) opening = drop.files.front();
  if (std::vector<QUrl> images = drop.imageFiles(); !images.empty()) {
    QCoro::Task<StickerImportResult> importing = library->importImages(std::move(images), std::nullopt);
    co_await std::move(importing);
  }
  // Raw image data has no file to open, so the first image goes into the library and the resulting
  // sticker is opened instead. Further raw images are not imported on this path.
  if (!opening && !drop.images.empty()) {
    QCoro::Task<StickerImportResult> importing = importImage(*library, std::move(drop.images.front()));
    const StickerImportResult imported = co_await std::move(importing);
    if (!imported.stickers.empty()) opening = imported.stickers.front();
  }
  // The imports above use only the library, so this is the first point where the model must still
  // exist.
  if (!self || !opening) co_return;
  if (isReplaceable()) {
    open(*opening);
  } else {
    openElsewhere_(*opening);
  }
}

// Imports the files as one group, then the raw images one by one, placing each result before the
// next import starts. The model is checked after every await because place needs it.
QCoro::Task<> DocumentWindowModel::placeDroppedImages(ImageDrop drop, StickerLibrary* library) {
  QPointer<DocumentWindowModel> self(this);
  if (std::vector<QUrl> files = drop.imageFiles(); !files.empty()) {
    QCoro::Task<StickerImportResult> importing = library->importImages(std::move(files), std::nullopt);
    const StickerImportResult imported = co_await std::move(importing);
    if (!self) co_return;
    place(imported, kVia);
  }
  for (ImageDrop::Image& image : drop.images) {
    QCoro::Task<StickerImportResult> importing = importImage(*library, std::move(image));
    const StickerImportResult imported = co_await std::move(importing);
    if (!self) co_return;
    place(imported, kVia);
  }
}

QCoro::Task<> DocumentWindowModel::addDroppedMedia(ImageDrop drop, std::int64_t at,
                                                   std::optional<QString> track, StickerLibrary* library) {
  QPointer<DocumentWindowModel> self(this);
  const std::vector<QUrl> stickerImages = distinctImageFiles(drop);
  QCoro::Task<StickerImportResult> importingFiles = library->importImages(drop.imageFiles(), std::nullopt);
  StickerImportResult running = co_await std::move(importingFiles);
  // Merges every import into one result, so the stickers are noted once and added by a single
  // addMedia call. The loop touches no member, so the imports run to completion even if the model
  // goes away meanwhile.
  for (ImageDrop::Image& image : drop.images) {
    QCoro::Task<StickerImportResult> importing = importImage(*library, std::move(image));
    const StickerImportResult imported = co_await std::move(importing);
    running.stickers.insert(running.stickers.end(), imported.stickers.begin(), imported.stickers.end());
    running.added += imported.added;
    running.alreadyInLibrary += imported.alreadyInLibrary;
    running.skipped << imported.skipped;
  }
  if (!self) co_return;
  noteStickers(running);
  std::vector<QUrl> urls;
  for (const QUrl& file : drop.files) {
    // Image files are left out here because their imported stickers are appended next. Other media
    // therefore comes first, whatever the drop order: a photo followed by a video gives the video,
    // then the photo's sticker.
    if (!contains(stickerImages, file)) urls.push_back(file);
  }
  urls.insert(urls.end(), running.stickers.begin(), running.stickers.end());
  if (urls.empty()) co_return;
  const std::optional<QString> onto = urls.size() >= 2 ? track : std::nullopt;
  addMedia(std::move(urls), at, onto, kVia);
}

}  // namespace zoetra
