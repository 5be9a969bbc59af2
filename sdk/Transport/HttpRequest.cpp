// HttpRequest: header lookup and replacement that keep the order headers were set in.
#include "Transport/HttpRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace beaconry {
namespace {

// Searches and edits a request's header list by linear scan, and reads the path out of a URL.
// Lookup, replacement and removal share one ASCII-only case fold, so they agree on which names are
// the same whatever the locale. The path reader makes its own libcurl parser per call and keeps no
// state.
char lowerAscii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool headerNameEquals(std::string_view a, std::string_view b) noexcept {
  // The sizes must match first: std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

void HttpRequest::setHeader(std::string_view name, std::string value) {
  auto first = std::find_if(headers.begin(), headers.end(),
                            [&](const Header& h) { return headerNameEquals(h.first, name); });
  if (first == headers.end()) {
    headers.emplace_back(std::string(name), std::move(value));
    return;
  }
  // Only the value changes, so the name keeps its first spelling: setting "a" to 9 in A: 1, B: 2,
  // a: 3 leaves A: 9, B: 2.
  first->second = std::move(value);
  headers.erase(std::remove_if(std::next(first), headers.end(),
                               [&](const Header& h) { return headerNameEquals(h.first, name); }),
                headers.end());
}

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (headerNameEquals(key, name)) return value;
  }
  return std::nullopt;
}

void HttpRequest::removeHeader(std::string_view name) {
  std::erase_if(headers, [&](const Header& h) { return headerNameEquals(h.first, name); });
}

std::optional<std::string> urlPath(std::string_view url, bool percentDecoded) {
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  char* path = nullptr;
  // Decoding turns "/a%2Fb" into "/a/b", after which an escaped slash looks like a separator.
  if (curl_url_get(parsed.get(), CURLUPART_PATH, &path, percentDecoded ? CURLU_URLDECODE : 0) != CURLUE_OK ||
      path == nullptr) {
    return std::nullopt;
  }
  std::string out(path);
  curl_free(path);
  return out;
}

}  // namespace beaconry
