// The drop intake's values and its synchronous half: the drop's items, the accepted types and the
// pairing of file promises with items.
#include "Media/ImageDrop.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QUuid>

#include "Base/ZoetraPaths.h"
#include "Media/StickerImport.h"

namespace zoetra {

// Turns a drag's QMimeData into a list of items and matches file promises to those items by
// position. Providers::from copies URLs and media bytes while the drop's data is still readable,
// ProviderPasteboard presents the result as a DragPasteboard, and promises calls promisedFiles on
// a pasteboard and starts one delivery per matched item. Item indices tie the steps together: the
// keys of both byItem maps are positions in the pasteboard's item list, so order must survive from
// one step to the next. What counts as image or movie data is decided through drops::typeOfMime,
// both while a drag hovers and when it is read.
Q_LOGGING_CATEGORY(lcDrop, "com.virovadivirur.zoetra.drop")

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

bool isMediaType(const QString& mime) {
  const std::optional<ContentType> type = drops::typeOfMime(mime);
  return type && (type->conformsTo(ContentType::image) || type->conformsTo(ContentType::movie));
}

std::optional<QString> suggestedName(const QUrl& url) {
  const QString name = url.fileName();
  return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}

// The image and movie data a drag offers. A picture handed over as a Qt image, as a drag within
// this process does, is offered as PNG.
std::vector<std::pair<QString, QByteArray>> mediaData(const QMimeData& mime) {
  std::vector<std::pair<QString, QByteArray>> data;
  bool hasImageData = false;
  for (const QString& format : mime.formats()) {
    if (!isMediaType(format)) continue;
    QByteArray bytes = mime.data(format);
    // A format may be listed and still yield no bytes; skipping it here keeps it from setting
    // hasImageData and suppressing the PNG fallback below.
    if (bytes.isEmpty()) continue;
    hasImageData = hasImageData || drops::typeOfMime(format)->conformsTo(ContentType::image);
    data.emplace_back(format, std::move(bytes));
  }
  // Only when no encoded image came through, so the same picture is not offered twice.
  if (!hasImageData && mime.hasImage()) {
    const QImage image = qvariant_cast<QImage>(mime.imageData());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"))
      data.emplace_back(ContentType(ContentType::png).mimeName(), std::move(bytes));
  }
  return data;
}

bool promisesMedia(const PromisedFiles& receiver) {
  for (const QString& mime : receiver.fileTypes()) {
    if (isMediaType(mime)) return true;
  }
  return false;
}

}  // namespace

namespace drops {

// Scans the ids from `data` to `zoetraProject`, so the enum has to stay contiguous and a type
// placed outside that range is not matched by name. Exact names win over the prefixes: an image
// type absent from the table, say "image/x-foo", falls through to the generic `image`.
std::optional<ContentType> typeOfMime(QStringView mime) {
  for (int id = ContentType::data; id <= ContentType::zoetraProject; ++id) {
    const ContentType type(static_cast<ContentType::Id>(id));
    if (mime.compare(type.mimeName(), Qt::CaseInsensitive) == 0) return type;
  }
  if (mime.startsWith(u"image/", Qt::CaseInsensitive)) return ContentType(ContentType::image);
  if (mime.startsWith(u"video/", Qt::CaseInsensitive)) return ContentType(ContentType::movie);
  return std::nullopt;
}

std::optional<QString> preferredExtension(ContentType type) {
  const QStringList extensions = type.extensions();
  // The first extension must map back to this very type; one that belongs to another type would
  // make a file written under it be recognised as something else.
  if (extensions.isEmpty() || ContentType::fromExtension(extensions.front()) != type) return std::nullopt;
  return extensions.front();
}

}  // namespace drops

QStringList ImageDrop::Item::registeredTypes() const {
  QStringList types;
  if (url) types << kUriList;
  for (const auto& [mime, bytes] : data) types << mime;
  return types;
}

ImageDrop::Providers ImageDrop::Providers::from(const QMimeData& mime) {
  std::vector<std::pair<QString, QByteArray>> data = mediaData(mime);
  QList<QUrl> urls;
  for (const QUrl& url : mime.urls()) {
    // Filtered before counting, so one valid URL beside an empty one still takes the single-URL
    // path below.
    if (url.isValid() && !url.isEmpty()) urls << url;
  }
  Providers providers;
  // With one URL the bytes are taken as the content behind it and share its item. With two URLs
  // and a PNG nothing tells which URL the PNG belongs to, so the result is three items, the last
  // without URL or name.
  if (urls.size() == 1) {
    providers.items.push_back({urls.front(), std::move(data), suggestedName(urls.front())});
    return providers;
  }
  for (const QUrl& url : urls) providers.items.push_back({url, {}, suggestedName(url)});
  if (!data.empty()) providers.items.push_back({std::nullopt, std::move(data), std::nullopt});
  return providers;
}

ImageDrop::ProviderPasteboard::ProviderPasteboard(const Providers& providers) {
  // One entry per item in the same order, which keeps pasteboard indices equal to provider
  // indices.
  for (const Item& item : providers.items) types_.push_back(item.registeredTypes());
}

std::vector<QUrl> ImageDrop::imageFiles() const {
  std::vector<QUrl> images;
  for (const QUrl& file : files) {
    if (stickers::isStickerFile(file.path())) images.push_back(file);
  }
  return images;
}

const QStringList& ImageDrop::types() {
  static const QStringList accepted{kUriList, ContentType(ContentType::movie).mimeName(),
                                    ContentType(ContentType::image).mimeName()};
  return accepted;
}

bool ImageDrop::offers(const QMimeData& mime) {
  // A cheap answer that looks at no URL: it can be true for a drag whose URLs are all invalid, for
  // which Providers::from may then return no items.
  if (mime.hasUrls() || mime.hasImage()) return true;
  const QStringList formats = mime.formats();
  return std::any_of(formats.begin(), formats.end(), isMediaType);
}

// Receivers carry no item index, so the k-th receiver is given to the k-th item that lists a
// promise type. If items 0 and 2 of three do, receivers[1] ends up at byItem[2].
ImageDrop::PromisedItems ImageDrop::promisedFiles(const DragPasteboard& pasteboard) {
  const std::vector<QStringList> items = pasteboard.itemTypes();
  PromisedItems paired;
  paired.itemCount = static_cast<int>(items.size());
  const QStringList readable = pasteboard.promiseTypes();
  std::vector<int> promised;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const QStringList& types = items[i];
    if (std::any_of(types.begin(), types.end(), [&](const QString& type) { return readable.contains(type); }))
      promised.push_back(static_cast<int>(i));
  }
  if (promised.empty()) return paired;
  const std::vector<std::shared_ptr<PromisedFiles>> receivers = pasteboard.promiseReceivers();
  // With unequal counts the pairing by order could hand an item another item's file, so none is
  // paired; itemCount is still set.
  if (receivers.size() != promised.size()) {
    qCWarning(lcDrop, "%lld promised items but %lld promises; using what the drag offers instead",
              static_cast<long long>(promised.size()), static_cast<long long>(receivers.size()));
    return paired;
  }
  for (std::size_t k = 0; k < promised.size(); ++k) {
    // Items left out here, for a null receiver or one without media, are not lost: load reads them
    // as ordinary items.
    if (receivers[k] && promisesMedia(*receivers[k])) paired.byItem[promised[k]] = receivers[k];
  }
  return paired;
}

ImageDrop::Promises ImageDrop::promises(const DragPasteboard& pasteboard) {
  const PromisedItems paired = promisedFiles(pasteboard);
  QStringList types;
  for (const auto& [index, receiver] : paired.byItem) types << receiver->fileTypes();
  qCInfo(lcDrop, "drop: %d items, %d promised (%s)", paired.itemCount, static_cast<int>(paired.byItem.size()),
         qUtf8Printable(types.join(QStringLiteral(", "))));
  Promises promises;
  promises.itemCount = paired.itemCount;
  if (paired.byItem.empty()) return promises;
  // A new folder for each drop keeps files of the same name from separate drops apart; all
  // deliveries of this drop share it.
  const QString folder = ZoetraPaths::ensure(
      QDir(ZoetraPaths::layout().caches)
          .filePath(QStringLiteral("Received/") + QUuid::createUuid().toString(QUuid::WithoutBraces)));
  for (const auto& [index, receiver] : paired.byItem)
    promises.byItem[index] = receiver->startDelivery(folder);
  return promises;
}

}  // namespace zoetra
