// PartialFolder: a folder of files written whole beside its destination and moved into place at
// the end, for exports that are a folder (a PNG sequence).
#pragma once

#include <QByteArrayView>
#include <QString>

namespace zoetra {

// A hidden folder ".<destination's name>.partial" (numbered when that name is taken) made
// exclusively in the destination's folder, which is made with its parents when missing. Files go
// in only through the folder's own descriptor, each created exclusively and never through a link:
// nothing planted under the folder's or a file's name redirects a write, and no earlier file is
// mixed with the new ones. Removed with its files on destruction unless moved into place. Used by
// one thread.
class PartialFolder {
 public:
  // Throws std::system_error when the folder cannot be made.
  explicit PartialFolder(const QString& destination);
  ~PartialFolder();
  PartialFolder(const PartialFolder&) = delete;
  PartialFolder& operator=(const PartialFolder&) = delete;

  const QString& path() const { return path_; }

  // Writes a new file `name` holding `bytes`. Throws std::system_error with the system's error.
  void write(const QString& name, QByteArrayView bytes);

  // Moves the folder to the destination, or, where something already has that name, to the first
  // free "<destination> 2", "<destination> 3"…: an earlier export and whatever the person keeps
  // beside it stay as they were. The path it went to. Throws std::system_error when it cannot move.
  QString commit();

 private:
  void removeAll();

  QString destination_;
  QString path_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace zoetra
