// FileTransfer on a libcurl easy handle: redirections are followed here, one hop per perform, so the
// installation header can be dropped when a hop leaves the first host.
#include "ModelCatalog/FileTransfer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

#include "Transport/CurlSupport.h"
#include "Transport/FeedbackTransport.h"

namespace beaconry {

namespace {

// Downloads one file over HTTP, continuing after bytes already on disk. Each hop is one
// curl_easy_perform: the header callback calls onResponse at the end of a final header block,
// which chooses where the body goes and opens the file, and the write callback hands the body to
// onData. They leave their verdict in early_ and status_, from which run builds the Outcome. The
// written count, hasher and progress counter move together, so a later transfer can resume from
// them.
bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

// Parsing with exceptions off turns malformed text into a value that is not an object.
// {"error":{"code":"link_expired"}} gives link_expired; a missing or non-string code gives
// nothing.
std::optional<std::string> refusalCode(std::string_view body) noexcept {
  try {
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto error = json.find("error");
    if (error == json.end() || !error->is_object()) return std::nullopt;
    const auto code = error->find("code");
    if (code == error->end() || !code->is_string()) return std::nullopt;
    return code->get<std::string>();
  } catch (...) {
    // A body that is not the service's error object has no code.
    return std::nullopt;
  }
}

// The dash keeps offsets with the same leading digits apart: offset 100 accepts "bytes
// 100-999/1000" but not "bytes 1000-1999/2000".
bool rangeContinues(std::string_view contentRange, std::int64_t offset) {
  return contentRange.starts_with("bytes " + std::to_string(offset) + "-");
}

// What one request/response exchange has seen; a redirection starts a new one.
struct FileTransfer::Hop {
  // The curl callbacks get a single user pointer, so the hop carries both the handle and the
  // transfer; it owns neither.
  CURL* easy = nullptr;
  bool redirectsLeft = true;
  // Chosen by onResponse and obeyed by onData: none and discard drop the bytes, error keeps them
  // for refusalCode, file writes them.
  enum class Body { none, file, error, discard } body = Body::none;
  bool following = false;
  bool hasLocation = false;
  std::string contentRange;
  std::stop_token stop;
  FileTransfer* transfer = nullptr;
};

// The hasher must already have taken the first `written` bytes of the destination, because a 206
// continues from both.
FileTransfer::FileTransfer(std::filesystem::path destination, std::int64_t expected, ProgressCounter& counter,
                           Sha256Stream hasher, std::int64_t written)
    : destination_(std::move(destination)),
      expected_(expected),
      counter_(counter),
      hasher_(std::move(hasher)),
      written_(written) {}

FileTransfer::~FileTransfer() { closeHandle(); }

// Flushes to the device before closing. Runs after each perform and again in the destructor, where
// -1 makes it do nothing.
void FileTransfer::closeHandle() noexcept {
  if (handle_ < 0) return;
  ::fsync(handle_);
  ::close(handle_);
  handle_ = -1;
}

// Returning false makes curl abort the transfer; early_ then holds the reason.
bool FileTransfer::onResponse(Hop& hop, long status) {
  // A redirect without a Location, or one past the hop limit, falls through and ends as a refusal
  // with its own status.
  if (isRedirect(status) && hop.hasLocation && hop.redirectsLeft) {
    hop.following = true;
    hop.body = Hop::Body::discard;
    return true;
  }
  status_ = status;
  // A 200 carries the whole file even when a range was asked for. After resuming at 400, the
  // counter drops by 400, the digest starts anew and the file is truncated.
  if (status == 200) {
    if (written_ > 0) counter_.add(-written_);
    written_ = 0;
    hasher_ = Sha256Stream();
    handle_ = ::open(destination_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (handle_ < 0) {
      early_ = Outcome::Kind::storage;
      return false;
    }
    hop.body = Hop::Body::file;
    return true;
  }
  if (status == 206) {
    // A range that starts anywhere but our offset would splice foreign bytes into the file.
    if (!rangeContinues(hop.contentRange, written_)) {
      // Reported as 416 so that fetch deletes the staged file and asks again from zero.
      status_ = 416;
      hop.body = Hop::Body::error;
      return true;
    }
    handle_ = ::open(destination_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // Cuts off any tail the hasher has not seen, then moves to the end, where the next byte
    // belongs.
    if (handle_ < 0 || ::ftruncate(handle_, written_) != 0 || ::lseek(handle_, 0, SEEK_END) < 0) {
      early_ = Outcome::Kind::storage;
      return false;
    }
    hop.body = Hop::Body::file;
    return true;
  }
  hop.body = Hop::Body::error;
  return true;
}

std::size_t FileTransfer::onData(Hop& hop, const char* data, std::size_t length) {
  switch (hop.body) {
    case Hop::Body::none:
    case Hop::Body::discard:
      return length;
    case Hop::Body::error: {
      // The excess is dropped but the full length is still returned, since a smaller count would
      // make curl fail the transfer.
      const std::size_t room = errorBodyLimit - errorBody_.size();
      errorBody_.append(data, std::min(room, length));
      return length;
    }
    case Hop::Body::file:
      break;
  }
  // Tested before writing: with 1000 expected and 990 written, a chunk of 10 passes and one of 11
  // is refused whole.
  if (written_ + static_cast<std::int64_t>(length) > expected_) {
    early_ = Outcome::Kind::oversize;
    return 0;
  }
  std::size_t done = 0;
  while (done < length) {
    const ssize_t wrote = ::write(handle_, data + done, length - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // What did reach the file stays counted, so a resume continues after it.
      if (done > 0) {
        hasher_.update({reinterpret_cast<const std::uint8_t*>(data), done});
        written_ += static_cast<std::int64_t>(done);
        counter_.add(static_cast<std::int64_t>(done));
      }
      early_ = Outcome::Kind::storage;
      return 0;
    }
    done += static_cast<std::size_t>(wrote);
  }
  hasher_.update({reinterpret_cast<const std::uint8_t*>(data), length});
  written_ += static_cast<std::int64_t>(length);
  counter_.add(static_cast<std::int64_t>(length));
  return length;
}

FileTransfer::Outcome FileTransfer::run(FileRequest request, const TransferSettings& settings,
                                        std::stop_token stop) {
  initialiseCurlOnce();
  const std::optional<std::string> firstHost = urlPart(request.url, CURLUPART_HOST);
  for (int redirects = 0;; ++redirects) {
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) return {Outcome::Kind::failed, 0, std::nullopt, CURLE_OUT_OF_MEMORY, false};
    Hop hop;
    hop.easy = easy.get();
    hop.redirectsLeft = redirects < maximumRedirects;
    hop.stop = stop;
    hop.transfer = this;
    errorBody_.clear();
    status_ = 0;

    curl_slist* headers = nullptr;
    const auto addHeader = [&headers](const std::string& line) {
      headers = curl_slist_append(headers, line.c_str());
    };
    addHeader("User-Agent: " + request.userAgent);
    // Size, range offsets and digest all count the file's own bytes, so the body must not arrive
    // compressed.
    addHeader("Accept-Encoding: identity");
    addHeader(std::string(sdkHeaderName) + ": " + sdkHeaderValue());
    if (request.installationId) addHeader("X-Beaconry-Installation: " + *request.installationId);
    // With 400 bytes written this asks for "bytes=400-"; at zero no range is sent.
    if (written_ > 0) addHeader("Range: bytes=" + std::to_string(written_) + "-");
    // curl adds these unless told not to; the request carries exactly the headers above.
    addHeader("Accept:");
    // curl keeps only the pointer, so the list must live until perform has returned.
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers,
                                                                                 &curl_slist_free_all);

    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    // Redirect targets pass through this option too, so a hop to another scheme fails.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_HTTP09_ALLOWED, 0L);
    // Transfers run on worker threads, where curl's signal-based timeouts must not be used.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.idleTimeout.count()));
    // Counts for each hop separately, as each is a perform of its own.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.totalTimeout.count()));
    // Less than one byte per second over the idle time ends the transfer. curl takes whole
    // seconds: 2500 ms becomes 2, and 400 ms would become 0, which switches the check off, hence
    // the minimum of 1.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                     std::max(1L, static_cast<long>(settings.idleTimeout.count() / 1000)));
    curl_easy_setopt(e, CURLOPT_MAXCONNECTS, settings.maxHostConnections);
    curl_easy_setopt(e, CURLOPT_NOPROXY, loopbackHosts);
    // Large reads keep the per-chunk work (write, digest, progress) from dominating a fast link.
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024);
    if (!settings.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, settings.caFile.c_str());

    curl_easy_setopt(e, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(
        e, CURLOPT_HEADERFUNCTION,
        +[](char* data, std::size_t size, std::size_t count, void* user) -> std::size_t {
          auto& h = *static_cast<Hop*>(user);
          const std::size_t length = size * count;
          const std::string_view line(data, length);
          // A status line opens a new header block, for example after an interim response, and
          // fields of the previous block must not carry over.
          if (line.starts_with("HTTP/")) {
            h.hasLocation = false;
            h.contentRange.clear();
            return length;
          }
          if (startsWithNoCase(line, "location:")) h.hasLocation = !trimmed(line.substr(9)).empty();
          if (startsWithNoCase(line, "content-range:"))
            h.contentRange = std::string(trimmed(line.substr(14)));
          // The blank line ends the block, so Location and Content-Range have been seen whatever
          // their order, and no body byte has come yet.
          if (line != "\r\n" && line != "\n") return length;
          long status = 0;
          curl_easy_getinfo(h.easy, CURLINFO_RESPONSE_CODE, &status);
          if (status >= 100 && status < 200) return length;
          return h.transfer->onResponse(h, status) ? length : 0;
        });
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(
        e, CURLOPT_WRITEFUNCTION,
        +[](char* data, std::size_t size, std::size_t count, void* user) -> std::size_t {
          auto& h = *static_cast<Hop*>(user);
          return h.transfer->onData(h, data, size * count);
        });
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &hop);
    curl_easy_setopt(
        e, CURLOPT_XFERINFOFUNCTION, +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
          // curl calls this about once a second even when no data moves, so a stop also ends a
          // stalled transfer.
          return static_cast<Hop*>(user)->stop.stop_requested() ? 1 : 0;
        });

    const CURLcode result = curl_easy_perform(e);
    // Read before closeHandle resets the descriptor; the completed case below needs it.
    const bool fileOpen = handle_ >= 0;
    closeHandle();

    // Goes before the curl result, which would show a callback's refusal as a write error and so
    // as a network failure to retry.
    if (early_) return {*early_, status_, std::nullopt, 0, false};
    if (result != CURLE_OK) {
      Outcome outcome{Outcome::Kind::failed, status_, std::nullopt, result, false};
      outcome.stopped = stop.stop_requested() || result == CURLE_ABORTED_BY_CALLBACK;
      if (result == CURLE_PARTIAL_FILE) outcome.networkCode = connectionLost;
      return outcome;
    }
    if (hop.following) {
      char* next = nullptr;
      // curl gives the target resolved against the current URL, so a relative Location works. The
      // text belongs to the handle, which is freed at the end of this pass, hence the copy.
      if (curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next != nullptr) {
        std::string target(next);
        // Compared with the first host, not the previous hop's. Once dropped, the identifier stays
        // off even if a later hop returns there.
        if (urlPart(target, CURLUPART_HOST) != firstHost) request.installationId.reset();
        request.url = std::move(target);
        if (stop.stop_requested())
          return {Outcome::Kind::failed, 0, std::nullopt, CURLE_ABORTED_BY_CALLBACK, true};
        continue;
      }
      long status = 0;
      curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
      return {Outcome::Kind::refused, status, std::nullopt, 0, false};
    }
    // Completed says only that the body ended without error; fetch still checks size and digest.
    if ((status_ == 200 || status_ == 206) && fileOpen)
      return {Outcome::Kind::completed, status_, std::nullopt, 0, false};
    return {Outcome::Kind::refused, status_, refusalCode(errorBody_), 0, false};
  }
}

}  // namespace beaconry
