// FileServer: POSIX sockets; each connection answered on a thread of its own so a held answer never
// blocks the next request.
#include "support/FileServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "support/RawListener.h"

namespace beaconry::test {

namespace {

// Serves scripted HTTP answers over plain sockets: one thread accepts connections and starts
// another for each, which parses the request head, logs it, asks the handler for a FileAnswer and
// writes that out. The handler therefore runs on connection threads, possibly several at once, and
// must cope with that. Shutdown goes in order: raise the stop flag, wake and join the accepting
// thread, then join the connection threads.
RecordedRequest parseHead(const std::string& head) {
  RecordedRequest request;
  std::size_t lineEnd = head.find("\r\n");
  const std::string first = head.substr(0, lineEnd);
  const std::size_t space = first.find(' ');
  const std::size_t second = first.find(' ', space + 1);
  request.method = first.substr(0, space);
  // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters
  // "/a?b=1". With an empty head both searches give npos, space + 1 wraps to 0, and every field
  // comes out empty.
  const std::string target = first.substr(space + 1, second - space - 1);
  const std::size_t question = target.find('?');
  request.path = target.substr(0, question);
  if (question != std::string::npos) request.query = target.substr(question + 1);
  while (lineEnd != std::string::npos) {
    const std::size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line = head.substr(start, lineEnd - start);
    const std::size_t colon = line.find(':');
    // The blank line that ends the head lands here; the loop itself stops only when no further
    // line break is found.
    if (line.empty() || colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    request.headers.emplace_back(line.substr(0, colon), value);
  }
  // Pairs compare by name and then by value, so repeats of one name end up in value order, not
  // arrival order.
  std::sort(request.headers.begin(), request.headers.end());
  return request;
}

bool sendAll(int connection, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that has
    // gone into an error return instead of a SIGPIPE that would end the test process.
    const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace

FileAnswer FileAnswer::whole(std::string body) {
  FileAnswer answer;
  answer.body = std::move(body);
  return answer;
}

// `from` must lie below the body's size. For 10 bytes from 4 the answer holds 6 bytes and says
// "bytes 4-9/10".
FileAnswer FileAnswer::from(const std::string& body, std::size_t from) {
  FileAnswer answer;
  answer.status = 206;
  answer.body = body.substr(from);
  answer.headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                   std::to_string(body.size() - 1) + "/" +
                                                   std::to_string(body.size()));
  return answer;
}

FileAnswer FileAnswer::refusal(int status, std::string body) {
  FileAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

FileAnswer FileAnswer::redirect(std::string location) {
  FileAnswer answer;
  answer.status = 302;
  answer.headers.emplace_back("Location", std::move(location));
  return answer;
}

FileServer::FileServer(Handler handler) : handler_(std::move(handler)) {
  std::tie(socket_, port_) = bindLoopback();
  if (::listen(socket_, 16) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
    ::close(socket_);
    throw std::runtime_error("file server: cannot listen");
  }
  thread_ = std::thread([this] { serve(); });
}

FileServer::~FileServer() {
  stopping_ = true;
  const char stop = 's';
  [[maybe_unused]] const ssize_t written = ::write(wake_[1], &stop, 1);
  // Joined first, so that no new connection thread can be added after the list is taken below.
  thread_.join();
  std::vector<std::thread> connections;
  {
    // Taken out under the lock but joined outside it: a connection thread needs the same mutex to
    // log its request, and joining while holding it would deadlock.
    const std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (auto& connection : connections) connection.join();
  ::close(socket_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::string FileServer::url(std::string_view path, std::string_view host) const {
  return "http://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
}

std::vector<RecordedRequest> FileServer::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

void FileServer::serve() {
  acceptUntilWoken(socket_, wake_[0], [this](int connection) {
    const std::lock_guard lock(mutex_);
    connections_.emplace_back([this, connection] { answer(connection); });
  });
}

void FileServer::answer(int connection) {
  const RecordedRequest request = parseHead(readRequestHead(connection));
  {
    const std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  // Called with the mutex released, so a handler that blocks holds up neither other connections
  // nor requests().
  const FileAnswer reply = handler_(request);
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  head += "Content-Length: " + std::to_string(reply.declaredLength.value_or(reply.body.size())) + "\r\n";
  head += "Connection: close\r\n\r\n";
  std::string_view body = reply.body;
  if (reply.closeAfter) body = body.substr(0, std::min(*reply.closeAfter, body.size()));
  bool sent = sendAll(connection, head);
  // Measured against the body as already cut by closeAfter: with closeAfter 4 and pauseAfter 6,
  // the 4 bytes go out and pause is not called.
  if (sent && reply.pauseAfter && *reply.pauseAfter < body.size()) {
    sent = sendAll(connection, body.substr(0, *reply.pauseAfter));
    body.remove_prefix(*reply.pauseAfter);
    if (reply.pause) reply.pause();
  }
  if (sent) sendAll(connection, body);
  closeAfterPeer(connection, [this] { return stopping_.load(); });
}

}  // namespace beaconry::test
