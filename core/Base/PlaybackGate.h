// PlaybackGate: background picture work that waits, between its pieces, while any preview plays or
// is scrubbed.
#pragma once

#include <functional>
#include <stop_token>

namespace zoetra {

// Process-wide and thread-safe. Playback on few cores has no slack: movie thumbnails decoded beside
// it (seconds of full-size frames each) cost it frames even at low priority, so that work stands
// aside until the last playing preview pauses. A scrub has no slack either: each seek decodes from
// a key frame, and its picture comes late by whatever decodes beside it. Work waits only between its
// pieces, holding nothing a preview needs.
class PlaybackGate {
 public:
  // Held by a preview for as long as it plays or its scrub lasts; the gate is shut while any is
  // held. Any thread.
  class Playing {
   public:
    Playing();
    ~Playing();
    Playing(const Playing&) = delete;
    Playing& operator=(const Playing&) = delete;
  };

  // Blocks until no preview plays (true), or until `givenUp` answers true or the process's
  // background work is being finished at exit (false: the caller stops its work). `givenUp` is
  // asked under the gate's lock, at once and each time the gate is woken; whoever makes it true
  // calls wake(). Pool threads only, never the main thread.
  static bool waitUntilIdle(const std::function<bool()>& givenUp);
  // The same, given up once `stop` is requested; wakes itself for that.
  static bool waitUntilIdle(const std::stop_token& stop);

  // Lets waiters look at their `givenUp` again (a request cancelled).
  static void wake();

  // While one is held, every wait gives up at once: the work in flight as the application ends
  // runs to its end instead of waiting for a preview that will not pause. Main thread.
  class Ending {
   public:
    Ending();
    ~Ending();
    Ending(const Ending&) = delete;
    Ending& operator=(const Ending&) = delete;
  };

  // How many threads wait now; tests wait for a job to reach the gate with it.
  static int waiting();
};

}  // namespace zoetra
