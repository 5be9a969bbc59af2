// RequestSigner: the canonical text line by line, the headers, and signatures checked apart from our code.
#include "Identity/RequestSigner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/TestSupport.h"

namespace beaconry {
namespace {

// Written in upper case on purpose for the tests below: the canonical text must carry it in lower
// case.
const Uuid installation = *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

// Keeps the fraction of a second, so that dropping it is left to the signer. A time of 1.9 becomes
// about 1,900,000,000 ns and must still be signed as "1".
Date at(double seconds) {
  return Date{std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds))};
}

// Keeps empty lines and whatever follows the last newline, so "a\n\nb" gives "a", "" and "b". The
// row without a URL needs this: its path line is empty but must still count as a line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

// The query and fragment are absent from the path line, and .75 s is cut off and not rounded up.
TEST(RequestSigner, CanonicalTextOfAPostWithQueryAndFragment) {
  HttpRequest request("POST", "https://t.example/api/v1/installations?retry=1#top");
  request.body = R"({"schemaVersion":1})";
  EXPECT_EQ(RequestSigner::canonicalText(request, installation, at(1'700'000'000.75)),
            "BEACONRY-SIG-1\nPOST\n/api/v1/installations\ne621e1f8-c36c-495a-93fc-0c247a3e6e5f\n1700000000\n"
            "DpVhz7g9UJkKEDs4lv4kmhH-J_oomFRIGH-T7BIRbXI");
}

TEST(RequestSigner, EachLineFollowsItsRule) {
  const struct {
    const char* what;
    const char* method;
    const char* url;
    const char* body;
    double now;
    // Index into the split text, from 0: the fixed tag, method, path, installation, whole seconds
    // and a line that depends on the body.
    std::size_t line;
    const char* expected;
  } cases[] = {
      {"lower-case method", "post", "https://t.example/a", "", 1, 1, "POST"},
      {"mixed-case method", "pAtCh", "https://t.example/a", "", 1, 1, "PATCH"},
      {"no method", "", "https://t.example/a", "", 1, 1, "GET"},
      {"percent-decoded path", "GET", "https://t.example/api/a%20b%2Fc?q=%20", "", 1, 2, "/api/a b/c"},
      {"endpoint with a path", "GET", "https://t.example/base/api/v2/batch", "", 1, 2, "/base/api/v2/batch"},
      {"no URL", "GET", "", "", 1, 2, ""},
      {"1.9 s", "GET", "", "", 1.9, 4, "1"},
      {"1.0 s", "GET", "", "", 1.0, 4, "1"},
      {"0.5 s", "GET", "", "", 0.5, 4, "0"},
      {"empty body", "GET", "", "", 1, 5, "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU"},
  };
  for (const auto& c : cases) {
    HttpRequest request(c.method, c.url);
    request.body = c.body;
    const auto lines = linesOf(RequestSigner::canonicalText(request, installation, at(c.now)));
    // An assertion that ends the test, since the indexing below would run past the end if lines
    // were missing.
    ASSERT_EQ(lines.size(), 6u) << c.what;
    EXPECT_EQ(lines[0], "BEACONRY-SIG-1");
    EXPECT_EQ(lines[c.line], c.expected) << c.what;
  }
}

// Body, URL and time are the same on both sides, so only the installation id, which differs in its
// last digits, can make the texts differ.
TEST(RequestSigner, DifferentInstallationsGiveDifferentTexts) {
  const HttpRequest request("POST", "https://t.example/api/v2/batch");
  const Uuid other = *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E60");
  EXPECT_NE(RequestSigner::canonicalText(request, installation, at(5)),
            RequestSigner::canonicalText(request, other, at(5)));
}

TEST(RequestSigner, SignSetsTheTimestampOfTheSignedTextAndAVerifiableSignature) {
  const DeviceKey key = DeviceKey::generate();
  HttpRequest request("post", "https://t.example/api/v2/batch");
  request.body = "[]";
  // A stale value under a lower-case name: signing has to replace it. Adding a second header would
  // leave two that match when case is ignored, and the count below would be 2.
  request.setHeader("x-beaconry-timestamp", "stale");
  RequestSigner::sign(request, installation, key, at(1'700'000'123.9));

  // Built again from the same inputs after signing, so the signature is checked against a text
  // that did not come out of sign itself.
  const std::string text = RequestSigner::canonicalText(request, installation, at(1'700'000'123.9));
  EXPECT_EQ(request.header(timestampHeaderName), linesOf(text)[4]);
  EXPECT_EQ(request.header(timestampHeaderName), "1700000123");
  EXPECT_EQ(std::count_if(request.headers.begin(), request.headers.end(),
                          [](const auto& h) { return headerNameEquals(h.first, timestampHeaderName); }),
            1);
  // The method is upper-cased in the signed text only; the request keeps "post".
  EXPECT_EQ(request.method, "post") << "signing must not change what is sent";

  // The openssl command verifies the signature over the canonical text with nothing of ours in the way.
  if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl command";
  test::TemporaryFolder folder;
  // The stream is a temporary that closes at the end of the statement, so openssl finds complete
  // files. Binary mode keeps the bytes unchanged.
  const auto write = [&](const char* name, std::span<const std::uint8_t> bytes) {
    std::ofstream(folder.path() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  write("key.der", *base64Decode(key.publicKey()));
  write("signature.der", *base64Decode(*request.header(signatureHeaderName)));
  write("text", asBytes(text));
  // One extra character makes a text that the signature must not match. Without this check, a
  // command that accepted anything would pass.
  write("other", asBytes(text + "x"));
  // Changing into the folder first lets the command use bare file names; the text to check is
  // appended by each call.
  const std::string verify =
      "cd '" + folder.path().string() +
      "' && openssl dgst -sha256 -keyform DER -verify key.der -signature signature.der ";
  EXPECT_EQ(std::system((verify + "text >out 2>&1").c_str()), 0);
  std::ifstream out(folder.path() / "out");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out), {}), "Verified OK\n");
  EXPECT_NE(std::system((verify + "other >/dev/null 2>&1").c_str()), 0);
}

TEST(RequestSigner, AKeyThatCannotBeRebuiltSignsNothing) {
  HttpRequest request("GET", "https://t.example/api/v2/surveys");
  // Building the key succeeds; it is only its use in sign that fails.
  const DeviceKey foreign{DeviceKey::Storage::secureEnclave, ByteVector(32, 7)};
  EXPECT_EQ(test::thrownCode([&] { RequestSigner::sign(request, installation, foreign, at(9)); }),
            DeviceKeyError::unavailable);
  // The timestamp is set before the key is used, so a failed signing leaves the request with a new
  // timestamp but no signature. A caller cannot assume that the request is unchanged after the
  // error.
  EXPECT_EQ(request.header(timestampHeaderName), "9");
  EXPECT_FALSE(request.header(signatureHeaderName));
}

}  // namespace
}  // namespace beaconry
