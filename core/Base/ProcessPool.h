// makeProcessPool: worker pools that live as long as the process and are drained as it ends;
// finishBackgroundWork: what is in flight when the event loop ends, run to its end.
#pragma once

#include <QThread>
#include <chrono>
#include <optional>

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
//
// A priority below normal places the pool's threads below the main thread and the preview
// (WorkPriority::background): Qt's own priorities other than idle change nothing on Linux, where
// work meant to wait (thumbnails, estimates) would take turns with the interface on few cores.
//
// With `exitBound`, the end waits no longer than that for the pool's tasks (each drain counts it
// afresh): work that may be stuck where nothing can end it (a read from a network mount that no
// longer answers) then stays behind, held by the pool, as the process ends.
QThreadPool* makeProcessPool(int maxThreads, QThread::Priority priority, QueuedAtExit atExit,
                             std::optional<std::chrono::milliseconds> exitBound = std::nullopt);

// Run by every task of runOnPool and awaitOnPool as it starts on a thread of `pool`: places the
// thread as the pool was made. Threads of other pools (the global one) stay as they are.
void settlePoolThread(QThreadPool* pool);

// Lets work still in flight when the event loop has ended run to its end, the global pool's and the
// process pools', and delivers the calls it posted back to this thread, so that coroutines waiting
// for it end through their own code instead of being dropped unrun with the application object.
// Tasks waiting for playback to pause (PlaybackGate) give up meanwhile.
// Main thread only, while the application object still exists.
void finishBackgroundWork();

}  // namespace zoetra
