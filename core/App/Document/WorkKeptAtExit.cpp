// The documents' latest states and their last-moment writing.
#include "App/Document/WorkKeptAtExit.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>
#include <exception>
#include <map>
#include <mutex>

#include "App/Document/RecoveryPackages.h"

namespace zoetra::WorkKeptAtExit {

namespace {

// Holds one write request per document in a mutex-guarded map and writes them all out at the end.
// keep and forget maintain the map; writeAll shuts out other document writes, copies the map and
// passes each work to writeOne. That tries the document's own package first and turns to recovery
// only when there is none or it fails.
Q_LOGGING_CATEGORY(lcExit, "com.virovadivirur.zoetra.documents")

struct Kept {
  std::mutex lock;
  std::map<const void*, Work> work;
};

Kept& kept() {
  static Kept record;
  return record;
}

void write(ProjectPackage::WriteRequest request, const QString& target) {
  // The request is a by-value copy, so the kept one stays unchanged for a second attempt at
  // another target.
  request.target = target;
  request.beforeSwap = {};
  // Nothing may cost the project now: a media file that cannot be read is left out.
  request.withoutUnreadableMedia = true;
  ProjectPackage::write(request);
}

void writeOne(const Work& work, const RecoveryPackages& recovery) {
  RecoveryPackages::Keeping keeping;
  if (work.package) {
    try {
      write(work.request, *work.package);
      qCWarning(lcExit).noquote()
          << QStringLiteral("\u201c%1\u201d is saved in %2").arg(work.name, *work.package);
      return;
    } catch (...) {
      keeping.refusedIn = QFileInfo(*work.package).path();
      keeping.refusal = std::current_exception();
    }
    // Reached only after the write in place threw, so a package that took the work is never named
    // as replaced.
    if (work.replacedByRecovery) keeping.replaced = QUrl::fromLocalFile(*work.package);
  }
  keeping.name = work.name;
  keeping.sayWhere = true;
  keeping.write = [&work](const QUrl& package,
                          const std::function<void(const std::exception_ptr&)>& written) {
    // The exception goes to `written` instead of leaving the callback, which tells the recovery
    // side that this place refused the work.
    std::exception_ptr failure;
    try {
      write(work.request, package.toLocalFile());
    } catch (...) {
      failure = std::current_exception();
    }
    written(failure);
  };
  recovery.keep(std::move(keeping), [](const RecoveryPackages::Kept&) {});
}

}  // namespace

void keep(const void* owner, Work work) {
  std::lock_guard hold(kept().lock);
  // The owner's address serves only as a key and is never dereferenced here.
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
  // Copied out so that the map's lock is not held during the slow disk writes, where keep and
  // forget would wait on it.
  std::map<const void*, Work> work;
  {
    std::lock_guard hold(kept().lock);
    work = kept().work;
  }
  const RecoveryPackages recovery(places);
  for (const auto& [owner, one] : work) writeOne(one, recovery);
}

}  // namespace zoetra::WorkKeptAtExit
