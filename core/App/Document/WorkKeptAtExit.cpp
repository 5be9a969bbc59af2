// The documents' latest states and their last-moment writing.
#include "App/Document/WorkKeptAtExit.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <exception>
#include <map>
#include <mutex>

#include "App/Document/RecoveryPackages.h"
#include "Base/PlatformError.h"

namespace zoetra::WorkKeptAtExit {

namespace {

Q_LOGGING_CATEGORY(lcExit, "com.virovadivirur.zoetra.documents")

struct Kept {
  std::mutex lock;
  std::map<const void*, Work> work;
};

Kept& kept() {
  static Kept record;
  return record;
}

bool written(ProjectPackage::WriteRequest request, const QString& target, QString& failure) {
  request.target = target;
  request.beforeSwap = {};
  // Nothing may cost the project now: a media file that cannot be read is left out.
  request.withoutUnreadableMedia = true;
  try {
    ProjectPackage::write(request);
    return true;
  } catch (...) {
    failure = userText(std::current_exception());
    return false;
  }
}

void writeOne(const Work& work, const RecoveryPackages& recovery) {
  QString failure;
  if (work.package && written(work.request, *work.package, failure)) {
    qCWarning(lcExit).noquote()
        << QStringLiteral("\u201c%1\u201d is saved in %2").arg(work.name, *work.package);
    return;
  }
  if (work.package) {
    qCWarning(lcExit).noquote()
        << QStringLiteral("\u201c%1\u201d could not be saved in place: %2").arg(*work.package, failure);
  }
  for (qsizetype place = 0; place < recovery.places().size(); ++place) {
    const std::optional<RecoveryPackages::Reservation> reserved = recovery.reserve(work.name, place);
    if (!reserved) break;
    const QString path = reserved->package.toLocalFile();
    if (written(work.request, path, failure)) {
      qCWarning(lcExit).noquote() << QStringLiteral("\u201c%1\u201d is kept in %2").arg(work.name, path);
      return;
    }
    RecoveryPackages::discard(reserved->package);
    place = reserved->place;
  }
  qCCritical(lcExit).noquote() << QStringLiteral(
                                      "\u201c%1\u201d could not be kept: no recovery folder takes it (%2)")
                                      .arg(work.name, recovery.places().join(QStringLiteral(", ")));
}

}  // namespace

void keep(const void* owner, Work work) {
  std::lock_guard hold(kept().lock);
  kept().work.insert_or_assign(owner, std::move(work));
}

void forget(const void* owner) {
  std::lock_guard hold(kept().lock);
  kept().work.erase(owner);
}

std::shared_mutex& writeLock() {
  static std::shared_mutex lock;
  return lock;
}

void writeAll(const QStringList& places) {
  // Taken for good: a write the main thread starts later waits until the process has ended.
  writeLock().lock();
  std::map<const void*, Work> work;
  {
    std::lock_guard hold(kept().lock);
    work = kept().work;
  }
  const RecoveryPackages recovery(places);
  for (const auto& [owner, one] : work) writeOne(one, recovery);
}

}  // namespace zoetra::WorkKeptAtExit
