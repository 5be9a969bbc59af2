// RawListener: a loopback TCP peer that answers fixed bytes, not necessarily HTTP; freePort.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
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

// Binds a fresh TCP socket to 127.0.0.1 at a port the system picks; returns the socket and the port.
std::pair<int, int> bindLoopback();
// Reads what the client sends until the end of its request head, 64 KiB or half a second.
std::string readRequestHead(int connection);

// Hands every connection accepted on `socket` to `onConnection` until `wake` becomes readable.
void acceptUntilWoken(int socket, int wake, const std::function<void(int)>& onConnection);
// Ends the sending side, waits for the client to close (or `stopping`), then closes `connection`.
void closeAfterPeer(int connection, const std::function<bool()>& stopping);

// A loopback port nothing listens on: taken from the system and freed again, so a connection to it is
// refused.
int freePort();

}  // namespace beaconry::test
