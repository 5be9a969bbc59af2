// FakeService on cpp-httplib: one catch-all route per method dispatches to the handlers tests set.
#include "support/FakeService.h"

#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <map>
#include <stdexcept>
#include <thread>

#include "support/TestCertificates.h"

namespace beaconry::test {

void Gate::release() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  changed_.notify_all();
}

void Gate::releaseOne() {
  {
    std::lock_guard lock(mutex_);
    ++permits_;
  }
  changed_.notify_all();
}

void Gate::wakeAll() {
  std::lock_guard lock(mutex_);
  changed_.notify_all();
}

void Gate::pass(const std::function<bool()>& abandon) {
  std::unique_lock lock(mutex_);
  // The abandon check reads state guarded elsewhere, so look again now and then instead of relying
  // on a notification alone.
  while (!open_ && permits_ == 0 && !abandon()) changed_.wait_for(lock, std::chrono::milliseconds(20));
  if (!open_ && permits_ > 0) --permits_;
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      return value;
    }
  }
  return std::nullopt;
}

struct FakeService::State {
  std::filesystem::path folder;  // certificates, with tls
  std::string caFile;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  std::future<void> loopEnded;  // ready once listen_after_bind returned
  int port = 0;
  bool tls = false;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::map<std::string, Handler> handlers;        // guarded by mutex
  std::vector<RecordedRequest> log;               // guarded by mutex
  std::vector<std::shared_ptr<Gate>> gatesInUse;  // guarded by mutex
  bool stopping = false;                          // guarded by mutex

  bool isStopping() const {
    std::lock_guard lock(mutex);
    return stopping;
  }

  // Sleeps for `duration`, cut short when the service stops; false when it stopped.
  bool pause(std::chrono::milliseconds duration) const {
    std::unique_lock lock(mutex);
    return !changed.wait_for(lock, duration, [this] { return stopping; });
  }

  void serve(const httplib::Request& request, httplib::Response& response);
  void sendBody(const Reply& reply, httplib::Response& response);
};

void FakeService::State::serve(const httplib::Request& request, httplib::Response& response) {
  RecordedRequest recorded;
  recorded.method = request.method;
  recorded.path = request.path;
  const auto queryStart = request.target.find('?');
  if (queryStart != std::string::npos) recorded.query = request.target.substr(queryStart + 1);
  recorded.headers.assign(request.headers.begin(), request.headers.end());
  recorded.body = request.body;

  Handler handler;
  {
    std::lock_guard lock(mutex);
    log.push_back(recorded);
    if (const auto found = handlers.find(recorded.path); found != handlers.end()) {
      handler = found->second;
    } else {
      // The longest "<prefix>*" route that begins the path.
      std::size_t longest = 0;
      for (const auto& [route, candidate] : handlers) {
        if (!route.ends_with('*')) continue;
        const std::string_view prefix = std::string_view(route).substr(0, route.size() - 1);
        if (recorded.path.starts_with(prefix) && prefix.size() >= longest) {
          longest = prefix.size();
          handler = candidate;
        }
      }
    }
  }
  changed.notify_all();
  if (!handler) {
    response.status = 404;
    return;
  }

  const Reply reply = handler(recorded);
  if (reply.delay.count() > 0 && !pause(reply.delay)) return;
  if (reply.hold) {
    {
      std::lock_guard lock(mutex);
      gatesInUse.push_back(reply.hold);
    }
    reply.hold->pass([this] { return isStopping(); });
  }
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers) response.set_header(name, value);
  sendBody(reply, response);
}

void FakeService::State::sendBody(const Reply& reply, httplib::Response& response) {
  const bool plain = !reply.chunked && reply.pieceBytes == 0 && !reply.closeAfter;
  if (plain) {
    response.set_content(reply.body, reply.contentType);
    return;
  }
  auto body = std::make_shared<const std::string>(reply.body);
  const std::size_t piece = reply.pieceBytes > 0 ? reply.pieceBytes : std::max<std::size_t>(body->size(), 1);
  const auto interval = reply.pieceInterval;
  const std::size_t stopAt = reply.closeAfter.value_or(body->size());

  // Writes from `offset` up to one piece; false ends the connection (a cut-off body or a stop).
  auto writePiece = [this, body, piece, interval, stopAt](std::size_t offset, httplib::DataSink& sink) {
    if (offset >= stopAt) return false;
    if (offset > 0 && interval.count() > 0 && !pause(interval)) return false;
    const std::size_t length = std::min({piece, stopAt - offset, body->size() - offset});
    return sink.write(body->data() + offset, length);
  };
  if (reply.chunked) {
    response.set_chunked_content_provider(
        reply.contentType, [body, writePiece, stopAt](std::size_t offset, httplib::DataSink& sink) {
          if (offset >= body->size() && stopAt >= body->size()) {
            sink.done();
            return true;
          }
          return writePiece(offset, sink);
        });
  } else {
    response.set_content_provider(body->size(), reply.contentType,
                                  [writePiece](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    return writePiece(offset, sink);
                                  });
  }
}

FakeService::FakeService() : FakeService(Options{}) {}

FakeService::FakeService(Options options) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.tls = options.tls;
  if (s.tls) {
    std::string pattern = (std::filesystem::temp_directory_path() / "beaconry-fake-service-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("fake service: no temporary folder");
    s.folder = pattern;
    const TestCertificates files = TestCertificates::make(s.folder);
    s.caFile = files.caFile.string();
    s.server = std::make_unique<httplib::SSLServer>(files.certificateFile.c_str(), files.keyFile.c_str());
  } else {
    s.server = std::make_unique<httplib::Server>();
  }
  if (!s.server->is_valid()) throw std::runtime_error("fake service: server not valid");

  // Short, so that stopping never waits long on a keep-alive connection a client left open.
  s.server->set_keep_alive_timeout(1);
  // A reply leaves in more than one write (head, then body); with Nagle's algorithm the body would
  // wait for the client's delayed acknowledgement of the head, tens of milliseconds per request.
  s.server->set_tcp_nodelay(true);
  const auto route = [&s](const httplib::Request& request, httplib::Response& response) {
    s.serve(request, response);
  };
  // Every path goes to the one dispatcher, which matches paths exactly.
  const std::string any = ".*";
  s.server->Get(any, route);
  s.server->Post(any, route);
  s.server->Put(any, route);
  s.server->Patch(any, route);
  s.server->Delete(any, route);
  s.server->Options(any, route);

  s.port = s.server->bind_to_any_port("127.0.0.1");
  if (s.port <= 0) throw std::runtime_error("fake service: cannot bind to loopback");
  // The socket already listens; connections made before the loop runs wait in its backlog.
  std::promise<void> ended;
  s.loopEnded = ended.get_future();
  s.thread = std::thread([&s, ended = std::move(ended)]() mutable {
    s.server->listen_after_bind();
    ended.set_value();
  });
  // The server's stop only reaches a loop that has begun: one that came before this thread first ran
  // (a test that sends nothing, on a busy machine) would be lost, and the loop would then wait in
  // accept for good while the destructor joins it.
  while (!s.server->is_running() &&
         s.loopEnded.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
  }
}

FakeService::~FakeService() {
  State& s = *state_;
  std::vector<std::shared_ptr<Gate>> gates;
  {
    std::lock_guard lock(s.mutex);
    s.stopping = true;
    gates = s.gatesInUse;
  }
  s.changed.notify_all();
  for (const auto& gate : gates) gate->wakeAll();
  s.server->stop();
  s.thread.join();
  s.server.reset();
  if (!s.folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(s.folder, ignored);
  }
}

int FakeService::port() const { return state_->port; }

std::string FakeService::url(std::string_view path) const {
  return std::string(state_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(state_->port) +
         std::string(path);
}

const std::string& FakeService::caFile() const { return state_->caFile; }

void FakeService::on(std::string path, Reply reply) {
  on(std::move(path), Handler([reply = std::move(reply)](const RecordedRequest&) { return reply; }));
}

void FakeService::on(std::string path, Handler handler) {
  std::lock_guard lock(state_->mutex);
  state_->handlers[std::move(path)] = std::move(handler);
}

std::vector<RecordedRequest> FakeService::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->log;
}

std::size_t FakeService::requestCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->log.size();
}

bool FakeService::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] { return state_->log.size() >= count; });
}

}  // namespace beaconry::test
