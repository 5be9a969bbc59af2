// ClientConfiguration: the endpoint and key checks, each row one acceptance or refusal.
#include "Models/ClientConfiguration.h"

#include <gtest/gtest.h>

#include "Support/Errors.h"

namespace beaconry {
namespace {

// Checks which endpoints and keys a ClientConfiguration takes, and how it builds request
// addresses. The constructor does the checking and refuses by throwing, so accepted() turns that
// into a yes or no for the tables. On the way it also checks that accepted values are kept
// unchanged and that each refusal carries the same error code.
bool accepted(const std::string& endpoint, const std::string& key, bool allowLocalhost) {
  try {
    ClientConfiguration configuration(endpoint, key, allowLocalhost);
    // Nothing is normalised.
    EXPECT_EQ(configuration.endpoint(), endpoint);
    EXPECT_EQ(configuration.publicKey(), key);
    return true;
  } catch (const std::system_error& e) {
    // A refusal for another reason fails the test, even in a row that expects a refusal.
    EXPECT_EQ(e.code(), ClientError::invalidEndpoint) << endpoint;
    return false;
  }
}

TEST(ClientConfiguration, EndpointTable) {
  struct Case {
    const char* endpoint;
    bool allowLocalhost;
    bool accepted;
  };
  const Case cases[] = {
      {"https://h:8443/", false, true},
      {"https://h", false, true},
      {"https://service.example.com/", false, true},
      {"https://h/api", false, false},
      {"https://h/api/", false, false},
      {"https://h/a/..", false, false},
      {"http://localhost/", false, false},
      {"http://localhost/", true, true},
      {"http://localhost:8080", true, true},
      {"http://127.0.0.1:9000/", false, false},
      {"http://127.0.0.1:9000/", true, true},
      {"http://[::1]:9000/", false, false},
      {"http://[::1]:9000/", true, true},
      {"http://::1/", true, false},  // not a URL: an IPv6 host needs its brackets
      {"http://127.0.0.2/", true, false},
      {"http://h/", true, false},
      {"https://h/?q=1", false, false},
      {"https://h/?", false, false},
      {"https://h/#top", false, false},
      {"https://h/#", false, false},
      {"https://user@h/", false, false},
      {"https://@h/", false, false},
      {"https://:secret@h/", false, false},
      {"https://user:secret@h/", false, false},
      {"http://localhost/?q=1", true, false},
      {"http://127.0.0.1/#f", true, false},
      {"http://user@localhost/", true, false},
      {"http://user:pw@[::1]/", true, false},
      {"https:///", false, false},  // no host: every request would fail
      {"https://", false, false},
      {"HTTPS://h/", false, false},
      {"ftp://h/", false, false},
      {"h/", false, false},
      {"", false, false},
      {"https://h /", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(accepted(c.endpoint, "key", c.allowLocalhost), c.accepted)
        << c.endpoint << (c.allowLocalhost ? " (localhost allowed)" : "");
  }
  EXPECT_FALSE(accepted(std::string("https://h/\0@evil/", 17), "key", false));
}

TEST(ClientConfiguration, KeyIsOneToOneHundredBytes) {
  std::string euro34;
  for (int i = 0; i < 34; ++i) euro34 += "€";
  // The euro sign takes 3 bytes in UTF-8, so 34 of them make 102 bytes. The key is refused
  // although it has far fewer than 100 characters, because the limit counts bytes.
  ASSERT_EQ(euro34.size(), 102u);
  struct Case {
    std::string key;
    bool accepted;
  };
  const Case cases[] = {
      {std::string(100, 'k'), true},
      {std::string(101, 'k'), false},
      {"", false},
      {euro34, false},
      {" k ", true},  // kept as given, blanks included
  };
  for (const auto& c : cases) EXPECT_EQ(accepted("https://h/", c.key, false), c.accepted) << c.key;
}

TEST(ClientConfiguration, RequestAddressesJoinWithOneSlash) {
  // The slash may come from the endpoint, from the path, from both or from neither; the result has
  // exactly one between them in each case.
  EXPECT_EQ(ClientConfiguration("https://h:8443/", "k").url("api/v2/batch"), "https://h:8443/api/v2/batch");
  EXPECT_EQ(ClientConfiguration("https://h", "k").url("api/v2/batch"), "https://h/api/v2/batch");
  EXPECT_EQ(ClientConfiguration("https://h/", "k").url("/api/v1/feedback"), "https://h/api/v1/feedback");
}

}  // namespace
}  // namespace beaconry
