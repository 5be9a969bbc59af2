// Importing images into the sticker library: the content-hash index, the job that copies files
// into the user root without storing one picture twice, staging of pasted data, and the outcome.
#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <map>
#include <optional>
#include <vector>

#include "Base/ContentType.h"

namespace zoetra {

// One file's entry of the index ".index.json": its stamp when hashed and the SHA-256 of its bytes.
struct StickerHashEntry {
  QString stamp;
  QString hash;
  friend bool operator==(const StickerHashEntry&, const StickerHashEntry&) = default;
};

// Resolved absolute file path → entry.
using StickerHashes = std::map<QString, StickerHashEntry>;

struct StickerImportResult {
  // Every input now in the library, in processing order: the new copy, or the library file that
  // already held the same bytes.
  std::vector<QUrl> stickers;
  int added = 0;
  int alreadyInLibrary = 0;
  QStringList skipped;  // file names of inputs not imported

  // "Added 2 stickers · 1 was already in your library · 1 not an image Zoetra can use", or
  // "Nothing to add." when nothing happened.
  QString summary() const;
  friend bool operator==(const StickerImportResult&, const StickerImportResult&) = default;
};

namespace stickers {

// The lower-cased extensions a sticker file may have.
const QStringList& extensions();
// A folder's direct entries without hidden ones, in the file browser's order (natural, case
// ignored, stable); empty when the folder cannot be listed.
QFileInfoList sortedEntries(const QString& folder);
// Whether the path's lower-cased extension is one of them.
bool isStickerFile(const QString& path);
// A category or pasted name as a folder or file name: "/" and ":" become "-", full stops and white
// space trimmed from both ends, at most 80 characters; an empty result is "Sticker".
QString cleanName(const QString& name);

// The index file of a root, or an empty index when it is missing or anything in it is malformed.
StickerHashes readIndex(const QString& root);
// Compact JSON of the index.
QByteArray encodeIndex(const StickerHashes& hashes);
// Any fault, from a JSON syntax error to a value without its two texts, gives nothing.
std::optional<StickerHashes> decodeIndex(QByteArrayView json);

// SHA-256 of a file read in 1 MiB blocks; nothing when it cannot be read to its end.
std::optional<QString> hashFile(const QString& path);

}  // namespace stickers

// One import into a user root. Runs on one worker thread; owns nothing shared.
struct ImportJob {
  QString root;  // resolved absolute path of the user root
  StickerHashes hashes;

  // Brings `hashes` up to date with the folder, then imports each URL: folders one level deep
  // under their own name as category, files under `category`.
  StickerImportResult run(const std::vector<QUrl>& urls, const std::optional<QString>& category);
  // Writes ".index.json" atomically; throws std::system_error when it cannot.
  void saveIndex() const;

 private:
  using ContentIndex = std::map<QString, QUrl>;  // hash → the library file holding those bytes
  ContentIndex contentIndex();
  void importFile(const QUrl& url, const std::optional<QString>& category, ContentIndex& index,
                  StickerImportResult& result);
};

namespace stickers {

// Stages pasted data as "<base>.<ext>" in a new "zoetra-sticker-<UUID>" folder of the temporary
// folder: GIF, PNG, WebP, JPEG and HEIC unchanged, anything else converted to PNG. Nothing when it
// cannot be converted or written (the folder is then removed).
std::optional<QUrl> stage(const QByteArray& bytes, ContentType type, const QString& baseName);
// The first frame of the image as a PNG file's bytes; nothing when it does not decode.
std::optional<QByteArray> pngData(const QByteArray& bytes);

}  // namespace stickers

}  // namespace zoetra
