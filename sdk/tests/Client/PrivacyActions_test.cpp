// TelemetryClient's privacy actions against the standard fake service: export, delete and reset, their
// failures, and one action refused while another runs.
#include <gtest/gtest.h>

#include <functional>
#include <future>

#include "ClientFixture.h"
#include "Identity/FileIdentityStore.h"
#include "Support/Errors.h"
#include "Support/JsonRecord.h"
#include "support/StandardService.h"
#include "support/TestSupport.h"

namespace beaconry::test {
namespace {

using namespace std::chrono_literals;
using Peer = TelemetryClientTestPeer;

// The client shares everything but is not enrolled until a test calls enrol(), so both states can
// be tested. The path helpers let tests look at the files behind the client's answers.
class PrivacyTest : public ServiceClientTest {
 protected:
  PrivacyTest() {
    client = makeServiceClient(store);
    client->apply(shareAll);
  }

  // Enrolled by delivering one event.
  void enrol() {
    // A failed ASSERT only leaves enrol() itself; the calling test carries on after it.
    ASSERT_TRUE(client->record(event()));
    ASSERT_EQ(client->flush(true), 1);
  }
  // Looks in the destination's own folder, so an export that leaves its working file behind shows
  // up here.
  std::vector<std::filesystem::path> temporaryExports() const {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      if (entry.path().filename().string().starts_with(".beaconry-export-")) found.push_back(entry.path());
    return found;
  }
  // Holds the installation identifier as text, which tests parse as a Uuid or compare before and
  // after an action.
  std::filesystem::path marker() const { return dir / "installation-v1.id"; }
  std::filesystem::path deletion() const { return dir / "deletion-v1.pending"; }

  std::filesystem::path destination = folder.path() / "export.jsonl";
  // Must stay above store: members are initialised in declaration order, and the store's
  // initialiser reads this path.
  std::filesystem::path identityFile = dir / "identity.json";
  std::shared_ptr<FileIdentityStore> store = std::make_shared<FileIdentityStore>(identityFile);
  StandardService standard{service};
};

TEST_F(PrivacyTest, ExportWritesEveryPageByteForByte) {
  enrol();
  const std::string first = R"({"schemaVersion":1,"nextCursor":"c1"})";
  const std::string second = R"({"schemaVersion":1})";
  // The first request has no cursor and gets the page naming c1. The second sends c1 back and gets
  // a page without nextCursor, which ends the export after two requests.
  service.on("/api/v1/installations/export", [&](const RecordedRequest& request) {
    return Reply::json(200, parseJson(request.body).contains("cursor") ? second : first);
  });
  writeFile(destination, "older");
  client->exportRemoteData(destination);
  // The older content is replaced, and each page is written exactly as received with one line feed
  // after it.
  EXPECT_EQ(fileText(destination), first + "\n" + second + "\n");
  EXPECT_EQ(fileMode(destination), 0600u);
  EXPECT_TRUE(temporaryExports().empty());

  const auto pages = requestsTo("/api/v1/installations/export");
  ASSERT_EQ(pages.size(), 2u);
  const std::string id = Uuid::parse(fileText(marker()))->text();
  // Whole objects are compared, so an extra key would fail too: the first page must be asked for
  // without any cursor.
  EXPECT_EQ(parseJson(pages[0].body), (Json{{"schemaVersion", 1}, {"installationId", id}}));
  EXPECT_EQ(parseJson(pages[1].body), (Json{{"schemaVersion", 1}, {"installationId", id}, {"cursor", "c1"}}));
  EXPECT_FALSE(standard.sawBadSignature());
}

TEST_F(PrivacyTest, AFailedExportLeavesTheOlderFileAndNoTemporaryOne) {
  enrol();
  // Each reply here answers the second page, after a good first one, so the export fails when it
  // already has content to discard. A repeated c1 would otherwise be followed for ever, and
  // 4,194,305 bytes is one more than 4 × 1,048,576.
  const struct {
    const char* what;
    Reply second;
    std::function<bool(std::error_code)> expected;
  } cases[] = {
      {"a repeated cursor", Reply::json(200, R"({"schemaVersion":1,"nextCursor":"c1"})"),
       [](std::error_code e) { return e == ClientError::invalidReport; }},
      {"schema 2", Reply::json(200, R"({"schemaVersion":2})"),
       [](std::error_code e) { return e == ClientError::invalidReport; }},
      {"a 500", Reply::json(500, R"({"schemaVersion":1})"),
       [](std::error_code e) { return e == ClientError::storageUnavailable; }},
      {"not JSON", Reply::json(200, "<html>"),
       [](std::error_code e) { return e.category() == decodingErrorCategory(); }},
      {"4,194,305 bytes", Reply::json(200, std::string(4'194'305, ' ')),
       [](std::error_code e) { return e == TransportError::dataLengthExceedsMaximum; }},
  };
  for (const auto& c : cases) {
    // The handler refers to this round's case, so it is registered anew in each round and replaced
    // once more after the loop.
    service.on("/api/v1/installations/export", [&](const RecordedRequest& request) {
      return parseJson(request.body).contains("cursor")
                 ? c.second
                 : Reply::json(200, R"({"schemaVersion":1,"nextCursor":"c1"})");
    });
    // Written again for each case, so a file damaged by one case cannot affect the next.
    writeFile(destination, "older");
    const auto code = thrownCode([&] { client->exportRemoteData(destination); });
    EXPECT_TRUE(c.expected(code)) << c.what << ": " << code.message();
    EXPECT_EQ(fileText(destination), "older") << c.what;
    EXPECT_TRUE(temporaryExports().empty()) << c.what;
  }
  // The action ended each time: another may start.
  service.on("/api/v1/installations/export", Reply::json(200, R"({"schemaVersion":1})"));
  client->exportRemoteData(destination);
}

TEST_F(PrivacyTest, ExportNeverEnrols) {
  // Nothing has been delivered, so there is no identity to export. The call fails before sending
  // anything, which the request count of 0 confirms.
  EXPECT_EQ(thrownCode([&] { client->exportRemoteData(destination); }), ClientError::storageUnavailable);
  EXPECT_FALSE(std::filesystem::exists(destination));
  EXPECT_TRUE(temporaryExports().empty());
  EXPECT_EQ(service.requestCount(), 0u);
  EXPECT_EQ(thrownCode([&] { client->exportRemoteData(folder.path() / "missing" / "export.jsonl"); }),
            ClientError::storageUnavailable);
}

TEST_F(PrivacyTest, DeletingANeverEnrolledInstallationIsLocal) {
  // The event is recorded but not flushed: the queue has something to lose while the service has
  // never heard of this installation.
  ASSERT_TRUE(client->record(event()));
  // With no identity the deletion finishes without a request. It still empties the queue and turns
  // sharing off, and it leaves no marker because nothing is owed.
  client->deleteRemoteData(testContext());
  EXPECT_EQ(service.requestCount(), 0u);
  EXPECT_FALSE(std::filesystem::exists(deletion()));
  EXPECT_FALSE(client->deletionPending());
  EXPECT_TRUE(client->pending().empty());
  EXPECT_FALSE(client->permits(EventCategory::usage));
  EXPECT_FALSE(client->permits(EventCategory::diagnostics));
}

TEST_F(PrivacyTest, AnUnconfirmedDeletionIsOwedUntilRetried) {
  enrol();
  // This and the next lines create the survey, promotion and health files, so the check after the
  // confirmed deletion has real files to find gone.
  client->fetchSurveys(testContext(), clock.now());
  writeFile(dir / "promos-v1.json", "{}");
  ASSERT_TRUE(std::filesystem::exists(dir / "surveys-v1.json"));
  Peer::increment(*client, &QueueStatus::dropped, 1);

  // A 200 is not enough: only the status "deleted" confirms, so "queued" fails as an invalid
  // report and the marker stays.
  service.on("/api/v1/installations/delete", Reply::json(200, R"({"status":"queued"})"));
  EXPECT_EQ(thrownCode([&] { client->deleteRemoteData(testContext()); }), ClientError::invalidReport);
  EXPECT_EQ(fileText(deletion()), "pending");
  EXPECT_TRUE(client->deletionPending());
  // Sharing is turned on again to show that the owed deletion itself blocks recording, delivery,
  // reset and export, whatever the preferences say.
  client->apply(shareAll);
  EXPECT_FALSE(client->record(event()));
  EXPECT_EQ(client->flush(true), 0);
  EXPECT_EQ(thrownCode([&] { client->resetIdentity(); }), ClientError::storageUnavailable);
  EXPECT_EQ(thrownCode([&] { client->exportRemoteData(destination); }), ClientError::storageUnavailable);

  service.on("/api/v1/installations/delete", Reply::json(200, R"({"status":"deleted"})"));
  // The retry still needs the identity, which is why the first attempt had to leave it in place.
  // Once confirmed, the local files go, the marker included.
  client->deleteRemoteData(testContext());
  for (const auto& gone :
       {identityFile, marker(), health(), dir / "surveys-v1.json", dir / "promos-v1.json", deletion()})
    EXPECT_FALSE(std::filesystem::exists(gone)) << gone;
  // One request from the first attempt and one from the retry; none of the refused calls in
  // between sent another.
  EXPECT_EQ(requestsTo("/api/v1/installations/delete").size(), 2u);
  EXPECT_FALSE(client->permits(EventCategory::usage));
  EXPECT_FALSE(client->permits(EventCategory::diagnostics));
  EXPECT_FALSE(client->record(event())) << "sharing stays off until chosen again";
}

TEST_F(PrivacyTest, AFailedDeletionKeepsItsMarker) {
  enrol();
  // Kept in memory because the third case removes the identity file and the last part needs it
  // back.
  const InstallationIdentity enrolled = *store->load();
  // The cases run in order on one client, each meeting the marker left by the one before. The cut
  // reply would confirm the deletion if it arrived whole, so a good status with a broken body must
  // not count.
  const struct {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"a 503", [&] { service.on("/api/v1/installations/delete", Reply::json(503, "")); }},
      {"a cut reply",
       [&] {
         Reply cut = Reply::json(200, R"({"status":"deleted"})");
         cut.closeAfter = 2;
         service.on("/api/v1/installations/delete", cut);
       }},
      {"the identity gone", [&] { std::filesystem::remove(identityFile); }},
  };
  for (const auto& c : cases) {
    c.arrange();
    EXPECT_TRUE(thrownCode([&] { client->deleteRemoteData(testContext()); })) << c.what;
    EXPECT_EQ(fileText(deletion()), "pending") << c.what;
    EXPECT_TRUE(std::filesystem::exists(marker())) << c.what;
  }
  // Refused connection: the service is gone.
  client.reset();
  // The old client is destroyed before this one opens the same folder. Port 1 on the loopback
  // address stands for a service nobody answers for.
  client = std::make_unique<TelemetryClient>(ClientConfiguration("http://127.0.0.1:1", "project-key", true),
                                             dir, store, http,
                                             TelemetryClient::Environment{&clock, &random, &quietHost()});
  // With the identity back, the deletion gets as far as connecting, so the error comes from the
  // transport and not from the missing identity.
  store->save(enrolled);
  EXPECT_EQ(thrownCode([&] { client->deleteRemoteData(testContext()); }),
            TransportError::cannotConnectToHost);
  EXPECT_TRUE(client->deletionPending());
}

TEST_F(PrivacyTest, ResetForgetsTheInstallationEvenWhenTheServiceNoLongerKnowsIt) {
  enrol();
  const std::string firstId = fileText(marker());
  client->fetchSurveys(testContext(), clock.now());
  // A 401 means the service does not accept this installation any more, so the reset goes on
  // locally and does not throw.
  service.on("/api/v1/installations/reset", Reply::json(401, ""));
  client->resetIdentity();
  EXPECT_FALSE(std::filesystem::exists(identityFile));
  EXPECT_FALSE(std::filesystem::exists(marker()));
  EXPECT_FALSE(std::filesystem::exists(dir / "surveys-v1.json"));
  EXPECT_TRUE(client->permits(EventCategory::usage)) << "the sharing choice stays";

  // The next delivery enrols anew.
  enrol();
  // A different identifier shows that the new enrolment did not bring the old identity back.
  EXPECT_NE(fileText(marker()), firstId);

  // A reset the service refuses keeps the identity.
  service.on("/api/v1/installations/reset", Reply::json(500, ""));
  // Gives the queue one event, so the check below can tell that it was emptied although the reset
  // then failed.
  ASSERT_TRUE(client->record(event()));
  EXPECT_EQ(thrownCode([&] { client->resetIdentity(); }), ClientError::storageUnavailable);
  EXPECT_TRUE(std::filesystem::exists(identityFile));
  EXPECT_TRUE(client->pending().empty()) << "the queue is emptied first";

  // Without a credential nothing is asked.
  InstallationIdentity unenrolled = *store->load();
  // An identity without a credential cannot be used to ask the service, so the reset only removes
  // it locally.
  unenrolled.credential.reset();
  store->save(unenrolled);
  const auto before = service.requestCount();
  client->resetIdentity();
  EXPECT_EQ(service.requestCount(), before);
  EXPECT_FALSE(std::filesystem::exists(identityFile));

  // A deletion marker written by hand is enough to refuse the reset, and the identifier file must
  // come through unchanged.
  writeFile(deletion(), "pending");
  writeFile(marker(), firstId);
  EXPECT_EQ(thrownCode([&] { client->resetIdentity(); }), ClientError::storageUnavailable);
  EXPECT_EQ(fileText(marker()), firstId) << "a refused reset changed something";
}

TEST_F(PrivacyTest, ResetStopsAHeldDeliveryAndWaitsForIt) {
  enrol();
  ASSERT_TRUE(client->record(event()));
  auto gate = std::make_shared<Gate>();
  Reply held = Reply::json(500, "");
  held.hold = gate;
  service.on("/api/v2/batch", held);
  // flush blocks on the held reply, so it runs on its own thread and hands back the error code it
  // ended with.
  auto flushing = std::async(std::launch::async, [&] { return thrownCode([&] { client->flush(true); }); });
  // enrol() made the first two requests, so the third is the held batch. Without this wait the
  // reset could run before any delivery had begun.
  ASSERT_TRUE(service.waitForRequests(3, 10s));
  client->resetIdentity();
  EXPECT_FALSE(Peer::deliveryRunning(*client)) << "reset returned before the delivery ended";
  // Stopped, not answered: the held reply never came.
  EXPECT_EQ(flushing.get(), CancellationError::cancelled);
  // Released only after the reset and the flush have ended, which shows that neither waited for
  // the reply.
  gate->release();
  EXPECT_FALSE(std::filesystem::exists(marker()));
}

TEST_F(PrivacyTest, NoActionStartsWhileAnotherRuns) {
  enrol();
  auto gate = std::make_shared<Gate>();
  Reply held = Reply::json(200, R"({"schemaVersion":1})");
  held.hold = gate;
  service.on("/api/v1/installations/export", held);
  auto exporting = std::async(std::launch::async,
                              [&] { return thrownCode([&] { client->exportRemoteData(destination); }); });
  // The third request is the held export, so from here until the gate opens the export is known to
  // be running.
  ASSERT_TRUE(service.waitForRequests(3, 10s));
  const std::string identityBefore = fileText(identityFile);
  // Reset, deletion and a second export are all refused with the same code and do not queue up
  // behind the running one.
  EXPECT_EQ(thrownCode([&] { client->resetIdentity(); }), ClientError::storageUnavailable);
  EXPECT_EQ(thrownCode([&] { client->deleteRemoteData(testContext()); }), ClientError::storageUnavailable);
  EXPECT_EQ(thrownCode([&] { client->exportRemoteData(folder.path() / "other.jsonl"); }),
            ClientError::storageUnavailable);
  // Recording, delivery and the identifier are withheld for the moment, although the sharing
  // choice checked below is still on.
  EXPECT_FALSE(client->record(event()));
  EXPECT_EQ(client->flush(true), 0);
  EXPECT_EQ(client->installationIdentifier(), std::nullopt);
  // The refused deletion must not leave a marker, or the client would stay blocked after the
  // export ends.
  EXPECT_FALSE(std::filesystem::exists(deletion()));
  EXPECT_TRUE(client->permits(EventCategory::usage));
  gate->release();
  // An empty error code: the export finished normally despite the calls refused meanwhile.
  EXPECT_FALSE(exporting.get());
  EXPECT_EQ(fileText(identityFile), identityBefore);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "other.jsonl"));
}

}  // namespace
}  // namespace beaconry::test
