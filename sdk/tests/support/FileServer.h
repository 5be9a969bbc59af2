// FileServer: a loopback HTTP peer for file downloads whose every answer a test scripts byte for byte:
// ranges answered or ignored, bodies cut short, held half-way or padded past their size.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/FakeService.h"

namespace beaconry::test {

struct FileAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Content-Length as declared; the body's size when absent.
  std::optional<std::size_t> declaredLength;
  // The connection closes after this many body bytes.
  std::optional<std::size_t> closeAfter;
  // Called once this many body bytes went out, before the rest; it may block (a Gate).
  std::optional<std::size_t> pauseAfter;
  std::function<void()> pause;

  static FileAnswer whole(std::string body);
  // 206 with the bytes of `body` from `from` on and a matching Content-Range.
  static FileAnswer from(const std::string& body, std::size_t from);
  static FileAnswer refusal(int status, std::string body = {});
  static FileAnswer redirect(std::string location);
};

// Serves 127.0.0.1 on a port of the system's choosing, one thread per connection, one request per
// connection. Requests are logged before the handler runs.
class FileServer {
 public:
  using Handler = std::function<FileAnswer(const RecordedRequest&)>;

  explicit FileServer(Handler handler);
  ~FileServer();
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  // `host` lets a test reach the same server under a second name ("localhost").
  std::string url(std::string_view path, std::string_view host = "127.0.0.1") const;
  std::vector<RecordedRequest> requests() const;
  // True once the server is being torn down: paused answers should stop waiting.
  bool stopping() const { return stopping_; }

 private:
  void serve();
  void answer(int connection);

  Handler handler_;
  int socket_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;  // guarded
  std::vector<std::thread> connections_;   // guarded
  std::thread thread_;
};

}  // namespace beaconry::test
