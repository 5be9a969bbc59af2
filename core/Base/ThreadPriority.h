// ThreadPriority: worker threads placed below the main thread, which a person waits on.
#pragma once

namespace zoetra {

// How far below the main thread a kind of work runs, in nice steps above the main thread's own. On few
// cores every busy worker would otherwise take turns with the main thread, and the interface waits
// for their slices; below it, the main thread runs as soon as it wakes.
enum class WorkPriority {
  // Decoding and composing the pictures the preview shows next, and the compositor's bands.
  preview = 5,
  // Work nobody watches as it runs: the size estimate; it yields to the preview as well.
  background = 10,
};

// The lowest place a thread can take (the highest nice value).
constexpr int lowestNiceness = 19;

// Lowers the calling thread to `priority` below the main thread (to lowestNiceness at most, where a
// process started low leaves less room) for the rest of its life, and places it among the
// threads whose waking never takes the processor from a running one (SCHED_BATCH); threads it
// starts later (a decoder's own) inherit both. A thread already as low stays where it is: an
// unprivileged thread can never be raised again, so this is only for threads that do this work
// alone. False where the system refused.
bool lowerThisThread(WorkPriority priority);

// The calling thread's nice value (higher runs later).
int thisThreadNiceness();
// The main thread's nice value: the one the process was started with, unless it was changed since.
int mainThreadNiceness();
// Whether the calling thread's waking leaves a running thread running (SCHED_BATCH).
bool thisThreadWakesWithoutPreempting();

}  // namespace zoetra
