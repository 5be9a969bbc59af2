// The recovery folders: reserving packages, holding them against other processes, the leftovers,
// and the recordings kept for the next launch.
#include "App/Document/RecoveryPackages.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "App/Document/ProjectPackage.h"
#include "Base/FileError.h"
#include "Base/FolderOps.h"
#include "Base/PlatformError.h"
#include "Base/ZoetraPaths.h"
#include "Capture/CapturePaths.h"

namespace zoetra {

namespace {

Q_LOGGING_CATEGORY(lcRecovery, "com.virovadivirur.zoetra.documents")

// Past this many names taken in one place, the place is treated as unable to take one.
constexpr int namesTried = 10000;

// The lock descriptors of the packages this process holds, by path. Only discard() closes one: the
// kernel drops the rest when the process ends, after the writer thread has finished its packages.
std::map<QString, int>& held() {
  static std::map<QString, int> descriptors;
  return descriptors;
}

// Packages whose media other documents still read (a duplicate not yet saved into a package of its
// own), with how many read each; and those among them deleted meanwhile, whose media wait for the
// last reader.
std::map<QString, int>& readers() {
  static std::map<QString, int> counts;
  return counts;
}
std::set<QString>& deletedWhileRead() {
  static std::set<QString> packages;
  return packages;
}

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QString lockPath(const QString& package) {
  const QFileInfo info(package);
  return folders::joined(info.path(), QLatin1Char('.') + info.fileName() + QStringLiteral(".lock"));
}

// The locked descriptor, or -1 with errno: EWOULDBLOCK when another process holds the package.
int lockPackage(const QString& package) {
  const int fd =
      ::open(native(lockPath(package)).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// "base.ext", else "base 2.ext" and onwards.
QString numberedName(const QString& base, int number, const QString& extension) {
  return (number == 1 ? base : QStringLiteral("%1 %2").arg(base).arg(number)) + extension;
}

// "base.zoetra", else "base N.zoetra", with the base cut so that the name and its lock file's
// fit the place's name limit (the number stays whole, so the names stay apart).
QString packageName(const QString& base, int number, qsizetype limit) {
  const QString extension = QStringLiteral(".zoetra");
  const qsizetype lockAdds = QByteArrayLiteral("..lock").size();
  const qsizetype around = QFile::encodeName(numberedName(QString(), number, extension)).size();
  return numberedName(folders::cutToBytes(base, limit - lockAdds - around), number, extension);
}

// Holds a fresh package folder in `place`; nothing when the place cannot take one.
std::optional<QString> reserveIn(const QString& place, const QString& base) {
  ZoetraPaths::ensure(place);
  const qsizetype limit = folders::nameLimit(place);
  for (int number = 1; number <= namesTried; ++number) {
    const QString path = folders::joined(place, packageName(base, number, limit));
    if (held().contains(path)) continue;
    // The lock comes before the folder, so that whoever finds the folder unlocked knows that no
    // process is writing it.
    const int fd = lockPackage(path);
    if (fd < 0) {
      if (errno == EWOULDBLOCK) continue;
      return std::nullopt;
    }
    if (::mkdir(native(path).constData(), 0700) == 0) {
      held()[path] = fd;
      return path;
    }
    const int error = errno;
    ::close(fd);
    if (error != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

bool later(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// A package without a project that no process holds is nothing anyone can open again: a folder
// reserved by a process killed before it wrote anything, or the media a deleted project left to a
// copy that read them until its process ended (the copy's own package holds them since). It goes,
// with its lock; taking the lock first keeps it from a process that is still writing it.
void removeAbandoned(const QString& package) {
  const int fd = lockPackage(package);
  if (fd < 0) return;
  folders::removeTree(package);
  ::unlink(native(lockPath(package)).constData());
  ::close(fd);
}

// The folder of this profile's work in a place every profile of the user shares: launches with
// another data folder (ZOETRA_DATA_ROOT, another home) never reopen each other's work.
QString profileFolder() {
  // A relative data root is relative to the launch's own folder.
  const QByteArray data = QFile::encodeName(QFileInfo(ZoetraPaths::layout().data).absoluteFilePath());
  return QString::fromLatin1(ZoetraPaths::bundleIdentifier) + QLatin1Char('-') +
         QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().left(16));
}

// The movie a kept link names, when it is a file inside `recordings`: a link is a name anyone
// who can write the place may plant, and it must not open any other file of this user's.
std::optional<QString> recordingIn(const QString& recordings, const QString& link) {
  const QFileInfo target(QFileInfo(link).symLinkTarget());
  const QString movie = target.canonicalFilePath();
  const QString folder = QFileInfo(recordings).canonicalFilePath();
  if (movie.isEmpty() || folder.isEmpty() || !QFileInfo(movie).isFile()) return std::nullopt;
  if (QFileInfo(movie).path() != folder) return std::nullopt;
  return movie;
}

// One call of RecoveryPackages::keep, carried from one place's write to the next.
struct Walk {
  RecoveryPackages places;
  RecoveryPackages::Keeping work;
  std::function<void(const RecoveryPackages::Kept&)> done;
};

void refused(const Walk& walk, const QString& folder, const std::exception_ptr& error) {
  qCWarning(lcRecovery).noquote() << QStringLiteral("\u201c%1\u201d could not be written to %2: %3")
                                         .arg(walk.work.name, folder, userText(error));
}

void keepFrom(const std::shared_ptr<Walk>& walk, qsizetype firstPlace) {
  const RecoveryPackages::Keeping& work = walk->work;
  const std::optional<RecoveryPackages::Reservation> reserved = walk->places.reserve(work.name, firstPlace);
  if (!reserved) {
    qCCritical(lcRecovery).noquote()
        << QStringLiteral("\u201c%1\u201d could not be kept: no recovery folder takes it (%2)")
               .arg(work.name, walk->places.places().join(QStringLiteral(", ")));
    walk->done({std::nullopt, work.refusedIn, work.refusal});
    return;
  }
  work.write(reserved->package, [walk, reserved = *reserved](const std::exception_ptr& error) {
    RecoveryPackages::Keeping& work = walk->work;
    const QString path = reserved.package.toLocalFile();
    if (error) {
      RecoveryPackages::discard(reserved.package);
      const QString folder = QFileInfo(path).path();
      if (PlatformError::of(error) == PlatformError::of(make_error_code(FileError::cancelled))) {
        walk->done({std::nullopt, work.refusedIn, work.refusal ? work.refusal : error});
        return;
      }
      refused(*walk, folder, error);
      if (!work.refusal) {
        work.refusedIn = folder;
        work.refusal = error;
      }
      keepFrom(walk, reserved.place + 1);
      return;
    }
    if (work.replaced && *work.replaced != reserved.package) RecoveryPackages::discard(*work.replaced);
    if (work.sayWhere || reserved.place > 0 || work.replaced || work.refusal)
      qCWarning(lcRecovery).noquote() << QStringLiteral("\u201c%1\u201d is kept in %2").arg(work.name, path);
    walk->done({reserved, work.refusedIn, work.refusal});
  });
}

}  // namespace

RecoveryPackages::RecoveryPackages(QStringList places, QString recordings)
    : places_(std::move(places)), recordings_(std::move(recordings)) {
  if (!places_.isEmpty()) return;
  const QString recovery = QStringLiteral("Recovery");
  places_ << folders::joined(ZoetraPaths::layout().data, recovery)
          << folders::joined(ZoetraPaths::layout().caches, recovery);
  // Outlives a logout and is often on another disk than the home folder. It is made only when work
  // goes there, which is seldom; anyone can make this name first, so it is checked then too.
  const QString lasting = QStringLiteral("/var/tmp/zoetra-%1").arg(::getuid());
  for (const QString& root : {lasting, qEnvironmentVariable("XDG_RUNTIME_DIR")}) {
    if (!QDir::isAbsolutePath(root)) continue;
    if (root == lasting && !folders::exists(root)) {
      madeOnUse_ = root;
      places_ << folders::joined(folders::joined(root, profileFolder()), recovery);
      continue;
    }
    // A runtime folder inherited from another account (su without -l, sudo -E) would show this
    // user that account's work and take this user's work into a folder that account reads.
    if (!folders::isPrivateFolder(root)) {
      qCWarning(lcRecovery).noquote()
          << QStringLiteral("%1 is not this user's alone: no recovered work goes there").arg(root);
      continue;
    }
    places_ << folders::joined(folders::joined(root, profileFolder()), recovery);
  }
}

bool RecoveryPackages::takes(const QString& place) const {
  if (madeOnUse_.isEmpty() || !place.startsWith(madeOnUse_ + QLatin1Char('/'))) return true;
  ::mkdir(native(madeOnUse_).constData(), 0700);
  if (folders::isPrivateFolder(madeOnUse_)) return true;
  qCWarning(lcRecovery).noquote()
      << QStringLiteral("%1 is not this user's alone: no recovered work goes there").arg(madeOnUse_);
  return false;
}

std::optional<RecoveryPackages::Reservation> RecoveryPackages::reserve(const QString& name,
                                                                       qsizetype firstPlace) const {
  QString base = name.trimmed();
  base.replace(QLatin1Char('/'), QLatin1Char('-'));
  if (base.isEmpty() || base.startsWith(QLatin1Char('.'))) base.prepend(QStringLiteral("Untitled"));
  for (qsizetype place = std::max<qsizetype>(firstPlace, 0); place < places_.size(); ++place) {
    if (!takes(places_[place])) continue;
    if (const std::optional<QString> path = reserveIn(places_[place], base))
      return Reservation{QUrl::fromLocalFile(*path), place};
  }
  return std::nullopt;
}

void RecoveryPackages::keep(Keeping work, std::function<void(const Kept&)> done) const {
  auto walk = std::make_shared<Walk>(Walk{*this, std::move(work), std::move(done)});
  if (walk->work.refusal) refused(*walk, walk->work.refusedIn, walk->work.refusal);
  keepFrom(walk, 0);
}

QList<QUrl> RecoveryPackages::takeLeftOver() const {
  return takeLeftOver(std::numeric_limits<qsizetype>::max(), nullptr);
}

QList<QUrl> RecoveryPackages::takeLeftOver(qsizetype most, Waiting* waiting) const {
  struct Found {
    QString path;
    QString place;
    timespec written{};
    // When a launch last took it, if one has since it was written: the time of its lock file,
    // which taking it sets.
    std::optional<timespec> offered;
    timespec locked{};  // the lock file's time as found; zero when there was none
    size_t order = 0;   // place by place, in name order
  };
  std::vector<Found> found;
  for (const QString& place : places_) {
    for (const QString& name : folders::visibleEntries(place)) {
      if (!name.endsWith(QLatin1String(".zoetra"))) continue;
      const QString path = folders::joined(place, name);
      if (held().contains(path) || QFileInfo(path).isSymLink() || !QFileInfo(path).isDir()) continue;
      struct stat project {};
      const QString projectPath = folders::joined(path, QString::fromLatin1(ProjectPackage::projectFileName));
      if (::lstat(native(projectPath).constData(), &project) != 0 || !S_ISREG(project.st_mode)) {
        removeAbandoned(path);
        continue;
      }
      Found package{path, place, project.st_mtim, std::nullopt, {}, found.size()};
      struct stat lock {};
      if (::lstat(native(lockPath(path)).constData(), &lock) == 0) {
        package.locked = lock.st_mtim;
        if (later(lock.st_mtim, project.st_mtim)) package.offered = lock.st_mtim;
      }
      found.push_back(package);
    }
  }
  // Work written since a launch last took it comes first, the most recent first; then what
  // earlier launches took, the longest ago first. So each launch takes the next ones, and every
  // package comes round, however many there are (place and name order among equals) ...
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.offered.has_value() != b.offered.has_value()) return !a.offered.has_value();
    if (a.offered) return later(*b.offered, *a.offered);
    return later(a.written, b.written);
  });
  std::vector<Found> taken;
  Waiting left;
  for (const Found& package : found) {
    const int fd = lockPackage(package.path);
    if (fd < 0) continue;
    if (qsizetype(taken.size()) < most) {
      ::futimens(fd, nullptr);
      held()[package.path] = fd;
      taken.push_back(package);
      continue;
    }
    // Left for a later launch, which may take it then. Locking it to count it is no taking: its
    // lock keeps the time it had (one made now, none).
    const timespec times[2] = {{0, UTIME_OMIT}, package.locked};
    ::futimens(fd, times);
    ::close(fd);
    ++left.count;
    if (!left.folders.contains(package.place)) left.folders << package.place;
  }
  if (waiting != nullptr) *waiting = left;
  // ... and handed out place by place and in name order.
  std::sort(taken.begin(), taken.end(), [](const Found& a, const Found& b) { return a.order < b.order; });
  QList<QUrl> packages;
  for (const Found& package : taken) packages << QUrl::fromLocalFile(package.path);
  return packages;
}

bool RecoveryPackages::keepRecording(const QString& movie) const {
  const QString target = QFileInfo(movie).absoluteFilePath();
  const QString base = QFileInfo(movie).completeBaseName();
  for (const QString& place : places_) {
    if (!takes(place)) continue;
    ZoetraPaths::ensure(place);
    for (int number = 1; number <= namesTried; ++number) {
      const QString name = numberedName(base, number, QStringLiteral(".recording"));
      // A link is made whole in one step: the next launch never finds half of one.
      if (::symlink(native(target).constData(), native(folders::joined(place, name)).constData()) == 0)
        return true;
      if (errno != EEXIST) break;
    }
  }
  return false;
}

QList<QUrl> RecoveryPackages::takeLeftOverRecordings() const {
  QList<QUrl> movies;
  for (const QString& place : places_) {
    for (const QString& name : folders::visibleEntries(place)) {
      if (!name.endsWith(QLatin1String(".recording"))) continue;
      const QString path = folders::joined(place, name);
      if (!QFileInfo(path).isSymLink()) continue;
      if (recordings_.isEmpty()) recordings_ = CapturePaths::recordings();
      const std::optional<QString> movie = recordingIn(recordings_, path);
      // Whoever removes the link takes the movie.
      if (::unlink(native(path).constData()) != 0) continue;
      if (movie) movies << QUrl::fromLocalFile(*movie);
    }
  }
  return movies;
}

void RecoveryPackages::discard(const QUrl& package) {
  const auto at = held().find(package.toLocalFile());
  if (at == held().end()) return;
  if (readers()[at->first] > 0) {
    // The project goes now, so no later launch offers it; the media stay, still held, until the
    // last document reading them lets go.
    for (const QString& name : folders::allEntries(at->first)) {
      if (name != QLatin1String(ProjectPackage::mediaFolderName))
        folders::removeTree(folders::joined(at->first, name));
    }
    deletedWhileRead().insert(at->first);
    return;
  }
  readers().erase(at->first);
  folders::removeTree(at->first);
  ::unlink(native(lockPath(at->first)).constData());
  ::close(at->second);
  held().erase(at);
}

void RecoveryPackages::readMedia(const QUrl& package) {
  if (holds(package)) ++readers()[package.toLocalFile()];
}

void RecoveryPackages::doneReadingMedia(const QUrl& package) {
  const QString path = package.toLocalFile();
  const auto at = readers().find(path);
  if (at == readers().end() || --at->second > 0) return;
  readers().erase(at);
  if (deletedWhileRead().erase(path) > 0) discard(package);
}

void RecoveryPackages::endReading() {
  const std::set<QString> deleted = std::exchange(deletedWhileRead(), {});
  for (const QString& package : deleted) {
    readers().erase(package);
    discard(QUrl::fromLocalFile(package));
  }
}

bool RecoveryPackages::holds(const QUrl& package) { return held().contains(package.toLocalFile()); }

}  // namespace zoetra
