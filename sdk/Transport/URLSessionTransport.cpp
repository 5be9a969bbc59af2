// URLSessionTransport: a curl multi handle driven by one worker thread; callers wait on a future.
#include "Transport/URLSessionTransport.h"

#include <curl/curl.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Support/Errors.h"
#include "Support/Text.h"
#include "Transport/CurlSupport.h"

namespace beaconry {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The longest the worker sleeps without looking at stop requests and idle deadlines.
constexpr long longestPollMs = 1000;

bool isTokenCharacter(unsigned char c) {
  if (c <= 0x20 || c >= 0x7f) return false;
  for (char separator : std::string_view("()<>@,;:\\\"/[]?={}")) {
    if (c == static_cast<unsigned char>(separator)) return false;
  }
  return true;
}

bool isToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return isTokenCharacter(c); });
}

// A header value may not end the header line early (or start a new one) behind the caller's back.
bool isSafeHeaderValue(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

void checkFraming(const HttpRequest& request) {
  if (!isToken(request.method)) throw std::invalid_argument("HTTP method is not a token");
  for (const auto& [name, value] : request.headers) {
    if (!isToken(name)) throw std::invalid_argument("HTTP header name is not a token: " + name);
    if (!isSafeHeaderValue(value)) throw std::invalid_argument("HTTP header value has a line break: " + name);
  }
}

// Absolute http or https with a host, else nothing is sent.
void checkUrl(const std::string& url) {
  const std::optional<std::string> scheme = urlPart(url, CURLUPART_SCHEME);
  const std::optional<std::string> host = urlPart(url, CURLUPART_HOST);
  if (!host || host->empty() || (scheme != "http" && scheme != "https"))
    raise(TransportError::unsupportedURL, url);
}

// How a transfer ended. Failures cross threads as codes and are thrown in the caller's thread: an
// exception object shared between threads is freed by whichever lets go last, a reference count that
// the thread checker cannot see into.
struct Outcome {
  TransportResponse response;
  std::error_code error;
  std::string detail;

  static Outcome failure(std::error_code error, std::string detail = {}) {
    return {{}, error, std::move(detail)};
  }
};

// One request in flight. Fields below `worker` belong to the worker thread alone.
struct Transfer {
  HttpRequest request;
  std::size_t cap = 0;
  std::chrono::milliseconds idleTimeout{0};
  std::promise<Outcome> promise;
  std::atomic<bool> stopRequested{false};

  // worker
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::string body;
  std::map<std::string, std::string> headers;
  bool overCap = false;
  // Set once the connection (TLS included) is up and the request is about to go; the idle time-out
  // runs from then on, the connect time-out before.
  bool connected = false;
  SteadyClock::time_point lastActivity;
  curl_off_t lastDownloaded = 0;
  curl_off_t lastUploaded = 0;
  char errorText[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    curl_slist_free_all(headerList);
  }
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  transfer.lastActivity = SteadyClock::now();
  // Checked before anything is kept, so a refused reply never grows the buffer past its cap.
  if (length > transfer.cap - transfer.body.size()) {
    transfer.overCap = true;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer.body.append(data, length);
  return length;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  transfer.lastActivity = SteadyClock::now();
  const std::string_view line(data, size * count);
  // Every status line (an interim 1xx answer's too) starts a new set: only the final answer's count.
  if (line.starts_with("HTTP/")) {
    transfer.headers.clear();
    return size * count;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return size * count;
  std::string name = lowercased(line.substr(0, colon));
  // Header values are bytes, not text: only HTTP's own blanks and the line end are trimmed.
  std::string_view value = line.substr(colon + 1);
  const std::size_t first = value.find_first_not_of(" \t\r\n");
  value = first == std::string_view::npos ? std::string_view{} : value.substr(first);
  value = value.substr(0, value.find_last_not_of(" \t\r\n") + 1);
  auto [entry, inserted] = transfer.headers.try_emplace(std::move(name), value);
  if (!inserted) entry->second.append(", ").append(value);
  return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (transfer.stopRequested.load(std::memory_order_relaxed)) return 1;
  if (!transfer.connected) {
    curl_off_t pretransfer = 0;
    if (curl_easy_getinfo(transfer.easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) == CURLE_OK &&
        pretransfer > 0) {
      transfer.connected = true;
      transfer.lastActivity = SteadyClock::now();
    }
  }
  if (downloaded != transfer.lastDownloaded || uploaded != transfer.lastUploaded) {
    transfer.lastDownloaded = downloaded;
    transfer.lastUploaded = uploaded;
    transfer.lastActivity = SteadyClock::now();
  }
  return 0;
}

TransportError errorFor(CURLcode code, const Transfer& transfer) {
  switch (code) {
    case CURLE_WRITE_ERROR:
      return transfer.overCap ? TransportError::dataLengthExceedsMaximum
                              : TransportError::networkConnectionLost;
    case CURLE_FILESIZE_EXCEEDED:
      return TransportError::dataLengthExceedsMaximum;
    case CURLE_ABORTED_BY_CALLBACK:
      return TransportError::cancelled;
    case CURLE_OPERATION_TIMEDOUT:
      return TransportError::timedOut;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return TransportError::cannotConnectToHost;
    // The scheme was checked before sending, so an unsupported protocol here is an answer in
    // HTTP/0.9 form, that is, no HTTP status line at all.
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return TransportError::badServerResponse;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return TransportError::secureConnectionFailed;
    default:
      return TransportError::networkConnectionLost;
  }
}

}  // namespace

class URLSessionTransport::Session {
 public:
  explicit Session(TransportSettings settings) : settings_(std::move(settings)) {
    initialiseCurlOnce();
    multi_ = curl_multi_init();
    if (multi_ == nullptr) throw std::bad_alloc();
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, settings_.maxHostConnections);
    try {
      worker_ = std::thread([this] { run(); });
    } catch (...) {
      curl_multi_cleanup(multi_);
      throw;
    }
  }

  ~Session() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    worker_.join();
    curl_multi_cleanup(multi_);
  }

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const TransportSettings& settings() const noexcept { return settings_; }

  TransportResponse send(const HttpRequest& request, std::stop_token stop) {
    auto transfer = std::make_shared<Transfer>();
    transfer->request = request;
    if (settings_.sdkHeader) transfer->request.setHeader(sdkHeaderName, sdkHeaderValue());
    checkFraming(transfer->request);
    checkUrl(transfer->request.url);
    transfer->cap = request.maximumReplyBytes.value_or(replyCap(transfer->request.url));
    transfer->idleTimeout = request.timeout.value_or(settings_.idleTimeout);
    if (stop.stop_requested()) raise(TransportError::cancelled);

    std::future<Outcome> reply = transfer->promise.get_future();
    std::stop_callback onStop(stop, [this, transfer] {
      transfer->stopRequested = true;
      curl_multi_wakeup(multi_);
    });
    {
      std::lock_guard lock(mutex_);
      incoming_.push_back(transfer);
    }
    curl_multi_wakeup(multi_);
    Outcome outcome = reply.get();
    if (outcome.error) throw std::system_error(outcome.error, outcome.detail);
    return std::move(outcome.response);
  }

 private:
  void run() {
    // Writes to a socket the peer closed must fail with EPIPE in this thread, never end the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    pthread_setname_np(pthread_self(), "beaconry-http");

    for (;;) {
      std::vector<std::shared_ptr<Transfer>> arrived;
      bool stopping = false;
      {
        std::lock_guard lock(mutex_);
        arrived.swap(incoming_);
        stopping = stopping_;
      }
      if (stopping) {
        for (auto& transfer : arrived)
          transfer->promise.set_value(Outcome::failure(TransportError::cancelled));
        while (!active_.empty())
          fail(*active_.begin()->second, TransportError::cancelled, "transport closed");
        return;
      }
      for (auto& transfer : arrived) start(std::move(transfer));

      int running = 0;
      curl_multi_perform(multi_, &running);
      collectFinished();
      sweep();
      curl_multi_poll(multi_, nullptr, 0, pollTimeoutMs(), nullptr);
    }
  }

  void start(std::shared_ptr<Transfer> transfer) {
    Transfer& t = *transfer;
    // Stopped while queued: it must not leave at all.
    if (t.stopRequested) {
      t.promise.set_value(Outcome::failure(TransportError::cancelled));
      return;
    }
    t.easy = curl_easy_init();
    if (t.easy == nullptr) {
      t.promise.set_value(Outcome::failure(std::make_error_code(std::errc::not_enough_memory)));
      return;
    }
    configure(t);
    t.lastActivity = SteadyClock::now();
    if (const CURLMcode added = curl_multi_add_handle(multi_, t.easy); added != CURLM_OK) {
      t.promise.set_value(Outcome::failure(TransportError::cannotConnectToHost, curl_multi_strerror(added)));
      return;
    }
    active_.emplace(t.easy, std::move(transfer));
  }

  void configure(Transfer& t) {
    CURL* easy = t.easy;
    const HttpRequest& request = t.request;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP09_ALLOWED, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, loopbackHosts);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.totalTimeout.count()));
    // A declared length over the cap is refused before the body starts; undeclared (chunked) bodies
    // are counted in onBody.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.cap));
    if (!settings_.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, settings_.caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorText);

    if (request.method == "GET" && request.body.empty()) {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
      if (request.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
      } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      }
      if (!request.body.empty() || request.method == "POST" || request.method == "PUT" ||
          request.method == "PATCH") {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
      }
    }

    for (const auto& [name, value] : request.headers) {
      if (headerNameEquals(name, "Expect")) continue;
      // "Name;" is curl's spelling of a header sent with an empty value ("Name:" would remove it).
      const std::string line = value.empty() ? name + ";" : name + ": " + value;
      t.headerList = curl_slist_append(t.headerList, line.c_str());
    }
    // Without this, curl holds back bodies over 1 KiB for a second waiting for "100 Continue".
    t.headerList = curl_slist_append(t.headerList, "Expect:");
    if (!settings_.sdkHeader && !request.header("Accept"))
      t.headerList = curl_slist_append(t.headerList, "Accept:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headerList);

    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  }

  void collectFinished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      const auto found = active_.find(message->easy_handle);
      if (found == active_.end()) continue;
      complete(*found->second, message->data.result);
    }
  }

  void complete(Transfer& t, CURLcode result) {
    if (result != CURLE_OK) {
      const std::string detail = t.errorText[0] != '\0' ? t.errorText : curl_easy_strerror(result);
      fail(t, errorFor(result, t), detail);
      return;
    }
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 100 || status > 999) {
      fail(t, TransportError::badServerResponse, "no HTTP status");
      return;
    }
    auto transfer = detach(t);
    TransportResponse response(static_cast<int>(status), std::move(transfer->body));
    response.headers = std::move(transfer->headers);
    transfer->promise.set_value({std::move(response), {}, {}});
  }

  void fail(Transfer& t, TransportError error, const std::string& detail) {
    auto transfer = detach(t);
    transfer->promise.set_value(Outcome::failure(error, detail));
  }

  // Takes the transfer out of the multi handle and the active list; the caller settles its promise.
  std::shared_ptr<Transfer> detach(Transfer& t) {
    curl_multi_remove_handle(multi_, t.easy);
    const auto found = active_.find(t.easy);
    auto transfer = std::move(found->second);
    active_.erase(found);
    return transfer;
  }

  // Stop requests of transfers curl is not currently reading (waiting for a connection slot, for
  // instance) and idle deadlines, measured here because curl's low-speed limit counts whole seconds.
  void sweep() {
    const auto now = SteadyClock::now();
    std::vector<std::pair<Transfer*, TransportError>> ended;
    for (auto& [easy, transfer] : active_) {
      if (transfer->stopRequested) {
        ended.emplace_back(transfer.get(), TransportError::cancelled);
      } else if (transfer->connected && now - transfer->lastActivity >= transfer->idleTimeout) {
        ended.emplace_back(transfer.get(), TransportError::timedOut);
      }
    }
    for (auto [transfer, error] : ended) {
      fail(*transfer, error, error == TransportError::timedOut ? "no data within the idle time-out" : "");
    }
  }

  int pollTimeoutMs() const {
    auto wait = std::chrono::milliseconds(longestPollMs);
    const auto now = SteadyClock::now();
    for (const auto& [easy, transfer] : active_) {
      if (!transfer->connected) continue;
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(transfer->lastActivity + transfer->idleTimeout - now);
      wait = std::clamp(left, std::chrono::milliseconds(0), wait);
    }
    return static_cast<int>(wait.count());
  }

  TransportSettings settings_;
  CURLM* multi_ = nullptr;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Transfer>> incoming_;              // guarded by mutex_
  bool stopping_ = false;                                        // guarded by mutex_
  std::unordered_map<CURL*, std::shared_ptr<Transfer>> active_;  // worker only
  std::thread worker_;
};

URLSessionTransport::URLSessionTransport() : URLSessionTransport(TransportSettings{}) {}

URLSessionTransport::URLSessionTransport(TransportSettings settings)
    : session_(std::make_shared<Session>(std::move(settings))) {}

TransportResponse URLSessionTransport::send(const HttpRequest& request, std::stop_token stop) {
  // Keeps the session alive for the whole call even if this copy is replaced meanwhile.
  const std::shared_ptr<Session> session = session_;
  return session->send(request, std::move(stop));
}

const TransportSettings& URLSessionTransport::settings() const noexcept { return session_->settings(); }

}  // namespace beaconry
