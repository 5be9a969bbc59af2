// MainThreadWatchdog: how long the main thread stays busy at a stretch while a measurement drives
// the application: the longest stretch and how many lasted over 8 ms.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zoetra {

// Main thread only. A busy stretch runs from the main loop waking from a wait to its next wait,
// whatever it handles between; time spent waiting never counts. The waits are seen at the poll of
// the main GLib context, which nested and modal loops share, so their stretches count too. Qt's
// aboutToBlock and awake would not do: the GLib dispatcher announces aboutToBlock before a whole
// iteration, its dispatching included. Without the GLib dispatcher nothing is recorded.
class MainThreadWatchdog {
 public:
  enum class Activity { beforeWaiting, afterWaiting };
  static constexpr double thresholdMs = 8;

  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;

  // Stopped; `clock` is the steady clock unless given.
  explicit MainThreadWatchdog(Clock clock = {});
  ~MainThreadWatchdog();
  MainThreadWatchdog(const MainThreadWatchdog&) = delete;
  MainThreadWatchdog& operator=(const MainThreadWatchdog&) = delete;

  // Starts from 0 and 0 and counts the main thread busy from now. A watchdog started while another
  // runs takes the observation over from it. Stretches over 8 ms that end within `settling` of the
  // start are not counted (the work a run sets off at its start), though the longest stretch still
  // takes them in.
  void start(std::chrono::milliseconds settling = {});
  // The longest stretch in milliseconds and the count over 8 ms since start(); both stay until the
  // next start(). Without a start, 0 and 0.
  std::pair<double, std::int64_t> stop();

  // A counted stretch over 8 ms, from waking to waiting.
  struct Block {
    TimePoint begin, end;
  };
  // The counted stretches since start(), in order: the first `keptBlocks` of them, so that a
  // measurement can say which moments of its run they fell in. They stay until the next start().
  static constexpr std::size_t keptBlocks = 256;
  const std::vector<Block>& blocks() const { return blocks_; }
  TimePoint startedAt() const { return startedAt_; }

  // One step of the main loop at `now`: waking begins a stretch, waiting ends the one begun at the
  // last waking (or at start()).
  void observe(Activity activity, TimePoint now);

 private:
  Clock clock_;
  bool running_ = false;
  std::optional<TimePoint> awakeSince_;
  TimePoint countedFrom_{};
  TimePoint startedAt_{};
  std::vector<Block> blocks_;
  double maxBlockMs_ = 0;
  std::int64_t blocksOver8ms_ = 0;
};

}  // namespace zoetra
