// PlaybackGate: a count of playing previews and the condition background work waits on.
#include "Base/PlaybackGate.h"

#include <condition_variable>
#include <mutex>

namespace zoetra {

namespace {

struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  int playing = 0;
  int ending = 0;
  int waiting = 0;
};

// Never destroyed: pool threads may still wait on it while the process's statics go.
Gate& gate() {
  static auto* const shared = new Gate;
  return *shared;
}

void change(int Gate::*count, int by) {
  Gate& g = gate();
  {
    const std::lock_guard guard(g.lock);
    g.*count += by;
  }
  g.changed.notify_all();
}

}  // namespace

PlaybackGate::Playing::Playing() { change(&Gate::playing, 1); }
PlaybackGate::Playing::~Playing() { change(&Gate::playing, -1); }

PlaybackGate::Ending::Ending() { change(&Gate::ending, 1); }
PlaybackGate::Ending::~Ending() { change(&Gate::ending, -1); }

bool PlaybackGate::waitUntilIdle(const std::function<bool()>& givenUp) {
  Gate& g = gate();
  std::unique_lock guard(g.lock);
  const auto open = [&] { return g.playing == 0 || g.ending > 0 || givenUp(); };
  if (!open()) {
    ++g.waiting;
    g.changed.wait(guard, open);
    --g.waiting;
  }
  return g.ending == 0 && !givenUp();
}

bool PlaybackGate::waitUntilIdle(const std::stop_token& stop) {
  const std::stop_callback wakeOnStop(stop, [] { wake(); });
  return waitUntilIdle([&stop] { return stop.stop_requested(); });
}

void PlaybackGate::wake() {
  Gate& g = gate();
  // Taken so that a waiter between asking `givenUp` and sleeping cannot miss the notification.
  { const std::lock_guard guard(g.lock); }
  g.changed.notify_all();
}

int PlaybackGate::waiting() {
  Gate& g = gate();
  const std::lock_guard guard(g.lock);
  return g.waiting;
}

}  // namespace zoetra
