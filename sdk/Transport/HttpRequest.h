// HttpRequest: one prepared HTTP request as the SDK hands it to a transport.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace beaconry {

// A plain value; copy and share freely. Header names compare without regard to case, as HTTP has it;
// the list keeps the order the headers were set in, which is the order they leave in.
struct HttpRequest {
  using Header = std::pair<std::string, std::string>;

  std::string method = "GET";
  // Absolute http or https URL.
  std::string url;
  std::vector<Header> headers;
  // Bytes sent as the request body; empty sends none (a POST sends "Content-Length: 0").
  std::string body;
  // Longest silence (no byte moving either way) before the request gives up; unset, the
  // transport's own setting holds.
  std::optional<std::chrono::milliseconds> timeout;
  // Largest reply body accepted, checked against a declared Content-Length before the body is read;
  // unset, the cap of the URL (replyCap) holds.
  std::optional<std::size_t> maximumReplyBytes;

  HttpRequest() = default;
  HttpRequest(std::string method, std::string url) : method(std::move(method)), url(std::move(url)) {}

  // Sets `name` to `value`: the first header of that name keeps its place and takes the value, any
  // later ones are dropped; a new name goes last.
  void setHeader(std::string_view name, std::string value);
  // The value of the first header of that name.
  std::optional<std::string> header(std::string_view name) const;
  // Drops every header of that name.
  void removeHeader(std::string_view name);
};

// True when both texts are equal ignoring ASCII case, as header names compare.
bool headerNameEquals(std::string_view a, std::string_view b) noexcept;

// The path of an absolute URL as libcurl reads it ("/" for a bare host),
// without query or fragment; percent-escapes decoded when `percentDecoded` is set. Nothing for text
// that is not an absolute URL, and for a path whose decoded form would hold a NUL.
std::optional<std::string> urlPath(std::string_view url, bool percentDecoded = false);

}  // namespace beaconry
