// makeProcessPool: worker pools that live as long as the process and are drained as it ends.
#pragma once

#include <QThread>

class QThreadPool;

namespace zoetra {

// What becomes of tasks not yet started when the application ends.
enum class QueuedAtExit {
  run,   // writes that must land
  drop,  // pictures nobody will see
};

// A pool made once and never destroyed, since a task may still hold it while the process ends. It
// is drained when the application object goes, before the process's static objects are: a task
// still running while they are destroyed would use them after they are gone and crash the exit.
QThreadPool* makeProcessPool(int maxThreads, QThread::Priority priority, QueuedAtExit atExit);

}  // namespace zoetra
