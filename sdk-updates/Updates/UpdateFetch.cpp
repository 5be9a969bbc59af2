// UpdateFetch: libcurl with the SDK's shared set-up.
#include "Updates/UpdateFetch.h"

#include <curl/curl.h>

#include <memory>

#include "Transport/CurlSupport.h"

namespace beaconry {
namespace {

// Runs one blocking libcurl GET and turns everything that can end it into a single FetchOutcome.
// fetch refuses an unfit address before any handle exists, then hands libcurl a Transfer on its
// own stack, which the two callbacks share until curl_easy_perform returns. receive counts bytes
// and feeds the sink, noting in the Transfer why it stopped; progress only polls the cancel flag.
// Afterwards fetch reads that note before libcurl's own result code.
struct Transfer {
  const FetchRules& rules;
  const std::function<int(std::string_view)>& sink;
  const std::atomic<bool>& cancel;
  std::uint64_t received = 0;
  FetchOutcome stopped = FetchOutcome::ok;
  int sinkError = 0;
  CURL* handle = nullptr;
};

size_t receive(char* data, size_t size, size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  const size_t bytes = size * count;
  // Only a 200's body is kept; a refusal's body is read and dropped.
  long status = 0;
  curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return bytes;
  // The subtraction cannot wrap, because received never passes maxBytes. With maxBytes 10 and 8
  // received, a piece of 2 is accepted and a piece of 3 ends the transfer before the sink sees it.
  if (bytes > transfer.rules.maxBytes - transfer.received) {
    transfer.stopped = FetchOutcome::tooLarge;
    return 0;
  }
  transfer.received += bytes;
  if (const int error = transfer.sink(std::string_view(data, bytes))) {
    transfer.stopped = FetchOutcome::sinkFailed;
    transfer.sinkError = error;
    return 0;
  }
  return bytes;
}

// A nonzero return makes curl_easy_perform end with CURLE_ABORTED_BY_CALLBACK, which fetch reports
// as cancelled.
int progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(context)->cancel.load() ? 1 : 0;
}

}  // namespace

bool isLoopbackHost(std::string_view host) {
  // libcurl gives an IPv6 host in brackets.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

bool isFetchableAddress(const std::string& url) {
  const auto scheme = urlPart(url, CURLUPART_SCHEME);
  if (scheme == "https") return true;
  return scheme == "http" && isLoopbackHost(urlPart(url, CURLUPART_HOST).value_or(""));
}

FetchResult fetch(const std::string& url, const FetchRules& rules,
                  const std::function<int(std::string_view piece)>& sink, const std::atomic<bool>& cancel) {
  if (!isFetchableAddress(url)) return {FetchOutcome::refusedAddress};
  initialiseCurlOnce();
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
  if (!handle) return {FetchOutcome::failed};
  Transfer transfer{rules, sink, cancel};
  transfer.handle = handle.get();
  // Unencrypted redirects are followed only for a loopback origin, which is what admitted http at all.
  const bool plain = urlPart(url, CURLUPART_SCHEME) == "http";
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, plain ? "http,https" : "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, plain ? "http,https" : "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, rules.maxRedirects);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(rules.timeout.count()));
  curl_easy_setopt(h, CURLOPT_NOPROXY, loopbackHosts);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &receive);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  // libcurl calls the progress function only with this set to 0; without it the cancel flag would
  // never be read.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  const CURLcode result = curl_easy_perform(h);
  // Checked first: a callback that returns 0 for a non-empty piece surfaces as a libcurl write
  // error, which the checks below would flatten to failed.
  if (transfer.stopped != FetchOutcome::ok) return {transfer.stopped, 0, transfer.sinkError};
  if (result == CURLE_ABORTED_BY_CALLBACK) return {FetchOutcome::cancelled};
  if (result != CURLE_OK) return {FetchOutcome::failed};
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  char* effective = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
  // The address reached after redirects is known only now, when the sink may already hold the
  // body, so callers may use the pieces only on ok.
  if (!effective || !isFetchableAddress(effective)) return {FetchOutcome::refusedAddress, status};
  if (status != 200) return {FetchOutcome::status, status};
  return {FetchOutcome::ok, status};
}

}  // namespace beaconry
