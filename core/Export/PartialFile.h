// PartialFile: an export written under a hidden name beside its destination and moved into place
// only when complete.
#pragma once

#include <QString>

namespace zoetra {

// ".<destination's file name>.partial<suffix>" in the destination's folder. Whatever sits at that
// name is removed when it is made; the file is removed again on destruction unless commit() moved
// it over the destination, so a failed or stopped export leaves neither a stray file nor a damaged
// destination. Used by one thread.
class PartialFile {
 public:
  explicit PartialFile(const QString& destination, const QString& suffix = QString());
  ~PartialFile();
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  const QString& path() const { return path_; }
  const QString& destination() const { return destination_; }

  // One rename(2) over the destination: an existing file stays whole until the new one replaces it,
  // and a failed move loses nothing. Throws std::system_error with the system's error.
  void commit();

 private:
  QString destination_;
  QString path_;
  bool committed_ = false;
};

}  // namespace zoetra
