// RawListener: a loopback TCP peer that answers fixed bytes, not necessarily HTTP; freePort.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace beaconry::test {

// Answers every connection on 127.0.0.1 with fixed bytes once the request head (or 64 KiB, or a
// short wait) has arrived, then closes it.
class RawListener {
 public:
  explicit RawListener(std::string answer);
  ~RawListener();
  RawListener(const RawListener&) = delete;
  RawListener& operator=(const RawListener&) = delete;

  int port() const { return port_; }
  std::string url(std::string_view path = "/") const;
  std::size_t connections() const;
  // The bytes each connection sent before the answer went out, oldest first.
  std::vector<std::string> received() const;

 private:
  void serve();

  std::string answer_;
  int socket_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> received_;  // guarded by mutex_
  std::thread thread_;
};

// A loopback port nothing listens on: taken from the system and freed again, so a connection to it is
// refused.
int freePort();

}  // namespace beaconry::test
