// The libcurl transport against the loopback fake service: reply caps, statuses and redirections,
// the headers that leave, every failure kind, stops, the per-host connection limit and HTTPS.
#include "Transport/URLSessionTransport.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <future>
#include <thread>

#include "Support/Errors.h"
#include "support/FakeService.h"
#include "support/RawListener.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

using namespace std::chrono_literals;
using test::FakeService;
using test::Gate;
using test::RawListener;
using test::Reply;
using test::thrownCode;

// Limits no healthy loopback exchange comes near, even in a sanitizer build on a busy machine, yet a
// hang still fails within seconds. Cases about time-outs set their own short ones.
TransportSettings testSettings() {
  TransportSettings settings;
  settings.connectTimeout = 5s;
  settings.idleTimeout = 5s;
  settings.totalTimeout = 10s;
  return settings;
}

// A body whose bytes differ from place to place, so a shifted or truncated copy shows.
std::string patternedBody(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return body;
}

// For cases that read megabytes in small pieces: under a sanitizer on a busy machine the whole
// exchange took longer than testSettings allow, and the time-out then beat the cap to the answer.
// Only silence ends these; a hang still fails within the idle limit.
TransportSettings unhurriedSettings() {
  TransportSettings settings = testSettings();
  settings.idleTimeout = 30s;
  settings.totalTimeout = std::chrono::hours(1);
  return settings;
}

TEST(URLSessionTransport, RepliesUpToTheirCapArriveWholeAndOneByteMoreFails) {
  constexpr std::size_t small = 16384, large = 4194304;
  const struct {
    const char* path;
    std::size_t size;
    bool chunked;
    bool accepted;
  } cases[] = {
      {"/api/v2/batch", small, false, true},
      {"/api/v2/batch", small + 1, false, false},
      {"/api/v2/batch", small, true, true},
      {"/api/v2/batch", small + 1, true, false},
      {"/api/v1/installations/export", small + 1, false, true},
      {"/api/v1/installations/export", large, false, true},
      {"/api/v1/installations/export", large + 1, false, false},
      {"/api/v1/installations/export", large + 1, true, false},
  };
  FakeService service;
  URLSessionTransport transport(unhurriedSettings());
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << " " << c.size << (c.chunked ? " chunked" : ""));
    Reply reply = Reply::json(200, patternedBody(c.size));
    reply.chunked = c.chunked;
    reply.pieceBytes = c.chunked ? 4096 : 0;
    service.on(c.path, reply);
    const HttpRequest request("GET", service.url(c.path));
    if (c.accepted) {
      const TransportResponse response = transport.send(request);
      EXPECT_EQ(response.status, 200);
      EXPECT_TRUE(response.body == reply.body) << "body of " << response.body.size() << " bytes";
    } else {
      EXPECT_EQ(thrownCode([&] { transport.send(request); }), TransportError::dataLengthExceedsMaximum);
    }
  }
}

TEST(URLSessionTransport, ARequestsOwnCapReplacesTheURLsAndHeadersArriveLowerCased) {
  FakeService service;
  URLSessionTransport transport(testSettings());
  Reply reply = Reply::json(200, patternedBody(20'000));
  reply.headers = {{"ETag", "\"v1\""}, {"X-Mixed-Case", " padded  "}, {"x-twice", "a"}, {"X-Twice", "b"}};
  service.on("/api/v2/batch", reply);
  HttpRequest request("GET", service.url("/api/v2/batch"));
  // Larger than the path's own 16 KiB cap: the request's cap is the one that holds.
  request.maximumReplyBytes = 20'000;
  const TransportResponse response = transport.send(request);
  EXPECT_EQ(response.body.size(), 20'000u);
  EXPECT_EQ(response.headers.at("etag"), "\"v1\"");
  EXPECT_EQ(response.headers.at("x-mixed-case"), "padded");
  EXPECT_EQ(response.headers.at("x-twice"), "a, b");
  EXPECT_EQ(response.headers.count("ETag"), 0u);

  request.maximumReplyBytes = 19'999;
  EXPECT_EQ(thrownCode([&] { transport.send(request); }), TransportError::dataLengthExceedsMaximum);
}

TEST(URLSessionTransport, ChunkedReplyPastItsCapFailsWithoutWaitingForTheRest) {
  FakeService service;
  // The first chunk alone passes the cap; the next would come only after a long pause, so
  // waiting for the end would end in a time-out instead.
  Reply reply = Reply::json(200, patternedBody(3 * 16385));
  reply.chunked = true;
  reply.pieceBytes = 16385;
  reply.pieceInterval = 30s;
  service.on("/big", reply);
  URLSessionTransport transport(testSettings());
  EXPECT_EQ(thrownCode([&] { transport.send(HttpRequest("GET", service.url("/big"))); }),
            TransportError::dataLengthExceedsMaximum);
}

TEST(URLSessionTransport, EveryStatusIsAResponseAndRedirectionsAreNotFollowed) {
  FakeService service;
  service.on("/target", Reply::json(200, "followed"));
  Reply moved = Reply::json(302, "moved");
  moved.headers = {{"Location", service.url("/target")}};
  service.on("/moved", moved);
  Reply relative = Reply::json(301, "");
  relative.headers = {{"Location", "/target"}};
  service.on("/relative", relative);
  service.on("/gone", Reply::json(404, "{\"error\":\"gone\"}"));
  service.on("/broken", Reply::json(500, "oops"));
  service.on("/empty", Reply::json(204, ""));

  URLSessionTransport transport(testSettings());
  const struct {
    const char* path;
    TransportResponse expected;
  } cases[] = {
      {"/moved", {302, "moved"}}, {"/relative", {301, ""}}, {"/gone", {404, "{\"error\":\"gone\"}"}},
      {"/broken", {500, "oops"}}, {"/empty", {204, ""}},    {"/unknown", {404, ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(transport.send(HttpRequest("POST", service.url(c.path))), c.expected) << c.path;
  }
  for (const auto& request : service.requests()) EXPECT_NE(request.path, "/target");
}

TEST(URLSessionTransport, RequestsLeaveWithTheSdkHeaderAndWithoutCookiesExpectationsOrCompression) {
  FakeService service;
  service.on("/api/v2/batch", Reply::json(202, "{}"));
  URLSessionTransport transport(testSettings());

  HttpRequest bare("POST", service.url("/api/v2/batch"));
  bare.body = patternedBody(4096);  // over 1 KiB, where curl would otherwise announce "Expect"
  bare.setHeader("Content-Type", "application/json");
  HttpRequest stale = bare;
  stale.setHeader("x-beaconry-sdk", "someone-else/9");
  stale.setHeader("Expect", "100-continue");

  for (const HttpRequest& request : {bare, stale}) {
    EXPECT_EQ(transport.send(request).status, 202);
  }
  const auto log = service.requests();
  ASSERT_EQ(log.size(), 2u);
  for (const auto& received : log) {
    EXPECT_EQ(received.header("X-Beaconry-SDK"), "beaconry/0.2.3");
    EXPECT_EQ(received.body, bare.body);
    EXPECT_EQ(received.header("Content-Type"), "application/json");
    for (const char* absent : {"Expect", "Cookie", "Accept-Encoding", "Transfer-Encoding"}) {
      EXPECT_FALSE(received.header(absent).has_value()) << absent;
    }
  }
}

TEST(URLSessionTransport, HeadersLeaveInTheOrderGivenWithEmptyValuesKept) {
  RawListener peer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  URLSessionTransport transport(testSettings());
  HttpRequest request("POST", peer.url("/api/v2/batch"));
  request.headers = {{"X-Beaconry-Key", "key"}, {"X-Empty", ""}, {"Content-Type", "application/json"}};
  request.body = "{}";
  EXPECT_EQ(transport.send(request), TransportResponse(200, "ok"));

  const auto received = peer.received();
  ASSERT_EQ(received.size(), 1u);
  const std::string& head = received[0];
  const auto lineAt = [&](const std::string& line) { return head.find("\r\n" + line + "\r\n"); };
  const std::size_t key = lineAt("X-Beaconry-Key: key"), empty = lineAt("X-Empty:"),
                    type = lineAt("Content-Type: application/json"),
                    sdk = lineAt("X-Beaconry-SDK: beaconry/0.2.3");
  ASSERT_NE(sdk, std::string::npos) << head;
  EXPECT_LT(key, empty) << head;
  EXPECT_LT(empty, type) << head;
  EXPECT_LT(type, sdk) << head;
  EXPECT_TRUE(head.ends_with("\r\n\r\n{}")) << head;
}

TEST(URLSessionTransport, MethodsAndBodiesArriveAsGiven) {
  FakeService service;
  service.on("/echo",
             [](const test::RecordedRequest& r) { return Reply::json(200, r.method + ":" + r.body); });
  URLSessionTransport transport(testSettings());
  const struct {
    const char* method;
    const char* body;
  } cases[] = {{"GET", ""},  {"POST", ""},   {"POST", "{\"a\":1}"},
               {"PUT", "x"}, {"DELETE", ""}, {"PATCH", "p"}};
  for (const auto& c : cases) {
    HttpRequest request(c.method, service.url("/echo?q=1"));
    request.body = c.body;
    EXPECT_EQ(transport.send(request).body, std::string(c.method) + ":" + c.body);
  }
  const auto log = service.requests();
  ASSERT_EQ(log.size(), std::size(cases));
  EXPECT_EQ(log[1].header("Content-Length"), "0");
  EXPECT_EQ(log[0].query, "q=1");
}

TEST(URLSessionTransport, UnreachableSlowOrGarbageServicesFailPromptlyWithTheirError) {
  FakeService service;
  Reply stalled = Reply::json(200, "late");
  stalled.delay = 30s;
  service.on("/stalled", stalled);
  Reply trickle = Reply::json(200, std::string(200, 't'));
  trickle.pieceBytes = 1;
  trickle.pieceInterval = 50ms;  // never idle for long, but far past the total limit
  service.on("/trickle", trickle);
  Reply cut = Reply::json(200, patternedBody(1000));
  cut.closeAfter = 100;
  service.on("/cut", cut);
  Reply cutChunked = cut;
  cutChunked.chunked = true;
  service.on("/cut-chunked", cutChunked);
  RawListener garbage("garbage that is no HTTP at all\r\n\r\n");
  RawListener badStatus("HTTP/1.1 two hundred OK\r\nContent-Length: 2\r\n\r\nok");
  RawListener silent("");

  const TransportSettings patient = testSettings();
  TransportSettings shortIdle = patient;
  shortIdle.idleTimeout = 300ms;
  TransportSettings shortTotal = patient;
  shortTotal.totalTimeout = 600ms;
  const struct {
    const char* name;
    std::string url;
    const TransportSettings& settings;
    TransportError expected;
  } cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(test::freePort()) + "/", patient,
       TransportError::cannotConnectToHost},
      {"stalled", service.url("/stalled"), shortIdle, TransportError::timedOut},
      {"trickle past the total limit", service.url("/trickle"), shortTotal, TransportError::timedOut},
      {"cut mid-body", service.url("/cut"), patient, TransportError::networkConnectionLost},
      {"chunked cut mid-body", service.url("/cut-chunked"), patient, TransportError::networkConnectionLost},
      {"not HTTP", garbage.url(), patient, TransportError::badServerResponse},
      {"broken status line", badStatus.url(), patient, TransportError::badServerResponse},
      {"closed without a word", silent.url(), patient, TransportError::networkConnectionLost},
  };
  for (const auto& c : cases) {
    URLSessionTransport transport(c.settings);
    EXPECT_EQ(thrownCode([&] { transport.send(HttpRequest("GET", c.url)); }), c.expected) << c.name;
  }
  EXPECT_EQ(garbage.connections(), 1u);
}

TEST(URLSessionTransport, ARequestsOwnTimeoutReplacesTheTransportsIdleTimeout) {
  FakeService service;
  Reply stalled = Reply::json(200, "late");
  stalled.delay = 30s;
  service.on("/stalled", stalled);
  TransportSettings settings;
  settings.idleTimeout = settings.totalTimeout = 30s;
  URLSessionTransport transport(settings);
  HttpRequest request("GET", service.url("/stalled"));
  request.timeout = 200ms;
  EXPECT_EQ(thrownCode([&] { transport.send(request); }), TransportError::timedOut);
}

TEST(URLSessionTransport, UnsendableRequestsAreRefusedBeforeAnythingLeaves) {
  URLSessionTransport transport(testSettings());
  for (const char* url : {"", "not a url", "ftp://127.0.0.1/file", "file:///etc/passwd", "http://",
                          "//127.0.0.1/x", "http://127.0.0.1/a\r\nCookie: x", "http://127.0.0.1/a b"}) {
    EXPECT_EQ(thrownCode([&] { transport.send(HttpRequest("GET", url)); }), TransportError::unsupportedURL)
        << url;
  }
  const std::vector<HttpRequest::Header> unsafe[] = {{{"X-Injected", "a\r\nCookie: stolen"}},
                                                     {{"X-Line", "a\nb"}},
                                                     {{"Bad Name", "v"}},
                                                     {{"Bad:Name", "v"}},
                                                     {{"", "v"}}};
  for (const auto& headers : unsafe) {
    HttpRequest request("GET", "http://127.0.0.1:1/");
    request.headers = headers;
    EXPECT_THROW(transport.send(request), std::invalid_argument) << headers.front().first;
  }
  EXPECT_THROW(transport.send(HttpRequest("GET /x HTTP/1.1\r\n", "http://127.0.0.1:1/")),
               std::invalid_argument);
}

// "/held" answers "released" once the test opens the gate; the transport waits patiently.
class HeldRequests : public testing::Test {
 protected:
  HeldRequests() {
    Reply held = Reply::json(200, "released");
    held.hold = gate;
    service.on("/held", held);
  }

  // A held request must not time out while the test waits on a loaded machine: that would free its
  // connection for the request the test expects to wait.
  static TransportSettings patient() {
    TransportSettings settings = testSettings();
    settings.idleTimeout = 120s;
    settings.totalTimeout = 240s;
    return settings;
  }

  FakeService service;
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  URLSessionTransport transport{patient()};
};

TEST_F(HeldRequests, AStopEndsAHeldRequestAndAStoppedTokenSendsNothing) {
  std::stop_source stop;
  auto pending = std::async(std::launch::async, [&] {
    return thrownCode([&] { transport.send(HttpRequest("GET", service.url("/held")), stop.get_token()); });
  });
  ASSERT_TRUE(service.waitForRequests(1, 5s));
  stop.request_stop();
  EXPECT_EQ(pending.get(), TransportError::cancelled);

  EXPECT_EQ(thrownCode([&] { transport.send(HttpRequest("GET", service.url("/held")), stop.get_token()); }),
            TransportError::cancelled);
  EXPECT_EQ(service.requestCount(), 1u);
  gate->release();
  EXPECT_EQ(transport.send(HttpRequest("GET", service.url("/held"))).body, "released");
}

TEST_F(HeldRequests, AtMostTwoConnectionsToOneHostAndAWaitingRequestCanBeStopped) {
  auto send = [this](std::stop_token stop = {}) {
    return std::async(std::launch::async, [this, stop] {
      return transport.send(HttpRequest("GET", service.url("/held")), stop).body;
    });
  };
  std::vector<std::future<std::string>> replies;
  for (int i = 0; i < 3; ++i) replies.push_back(send());
  ASSERT_TRUE(service.waitForRequests(2, 5s));
  // The third request waits for a connection; give it time to (wrongly) arrive.
  EXPECT_FALSE(service.waitForRequests(3, 300ms));

  // A fourth one that waits too can be stopped while it has no connection yet.
  std::stop_source stop;
  auto stopped = send(stop.get_token());
  std::this_thread::sleep_for(50ms);
  stop.request_stop();
  EXPECT_EQ(thrownCode([&] { stopped.get(); }), TransportError::cancelled);

  gate->releaseOne();
  ASSERT_TRUE(service.waitForRequests(3, 5s));
  EXPECT_EQ(service.requestCount(), 3u);
  gate->release();
  for (auto& reply : replies) EXPECT_EQ(reply.get(), "released");
}

TEST(URLSessionTransport, ProxyVariablesNeverCatchLoopback) {
  FakeService service;
  service.on("/direct", Reply::json(200, "direct"));
  const std::string deadProxy = "http://127.0.0.1:" + std::to_string(test::freePort());
  const char* variables[] = {"http_proxy", "HTTPS_PROXY", "ALL_PROXY"};
  for (const char* name : variables) ::setenv(name, deadProxy.c_str(), 1);
  URLSessionTransport transport(testSettings());
  std::string body;
  for (const std::string& url :
       {service.url("/direct"), "http://localhost:" + std::to_string(service.port()) + "/direct"}) {
    EXPECT_NO_THROW(body = transport.send(HttpRequest("GET", url)).body) << url;
  }
  for (const char* name : variables) ::unsetenv(name);
  EXPECT_EQ(body, "direct");
}

TEST(URLSessionTransport, HttpsReachesAServiceWhoseAuthorityIsTrustedAndNoOther) {
  FakeService service(FakeService::Options{.tls = true});
  service.on("/api/v2/surveys", Reply::json(200, "{\"surveys\":[]}"));
  const HttpRequest request("GET", service.url("/api/v2/surveys"));
  // The handshake counts against the connect timeout: on a loaded machine the short bounds of the
  // other tests ended it as timed out before the certificate was ever judged.
  TransportSettings system = testSettings();
  system.connectTimeout = 60s;
  system.idleTimeout = 60s;
  system.totalTimeout = 120s;

  TransportSettings trusting = system;
  trusting.caFile = service.caFile();
  const TransportResponse response = URLSessionTransport(trusting).send(request);
  EXPECT_EQ(response, TransportResponse(200, "{\"surveys\":[]}"));
  ASSERT_EQ(service.requestCount(), 1u);
  EXPECT_EQ(service.requests()[0].header("X-Beaconry-SDK"), "beaconry/0.2.3");

  EXPECT_EQ(thrownCode([&] { URLSessionTransport(system).send(request); }),
            TransportError::secureConnectionFailed);
  EXPECT_EQ(service.requestCount(), 1u);
}

}  // namespace
}  // namespace beaconry
