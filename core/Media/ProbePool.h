// probePool: the threads that read media files to learn what they hold.
#pragma once

class QThreadPool;

namespace zoetra {

// Probes run on threads of their own, so a slow one holds neither the interface nor the shared pool
// the other windows use. Only regular files reach them, so none waits on a pipe; the process's end
// lets those in flight finish, for a while: a probe stuck on a network mount that stopped answering
// cannot be ended, and is left behind.
QThreadPool* probePool();

}  // namespace zoetra
