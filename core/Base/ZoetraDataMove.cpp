// Moving the old data folders by renaming them, verifying each move and recording it.
#include "Base/ZoetraDataMove.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "Base/FolderOps.h"
#include "Base/WriteAtomically.h"

namespace zoetra {

Q_LOGGING_CATEGORY(lcDataMove, "com.virovadivirur.zoetra.data-move")

namespace ZoetraDataMove {
namespace {

// Strips every trailing slash but leaves a lone "/" alone, so "/a/b//" becomes "/a/b". move()
// depends on this: it cuts off the last component to find the parent, and for "/a/b/" that cut
// would give "/a/b", the destination itself.
QString withoutTrailingSlash(QString path) {
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  return path;
}

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Appends one record line; the reason when it could not be written.
std::optional<QString> appendMarker(const QString& old, const QString& destination, const QString& appData,
                                    const QDateTime& now) {
  // The last non-empty component of the destination: ".../zoetra/data" is recorded as "data".
  const QString name = destination.section(u'/', -1, -1, QString::SectionSkipEmpty);
  const QByteArray line = (old + u'\t' + name + u'\t' + now.toUTC().toString(Qt::ISODate) + u'\n').toUtf8();
  const QString path = folders::joined(appData, QLatin1String(markerName));

  // Opened without O_CREAT, so the first move finds no record and goes on to writeAtomically
  // below, which makes the file with this line as its content. Later moves succeed here, and
  // O_APPEND puts their lines after the existing ones.
  const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd >= 0) {
    const ssize_t written = write(fd, line.constData(), size_t(line.size()));
    // Copied before close(), which may overwrite errno.
    const int error = errno;
    close(fd);
    if (written == line.size()) return std::nullopt;
    // A short write is a failure too, but it sets no errno, so it is reported as a plain I/O
    // error.
    return written < 0 ? systemText(error) : systemText(EIO);
  }
  // The exception is turned into text here, so the caller has a single kind of failure to handle.
  try {
    writeAtomically(path, line);
    return std::nullopt;
  } catch (const std::system_error& error) {
    return QString::fromLocal8Bit(error.what());
  }
}

// Runs moves one after another and gathers their results in one Outcome. A move ends in one of
// three ways: skipped without an entry in the outcome, added to `failures`, or added to `moved`.
class Mover {
 public:
  Mover(const ZoetraPaths::Layout& layout, const QDateTime& now) : layout_(layout), now_(now) {}

  // Checks both ends, makes the destination's parent, clears an empty destination, renames, then
  // verifies and records. The steps that can refuse come before the rename, so a refusal leaves
  // the old folder in its place.
  void move(const QString& oldFolder, const QString& newFolder) {
    const QString old = withoutTrailingSlash(oldFolder);
    const QString destination = withoutTrailingSlash(newFolder);
    if (!folders::isFolder(old)) return;
    // Read before the rename, because the check afterwards compares the destination with this
    // list.
    const QStringList before = folders::visibleEntries(old);
    // A folder holding only hidden items (desktop metadata, say) is not worth a move.
    if (before.isEmpty()) return;
    const bool destinationExists = folders::exists(destination);
    // A destination that is not a folder counts as occupied, as does a folder with visible items.
    // Neither is a failure: the skip is logged and the outcome stays as it was.
    if (destinationExists &&
        (!folders::isFolder(destination) || !folders::visibleEntries(destination).isEmpty())) {
      qCInfo(lcDataMove, "Not moving %s: %s already holds data", qUtf8Printable(old),
             qUtf8Printable(destination));
      return;
    }

    const QString label = old + QStringLiteral(" \u2192 ") + destination;
    // For a destination directly below the root, such as "/data", this is empty, and "/" is used
    // in its place.
    const QString parent = destination.section(u'/', 0, -2);
    if (const int error = folders::makeFolders(parent.isEmpty() ? QStringLiteral("/") : parent, 0700)) {
      return fail(label, systemText(error));
    }
    // What stands here has no visible items but may have hidden ones. rename() refuses to replace
    // a directory that is not empty, so the whole folder goes first.
    if (destinationExists) {
      if (const int error = folders::removeTree(destination)) return fail(label, systemText(error));
    }
    // A rename moves the folder in one step without copying files. It cannot cross file systems:
    // in that case it fails and the old folder stays where it was.
    if (rename(QFile::encodeName(old).constData(), QFile::encodeName(destination).constData()) != 0) {
      return fail(label, systemText(errno != 0 ? errno : EIO));
    }
    // Both halves are needed: the same visible entries must be at the destination, and nothing may
    // be left under the old name.
    if (folders::visibleEntries(destination) != before || folders::exists(old)) {
      return fail(
          label,
          QStringLiteral("The moved folder \u201c%1\u201d doesn't hold what was moved.").arg(destination));
    }
    // The folder has moved: a record that cannot be written must not make the notice claim the files
    // are still in their old folders, so this is logged and the move still counts.
    if (const auto error = appendMarker(old, destination, layout_.appData, now_)) {
      qCWarning(lcDataMove, "Couldn't record the move %s: %s", qUtf8Printable(label), qUtf8Printable(*error));
    }
    outcome_.moved.append(label);
    qCInfo(lcDataMove, "Moved %s (%lld entries)", qUtf8Printable(label),
           static_cast<long long>(before.size()));
  }

  Outcome outcome() const { return outcome_; }

 private:
  // Records the reason and returns normally, so run() still attempts the moves that follow.
  void fail(const QString& label, const QString& reason) {
    outcome_.failures.append(label + QStringLiteral(": ") + reason);
    qCWarning(lcDataMove, "Couldn't move %s: %s", qUtf8Printable(label), qUtf8Printable(reason));
  }

  // Held by reference: the layout must outlive the Mover, which run() ensures by keeping the Mover
  // within its own call.
  const ZoetraPaths::Layout& layout_;
  const QDateTime now_;
  Outcome outcome_;
};

}  // namespace

QString legacyDataFolder() {
  return folders::joined(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                         QLatin1String(ZoetraPaths::bundleIdentifier));
}

QString legacyCacheFolder() {
  return folders::joined(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation),
                         QLatin1String(ZoetraPaths::bundleIdentifier));
}

Outcome run(const ZoetraPaths::Layout& layout, const QString& oldData, const QString& oldCaches,
            const QDateTime& now) {
  Mover mover(layout, now);
  // If "Beaconry" was the only visible item in the old data folder, the next move finds that
  // folder without visible entries and skips it.
  mover.move(folders::joined(oldData, QStringLiteral("Beaconry")),
             folders::joined(layout.appData, QStringLiteral("beaconry")));
  mover.move(oldData, layout.data);
  mover.move(oldCaches, layout.caches);
  return mover.outcome();
}

Outcome runAtLaunch(const Environment& environment) {
  const ZoetraPaths::Layout& layout = ZoetraPaths::layout();
  // The layout's data and caches point into the redirected root here, so a move would carry the
  // user's real folders into it.
  if (layout.isEvidenceRoot) return {};
  if (!environmentValue(environment, QStringLiteral("VIROVADIVIRUR_HOME")).isEmpty()) return {};
  return run(layout, legacyDataFolder(), legacyCacheFolder(), QDateTime::currentDateTimeUtc());
}

}  // namespace ZoetraDataMove
}  // namespace zoetra
