// TelemetryClient's request envelope, enrolment and binding against the standard fake service.
#include <gtest/gtest.h>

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

// Answers 200 "{}" and keeps every request it was handed.
class RecordingTransport final : public FeedbackTransport {
 public:
  // The lock lets sends come from several threads. Tests read requests without it, but only after
  // Peer::send has returned.
  TransportResponse send(const HttpRequest& request, std::stop_token) override {
    const std::lock_guard lock(mutex);
    requests.push_back(request);
    return {200, "{}"};
  }
  std::mutex mutex;
  std::vector<HttpRequest> requests;
};

// The random source starts from seed 3 on each call, so what make draws from it repeats, while the
// signing key is generated without it. The identity comes back unbound; a test that needs a bound
// one sets bound itself.
InstallationIdentity signedIdentity(std::optional<std::string> credential) {
  SeededRandomSource random{3};
  InstallationIdentity identity = InstallationIdentity::make(random);
  identity.signingKey = DeviceKey::generate();
  identity.credential = std::move(credential);
  return identity;
}

// Names keep the order of the request's headers, so comparing the list checks their order and the
// absence of others at once.
std::vector<std::string> headerNames(const HttpRequest& request) {
  std::vector<std::string> names;
  for (const auto& [name, value] : request.headers) names.push_back(name);
  return names;
}

TEST(Envelope, HeadersSignatureAndBodyLimit) {
  TemporaryFolder folder;
  auto transport = std::make_shared<RecordingTransport>();
  ManualClock clock{Date{std::chrono::seconds{1'780'000'000}}};
  TelemetryClient client(ClientConfiguration("https://telemetry.example/", "project-key"), folder.path(),
                         std::make_shared<FileIdentityStore>(folder.path() / "identity.json"), transport,
                         {&clock});
  const Json body = {{"a", 1}};
  const InstallationIdentity anonymous = signedIdentity(std::nullopt);
  const InstallationIdentity credentialed = signedIdentity("bcn_cred_v1_x");

  // Three senders give three envelopes: without an identity only the project key goes along, an
  // identity with a signing key adds timestamp and signature, and a credential adds Authorization
  // before them.
  Peer::send(client, "api/v1/test", body, nullptr);
  Peer::send(client, "api/v1/test", body, &anonymous);
  Peer::send(client, "api/v1/test", body, &credentialed);
  ASSERT_EQ(transport->requests.size(), 3u);
  const auto& plain = transport->requests[0];
  EXPECT_EQ(plain.method, "POST");
  // The slash that ends the base address is not doubled when the path is joined to it.
  EXPECT_EQ(plain.url, "https://telemetry.example/api/v1/test");
  EXPECT_EQ(plain.timeout, 10s);
  EXPECT_EQ(plain.body, R"({"a":1})");
  EXPECT_EQ(headerNames(plain),
            (std::vector<std::string>{"X-Beaconry-SDK", "Content-Type", "X-Beaconry-Key"}));
  EXPECT_EQ(plain.header("Content-Type"), "application/json");
  EXPECT_EQ(plain.header("X-Beaconry-Key"), "project-key");
  EXPECT_EQ(headerNames(transport->requests[1]),
            (std::vector<std::string>{"X-Beaconry-SDK", "Content-Type", "X-Beaconry-Key",
                                      "X-Beaconry-Timestamp", "X-Beaconry-Signature"}));
  EXPECT_EQ(headerNames(transport->requests[2]),
            (std::vector<std::string>{"X-Beaconry-SDK", "Content-Type", "X-Beaconry-Key", "Authorization",
                                      "X-Beaconry-Timestamp", "X-Beaconry-Signature"}));
  EXPECT_EQ(transport->requests[2].header("Authorization"), "Bearer bcn_cred_v1_x");
  EXPECT_EQ(transport->requests[2].header("X-Beaconry-Timestamp"), "1780000000");

  // A JSON string's two quotes count: 1,048,574 letters make exactly the largest body.
  Peer::send(client, "api/v1/test", std::string(1'048'574, 'a'), nullptr);
  EXPECT_EQ(transport->requests.back().body.size(), 1'048'576u);
  // One letter more makes 1,048,577 bytes, one over the limit. The body is refused before the
  // transport sees it, so the count stays at 4.
  EXPECT_EQ(
      thrownCode([&] { Peer::send(client, "api/v1/test", std::string(1'048'575, 'a'), &credentialed); }),
      ClientError::invalidReport);
  EXPECT_EQ(transport->requests.size(), 4u) << "an oversize body was sent";

  // A key that cannot sign is the storage's failure, and nothing leaves.
  InstallationIdentity broken = credentialed;
  broken.signingKey->blob.resize(5);
  EXPECT_EQ(thrownCode([&] { Peer::send(client, "api/v1/test", body, &broken); }),
            ClientError::storageUnavailable);
  EXPECT_EQ(transport->requests.size(), 4u);
}

TEST(Envelope, ErrorCodeReadsOnlyAStringCode) {
  // Only a text code inside an error object is returned; the other shapes give nothing rather than
  // an exception. The last row shows that a 200 does not hide the code.
  const struct {
    int status;
    const char* body;
    std::optional<std::string> code;
  } cases[] = {
      {400, "", std::nullopt},
      {400, "{}", std::nullopt},
      {400, R"({"error":{}})", std::nullopt},
      {400, R"({"error":{"code":7}})", std::nullopt},
      {400, R"({"error":"x"})", std::nullopt},
      {400, "[1]", std::nullopt},
      {400, R"({"error":{"code":"x","more":1}})", "x"},
      {200, R"({"error":{"code":"x"}})", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(Peer::errorCode({c.status, c.body}), c.code) << c.body;
}

// Client and helpers work on the same identity file and marker. A test puts a state there, calls
// identity() to run whatever enrolment or binding that state needs, and then reads the files and
// the service's request log.
class EnrolmentTest : public ServiceClientTest {
 protected:
  EnrolmentTest() {
    client = makeServiceClient(store);
    client->apply(shareAll);
  }

  InstallationIdentity identity() { return Peer::identity(*client, testContext()); }
  std::error_code identityError() {
    return thrownCode([&] { identity(); });
  }
  // A separate store object reads the file, so this shows what was saved, not what the client
  // holds in memory.
  std::optional<InstallationIdentity> stored() { return FileIdentityStore(identityFile).load(); }
  std::filesystem::path marker() const { return dir / "installation-v1.id"; }
  // Both files are needed: a stored identity is used only if the marker holds exactly its id, as
  // StoredIdentityStates checks.
  void storeWithMarker(const InstallationIdentity& identity) {
    FileIdentityStore(identityFile).save(identity);
    writeFile(marker(), identity.id.text());
  }

  std::filesystem::path identityFile = dir / "identity.json";
  std::shared_ptr<FileIdentityStore> store = std::make_shared<FileIdentityStore>(identityFile);
  StandardService standard{service};
};

TEST_F(EnrolmentTest, AFreshInstallationEnrolsSignedAndIsBound) {
  const InstallationIdentity enrolled = identity();
  EXPECT_TRUE(enrolled.isBound());
  ASSERT_TRUE(enrolled.credential);
  EXPECT_TRUE(enrolled.credential->starts_with("bcn_cred_v1"));
  EXPECT_EQ(stored(), enrolled);
  EXPECT_EQ(fileText(marker()), enrolled.id.text());
  EXPECT_EQ(fileMode(marker()), 0600u);

  const auto requests = requestsTo("/api/v1/installations");
  ASSERT_EQ(requests.size(), 1u);
  // There is no credential yet, so the request proves itself with the new key's signature alone.
  EXPECT_FALSE(requests[0].header("Authorization"));
  EXPECT_TRUE(requests[0].header("X-Beaconry-Signature"));
  ASSERT_EQ(standard.checks().size(), 1u);
  EXPECT_TRUE(standard.checks()[0].signatureValid);

  const Json body = parseJson(requests[0].body);
  std::vector<std::string> keys;
  // The expected order is not alphabetical, so this also pins the order in which the fields are
  // written.
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"schemaVersion", "installationId", "enrollmentSecret",
                                            "signingKey", "context"}));
  EXPECT_EQ(body["schemaVersion"], 1);
  EXPECT_EQ(body["installationId"], enrolled.id.text());
  const std::string secret = body["enrollmentSecret"];
  EXPECT_EQ(secret.size(), 64u);
  EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(body["signingKey"], (Json{{"algorithm", "ecdsa-p256-sha256"},
                                      {"publicKey", enrolled.signingKey->publicKey()},
                                      {"storage", "software"}}));
  EXPECT_EQ(body["context"], testContext().toJson());

  // Bound: no further request.
  EXPECT_EQ(identity(), enrolled);
  EXPECT_EQ(service.requestCount(), 1u);
}

TEST_F(EnrolmentTest, RefusedEnrolmentsSaveNoCredentialAndTheNextTryReusesTheIdentity) {
  // An empty id echoes the one in the request, and a missing bound leaves deviceBound out.
  // Everything is captured by copy, since the handler runs after this call has returned.
  const auto answer = [](std::string id, std::string credential, std::optional<Json> bound) {
    return [=](const RecordedRequest& request) {
      Json reply = {{"installationId", id.empty() ? parseJson(request.body)["installationId"] : Json(id)},
                    {"credential", credential}};
      if (bound) reply["deviceBound"] = *bound;
      return Reply::json(200, reply.dump());
    };
  };
  // 201 is refused although it is a success status. A deviceBound that is missing or false can be
  // read but confirms no binding; as text it already fails in decoding. "cred_v1_abcde" has 13
  // characters, as many as "bcn_cred_v1_a", so its length cannot be what is refused.
  const struct {
    const char* what;
    FakeService::Handler handler;
    std::error_code error;
  } cases[] = {
      {"201", [](const RecordedRequest&) { return Reply::json(201, "{}"); }, ClientError::storageUnavailable},
      {"no deviceBound", answer("", "bcn_cred_v1_a", std::nullopt), ClientError::invalidReport},
      {"deviceBound false", answer("", "bcn_cred_v1_a", false), ClientError::invalidReport},
      {"deviceBound text", answer("", "bcn_cred_v1_a", "true"), DecodingError::typeMismatch},
      {"another id", answer("6F9619FF-8B86-4011-B42D-000000000001", "bcn_cred_v1_a", true),
       ClientError::invalidReport},
      {"no prefix", answer("", "cred_v1_abcde", true), ClientError::invalidReport},
      {"not JSON", [](const RecordedRequest&) { return Reply::json(200, "<html>"); },
       DecodingError::dataCorrupted},
  };
  std::optional<InstallationIdentity> first;
  for (const auto& c : cases) {
    service.on("/api/v1/installations", c.handler);
    EXPECT_EQ(identityError(), c.error) << c.what;
    const auto now = stored();
    ASSERT_TRUE(now) << c.what;
    // The identity and its marker are on disk even though enrolment failed, but without the
    // credential from the refused reply. That is what lets the next try go on with the same id.
    EXPECT_FALSE(now->credential) << c.what;
    EXPECT_EQ(fileText(marker()), now->id.text()) << c.what;
    if (!first) first = now;
    EXPECT_EQ(now, first) << c.what << ": the next try made a new identity";
  }
  // The request went out each time, always for the same installation and key.
  const auto requests = requestsTo("/api/v1/installations");
  ASSERT_EQ(requests.size(), std::size(cases));
  // Equal bodies mean that the enrollment secret is repeated too, not drawn afresh for each try.
  for (const auto& request : requests) EXPECT_EQ(request.body, requests[0].body);

  // Constructing another StandardService puts the standard answers back in place of the last
  // refusing handler, so the kept identity can now enrol.
  StandardService again{service};
  EXPECT_EQ(identity().id, first->id);
}

TEST_F(EnrolmentTest, StoredIdentityStates) {
  const auto bound = [] {
    InstallationIdentity identity = signedIdentity("bcn_cred_v1_old");
    identity.bound = true;
    return identity;
  }();

  // Bound and marked: no request at all.
  storeWithMarker(bound);
  EXPECT_EQ(identity(), bound);
  EXPECT_EQ(service.requestCount(), 0u);

  // Markers that do not name it exactly: a new identity; the old id is never sent.
  for (const std::string& text : {std::string(), bound.id.lowercaseText(), bound.id.text() + "\n"}) {
    // Each pass stores the old identity again, because the pass before replaced it and its marker
    // with new ones.
    storeWithMarker(bound);
    // Empty text stands for no marker file at all; the other two hold the right id in lowercase
    // and with a line break after it.
    if (text.empty())
      std::filesystem::remove(marker());
    else
      writeFile(marker(), text);
    const auto made = identity();
    EXPECT_NE(made.id, bound.id) << text;
    EXPECT_EQ(fileText(marker()), made.id.text());
  }
  // A key this computer cannot use.
  InstallationIdentity hardware = bound;
  // The marker is right this time, so the key's kind of storage alone makes the identity unusable.
  hardware.signingKey->storage = DeviceKey::Storage::secureEnclave;
  storeWithMarker(hardware);
  EXPECT_NE(identity().id, bound.id);
  for (const auto& request : service.requests()) {
    EXPECT_EQ(request.body.find(bound.id.text()), std::string::npos);
    EXPECT_NE(request.header("Authorization"), "Bearer bcn_cred_v1_old");
  }
}

TEST_F(EnrolmentTest, ACredentialWithoutKeyGetsOneSavedBeforeBinding) {
  // A real enrolment supplies the credential. Key and bound mark are then taken out, which leaves
  // an identity that must be bound again with a new key.
  const InstallationIdentity enrolled = identity();
  InstallationIdentity keyless = enrolled;
  keyless.signingKey.reset();
  keyless.bound.reset();
  storeWithMarker(keyless);

  std::optional<InstallationIdentity> storedAtBind;
  service.on("/api/v1/installations/bind", [&](const RecordedRequest& request) {
    // Reading the file while the bind request is being answered shows what was on disk before the
    // reply. If the new key were saved only afterwards, a crash in between could lose a key the
    // service had already bound.
    storedAtBind = stored();
    return Reply::json(
        StandardService::verify(request, enrolled.id.text(),
                                parseJson(request.body)["signingKey"]["publicKey"].get<std::string>())
            ? 200
            : 401,
        "{}");
  });
  const InstallationIdentity rebound = identity();
  ASSERT_TRUE(storedAtBind);
  EXPECT_TRUE(storedAtBind->signingKey);
  EXPECT_EQ(storedAtBind->signingKey, rebound.signingKey);
  EXPECT_NE(rebound.signingKey, enrolled.signingKey);
  EXPECT_TRUE(rebound.isBound());
  EXPECT_EQ(stored(), rebound);
  const auto binds = requestsTo("/api/v1/installations/bind");
  ASSERT_EQ(binds.size(), 1u);
  // The existing credential vouches for the new key, so the installation keeps its id and is not
  // enrolled again.
  EXPECT_EQ(binds[0].header("Authorization"), "Bearer " + *enrolled.credential);
  const Json body = parseJson(binds[0].body);
  EXPECT_EQ(body, (Json{{"schemaVersion", 1},
                        {"installationId", enrolled.id.text()},
                        {"signingKey", SigningKeyBody::of(*rebound.signingKey).toJson()}}));
}

TEST_F(EnrolmentTest, BindingRefusals) {
  // final marks refusals that give the installation up. That takes one of the first three codes
  // inside an error object; the last row has such a code and a 409, but in the wrong place, so the
  // identity is kept.
  const struct {
    const char* what;
    Reply reply;
    bool final;
  } cases[] = {
      {"already_bound", Reply::json(409, R"({"error":{"code":"already_bound"}})"), true},
      {"invalid_credential", Reply::json(401, R"({"error":{"code":"invalid_credential"}})"), true},
      {"identity_unavailable", Reply::json(410, R"({"error":{"code":"identity_unavailable"}})"), true},
      {"500 without body", Reply::json(500, ""), false},
      {"another code", Reply::json(400, R"({"error":{"code":"slow_down"}})"), false},
      {"a final code in another shape", Reply::json(409, R"({"code":"already_bound"})"), false},
  };
  for (const auto& c : cases) {
    InstallationIdentity unbound = signedIdentity("bcn_cred_v1_unbound");
    storeWithMarker(unbound);
    service.on("/api/v1/installations/bind", c.reply);
    // The caller sees the same error for both kinds of refusal; they differ in what remains on
    // disk.
    EXPECT_EQ(identityError(), ClientError::storageUnavailable) << c.what;
    if (c.final) {
      EXPECT_FALSE(std::filesystem::exists(identityFile)) << c.what;
      EXPECT_FALSE(std::filesystem::exists(marker())) << c.what;
      // The request log runs on through all the cases, so the growth by one is what counts.
      // Enrolment still gets the standard answer, because only the bind path was replaced.
      const auto before = requestsTo("/api/v1/installations").size();
      EXPECT_NE(identity().id, unbound.id) << c.what;
      EXPECT_EQ(requestsTo("/api/v1/installations").size(), before + 1) << c.what;
    } else {
      // Nothing was changed on disk, so the next call finds the same unbound identity and sends
      // another bind request.
      EXPECT_EQ(stored(), unbound) << c.what;
      const auto before = requestsTo("/api/v1/installations/bind").size();
      EXPECT_EQ(identityError(), ClientError::storageUnavailable) << c.what;
      EXPECT_EQ(requestsTo("/api/v1/installations/bind").size(), before + 1) << c.what << ": not bound again";
    }
  }
}

TEST_F(EnrolmentTest, ABindingAnsweredAfterTheChoiceChangedIsIgnored) {
  const InstallationIdentity unbound = signedIdentity("bcn_cred_v1_unbound");
  storeWithMarker(unbound);
  auto gate = std::make_shared<Gate>();
  Reply held = Reply::json(200, "{}");
  held.hold = gate;
  service.on("/api/v1/installations/bind", held);

  auto binding = std::async(std::launch::async, [&] { return identityError(); });
  // The stored identity already has a credential, so the first request is the bind and no
  // enrolment comes before it.
  ASSERT_TRUE(service.waitForRequests(1, 10s));
  // The choice changes while the reply is held. Without that, the 200 released next would bind the
  // identity.
  client->apply(diagnosticsOnly);
  gate->release();
  EXPECT_EQ(binding.get(), CancellationError::cancelled);
  EXPECT_EQ(stored(), unbound);

  // A stop asked for by the caller ends the wait for the reply at once.
  gate = std::make_shared<Gate>();
  // The first gate is already open, so this round needs a fresh one, and the reply must be
  // registered again to carry it.
  held.hold = gate;
  service.on("/api/v1/installations/bind", held);
  std::stop_source stop;
  auto stopped = std::async(std::launch::async, [&] {
    return thrownCode([&] { Peer::identity(*client, testContext(), stop.get_token()); });
  });
  // The count runs from the start of the test: one request from the first round and one from this.
  ASSERT_TRUE(service.waitForRequests(2, 10s));
  stop.request_stop();
  // The result is fetched while the gate is still closed, so the stop alone must end the wait. The
  // release afterwards lets the held reply go.
  const auto code = stopped.get();
  gate->release();
  EXPECT_EQ(code, CancellationError::cancelled) << code.message();
  EXPECT_EQ(stored(), unbound);
}

}  // namespace
}  // namespace beaconry::test
