// Descriptor: a POSIX file descriptor owned by one scope.
#pragma once

#include <unistd.h>

namespace beaconry {

// Closes the descriptor when the scope ends, whatever path leaves it.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  // Closes now and reports the failure that close itself may carry (a deferred write error).
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

}  // namespace beaconry
