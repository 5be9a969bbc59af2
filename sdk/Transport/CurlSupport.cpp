// CurlSupport: the global set-up and URL parts.
#include "Transport/CurlSupport.h"

#include <memory>
#include <new>
#include <stdexcept>

namespace beaconry {

// Runs libcurl's global set-up through a function-local static, so concurrent first callers wait
// for one run and a failure is thrown again on every later call; URL parts are read with a parser
// made and freed per call.
void initialiseCurlOnce() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (result != CURLE_OK) throw std::runtime_error("libcurl cannot be initialised");
}

std::optional<std::string> urlPart(const std::string& url, CURLUPart part) {
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (!parsed) throw std::bad_alloc();
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* text = nullptr;
  if (curl_url_get(parsed.get(), part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string value(text);
  // libcurl allocated this text, so it is copied first and then released with curl_free.
  curl_free(text);
  return value;
}

}  // namespace beaconry
