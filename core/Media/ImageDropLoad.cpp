// The drop intake's asynchronous half: waiting for promised files, reading the items one after
// another, and keeping copies of movies that exist only as data or as files of the drag.
#include <qcoro/qcorofuture.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <system_error>

#include "Base/ProcessPool.h"
#include "Base/WriteAtomically.h"
#include "Base/ZoetraPaths.h"
#include "Media/AssetFingerprint.h"
#include "Media/ImageDrop.h"

namespace zoetra {

namespace {

// The drops' copies of movies, which may be large. Not the global pool: Qt's raster engine splits
// the main thread's large fills and image draws over it and waits for them, so a long copy there
// would stall the repaints. A copy begun is a write that must land.
QThreadPool* copyPool() {
  static QThreadPool* const pool = makeProcessPool(2, QThread::NormalPriority, QueuedAtExit::run);
  return pool;
}

// The order in which an item's image data is looked for; the first found is the only one read.
constexpr ContentType::Id kImagePreference[] = {ContentType::gif,  ContentType::png,  ContentType::webp,
                                                ContentType::jpeg, ContentType::heic, ContentType::tiff,
                                                ContentType::image};

// A name without its extension; a dot before the last "/" is no extension.
QString withoutExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot > name.lastIndexOf(u'/') ? name.left(dot) : name;
}

// The digits of a file's fingerprint that come from its bytes alone; none when it cannot be read.
std::optional<QString> contentDigest(const QString& path) {
  try {
    const QString print = AssetFingerprint::compute(path);
    return print.mid(print.lastIndexOf(u'-') + 1);
  } catch (const std::system_error&) {
    // An unreadable file has no digest, so it matches no other file.
    return std::nullopt;
  }
}

QCoro::Task<> readItem(ImageDrop::Item item, QString mediaFolder, ImageDrop* drop) {
  qCDebug(lcDrop, "drop offers %s", qUtf8Printable(item.registeredTypes().join(QStringLiteral(", "))));
  if (item.url && item.url->isLocalFile()) {
    drop->files.push_back(*item.url);
    co_return;
  }
  for (const auto& [mime, bytes] : item.data) {
    const std::optional<ContentType> type = drops::typeOfMime(mime);
    if (!type || !type->conformsTo(ContentType::movie)) continue;
    const QString movieType = mime;
    // Made before it is awaited: GCC 12 destroys temporaries of a co_await expression twice.
    QCoro::Task<std::optional<QUrl>> copying = ImageDrop::copyPromisedFile(item, movieType, mediaFolder);
    const std::optional<QUrl> copy = co_await std::move(copying);
    if (copy) {
      drop->files.push_back(*copy);
    } else {
      qCWarning(lcDrop, "A dropped video (%s) couldn't be read", qUtf8Printable(movieType));
    }
    co_return;
  }
  for (const ContentType::Id wanted : kImagePreference) {
    for (const auto& [mime, bytes] : item.data) {
      const std::optional<ContentType> type = drops::typeOfMime(mime);
      if (!type || !type->conformsTo(wanted)) continue;
      drop->images.push_back({bytes, wanted, item.suggestedName});
      co_return;
    }
  }
}

}  // namespace

QCoro::Task<ImageDrop> ImageDrop::load(Providers providers, Promises promises,
                                       std::optional<QString> mediaFolder) {
  const QString media = ZoetraPaths::ensure(
      mediaFolder.value_or(QDir(ZoetraPaths::layout().data).filePath(QStringLiteral("Imported Media"))));
  ImageDrop drop;
  for (const auto& [index, delivery] : promises.byItem) {
    QCoro::Task<std::vector<QUrl>> receiving = receive(delivery, media);
    const std::vector<QUrl> received = co_await std::move(receiving);
    drop.files.insert(drop.files.end(), received.begin(), received.end());
  }
  // Providers stand for drag items by position only while the counts agree; otherwise the drag's
  // promised files are all that can be told apart.
  if (!promises.byItem.empty() && std::cmp_not_equal(providers.items.size(), promises.itemCount))
    co_return drop;
  for (std::size_t i = 0; i < providers.items.size(); ++i) {
    if (promises.byItem.contains(static_cast<int>(i))) continue;
    QCoro::Task<> reading = readItem(std::move(providers.items[i]), media, &drop);
    co_await std::move(reading);
  }
  co_return drop;
}

QCoro::Task<std::vector<QUrl>> ImageDrop::receive(std::shared_ptr<PromiseDelivery> delivery,
                                                  QString mediaFolder) {
  QCoro::Task<std::vector<QUrl>> waiting = delivery->files();
  const std::vector<QUrl> delivered = co_await std::move(waiting);
  QFuture<std::vector<QUrl>> keeping = QtConcurrent::run(copyPool(), [delivered, mediaFolder] {
    std::vector<QUrl> kept;
    for (const QUrl& file : delivered) {
      const ContentType type = ContentType::fromPath(file.path()).value_or(ContentType::data);
      if (!type.conformsTo(ContentType::movie)) {
        kept.push_back(file);
        continue;
      }
      const std::optional<QUrl> copy = keepCopy(file, std::nullopt, type, mediaFolder);
      QFile::remove(file.toLocalFile());
      if (copy) kept.push_back(*copy);
    }
    return kept;
  });
  co_return co_await keeping;
}

QCoro::Task<std::optional<QUrl>> ImageDrop::copyPromisedFile(Item item, QString type, QString folder) {
  QFuture<std::optional<QUrl>> copying =
      QtConcurrent::run(copyPool(), [item, type, folder]() -> std::optional<QUrl> {
        const auto data = std::find_if(item.data.begin(), item.data.end(),
                                       [&](const auto& entry) { return entry.first == type; });
        const QTemporaryDir temporary;
        if (data == item.data.end() || !temporary.isValid()) return std::nullopt;
        const ContentType content = drops::typeOfMime(type).value_or(ContentType::movie);
        QString name = QStringLiteral("Dropped Movie");
        if (const std::optional<QString> extension = drops::preferredExtension(content))
          name += u'.' + *extension;
        QFile file(temporary.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(data->second) != data->second.size() ||
            !file.flush())
          return std::nullopt;
        file.close();
        return keepCopy(QUrl::fromLocalFile(file.fileName()), item.suggestedName, content, folder);
      });
  co_return co_await copying;
}

std::optional<QUrl> ImageDrop::keepCopy(const QUrl& source, const std::optional<QString>& suggestedName,
                                        ContentType type, const QString& folder) {
  const QString sourcePath = source.toLocalFile();
  const QFileInfo sourceInfo(sourcePath);
  QString extension = sourceInfo.suffix();
  if (extension.isEmpty()) extension = drops::preferredExtension(type).value_or(QStringLiteral("mov"));
  QString base = suggestedName ? withoutExtension(*suggestedName) : sourceInfo.completeBaseName();
  base.replace(u'/', u'-');
  if (base.isEmpty()) base = QStringLiteral("Dropped Movie");
  const qint64 sourceSize = sourceInfo.isFile() ? sourceInfo.size() : -1;
  std::optional<QString> sourceDigest;  // read once, and only when a name and size match

  const QDir into(folder);
  for (int n = 1;;) {
    const QString name = n == 1 ? QStringLiteral("%1.%2").arg(base, extension)
                                : QStringLiteral("%1 %2.%3").arg(base).arg(n).arg(extension);
    const QString candidate = into.filePath(name);
    const QFileInfo existing(candidate);
    if (!existing.exists() && !existing.isSymLink()) {
      if (copyAtomically(sourcePath, candidate)) return QUrl::fromLocalFile(candidate);
      if (!QFileInfo::exists(candidate)) return std::nullopt;
      continue;  // another copy took the name meanwhile: look at it again
    }
    // Equal name and size alone do not make the same movie: two different clips often share both.
    if (sourceSize >= 0 && existing.isFile() && existing.size() == sourceSize) {
      if (!sourceDigest) sourceDigest = contentDigest(sourcePath);
      const std::optional<QString> digest = contentDigest(candidate);
      if (sourceDigest && digest == sourceDigest) return QUrl::fromLocalFile(candidate);
    }
    ++n;
  }
}

}  // namespace zoetra
