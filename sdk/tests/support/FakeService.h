// FakeService: a loopback HTTP(S) stand-in for the maker's service, with replies each test sets and a
// log of every request; Gate, the hold a test releases.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace beaconry::test {

// Requests held on a gate wait until the test lets them go (or the service stops). Thread-safe.
class Gate {
 public:
  // Lets every held request go, and every later one pass at once.
  void release();
  // Lets exactly one held (or the next) request go.
  void releaseOne();

  // Blocks until the gate lets this caller pass or `abandon` returns true (checked on every wake).
  void pass(const std::function<bool()>& abandon);
  void wakeAll();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  std::size_t permits_ = 0;
};

// What the service answers on a path. Combinations apply in order: delay, hold, then the body in
// the chosen form.
struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;  // e.g. {"Location", "/elsewhere"}
  // Silence before the status line.
  std::chrono::milliseconds delay{0};
  // The reply waits at this gate after the request was logged.
  std::shared_ptr<Gate> hold;
  // No Content-Length: the body goes out in chunks of `pieceBytes` (the whole body when 0).
  bool chunked = false;
  // Body sent in pieces of this many bytes with `pieceInterval` between them (0: all at once).
  std::size_t pieceBytes = 0;
  std::chrono::milliseconds pieceInterval{0};
  // The head declares the whole body, but the connection closes after this many body bytes.
  std::optional<std::size_t> closeAfter;

  static Reply json(int status, std::string body) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
  }
};

struct RecordedRequest {
  std::string method;
  std::string path;  // without the query
  std::string query;
  std::vector<std::pair<std::string, std::string>> headers;  // sorted by name, as the server keeps them
  std::string body;

  // The first value of a header, its name in any case.
  std::optional<std::string> header(std::string_view name) const;
};

// Serves on 127.0.0.1 at a port of the system's choosing, on threads of its own, until destroyed.
// A path without a handler answers 404 with an empty body. Every request is logged when it arrives,
// before its handler's delay or hold. The destructor opens every gate and cuts every delay short,
// so a test that fails half-way still ends promptly. Declare the service before the transports that
// use it: idle keep-alive connections then close first.
class FakeService {
 public:
  using Handler = std::function<Reply(const RecordedRequest&)>;

  struct Options {
    // HTTPS with a P-256 certificate for 127.0.0.1 made now, signed by a CA of its own (caFile()).
    bool tls = false;
  };

  FakeService();
  explicit FakeService(Options options);
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  int port() const;
  // "http://127.0.0.1:<port>" (https with tls) followed by `path`, which should begin with "/".
  std::string url(std::string_view path = "/") const;
  // PEM file of the CA that signed the service's certificate; empty without tls.
  const std::string& caFile() const;

  // Sets (or replaces) what `path` answers, for any method. Safe while requests are running. A path
  // ending in "*" answers every path it begins that has no route of its own (the longest wins).
  void on(std::string path, Reply reply);
  void on(std::string path, Handler handler);

  std::vector<RecordedRequest> requests() const;
  std::size_t requestCount() const;
  // Waits until at least `count` requests have arrived; false when `limit` passed first.
  bool waitForRequests(std::size_t count, std::chrono::milliseconds limit) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace beaconry::test
