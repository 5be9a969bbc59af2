// MediaBookmark: making the record and searching nearby folders by inode.
#include "Media/MediaBookmark.h"

#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>

#include "Base/JsonInteger.h"
#include "Base/JsonText.h"

namespace zoetra {

namespace {

constexpr int kEntryBudget = 20'000;

bool examine(const QString& path, struct stat& info) {
  return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

// What a moved file keeps: its device and inode, and its size. An inode freed by a deleted file is
// soon given to another, so the size is what tells the recorded file from a stranger.
struct Identity {
  uint64_t dev = 0;
  uint64_t ino = 0;
  std::optional<int64_t> size;  // absent in records that carry none

  bool matches(const struct stat& info) const {
    return uint64_t(info.st_dev) == dev && uint64_t(info.st_ino) == ino &&
           (!size || int64_t(info.st_size) == *size);
  }
};

// The first regular file among the entries of `folder` with the recorded identity.
std::optional<QString> findInode(const QString& folder, const Identity& wanted, int& budget) {
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
  while (budget > 0 && it.hasNext()) {
    --budget;
    const QString candidate = it.next();
    struct stat info {};
    if (examine(candidate, info) && wanted.matches(info)) return candidate;
  }
  return std::nullopt;
}

// The bookmark's record; no object when it is not strict Base64 of one.
nlohmann::json decodedRecord(const QString& bookmark) {
  const auto decoded =
      QByteArray::fromBase64Encoding(bookmark.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return nullptr;
  nlohmann::json record = parseJsonOrDiscarded(decoded.decoded);
  return record.is_object() ? record : nlohmann::json(nullptr);
}

}  // namespace

QString MediaBookmark::make(const QString& path) {
  struct stat info {};
  if (path.isEmpty() || !examine(path, info)) return {};
  const nlohmann::json record = {
      {"path", QFileInfo(path).absoluteFilePath().toStdString()},
      {"dev", uint64_t(info.st_dev)},
      {"ino", uint64_t(info.st_ino)},
      {"size", int64_t(info.st_size)},
      {"mtime", int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec},
  };
  return QString::fromLatin1(QByteArray::fromStdString(record.dump()).toBase64());
}

std::optional<QString> MediaBookmark::recordedPath(const QString& bookmark) {
  const nlohmann::json record = decodedRecord(bookmark);
  const auto path = record.find("path");
  if (path == record.end() || !path->is_string() || path->get<std::string>().empty()) return std::nullopt;
  return QString::fromStdString(path->get<std::string>());
}

std::optional<MediaBookmark::Resolved> MediaBookmark::resolve(const QString& bookmark) {
  const nlohmann::json record = decodedRecord(bookmark);
  if (!record.is_object()) return std::nullopt;
  const auto path = record.find("path");
  const auto dev = record.find("dev");
  const auto ino = record.find("ino");
  if (path == record.end() || !path->is_string() || dev == record.end() || !dev->is_number_unsigned() ||
      ino == record.end() || !ino->is_number_unsigned()) {
    return std::nullopt;
  }
  const QString recorded = QString::fromStdString(path->get<std::string>());
  if (recorded.isEmpty()) return std::nullopt;
  if (QFileInfo(recorded).isFile()) return Resolved{recorded, false};

  const QDir folder = QFileInfo(recorded).absoluteDir();
  const QString parent = QFileInfo(folder.absolutePath()).absolutePath();
  int budget = kEntryBudget;
  Identity wanted{dev->get<uint64_t>(), ino->get<uint64_t>(), std::nullopt};
  if (const auto size = record.find("size"); size != record.end()) {
    if (int64_t bytes = 0; readJsonInteger(*size, bytes) == JsonIntegerProblem::none) wanted.size = bytes;
  }
  if (auto found = findInode(folder.absolutePath(), wanted, budget)) return Resolved{*found, true};
  if (parent != folder.absolutePath()) {
    if (auto found = findInode(parent, wanted, budget)) return Resolved{*found, true};
    QDirIterator sub(parent, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (budget > 0 && sub.hasNext()) {
      --budget;
      if (auto found = findInode(sub.next(), wanted, budget)) return Resolved{*found, true};
    }
  }
  return std::nullopt;
}

}  // namespace zoetra
