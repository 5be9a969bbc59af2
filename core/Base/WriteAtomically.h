// Write beside, then rename: the one way this program replaces or adds a file so that nobody ever
// finds half of one under its name.
//
// The rule for every file written this way: the content goes to a hidden file in the destination's
// folder, is synced to disk (fsync) and only then renamed onto the destination. A crash therefore
// leaves the old file or the whole new one, never a truncated or empty file under the name. The
// folder's own entry is not synced: a rename lost in a crash leaves the old file, which is whole.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;

namespace zoetra {

// The hidden file beside a destination, created exclusively and never through a link, and written
// only through the descriptor that created it: a link or file planted under its name (the folder
// may be shared) never redirects the write. Removed on destruction unless a commit moved it into
// place, so a failed or stopped write leaves neither a stray file nor a damaged destination. Used
// by one thread.
class PartialFile {
 public:
  // ".<destination's file name>.partial<suffix>", a name others may expect (exporters). A regular
  // file of this user under it is a leftover and is removed first, so one writer of a destination
  // at a time; anything else there (a link, another user's file) is left alone and the file takes
  // a fresh name of the form below, ending in ".partial<suffix>". Throws std::system_error when
  // no file can be created.
  explicit PartialFile(const QString& destination, const QString& suffix = QString());
  // ".<destination's file name>.<random>.partial", created empty and exclusively: writers of one
  // destination never touch each other's file. Throws std::system_error when it cannot be created.
  static PartialFile unique(const QString& destination);
  ~PartialFile();
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  const QString& path() const { return path_; }
  const QString& destination() const { return destination_; }
  // Open for writing (and seeking) until a commit; owned by this object.
  int descriptor() const { return fd_; }

  // Syncs the file and renames it over the destination: an existing file stays whole until the new
  // one replaces it, and a failed move loses nothing. Throws std::system_error with the system's
  // error.
  void commit();
  // The same, but never over an existing destination: false (and the file removed) when one is
  // there. Throws std::system_error for any other failure.
  bool commitIfAbsent();

 private:
  struct Named {};
  PartialFile(Named, QString destination, QString path, int fd);
  void checkStillOurs() const;
  void syncAndClose();

  QString destination_;
  QString path_;
  int fd_ = -1;
  bool committed_ = false;
};

// Replaces `path` with `bytes` through a unique partial file; on any failure the old file (or its
// absence) stays as it was and the partial file is gone. A replaced file keeps its permissions.
// Throws std::system_error whose what() names the path and carries the system's message. Safe to
// call from any thread; two writers of one path leave one of the two contents.
void writeAtomically(const QString& path, const QByteArray& bytes);

// The same for contents produced piecewise: `write` writes into the device and may throw, which
// discards the partial file and propagates. A device error after `write` returns also fails.
void writeAtomically(const QString& path, const std::function<void(QIODevice&)>& write);

// Copies `source` to `target`, never over an existing `target`. False when the source does not
// read, the copy fails part way, or `target` exists or appeared meanwhile; nothing is left behind.
bool copyAtomically(const QString& source, const QString& target);

}  // namespace zoetra
