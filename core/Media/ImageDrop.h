// ImageDrop: what a drop delivered (file URLs and images held in memory), and the intake every
// drop destination reads a drop through: the drop's items, its file promises, and the copies of
// movies that exist only as data or as promised files.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QLoggingCategory>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Base/ContentType.h"
#include "Media/PromiseDelivery.h"
#include "Media/PromisedFiles.h"

namespace zoetra {

// "com.virovadivirur.zoetra.drop": promises paired and delivered, what a drop offers, movies that
// could not be read.
Q_DECLARE_LOGGING_CATEGORY(lcDrop)

// A plain value. The operations are static; a destination uses them in this order, inside its
// dropEvent while the QMimeData is still readable:
//   Providers providers = Providers::from(*event->mimeData());  // none: refuse the drop
//   Promises promises = promises(ProviderPasteboard(providers));
// then accepts the drop and, in a task of its own on the main thread, awaits
// load(providers, promises) and handles the ImageDrop.
struct ImageDrop {
  // Image data that arrived without a file.
  struct Image {
    QByteArray data;
    ContentType type;             // the type the data was read as
    std::optional<QString> name;  // the item's suggested name
    friend bool operator==(const Image&, const Image&) = default;
  };

  // One item of the drag: what it offered, copied while the drop lasted.
  struct Item {
    std::optional<QUrl> url;                           // a file or web URL
    std::vector<std::pair<QString, QByteArray>> data;  // MIME type → bytes, in offered order
    std::optional<QString> suggestedName;
    // "text/uri-list" when it has a URL, then its data types.
    QStringList registeredTypes() const;
  };

  // The drop's items for the accepted types, in drag order; an item's position is its index.
  struct Providers {
    std::vector<Item> items;
    // Each URL is an item. Image and movie data belong to the only URL's item when there is exactly
    // one URL, else they form one more item. Formats of other types are left out.
    static Providers from(const QMimeData& mime);
  };

  // The deliveries started for the drag's promised items, by item index.
  struct Promises {
    std::map<int, std::shared_ptr<PromiseDelivery>> byItem;
    int itemCount = 0;
  };

  // The drag pasteboard of a drop read from its QMimeData: the providers' items and no promises,
  // since X11 drags carry no file promises.
  class ProviderPasteboard : public DragPasteboard {
   public:
    explicit ProviderPasteboard(const Providers& providers);
    std::vector<QStringList> itemTypes() const override { return types_; }
    QStringList promiseTypes() const override { return {}; }
    std::vector<std::shared_ptr<PromisedFiles>> promiseReceivers() const override { return {}; }

   private:
    std::vector<QStringList> types_;
  };

  std::vector<QUrl> files;  // promised files first, then the items' files
  std::vector<Image> images;

  // The members of `files` with a sticker file's extension, in `files` order.
  std::vector<QUrl> imageFiles() const;
  bool isEmpty() const { return files.empty() && images.empty(); }
  friend bool operator==(const ImageDrop&, const ImageDrop&) = default;

  // The MIME types a destination accepts: "text/uri-list", "video/*", "image/*".
  static const QStringList& types();
  // Whether the drag offers anything of those types: what a destination asks while a drag hovers.
  static bool offers(const QMimeData& mime);

  // The promise receivers paired with the items that carry a promise, and the number of items.
  struct PromisedItems {
    std::map<int, std::shared_ptr<PromisedFiles>> byItem;
    int itemCount = 0;
  };
  static PromisedItems promisedFiles(const DragPasteboard& pasteboard);
  // Pairs the promises and starts delivering the used ones into a fresh "Received/<UUID>" folder
  // of the caches folder, made only when a promise is used. Runs inside the drop's handling.
  static Promises promises(const DragPasteboard& pasteboard);

  // Waits for the deliveries and reads the providers one after another. Never fails: an item that
  // yields nothing is left out. Movies that exist only as data or promised files are copied into
  // `mediaFolder`, by default the data folder's "Imported Media". File work runs on workers; the
  // task resumes on the thread that awaits it.
  static QCoro::Task<ImageDrop> load(Providers providers, Promises promises,
                                     std::optional<QString> mediaFolder = std::nullopt);
  // One delivery's files: movies copied into `mediaFolder` (the delivered file removed), other files
  // where they were delivered; in delivery order.
  static QCoro::Task<std::vector<QUrl>> receive(std::shared_ptr<PromiseDelivery> delivery,
                                                QString mediaFolder);
  // The item's data of `type` written to a temporary "Dropped Movie" file and kept with keepCopy.
  static QCoro::Task<std::optional<QUrl>> copyPromisedFile(Item item, QString type, QString folder);
  // Copies `source` into `folder` as "<base>.<extension>", "<base> 2.<extension>" ... and returns
  // the copy; an existing file of that name, size and content is returned instead of a new copy.
  // None when the copy fails. Blocking file work: call it off the main thread.
  static std::optional<QUrl> keepCopy(const QUrl& source, const std::optional<QString>& suggestedName,
                                      ContentType type, const QString& folder);
};

namespace drops {

// The content type a MIME type names: a type of the table by its MIME name, else `image` for other
// "image/" types and `movie` for "video/" ones; nothing for anything else.
std::optional<ContentType> typeOfMime(QStringView mime);
// The filename extension a file of exactly this type takes; none for the generic types.
std::optional<QString> preferredExtension(ContentType type);

}  // namespace drops

}  // namespace zoetra
