// RawListener: plain POSIX sockets, one connection at a time, woken for shutdown through a pipe.
#include "support/RawListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <tuple>

namespace beaconry::test {

// Holds the socket steps that RawListener and FileServer share: binding, reading a request head,
// accepting until woken, and closing in order. RawListener handles each connection inside the
// accept callback on its single thread, so a later client waits in the backlog until the earlier
// one is finished. Its destructor writes to the pipe and joins that thread before closing the
// descriptors the loop polls. The caller of bindLoopback() owns the returned socket.
std::pair<int, int> bindLoopback() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("raw listener: no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname then overwrites the address with the port it
  // picked.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("raw listener: cannot bind to loopback");
  }
  return {fd, ntohs(address.sin_port)};
}

std::string readRequestHead(int connection) {
  std::string head;
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  // The size is checked before each read, so a head of 65535 bytes can still grow by 4096 to
  // 69631.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd ready{connection, POLLIN, 0};
    // Waiting in slices of 50 ms brings the loop back to the deadline check even when the client
    // sends nothing.
    if (::poll(&ready, 1, 50) <= 0) continue;
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  return head;
}

RawListener::RawListener(std::string answer) : answer_(std::move(answer)) {
  std::tie(socket_, port_) = bindLoopback();
  if (::listen(socket_, 16) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
    ::close(socket_);
    throw std::runtime_error("raw listener: cannot listen");
  }
  thread_ = std::thread([this] { serve(); });
}

RawListener::~RawListener() {
  const char stop = 's';
  [[maybe_unused]] const ssize_t written = ::write(wake_[1], &stop, 1);
  thread_.join();
  ::close(socket_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::string RawListener::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::size_t RawListener::connections() const {
  std::lock_guard lock(mutex_);
  return received_.size();
}

std::vector<std::string> RawListener::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void RawListener::serve() {
  acceptUntilWoken(socket_, wake_[0], [this](int connection) {
    std::string head = readRequestHead(connection);
    {
      std::lock_guard lock(mutex_);
      // Logged before the answer is sent, so a client that has its answer finds its request here.
      // An empty head is stored too, which keeps connections() counting silent clients.
      received_.push_back(std::move(head));
    }
    [[maybe_unused]] const ssize_t sent = ::send(connection, answer_.data(), answer_.size(), MSG_NOSIGNAL);
    closeAfterPeer(connection, [] { return false; });
  });
}

void acceptUntilWoken(int socket, int wake, const std::function<void(int)>& onConnection) {
  for (;;) {
    pollfd ready[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0) continue;
    // Checked before the listening socket, so shutdown wins over connections still waiting to be
    // accepted.
    if (ready[1].revents != 0) return;
    if ((ready[0].revents & POLLIN) == 0) continue;
    const int connection = ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection >= 0) onConnection(connection);
  }
}

void closeAfterPeer(int connection, const std::function<bool()>& stopping) {
  ::shutdown(connection, SHUT_WR);
  // Let the client read the answer and close first, so it sees the bytes before any reset.
  pollfd closed{connection, POLLIN, 0};
  char drain[512];
  // Draining matters because closing a socket with unread input can make TCP send a reset, which
  // may cost the client the answer. The loop ends when the client closes, stays quiet for 200 ms,
  // or `stopping` returns true, which is asked before each wait.
  while (!stopping() && ::poll(&closed, 1, 200) > 0 && ::recv(connection, drain, sizeof drain, 0) > 0) {
  }
  ::close(connection);
}

int freePort() {
  const auto [fd, port] = bindLoopback();
  ::close(fd);
  return port;
}

}  // namespace beaconry::test
