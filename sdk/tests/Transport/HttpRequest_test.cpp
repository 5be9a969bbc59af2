// Request headers keep their order and one value per name; the reply cap follows the URL's path only.
#include <gtest/gtest.h>

#include "Transport/FeedbackTransport.h"

namespace beaconry {
namespace {

using Headers = std::vector<HttpRequest::Header>;

TEST(HttpRequest, SetHeaderReplacesInPlaceWithoutRegardToCaseAndDropsDuplicates) {
  HttpRequest request("POST", "https://example.invalid/");
  request.headers = {
      {"Accept", "a"}, {"x-beaconry-sdk", "old"}, {"Content-Type", "c"}, {"X-BEACONRY-SDK", "dup"}};
  request.setHeader(sdkHeaderName, sdkHeaderValue());
  request.setHeader("X-New", "n");
  EXPECT_EQ(
      request.headers,
      (Headers{
          {"Accept", "a"}, {"x-beaconry-sdk", "beaconry/0.2.3"}, {"Content-Type", "c"}, {"X-New", "n"}}));
  EXPECT_EQ(request.header("X-Beaconry-Sdk"), "beaconry/0.2.3");
  EXPECT_FALSE(request.header("Cookie").has_value());

  request.removeHeader("ACCEPT");
  EXPECT_EQ(request.headers.front().first, "x-beaconry-sdk");
}

TEST(HttpRequest, ReplyCapFollowsTheUrlPath) {
  constexpr std::size_t small = 16384, large = 4194304;
  const struct {
    const char* url;
    std::size_t cap;
  } cases[] = {
      {"https://svc.example/api/v1/installations/export", large},
      {"http://127.0.0.1:8080/base/api/v1/installations/export?x=1", large},
      {"https://svc.example/api/v1/installations/export/", small},
      {"https://svc.example/api/v1/installations/exports", small},
      {"https://svc.example/api/v1/installationsexport", small},
      {"https://svc.example/api/v2/batch?next=/installations/export", small},
      {"https://svc.example/api/v2/batch#/installations/export", small},
      {"https://svc.example/", small},
      {"", small},
      {"not a url", small},
  };
  for (const auto& c : cases) EXPECT_EQ(replyCap(c.url), c.cap) << c.url;
}

}  // namespace
}  // namespace beaconry
