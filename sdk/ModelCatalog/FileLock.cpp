// FileLock on flock(2).
#include "ModelCatalog/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

namespace beaconry {
namespace {

// Takes, probes and frees flock locks, each through a descriptor opened for the purpose. Both
// entry points use lockNow, which does not wait for a holder; tryAcquire repeats it until a
// deadline, while isHeld asks once and gives the lock straight back. A descriptor of -1 marks an
// object without a lock, after a release or a move.
constexpr auto contentionRetry = std::chrono::milliseconds(2);
constexpr auto contentionPatience = std::chrono::milliseconds(250);

// flock without waiting; 0 on success, else the errno (EINTR retried).
int lockNow(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

std::optional<FileLock> FileLock::tryAcquire(const std::filesystem::path& file) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  // O_CLOEXEC keeps programs started from this process from inheriting the descriptor and holding
  // the lock after the process ends.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + file.string());
  const auto deadline = std::chrono::steady_clock::now() + contentionPatience;
  int error = lockNow(fd);
  while (error == EWOULDBLOCK && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(contentionRetry);
    error = lockNow(fd);
  }
  if (error == 0) return FileLock(fd, file);
  ::close(fd);
  if (error == EWOULDBLOCK) return std::nullopt;
  throw std::system_error(error, std::generic_category(), "lock " + file.string());
}

bool FileLock::isHeld(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const int error = lockNow(fd);
  if (error == 0) ::flock(fd, LOCK_UN);
  ::close(fd);
  return error == EWOULDBLOCK;
}

FileLock::FileLock(FileLock&& other) noexcept : descriptor_(other.descriptor_), url_(std::move(other.url_)) {
  // Otherwise the moved-from object's destructor would unlock and close the new owner's
  // descriptor.
  other.descriptor_ = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    // Overwriting the descriptor without this would leave the old lock held with nobody to free
    // it.
    release();
    descriptor_ = other.descriptor_;
    url_ = std::move(other.url_);
    other.descriptor_ = -1;
  }
  return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() noexcept {
  if (descriptor_ < 0) return;
  ::flock(descriptor_, LOCK_UN);
  ::close(descriptor_);
  descriptor_ = -1;
}

}  // namespace beaconry
