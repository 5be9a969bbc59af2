// FileLock: an exclusive whole-file advisory lock (flock) on a lock file of the model store.
#pragma once

#include <filesystem>
#include <optional>

namespace beaconry {

// One holder of one lock; move-only, released by its destructor. The lock belongs to the open file: a
// second open, in this process or another, cannot take it while this one holds it, and a process that
// ends frees it. The lock file itself is never removed. No synchronisation of its own: one owner uses
// it.
class FileLock {
 public:
  // The lock on `file`, or nothing when another holder keeps it. Creates the file's folder (with any
  // missing parents) and the file itself, mode 0644. Contention is retried every 2 ms for up to 250 ms
  // before the answer is "held elsewhere", because isHeld probes take the lock for a moment and must
  // not turn a free lock into a refused install; a probing process descheduled while it holds the
  // lock on a busy machine keeps it for tens of milliseconds. Throws std::filesystem::filesystem_error when
  // the folder cannot be made and std::system_error with the errno for any other failure to open or lock.
  static std::optional<FileLock> tryAcquire(const std::filesystem::path& file);

  // Whether somebody holds the lock on `file` now. Never creates the file and never fails: anything but
  // contention reads as not held. It takes the lock for a moment when it is free.
  static bool isHeld(const std::filesystem::path& file);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Gives the lock up; calling it again does nothing.
  void release() noexcept;

  // The descriptor holding the lock; -1 once released.
  int descriptor() const noexcept { return descriptor_; }
  const std::filesystem::path& url() const noexcept { return url_; }

 private:
  FileLock(int descriptor, std::filesystem::path url) : descriptor_(descriptor), url_(std::move(url)) {}

  int descriptor_;
  std::filesystem::path url_;
};

}  // namespace beaconry
