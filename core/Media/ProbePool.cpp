// The probe pool: as many threads as the machine has cores, at least four, and a bounded end.
#include "Media/ProbePool.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <chrono>

#include "Base/ProcessPool.h"

namespace zoetra {

QThreadPool* probePool() {
  // A probe reads a header and a few megabytes: one that has not returned in this time is not coming.
  constexpr std::chrono::milliseconds exitBound{2000};
  static QThreadPool* const pool = makeProcessPool(std::max(4, QThread::idealThreadCount()),
                                                   QThread::NormalPriority, QueuedAtExit::run, exitBound);
  return pool;
}

}  // namespace zoetra
