// MediaBookmark: a record that finds a media file again after it was moved or its folder renamed.
#pragma once

#include <QString>
#include <optional>

namespace zoetra {

namespace MediaBookmark {

// Base64 (no line breaks) of a compact JSON record {"path", "dev", "ino", "size", "mtime"} of the
// file; empty when the file cannot be examined. The text is opaque to the engine, which stores it.
QString make(const QString& path);

// The path the bookmark recorded, as it was when it was made; nothing for an unreadable bookmark.
// Looks at no file.
std::optional<QString> recordedPath(const QString& bookmark);

struct Resolved {
  QString path;
  // The file was found elsewhere than its recorded path: callers should record a new bookmark.
  bool stale = false;
};

// The file a bookmark refers to: its recorded path while that still exists, else a file with the
// same device and inode in the recorded folder, the folder's parent, or a folder directly inside
// that parent (a renamed folder). Nothing for an unreadable bookmark or a file not found. Looks at
// a bounded number of folder entries, so a huge folder cannot hold the caller up for long.
std::optional<Resolved> resolve(const QString& bookmark);

}  // namespace MediaBookmark

}  // namespace zoetra
