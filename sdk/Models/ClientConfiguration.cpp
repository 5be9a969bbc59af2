// ClientConfiguration: the endpoint checks, on libcurl's URL parser.
#include "Models/ClientConfiguration.h"

#include <curl/curl.h>

#include <memory>
#include <optional>

#include "Support/Errors.h"

namespace beaconry {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// A part of the URL; nothing when the URL does not have it. An empty part (a bare "?") is present.
std::optional<std::string> part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK) return std::nullopt;
  std::string out = text != nullptr ? text : "";
  curl_free(text);
  return out;
}

[[noreturn]] void refuse(const char* why) { raise(ClientError::invalidEndpoint, why); }

}  // namespace

ClientConfiguration::ClientConfiguration(std::string endpoint, std::string publicKey, bool allowLocalhost)
    : endpoint_(std::move(endpoint)), publicKey_(std::move(publicKey)) {
  // libcurl reads a C string: a NUL would hide whatever follows it from every check.
  if (endpoint_.find('\0') != std::string::npos) refuse("endpoint holds a NUL");
  Url url(curl_url());
  if (!url) refuse("no URL handle");
  // Unsupported schemes still parse so that the scheme check below refuses them; the path is kept as
  // written so that "/a/.." is not quietly turned into "/".
  if (curl_url_set(url.get(), CURLUPART_URL, endpoint_.c_str(),
                   CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) != CURLUE_OK) {
    refuse("endpoint is not a URL");
  }
  // libcurl lower-cases the scheme; the comparison is with the text as written.
  const std::string scheme = endpoint_.substr(0, endpoint_.find(':'));
  const std::string host = part(url.get(), CURLUPART_HOST).value_or("");

  const bool loopback = allowLocalhost && scheme == "http" &&
                        (host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]");
  if (scheme != "https" && !loopback) refuse("scheme");
  // Every request of a configuration without a host would fail.
  if (host.empty()) refuse("no host");
  if (part(url.get(), CURLUPART_USER)) refuse("user name");
  if (part(url.get(), CURLUPART_PASSWORD)) refuse("password");
  if (part(url.get(), CURLUPART_QUERY)) refuse("query");
  // libcurl drops an empty fragment; a "#" anywhere still starts one.
  if (part(url.get(), CURLUPART_FRAGMENT) || endpoint_.find('#') != std::string::npos) refuse("fragment");
  const std::string path = part(url.get(), CURLUPART_PATH).value_or("");
  if (!path.empty() && path != "/") refuse("path");
  if (publicKey_.empty() || publicKey_.size() > 100) refuse("project key length");
}

std::string ClientConfiguration::url(std::string_view path) const {
  std::string out = endpoint_;
  if (!out.empty() && out.back() == '/') out.pop_back();
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  out.push_back('/');
  out.append(path);
  return out;
}

}  // namespace beaconry
