// MediaBookmark: making the record and searching nearby folders by inode.
#include "Media/MediaBookmark.h"

#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>

namespace zoetra {

namespace {

constexpr int kEntryBudget = 20'000;

bool examine(const QString& path, struct stat& info) {
  return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

// The first regular file among the entries of `folder` with the given device and inode.
std::optional<QString> findInode(const QString& folder, uint64_t dev, uint64_t ino, int& budget) {
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
  while (budget > 0 && it.hasNext()) {
    --budget;
    const QString candidate = it.next();
    struct stat info {};
    if (examine(candidate, info) && uint64_t(info.st_dev) == dev && uint64_t(info.st_ino) == ino)
      return candidate;
  }
  return std::nullopt;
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

std::optional<MediaBookmark::Resolved> MediaBookmark::resolve(const QString& bookmark) {
  const auto decoded =
      QByteArray::fromBase64Encoding(bookmark.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  const nlohmann::json record = nlohmann::json::parse(decoded.decoded.toStdString(), nullptr, false);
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
  const uint64_t wantDev = dev->get<uint64_t>();
  const uint64_t wantIno = ino->get<uint64_t>();
  if (auto found = findInode(folder.absolutePath(), wantDev, wantIno, budget)) return Resolved{*found, true};
  if (parent != folder.absolutePath()) {
    if (auto found = findInode(parent, wantDev, wantIno, budget)) return Resolved{*found, true};
    QDirIterator sub(parent, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (budget > 0 && sub.hasNext()) {
      --budget;
      if (auto found = findInode(sub.next(), wantDev, wantIno, budget)) return Resolved{*found, true};
    }
  }
  return std::nullopt;
}

}  // namespace zoetra
