// TelemetryClient's delivery against the loopback fake service: batches, receipts, back-off, expiry,
// shared and stopped deliveries, and failures that must keep every event.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <future>

#include "ClientFixture.h"
#include "Identity/FileIdentityStore.h"
#include "Support/Errors.h"
#include "Support/Iso8601.h"
#include "Support/JsonRecord.h"
#include "support/StandardService.h"
#include "support/TestSupport.h"

namespace beaconry::test {
namespace {

using namespace std::chrono_literals;
using Peer = TelemetryClientTestPeer;

// A receipt for the batch in `request` whose results `shape` may rewrite.
Reply receiptFor(const RecordedRequest& request, const std::function<void(Json& results)>& shape = {}) {
  const Json body = parseJson(request.body);
  Json results = Json::array();
  std::int64_t index = 0;
  for (const auto& event : body["events"])
    results.push_back({{"index", index++}, {"status", "accepted"}, {"uuid", event["uuid"]}});
  // The default shape is an empty function, which would throw if called. It runs last, on the
  // finished array, so it can drop or rewrite whole results.
  if (shape) shape(results);
  return Reply::json(200, Json{{"results", results}}.dump());
}

// A loopback port nothing listens on: bound by the system's choice, then closed again.
int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed structure leaves sin_port at 0, which asks bind for a free port. Only getsockname
  // tells which one it was, so it must run before the close.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Each test starts with a client that already shares everything. The members below are set up
// before the constructor's body runs, so store and standard exist when the client is made. A test
// that calls service.on for a path replaces the standard answer for that path.
class DeliveryTest : public ServiceClientTest {
 protected:
  DeliveryTest() {
    client = makeServiceClient(store);
    client->apply(shareAll);
  }

  void recordMany(int count, std::string_view name = "app.opened") {
    for (int i = 0; i < count; ++i) ASSERT_TRUE(client->record(event(name)));
  }
  std::vector<Json> batchBodies() {
    std::vector<Json> bodies;
    for (const auto& request : requestsTo("/api/v2/batch")) bodies.push_back(parseJson(request.body));
    return bodies;
  }
  Date now() const { return clock.now(); }
  // Batches are answered in full, once the gate lets them go.
  std::shared_ptr<Gate> holdBatches() {
    auto gate = std::make_shared<Gate>();
    // The handler keeps its own share of the gate, so the gate lives as long as a reply may be
    // held on it.
    service.on("/api/v2/batch", [gate](const RecordedRequest& r) {
      Reply reply = receiptFor(r);
      reply.hold = gate;
      return reply;
    });
    return gate;
  }

  // Members are initialised in the order declared: this path must stay above store, which reads
  // it.
  std::filesystem::path identityFile = dir / "identity.json";
  std::shared_ptr<FileIdentityStore> store = std::make_shared<FileIdentityStore>(identityFile);
  StandardService standard{service};
};

TEST_F(DeliveryTest, TheQueueGoesOutInSignedBatchesAndLeavesTheJournal) {
  // 250 events and one identify make 251, which go out as 100, 100 and 51. flush returns the total
  // over all batches.
  recordMany(250);
  ASSERT_TRUE(client->identify("Person-1", {}, {}, testContext(), std::nullopt));
  EXPECT_EQ(client->flush(true), 251);
  EXPECT_EQ(requestsTo("/api/v1/installations").size(), 1u);
  const auto bodies = batchBodies();
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[0]["events"].size(), 100u);
  EXPECT_EQ(bodies[1]["events"].size(), 100u);
  EXPECT_EQ(bodies[2]["events"].size(), 51u);
  EXPECT_FALSE(standard.sawBadSignature());

  const std::string installation = Uuid::parse(fileText(dir / "installation-v1.id"))->lowercaseText();
  for (const auto& body : bodies) {
    EXPECT_EQ(body["schemaVersion"], 2);
    EXPECT_EQ(body["source"], "native");
    EXPECT_EQ(body["subjectId"], installation);
    EXPECT_EQ(body["sdk"], (Json{{"name", "beaconry"}, {"version", "0.2.3"}}));
    ASSERT_TRUE(body.contains("queue"));
  }
  EXPECT_EQ(bodies[0]["events"][0]["distinctId"], installation);
  // The identify was recorded last: two batches take events 0 to 199, which puts event 250 at
  // position 50 of the third.
  const Json& identify = bodies[2]["events"][50];
  EXPECT_EQ(identify["event"], "$identify");
  EXPECT_EQ(identify["distinctId"], "Person-1");
  EXPECT_EQ(identify["properties"]["$anon_distinct_id"], installation);
  EXPECT_EQ(fileText(journal()), "");
  EXPECT_EQ(client->queueStatus().pending, 0);
  EXPECT_EQ(Peer::failures(*client), 0);

  // Without diagnostics the queue's health stays home; nothing queued sends nothing.
  client->apply({true, false, false, true});
  recordMany(1);
  EXPECT_EQ(client->flush(false), 1);
  EXPECT_FALSE(batchBodies().back().contains("queue"));
  EXPECT_EQ(client->flush(true), 0);
  EXPECT_EQ(batchBodies().size(), 4u);
}

TEST_F(DeliveryTest, FailuresBackOffAndKeepTheJournalAsItWas) {
  recordMany(3);
  const std::string before = fileText(journal());
  service.on("/api/v2/batch", Reply::json(503, ""));

  EXPECT_EQ(thrownCode([&] { client->flush(false); }), ClientError::storageUnavailable);
  EXPECT_EQ(Peer::failures(*client), 1);
  // The wait after one failure lies within a quarter of 10 s: 10 - 2.5 and 10 + 2.5.
  EXPECT_GE(Peer::nextAttempt(*client), now() + 7'500ms);
  EXPECT_LE(Peer::nextAttempt(*client), now() + 12'500ms);
  EXPECT_EQ(fileText(journal()), before);

  // An automatic flush waits for the back-off; a manual one goes now, and events recorded meanwhile
  // go with the others.
  EXPECT_EQ(client->flush(false), 0);
  EXPECT_EQ(requestsTo("/api/v2/batch").size(), 1u);
  recordMany(1, "app.later");
  // Attempts 2 to 10 bring the count to 10; the eleventh fails as well and leaves it there, so 10
  // is the ceiling.
  for (int i = 2; i <= 10; ++i) EXPECT_TRUE(thrownCode([&] { client->flush(true); })) << i;
  EXPECT_EQ(Peer::failures(*client), 10);
  EXPECT_TRUE(thrownCode([&] { client->flush(true); }));
  EXPECT_EQ(Peer::failures(*client), 10);
  // At the ceiling the wait lies within a quarter of 3,600 s, that is 900 s either way.
  EXPECT_GE(Peer::nextAttempt(*client), now() + 2'700s);
  EXPECT_LE(Peer::nextAttempt(*client), now() + 4'500s);
  EXPECT_EQ(client->pending().size(), 4u);

  service.on("/api/v2/batch", [](const RecordedRequest& r) { return receiptFor(r); });
  // One second more than the longest wait allowed above, so the automatic flush is due whatever
  // wait was chosen.
  clock.advance(4'501s);
  EXPECT_EQ(client->flush(false), 4);
  EXPECT_EQ(Peer::failures(*client), 0);
  // Success clears the wait as well as the count: no time lies before Date::min(), so the next
  // automatic flush need not wait.
  EXPECT_EQ(Peer::nextAttempt(*client), Date::min());
}

TEST_F(DeliveryTest, AnswersThatDoNotFitTheBatchRemoveNothing) {
  // Each shape spoils an otherwise complete receipt. One that can be read but does not match the
  // batch is an invalidReport; a field of the wrong JSON type already fails as a typeMismatch. A
  // single bad result keeps all three events, even those answered properly.
  const struct {
    const char* what;
    std::function<void(Json&)> shape;
    std::error_code error;
  } cases[] = {
      {"two results for three", [](Json& r) { r.erase(2); }, ClientError::invalidReport},
      {"index 3", [](Json& r) { r[2]["index"] = 3; }, ClientError::invalidReport},
      {"index -1", [](Json& r) { r[2]["index"] = -1; }, ClientError::invalidReport},
      {"status ok", [](Json& r) { r[1]["status"] = "ok"; }, ClientError::invalidReport},
      {"a foreign uuid", [](Json& r) { r[0]["uuid"] = "6F9619FF-8B86-4011-B42D-000000000001"; },
       ClientError::invalidReport},
      {"a duplicate without uuid", [](Json& r) { r[0]["status"] = "duplicate", r[0].erase("uuid"); },
       ClientError::invalidReport},
      {"one event twice", [](Json& r) { r[1] = r[0]; }, ClientError::invalidReport},
      {"index as text", [](Json& r) { r[0]["index"] = "0"; }, DecodingError::typeMismatch},
  };
  recordMany(3);
  const std::string before = fileText(journal());
  for (const auto& c : cases) {
    service.on("/api/v2/batch", [&](const RecordedRequest& r) { return receiptFor(r, c.shape); });
    // The flushes are manual because a failure starts a back-off, which an automatic flush would
    // wait out.
    EXPECT_EQ(thrownCode([&] { client->flush(true); }), c.error) << c.what;
    EXPECT_EQ(fileText(journal()), before) << c.what;
  }
  for (const char* body : {"", "[]", R"({"results":{}})", "<html>"}) {
    service.on("/api/v2/batch", Reply::json(200, body));
    EXPECT_EQ(thrownCode([&] { client->flush(true); }).category(), decodingErrorCategory()) << body;
    EXPECT_EQ(fileText(journal()), before) << body;
  }

  // Rejected events need no uuid; they are answered, so they leave, and are counted.
  service.on("/api/v2/batch", [](const RecordedRequest& r) {
    return receiptFor(r, [](Json& results) {
      // The new object is built in full before it replaces the old one, so the index can still be
      // read from it; the uuid is dropped.
      for (auto& result : results) result = {{"index", result["index"]}, {"status", "rejected"}};
    });
  });
  // flush counts answered events, so three rejections return 3 just as three acceptances would.
  EXPECT_EQ(client->flush(true), 3);
  EXPECT_TRUE(client->pending().empty());
  EXPECT_EQ(client->queueStatus().rejected, 3);
}

TEST_F(DeliveryTest, OldOrNoLongerSharedEventsExpireBeforeSending) {
  const auto at = [&](Date when, std::string_view name, EventCategory category = EventCategory::usage) {
    return TelemetryEvent(name, {}, category, testContext(), std::nullopt, std::nullopt, {}, when,
                          {&random, &quietHost()});
  };
  // The age limit falls between these two: one second over seven days expires, one hour short of
  // them is sent. A time ahead of the clock does not count as old.
  ASSERT_TRUE(client->record(at(now() - 7 * 24h - 1s, "too.old")));
  ASSERT_TRUE(client->record(at(now() - 6 * 24h - 23h, "still.young")));
  ASSERT_TRUE(client->record(at(now() + 1h, "from.the.future")));
  // This event is as young as can be, yet it ends up among the expired: a timestamp without
  // fractional seconds is not accepted for sending.
  TelemetryEvent noFraction = at(now(), "no.fraction");
  noFraction.timestamp = formatIso8601Seconds(now());
  ASSERT_TRUE(client->record(noFraction));
  ASSERT_TRUE(client->record(at(now(), "diagnostic", EventCategory::diagnostics)));
  // Switched off while queued: Peer's view of the gate changes without apply's own filtering.
  Peer::setPreferences(*client, {true, false, false, true});

  // Five were recorded. Two are sent; the old one, the one without a fraction and the diagnostic
  // expire. Expired events leave the queue too, but are not part of flush's result.
  EXPECT_EQ(client->flush(true), 2);
  const auto bodies = batchBodies();
  ASSERT_EQ(bodies.size(), 1u);
  std::vector<std::string> sent;
  for (const auto& event : bodies[0]["events"]) sent.push_back(event["event"]);
  EXPECT_EQ(sent, (std::vector<std::string>{"still.young", "from.the.future"}));
  EXPECT_EQ(client->queueStatus().expired, 3);
  EXPECT_TRUE(client->pending().empty());
}

TEST_F(DeliveryTest, FlushesArrivingMeanwhileShareOneDelivery) {
  recordMany(3);
  const auto gate = holdBatches();
  auto first = std::async(std::launch::async, [&] { return client->flush(true); });
  // Request 1 is the enrolment and request 2 the batch, so from here on the first flush is known
  // to be waiting on its held batch.
  ASSERT_TRUE(service.waitForRequests(2, 10s));
  auto second = std::async(std::launch::async, [&] { return client->flush(false); });
  auto third = std::async(std::launch::async, [&] { return client->flush(true); });
  // Both later flushes must have joined before the gate opens. One that came after the delivery
  // would find the queue empty and return 0 instead of 3.
  Peer::awaitDeliveryWaiters(*client, 2);
  // They wait on the held delivery, not on the monitor: a query still gets through meanwhile.
  EXPECT_EQ(client->queueStatus().pending, 3);
  gate->release();
  EXPECT_EQ(first.get(), 3);
  EXPECT_EQ(second.get(), 3);
  EXPECT_EQ(third.get(), 3);
  EXPECT_EQ(requestsTo("/api/v2/batch").size(), 1u);
  EXPECT_EQ(requestsTo("/api/v1/installations").size(), 1u);
}

TEST_F(DeliveryTest, ApplyDuringABatchDiscardsItsAnswer) {
  recordMany(3);
  const auto gate = holdBatches();
  auto flushing = std::async(std::launch::async, [&] { return thrownCode([&] { client->flush(true); }); });
  ASSERT_TRUE(service.waitForRequests(2, 10s));
  client->apply(shareAll);
  // The result is collected before the gate opens: apply alone has to end the flush. If the flush
  // still waited for the reply, the test would hang here.
  const auto code = flushing.get();
  gate->release();
  EXPECT_EQ(code, CancellationError::cancelled);
  EXPECT_EQ(client->pending().size(), 3u);
  EXPECT_EQ(Peer::failures(*client), 1);
}

TEST_F(DeliveryTest, NothingGoesOutWhileADeletionIsOwedOrAPrivacyActionRuns) {
  recordMany(2);
  writeFile(dir / "deletion-v1.pending", "pending");
  // An owed deletion makes flush return 0 rather than throw. The file is then removed, so that the
  // busy flag alone stops the second flush.
  EXPECT_EQ(client->flush(true), 0);
  std::filesystem::remove(dir / "deletion-v1.pending");
  Peer::setPrivacyBusy(*client, true);
  EXPECT_EQ(client->flush(true), 0);
  EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(DeliveryTest, BrokenConnectionsKeepEveryEvent) {
  recordMany(3);
  // Enrolling and emptying the queue now leaves the batch as the request that fails below.
  ASSERT_EQ(client->flush(true), 3) << "enrolled first";
  recordMany(2);
  const std::string before = fileText(journal());

  // Uncut, this reply would parse and then fail for having no results for two events. Expecting a
  // transport error shows that the broken connection is noticed before the body is judged.
  Reply cut = Reply::json(200, R"({"results":[]})");
  cut.closeAfter = 3;
  service.on("/api/v2/batch", cut);
  EXPECT_EQ(thrownCode([&] { client->flush(true); }).category(), transportErrorCategory());
  EXPECT_EQ(fileText(journal()), before);

  const int port = closedPort();
  // The old client is destroyed before the next one opens the same folder, so the two never work
  // on one journal at the same time.
  client.reset();
  client = std::make_unique<TelemetryClient>(
      ClientConfiguration("http://127.0.0.1:" + std::to_string(port), "project-key", true), dir, store, http,
      TelemetryClient::Environment{&clock, &random, &quietHost()});
  client->apply(shareAll);
  EXPECT_EQ(thrownCode([&] { client->flush(true); }), TransportError::cannotConnectToHost);
  EXPECT_EQ(fileText(journal()), before);
  EXPECT_EQ(Peer::failures(*client), 1);
}

TEST_F(DeliveryTest, TheEnrolmentContextComesFromTheFirstEvent) {
  TelemetryEvent bare = event("app.opened");
  // The version is a number, not text, and the other properties are gone, so the context falls
  // back to its defaults. The second event is not asked to fill the gaps.
  bare.properties = {{"$app_version", 7}};
  ASSERT_TRUE(client->record(bare));
  ASSERT_TRUE(client->record(event("app.second")));
  client->flush(true);
  const auto enrolment = requestsTo("/api/v1/installations");
  ASSERT_EQ(enrolment.size(), 1u);
  EXPECT_EQ(parseJson(enrolment[0].body)["context"],
            AppContext("development", "0", AppContext::hostArchitecture(), "0.0").toJson());
}

}  // namespace
}  // namespace beaconry::test
