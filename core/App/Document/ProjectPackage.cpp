// Reading and writing project packages with POSIX calls: links and in-kernel copies for media, an
// exchange of folders for the swap.
#include "App/Document/ProjectPackage.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "Base/ContainedFile.h"
#include "Base/FolderOps.h"
#include "Base/OwnedDescriptor.h"

namespace zoetra {

DocumentError::DocumentError(std::error_code code, const QString& sentence)
    : std::system_error(code, sentence.toStdString()), sentence_(sentence.toStdString()) {}

namespace ProjectPackage {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// A full disk is said as such whichever file of the package met it: the file's name tells the
// person nothing they can act on.
[[noreturn]] void failErrno(int code, const QString& sentence) {
  const bool full = code == ENOSPC || code == EDQUOT;
  throw DocumentError(std::error_code(code ? code : EIO, std::generic_category()),
                      full ? QStringLiteral("The disk is full.") : sentence);
}

[[noreturn]] void unreadable(const QString& path) {
  throw DocumentError(
      make_error_code(FileError::unreadable),
      QStringLiteral("The file “%1” couldn't be opened because it isn't in the correct format.")
          .arg(QFileInfo(path).fileName()));
}

void writeAll(int fd, const QByteArray& bytes, const QString& what) {
  const char* at = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, at, static_cast<size_t>(left));
    if (written < 0) {
      if (errno == EINTR) continue;
      failErrno(errno, QStringLiteral("“%1” couldn't be written.").arg(what));
    }
    at += written;
    left -= written;
  }
}

// Files and folders of a package are made as any other program makes them, so the umask (and a
// default ACL of the folder) decides who else may read a saved project.
constexpr mode_t fileMode = 0666;
constexpr mode_t folderMode = 0777;

void writeProjectFile(const QString& path, const char* name, const QByteArray& bytes) {
  OwnedDescriptor fd(
      ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode));
  if (fd.get() < 0) failErrno(errno, QStringLiteral("“%1” couldn't be written.").arg(name));
  writeAll(fd.get(), bytes, QString::fromLatin1(name));
  if (::fsync(fd.get()) != 0 || fd.release() != 0)
    failErrno(errno, QStringLiteral("“%1” couldn't be written.").arg(name));
}

// The folder the package is built in, beside the target: a fresh name made with the folder mode
// (mkdtemp would make it 0700 whatever the umask says).
QString makeBuildFolder(const QFileInfo& target) {
  const QString parent = target.absolutePath();
  // The package's name is cut where it would take the build folder's name (and the ".old" beside
  // it) past the file system's limit, which a package name near that limit does.
  constexpr qsizetype added = 1 + 8 + 13 + 4;  // ".", ".saving-", the random part, ".old"
  const QString name = folders::cutToBytes(target.fileName(), folders::nameLimit(parent) - added);
  for (int attempt = 0;; ++attempt) {
    const QString path =
        QDir(parent).filePath(QStringLiteral(".%1.saving-%2")
                                  .arg(name, QString::number(QRandomGenerator::global()->generate64(), 36)));
    if (::mkdir(native(path).constData(), folderMode) == 0) return path;
    if (errno != EEXIST || attempt == 8)
      failErrno(errno,
                QStringLiteral("The folder “%1” can't be written to.").arg(QFileInfo(parent).fileName()));
  }
}

// A replaced package keeps who may open it: a person who shared it with the group keeps it shared
// through every autosave. Its owner keeps full access, which the next save needs.
void keepPermissions(const QString& temporary, const QString& target) {
  struct stat old {};
  if (::lstat(native(target).constData(), &old) != 0 || !S_ISDIR(old.st_mode)) return;
  ::chmod(native(temporary).constData(), (old.st_mode & 07777) | S_IRWXU);
}

std::optional<QByteArray> readRegularFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile() || info.isSymLink()) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.readAll();
  if (bytes.isEmpty()) return std::nullopt;
  return bytes;
}

// Four whole numbers, the size positive, none past a million; anything else is no frame. Anyone
// who can write the recovery folder can write this: it only places a window.
std::optional<QRect> windowFrameFrom(const QByteArray& text) {
  const QList<QByteArray> words = text.simplified().split(' ');
  if (words.size() != 4) return std::nullopt;
  std::array<int, 4> numbers{};
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    bool whole = false;
    numbers[i] = words[qsizetype(i)].toInt(&whole);
    if (!whole || std::abs(numbers[i]) > 1'000'000) return std::nullopt;
  }
  if (numbers[2] <= 0 || numbers[3] <= 0) return std::nullopt;
  return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

// A media file that could not be read, as copyFile reports it.
class UnreadableSource : public DocumentError {
 public:
  using DocumentError::DocumentError;
};

[[noreturn]] void sourceUnreadable(int code, const QString& name) {
  throw UnreadableSource(std::error_code(code ? code : EIO, std::generic_category()),
                         QStringLiteral("The media file “%1” couldn't be read.").arg(name));
}

// Copies in the kernel where it can (and shares extents on file systems that allow it), by reading
// and writing where it cannot, from the descriptor `in` of a regular file described by `info`. A
// read that fails fails with UnreadableSource. The copy keeps the source's modification time, which
// the media's fingerprint holds: a copy with a time of its own would no longer be the file the
// project recorded. It is made with no permission the source lacks: a file only its owner could
// read never becomes one the owner's group or others can.
void copyFrom(int in, const struct stat& info, const QString& name, const QString& to) {
  OwnedDescriptor out(::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             fileMode & info.st_mode));
  if (out.get() < 0) failErrno(errno, QStringLiteral("“%1” couldn't be written.").arg(name));

  bool kernelCopy = true;
  for (;;) {
    ssize_t done = 0;
    if (kernelCopy) {
      done = ::copy_file_range(in, nullptr, out.get(), nullptr, 1 << 30, 0);
      if (done < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        kernelCopy = false;
        continue;
      }
    } else {
      char buffer[1 << 16];
      done = ::read(in, buffer, sizeof buffer);
      if (done > 0) writeAll(out.get(), QByteArray::fromRawData(buffer, static_cast<qsizetype>(done)), name);
    }
    if (done == 0) break;
    if (done < 0) {
      if (errno == EINTR) continue;
      // A read error is the source's; anything else (ENOSPC above all) is the package's.
      const int code = errno;
      if (code == EIO || code == EBADF) sourceUnreadable(code, name);
      failErrno(code, QStringLiteral("“%1” couldn't be written.").arg(name));
    }
  }
  const timespec times[2] = {info.st_atim, info.st_mtim};
  ::futimens(out.get(), times);
  if (::fsync(out.get()) != 0 || out.release() != 0)
    failErrno(errno, QStringLiteral("“%1” couldn't be written.").arg(name));
}

// A collected file: one the person chose, wherever it is (a link they made to it included). A
// source that cannot be opened or read fails with UnreadableSource.
void copyFile(const QString& from, const QString& to) {
  const QString name = QFileInfo(from).fileName();
  OwnedDescriptor in(::open(native(from).constData(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) sourceUnreadable(errno, name);
  struct stat info {};
  if (::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode))
    sourceUnreadable(S_ISDIR(info.st_mode) ? EISDIR : errno, name);
  copyFrom(in.get(), info, name, to);
}

// Runs a copy into the package being built; false when its source could not be read and the
// request does without such files (its partial copy at `to` is gone then).
bool copyOrLeaveOut(const std::function<void()>& copy, const QString& to, bool withoutUnreadable) {
  try {
    copy();
  } catch (const UnreadableSource&) {
    if (!withoutUnreadable) throw;
    ::unlink(native(to).constData());
    return false;
  }
  return true;
}

// What a package's media entry that cannot be opened as its own regular file means for a write.
enum class PackageEntry { gone, notMedia, unreadable };

PackageEntry whyNotOpened(int code) {
  switch (code) {
    case ENOENT:
      return PackageEntry::gone;
    // A link (to the recipient's key, say), a FIFO, a folder: the package names something that is no
    // file of its own, which is never read through it, let alone copied into another package.
    case ELOOP:
    case EINVAL:
    case EISDIR:
    case ENODEV:
    case ENOTDIR:
      return PackageEntry::notMedia;
    default:
      return PackageEntry::unreadable;
  }
}

// Puts the source package's media file `name` into the media folder `media` being built: a hard
// link where the source's file system allows one, else a copy, both of the very file opened inside
// the package. False when it is left out.
bool keepPackageMedia(const QString& source, const QString& name, const QString& media,
                      bool withoutUnreadable) {
  const QString relative = QString::fromLatin1(mediaFolderName) + QLatin1Char('/') + name;
  const QString to = QDir(media).filePath(name);
  OwnedDescriptor in(ContainedFile::open(source, relative));
  if (in.get() < 0) {
    const int code = errno;
    switch (whyNotOpened(code)) {
      case PackageEntry::gone:
        // Gone since it was read: its asset is found missing at the next open, as before.
      case PackageEntry::notMedia:
        return false;
      case PackageEntry::unreadable:
        if (withoutUnreadable) return false;
        sourceUnreadable(code, name);
    }
  }
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) sourceUnreadable(errno, name);
  // link() takes the name as it is now, which may have become another file (or a link) since the
  // open: the link stays only when it is the opened file.
  const QString from = QDir(source).filePath(relative);
  if (::link(native(from).constData(), native(to).constData()) == 0) {
    struct stat linked {};
    if (::lstat(native(to).constData(), &linked) == 0 && S_ISREG(linked.st_mode) &&
        linked.st_dev == info.st_dev && linked.st_ino == info.st_ino)
      return true;
    ::unlink(native(to).constData());
  }
  return copyOrLeaveOut([&] { copyFrom(in.get(), info, name, to); }, to, withoutUnreadable);
}

void syncFolder(const QString& path) {
  OwnedDescriptor fd(::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

void removeTree(const QString& path) {
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(native(path).toStdString()), ignored);
}

// Puts `temporary` where `target` is. Existing targets are exchanged in one step, so that there is
// no moment without a package; the old tree ends up at `temporary`.
void swapIntoPlace(const QString& temporary, const QString& target, bool& exchanged) {
  exchanged = false;
  if (::renameat2(AT_FDCWD, native(temporary).constData(), AT_FDCWD, native(target).constData(),
                  RENAME_NOREPLACE) == 0)
    return;
  if (errno == EEXIST && ::renameat2(AT_FDCWD, native(temporary).constData(), AT_FDCWD,
                                     native(target).constData(), RENAME_EXCHANGE) == 0) {
    exchanged = true;
    return;
  }
  // File systems without the exchange: move the old package aside first.
  if (errno == EINVAL || errno == ENOSYS) {
    const QString aside = temporary + QStringLiteral(".old");
    if (::rename(native(target).constData(), native(aside).constData()) != 0 && errno != ENOENT)
      failErrno(errno, QStringLiteral("The package couldn't be replaced."));
    if (::rename(native(temporary).constData(), native(target).constData()) != 0) {
      const int code = errno;
      ::rename(native(aside).constData(), native(target).constData());
      failErrno(code, QStringLiteral("The package couldn't be replaced."));
    }
    removeTree(aside);
    return;
  }
  failErrno(errno, QStringLiteral("The package couldn't be replaced."));
}

}  // namespace

Contents read(const QString& path) {
  const QFileInfo package(path);
  if (!package.isDir()) unreadable(path);
  std::optional<QByteArray> project =
      readRegularFile(QDir(path).filePath(QString::fromLatin1(projectFileName)));
  if (!project) unreadable(path);
  Contents contents;
  contents.projectJSON = std::move(*project);
  // A damaged saved copy costs only the way back to it, never the project.
  contents.savedJSON = readRegularFile(QDir(path).filePath(QString::fromLatin1(savedProjectFileName)))
                           .value_or(contents.projectJSON);
  // Anyone who can write the recovery folder can write this: only a path is taken from it, and
  // only to be named.
  const std::optional<QByteArray> keptFrom =
      readRegularFile(QDir(path).filePath(QString::fromLatin1(keptFromFileName)));
  if (keptFrom && keptFrom->size() <= PATH_MAX && keptFrom->startsWith('/') && !keptFrom->contains('\0') &&
      !keptFrom->contains('\n'))
    contents.keptFrom = QFile::decodeName(*keptFrom);
  if (const std::optional<QByteArray> frame =
          readRegularFile(QDir(path).filePath(QString::fromLatin1(windowFrameFileName))))
    contents.windowFrame = windowFrameFrom(*frame);

  // Only the package's own files are its media: a link among them, or a "media" that is a link,
  // would have every later save copy whatever it points at.
  const QDir media(QDir(path).filePath(QString::fromLatin1(mediaFolderName)));
  const QFileInfo mediaFolder(media.path());
  if (mediaFolder.isDir() && !mediaFolder.isSymLink()) {
    for (const QFileInfo& entry :
         media.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
      contents.mediaNames.insert(entry.fileName());
    }
  }
  return contents;
}

std::set<QString> write(const WriteRequest& request) {
  const QFileInfo target(request.target);
  const QString parent = target.absolutePath();
  const QString temporary = makeBuildFolder(target);

  std::set<QString> written;
  try {
    writeProjectFile(QDir(temporary).filePath(QString::fromLatin1(projectFileName)), projectFileName,
                     request.projectJSON);
    // While the two are the same, "project.json" is what a reader goes back to.
    if (request.savedJSON && *request.savedJSON != request.projectJSON)
      writeProjectFile(QDir(temporary).filePath(QString::fromLatin1(savedProjectFileName)),
                       savedProjectFileName, *request.savedJSON);
    if (request.keptFrom)
      writeProjectFile(QDir(temporary).filePath(QString::fromLatin1(keptFromFileName)), keptFromFileName,
                       QFile::encodeName(*request.keptFrom));
    if (const std::optional<QRect>& frame = request.windowFrame)
      writeProjectFile(QDir(temporary).filePath(QString::fromLatin1(windowFrameFileName)),
                       windowFrameFileName,
                       QStringLiteral("%1 %2 %3 %4\n")
                           .arg(frame->x())
                           .arg(frame->y())
                           .arg(frame->width())
                           .arg(frame->height())
                           .toLatin1());
    if (!request.packageMedia.empty() || !request.collected.empty()) {
      const QString media = QDir(temporary).filePath(QString::fromLatin1(mediaFolderName));
      if (::mkdir(native(media).constData(), folderMode) != 0)
        failErrno(errno, QStringLiteral("“%1” couldn't be written.").arg(mediaFolderName));
      if (request.source) {
        for (const QString& name : request.packageMedia) {
          if (keepPackageMedia(*request.source, name, media, request.withoutUnreadableMedia))
            written.insert(name);
        }
      }
      for (const auto& [name, url] : request.collected) {
        if (written.contains(name)) continue;
        const QString to = QDir(media).filePath(name);
        if (!copyOrLeaveOut([&, &url = url] { copyFile(url.toLocalFile(), to); }, to,
                            request.withoutUnreadableMedia))
          continue;
        written.insert(name);
      }
      syncFolder(media);
    }
    keepPermissions(temporary, target.absoluteFilePath());
    syncFolder(temporary);
    if (request.beforeSwap) request.beforeSwap(temporary);
    bool exchanged = false;
    swapIntoPlace(temporary, target.absoluteFilePath(), exchanged);
    if (exchanged) removeTree(temporary);
    syncFolder(parent);
  } catch (...) {
    removeTree(temporary);
    throw;
  }
  return written;
}

}  // namespace ProjectPackage

}  // namespace zoetra
