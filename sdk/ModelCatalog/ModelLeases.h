// ModelLeases: the processes that declared they use a model, one "<pid>.lease" file each.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <vector>

namespace beaconry {

// A value; equal when both lists are equal.
struct ModelLeases {
  // Asks whether process `pid` exists: 0 when it does, else the errno of the null signal (EPERM means
  // it exists under another user).
  using ProcessProbe = std::function<int(pid_t)>;

  // Holders whose process exists, ascending.
  std::vector<pid_t> live;
  // Lease files whose process is gone, in listing order.
  std::vector<std::filesystem::path> stale;

  bool inUse() const { return !live.empty(); }

  friend bool operator==(const ModelLeases&, const ModelLeases&) = default;

  // kill(pid, 0).
  static int probeProcess(pid_t pid);

  // The leases in `folder`. Names other than a decimal 32-bit number of at least 1 followed by ".lease"
  // are passed over; an unlistable folder gives two empty lists. Never fails.
  static ModelLeases scan(const std::filesystem::path& folder, const ProcessProbe& probe = probeProcess);

  // Removes the stale lease files this scan found; a file that cannot be removed is passed over.
  void sweep() const;
};

}  // namespace beaconry
