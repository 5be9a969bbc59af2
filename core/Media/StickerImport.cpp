// The sticker import job: the content index rebuilt from the folder and the stamps, files copied
// in under names of their own, the index written back, and pasted data staged as files.
#include "Media/StickerImport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSet>
#include <QUuid>
#include <nlohmann/json.hpp>

#include "Base/FileStamp.h"
#include "Base/JsonText.h"
#include "Base/NaturalOrder.h"
#include "Base/WriteAtomically.h"
#include "Base/ZoetraPaths.h"
#include "Media/ImageSource.h"

namespace zoetra {

namespace {

constexpr qint64 kBlock = 1 << 20;
constexpr int kMaxNameLength = 80;
constexpr int kMaxDepth = 64;  // folders nested deeper than this are not looked into

const QString kIndexName = QStringLiteral(".index.json");

// Every file under `folder` at any depth, hidden entries and folders skipped; folders reached
// twice through links are entered once.
void walk(const QString& folder, int depth, QSet<QString>& entered, std::vector<QString>& files) {
  if (depth > kMaxDepth) return;
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  if (canonical.isEmpty() || entered.contains(canonical)) return;
  entered.insert(canonical);
  for (const QFileInfo& entry :
       QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
    if (entry.isDir()) {
      walk(entry.filePath(), depth + 1, entered, files);
    } else {
      files.push_back(entry.filePath());
    }
  }
}

QString freeName(const QDir& folder, const QFileInfo& source) {
  const QString name = source.fileName();
  if (!QFileInfo::exists(folder.filePath(name))) return folder.filePath(name);
  const QString base = source.completeBaseName();
  const QString suffix = source.suffix();
  for (int n = 2;; ++n) {
    QString candidate = base + QStringLiteral(" %1").arg(n);
    if (!suffix.isEmpty()) candidate += QLatin1Char('.') + suffix;
    if (!QFileInfo::exists(folder.filePath(candidate))) return folder.filePath(candidate);
  }
}

}  // namespace

QString StickerImportResult::summary() const {
  QStringList parts;
  if (added >= 1) parts << QStringLiteral("Added %1 sticker%2").arg(added).arg(added == 1 ? "" : "s");
  if (alreadyInLibrary >= 1) {
    parts << QStringLiteral("%1 %2 already in your library")
                 .arg(alreadyInLibrary)
                 .arg(alreadyInLibrary == 1 ? QStringLiteral("was") : QStringLiteral("were"));
  }
  if (!skipped.isEmpty()) parts << QStringLiteral("%1 not an image Zoetra can use").arg(skipped.size());
  if (parts.isEmpty()) return QStringLiteral("Nothing to add.");
  return parts.join(QStringLiteral(" \u00B7 "));
}

namespace stickers {

const QStringList& extensions() {
  static const QStringList list{"png", "gif", "apng", "webp", "jpg", "jpeg", "heic"};
  return list;
}

QFileInfoList sortedEntries(const QString& folder) {
  QFileInfoList list =
      QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::NoSort);
  std::stable_sort(list.begin(), list.end(), [](const QFileInfo& a, const QFileInfo& b) {
    return naturalLess(a.fileName(), b.fileName());
  });
  return list;
}

bool isStickerFile(const QString& path) { return extensions().contains(QFileInfo(path).suffix().toLower()); }

QString cleanName(const QString& name) {
  QString cleaned = name;
  cleaned.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
  const auto trimmed = [](QChar c) { return c == QLatin1Char('.') || c.isSpace(); };
  qsizetype from = 0, to = cleaned.size();
  while (from < to && trimmed(cleaned[from])) ++from;
  while (to > from && trimmed(cleaned[to - 1])) --to;
  cleaned = cleaned.mid(from, to - from).left(kMaxNameLength);
  // Never half of a surrogate pair at the cut.
  if (!cleaned.isEmpty() && cleaned.back().isHighSurrogate()) cleaned.chop(1);
  return cleaned.isEmpty() ? QStringLiteral("Sticker") : cleaned;
}

std::optional<StickerHashes> decodeIndex(QByteArrayView json) {
  const nlohmann::json document = parseJsonOrDiscarded(json);
  if (!document.is_object()) return std::nullopt;
  StickerHashes hashes;
  for (const auto& [path, value] : document.items()) {
    if (!value.is_object()) return std::nullopt;
    const auto stamp = value.find("stamp");
    const auto hash = value.find("hash");
    if (stamp == value.end() || hash == value.end() || !stamp->is_string() || !hash->is_string())
      return std::nullopt;
    hashes.emplace(QString::fromStdString(path),
                   StickerHashEntry{QString::fromStdString(stamp->get<std::string>()),
                                    QString::fromStdString(hash->get<std::string>())});
  }
  return hashes;
}

StickerHashes readIndex(const QString& root) {
  QFile file(QDir(root).filePath(kIndexName));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return decodeIndex(file.readAll()).value_or(StickerHashes{});
}

QByteArray encodeIndex(const StickerHashes& hashes) {
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  for (const auto& [path, entry] : hashes) {
    document[path.toStdString()] = {{"stamp", entry.stamp.toStdString()}, {"hash", entry.hash.toStdString()}};
  }
  return QByteArray::fromStdString(document.dump());
}

std::optional<QString> hashFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  while (true) {
    const QByteArray block = file.read(kBlock);
    if (block.isEmpty()) break;
    hash.addData(block);
  }
  if (file.error() != QFileDevice::NoError || !file.atEnd()) return std::nullopt;
  return QString::fromLatin1(hash.result().toHex());
}

}  // namespace stickers

ImportJob::ContentIndex ImportJob::contentIndex() {
  std::vector<QString> files;
  QSet<QString> entered;
  walk(root, 0, entered, files);
  ContentIndex index;
  QSet<QString> seen;
  for (const QString& file : files) {
    const QString path = QFileInfo(file).canonicalFilePath();
    if (path.isEmpty() || !stickers::isStickerFile(path)) continue;
    seen.insert(path);
    const QString stamp = fileStamp(path);
    if (const auto known = hashes.find(path); known != hashes.end() && known->second.stamp == stamp) {
      index[known->second.hash] = QUrl::fromLocalFile(path);
      continue;
    }
    const std::optional<QString> hash = stickers::hashFile(path);
    if (!hash) continue;
    hashes[path] = {stamp, *hash};
    index[*hash] = QUrl::fromLocalFile(path);
  }
  std::erase_if(hashes, [&](const auto& entry) { return !seen.contains(entry.first); });
  return index;
}

void ImportJob::importFile(const QUrl& url, const std::optional<QString>& category, ContentIndex& index,
                           StickerImportResult& result) {
  const QString path = url.toLocalFile();
  const QFileInfo source(path);
  const auto skip = [&] { result.skipped << source.fileName(); };
  // Only the container is looked at: no pixel is decoded and the file is mapped, not read whole.
  if (!stickers::isStickerFile(path) || source.isDir() || !ImageSource::probeFile(path)) return skip();
  const std::optional<QString> hash = stickers::hashFile(path);
  if (!hash) return skip();
  if (const auto existing = index.find(*hash); existing != index.end()) {
    result.stickers.push_back(existing->second);
    ++result.alreadyInLibrary;
    return;
  }
  QDir folder(root);
  if (category) {
    folder.setPath(ZoetraPaths::ensure(folder.filePath(stickers::cleanName(*category))));
  }
  const QString destination = freeName(folder, source);
  if (!copyAtomically(path, destination)) return skip();
  const QUrl copied = QUrl::fromLocalFile(destination);
  index[*hash] = copied;
  hashes[destination] = {fileStamp(destination), *hash};
  result.stickers.push_back(copied);
  ++result.added;
}

StickerImportResult ImportJob::run(const std::vector<QUrl>& urls, const std::optional<QString>& category) {
  ContentIndex index = contentIndex();
  StickerImportResult result;
  for (const QUrl& url : urls) {
    const QFileInfo info(url.toLocalFile());
    if (!info.isDir()) {
      importFile(url, category, index, result);
      continue;
    }
    // A folder's own name is the category of what it holds; nothing deeper is entered.
    for (const QFileInfo& entry : stickers::sortedEntries(info.filePath())) {
      importFile(QUrl::fromLocalFile(entry.filePath()), info.fileName(), index, result);
    }
  }
  return result;
}

void ImportJob::saveIndex() const {
  writeAtomically(QDir(root).filePath(kIndexName), stickers::encodeIndex(hashes));
}

namespace stickers {

std::optional<QByteArray> pngData(const QByteArray& bytes) {
  QBuffer input;
  input.setData(bytes);
  QImageReader reader(&input);
  const QImage first = reader.read();
  if (first.isNull()) return std::nullopt;
  QByteArray png;
  QBuffer output(&png);
  output.open(QIODevice::WriteOnly);
  if (!QImageWriter(&output, "png").write(first)) return std::nullopt;
  return png;
}

std::optional<QUrl> stage(const QByteArray& bytes, ContentType type, const QString& baseName) {
  static const std::pair<ContentType::Id, const char*> kKept[] = {{ContentType::gif, "gif"},
                                                                  {ContentType::png, "png"},
                                                                  {ContentType::webp, "webp"},
                                                                  {ContentType::jpeg, "jpg"},
                                                                  {ContentType::heic, "heic"}};
  QString extension;
  QByteArray staged;
  for (const auto& [kind, ext] : kKept) {
    if (type.conformsTo(kind)) {
      extension = QString::fromLatin1(ext);
      staged = bytes;
      break;
    }
  }
  if (extension.isEmpty()) {
    std::optional<QByteArray> png = pngData(bytes);
    if (!png) return std::nullopt;
    extension = QStringLiteral("png");
    staged = std::move(*png);
  }
  QDir folder(QDir::temp().filePath(QStringLiteral("zoetra-sticker-") +
                                    QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
  folder.mkpath(QStringLiteral("."));
  QFile file(folder.filePath(baseName + QLatin1Char('.') + extension));
  if (!file.open(QIODevice::WriteOnly) || file.write(staged) != staged.size() || !file.flush()) {
    file.close();
    folder.removeRecursively();
    return std::nullopt;
  }
  return QUrl::fromLocalFile(file.fileName());
}

}  // namespace stickers

}  // namespace zoetra
