// WorkKeptAtExit: the latest state of every edited document, kept where another thread can write it
// when the process is ended from outside and the main thread does not answer.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <shared_mutex>

#include "App/Document/ProjectPackage.h"

namespace zoetra::WorkKeptAtExit {

struct Work {
  // The document's name: its recovery package's, and the one the lines on stderr give.
  QString name;
  // The document's own package (titled or recovered), written in place first.
  std::optional<QString> package;
  // That package is a recovery package of this process's: once the work is written elsewhere, it
  // goes, so that the next launch does not offer the work twice.
  bool replacedByRecovery = false;
  // What an autosave would write now; its target is chosen when it is written.
  ProjectPackage::WriteRequest request;
};

// Main thread: the work of the document `owner` as it stands now, replacing what was kept for it.
void keep(const void* owner, Work work);
// Main thread: `owner` holds nothing unsaved any more, or is gone.
void forget(const void* owner);

// Any thread, once, as the process ends without its main thread: writes every kept work, each
// into its own package when that takes it, else into the first of `places` that takes it
// (RecoveryPackages::keep), with a line on stderr for each. No document write runs meanwhile, nor
// starts afterwards: the process is meant to end right after.
void writeAll(const QStringList& places);

// Held shared by every document write while it runs, so that writeAll never writes a package
// beside one.
std::shared_mutex& writeLock();

}  // namespace zoetra::WorkKeptAtExit
