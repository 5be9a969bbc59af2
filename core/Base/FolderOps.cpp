// POSIX folder operations that keep going past failures and report the first errno.
#include "Base/FolderOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>

namespace zoetra::folders {
namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Names of the folder open at `fd` (the descriptor is consumed), "." and ".." left out.
std::vector<QByteArray> namesOf(int fd) {
  std::vector<QByteArray> names;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return names;
  }
  while (const dirent* entry = readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

std::int64_t allocatedBelow(int folderFd) {
  std::int64_t total = 0;
  const int listFd = dup(folderFd);
  if (listFd < 0) return 0;
  for (const QByteArray& name : namesOf(listFd)) {
    struct stat info {};
    if (fstatat(folderFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    total += static_cast<std::int64_t>(info.st_blocks) * 512;
    if (S_ISDIR(info.st_mode)) {
      const int child = openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) continue;
      total += allocatedBelow(child);
      close(child);
    }
  }
  return total;
}

int removeAt(int parentFd, const QByteArray& name) {
  struct stat info {};
  if (fstatat(parentFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) return unlinkat(parentFd, name.constData(), 0) == 0 ? 0 : errno;
  int firstError = 0;
  const int child = openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (child < 0) {
    firstError = errno;
  } else {
    const int listFd = dup(child);
    for (const QByteArray& inner : listFd < 0 ? std::vector<QByteArray>{} : namesOf(listFd)) {
      const int error = removeAt(child, inner);
      if (error != 0 && firstError == 0) firstError = error;
    }
    close(child);
  }
  if (unlinkat(parentFd, name.constData(), AT_REMOVEDIR) != 0 && firstError == 0) firstError = errno;
  return firstError;
}

}  // namespace

int makeFolders(const QString& path, unsigned mode) {
  const QByteArray bytes = native(path);
  if (bytes.isEmpty()) return ENOENT;
  // Walk down from the top so each missing component gets `mode`, not the default of mkdir -p.
  for (qsizetype end = 1; end <= bytes.size(); ++end) {
    if (end != bytes.size() && bytes[end] != '/') continue;
    if (bytes[end - 1] == '/') continue;
    const QByteArray prefix = bytes.left(end);
    if (mkdir(prefix.constData(), static_cast<mode_t>(mode)) == 0 || errno == EEXIST) continue;
    const int error = errno;
    struct stat info {};
    // A component that exists but cannot be created again (EACCES on a read-only parent, say).
    if (stat(prefix.constData(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    return error;
  }
  struct stat info {};
  if (stat(bytes.constData(), &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

QStringList allEntries(const QString& folder) {
  QStringList names;
  const int fd = open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  std::vector<QByteArray> raw = namesOf(fd);
  std::sort(raw.begin(), raw.end());
  for (const QByteArray& name : raw) names.append(QFile::decodeName(name));
  return names;
}

QStringList visibleEntries(const QString& folder) {
  QStringList names = allEntries(folder);
  names.removeIf([](const QString& name) { return name.startsWith(u'.'); });
  return names;
}

int removeTree(const QString& path) { return removeAt(AT_FDCWD, native(path)); }

std::int64_t allocatedBytesBelow(const QString& folder) {
  const int fd = open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  const std::int64_t total = allocatedBelow(fd);
  close(fd);
  return total;
}

bool isFolder(const QString& path) {
  struct stat info {};
  return stat(native(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isPrivateFolder(const QString& path) {
  struct stat info {};
  return lstat(native(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
         (info.st_mode & 077) == 0;
}

bool exists(const QString& path) {
  struct stat info {};
  return lstat(native(path).constData(), &info) == 0;
}

QString joined(const QString& folder, const QString& name) {
  if (folder.endsWith(u'/')) return folder + name;
  return folder + u'/' + name;
}

QString cutToBytes(const QString& name, qsizetype bytes) {
  if (native(name).size() <= bytes) return name;
  qsizetype used = 0;
  qsizetype end = 0;
  while (end < name.size()) {
    // A surrogate pair is one character.
    const qsizetype step = name.at(end).isHighSurrogate() && end + 1 < name.size() ? 2 : 1;
    const qsizetype size = native(name.mid(end, step)).size();
    if (used + size > bytes) break;
    used += size;
    end += step;
  }
  return name.left(end);
}

qsizetype nameLimit(const QString& folder) {
  constexpr qsizetype usual = 255;
  const long limit = ::pathconf(native(folder).constData(), _PC_NAME_MAX);
  return limit > 0 ? std::min<qsizetype>(limit, usual) : usual;
}

}  // namespace zoetra::folders
