// AttachmentSender against the standard fake service: the three requests and their exact headers,
// intent replies, file checks, failures and a stop during the upload.
#include "Feedback/AttachmentSender.h"

#include <gtest/gtest.h>

#include <future>
#include <set>

#include "Support/Encoding.h"
#include "Support/Errors.h"
#include "Support/JsonRecord.h"
#include "Transport/URLSessionTransport.h"
#include "support/FakeService.h"
#include "support/StandardService.h"
#include "support/TestSupport.h"

namespace beaconry::test {
namespace {

using namespace std::chrono_literals;

const Uuid reportId = *Uuid::parse("6F9619FF-8B86-4011-B42D-00000000AAAA");
// Written in lower case on purpose: text() gives upper case, and that form is expected both in the
// request body and as the attachment's file name.
const Uuid clientId = *Uuid::parse("6f9619ff-8b86-4011-b42d-00000000bbbb");
const std::string proof(64, 'a');

// The header names that came over the wire; the server library adds the connection's addresses.
std::vector<std::string> headerNames(const RecordedRequest& request) {
  static const std::set<std::string> addresses = {"LOCAL_ADDR", "LOCAL_PORT", "REMOTE_ADDR", "REMOTE_PORT"};
  std::vector<std::string> names;
  for (const auto& [name, value] : request.headers)
    if (!addresses.contains(name)) names.push_back(name);
  return names;
}

// Starts each test with a file that matches the stored record and a service that answers the whole
// exchange. The members depend on their order: the directory needs the folder, and the sender
// needs the service's address and the directory. The constructor body runs after all of them are
// set up, so it can already write the file.
class AttachmentSenderTest : public ::testing::Test {
 protected:
  AttachmentSenderTest() { writeAttachment("abc"); }

  void writeAttachment(std::string_view bytes) const {
    std::filesystem::create_directories(directory);
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before anything can read it.
    std::ofstream(directory / clientId.text(), std::ios::binary | std::ios::trunc) << bytes;
  }
  AttachmentReference send(std::stop_token stop = {}) const { return sender.send(stored, reportId, stop); }
  std::vector<RecordedRequest> attachmentRequests() const { return service.requests(); }

  TemporaryFolder folder;
  std::filesystem::path directory = folder.path() / "attachments-v1";
  // Size and hash belong to "abc". Writing other bytes to the file leaves this record as it is,
  // which is how the mismatch cases arise.
  StoredAttachment stored{clientId,     proof, "reviewed-diagnostics.txt",
                          "text/plain", 3,     hexEncode(sha256("abc"))};
  FakeService service;
  StandardService standard{service};
  AttachmentSender sender{
      ClientConfiguration(service.url("/"), "project-key", true),
      std::make_shared<URLSessionTransport>(TransportSettings{.caFile = {}, .sdkHeader = false}), directory};
};

TEST_F(AttachmentSenderTest, IntentUploadAndFinalizeCarryOnlyTheirOwnHeaders) {
  const AttachmentReference reference = send();
  const auto requests = attachmentRequests();
  ASSERT_EQ(requests.size(), 3u);
  // The service chose this id. The client's own id appears only in the intent, and the later paths
  // use the service's one.
  const std::string id = standard.attachments().begin()->first;
  EXPECT_EQ(reference, (AttachmentReference{*Uuid::parse(id), proof}));

  const auto& intent = requests[0];
  EXPECT_EQ(intent.method, "POST");
  EXPECT_EQ(intent.path, "/api/v1/attachments");
  EXPECT_EQ(intent.body, R"({"schemaVersion":1,"clientId":"6F9619FF-8B86-4011-B42D-00000000BBBB",)"
                         R"("requestId":"6F9619FF-8B86-4011-B42D-00000000AAAA","proof":")" +
                             proof +
                             R"(","filename":"reviewed-diagnostics.txt","mime":"text/plain","size":3,)"
                             R"("sha256":")" +
                             hexEncode(sha256("abc")) + R"("})");
  // The proof goes in the intent's body, so there is no Authorization header yet. The upload and
  // the finalize request carry it as a bearer token instead.
  EXPECT_EQ(headerNames(intent),
            (std::vector<std::string>{"Content-Length", "Content-Type", "Host", "X-Beaconry-Key"}));
  EXPECT_EQ(intent.header("Content-Type"), "application/json");

  const auto& upload = requests[1];
  EXPECT_EQ(upload.method, "PUT");
  EXPECT_EQ(upload.path, "/api/v1/attachments/" + id);
  EXPECT_EQ(upload.body, "abc");
  EXPECT_EQ(upload.header("Authorization"), "Bearer " + proof);
  EXPECT_EQ(upload.header("Content-Type"), "text/plain");
  EXPECT_EQ(headerNames(upload), (std::vector<std::string>{"Authorization", "Content-Length", "Content-Type",
                                                           "Host", "X-Beaconry-Key"}));

  const auto& finalize = requests[2];
  EXPECT_EQ(finalize.method, "POST");
  EXPECT_EQ(finalize.path, "/api/v1/attachments/" + id + "/finalize");
  EXPECT_EQ(finalize.body, "");
  EXPECT_EQ(finalize.header("Content-Type"), "application/json");
  EXPECT_EQ(headerNames(finalize), headerNames(upload));
  EXPECT_TRUE(standard.attachments().begin()->second.finalized);

  // Announced again (a later attempt), the service holds the bytes: no file is read, nothing uploaded.
  std::filesystem::remove(directory / clientId.text());
  // With the file gone, any attempt to read it would fail. The same reference comes back after two
  // more requests, an intent and a finalize, which makes 3 + 2 = 5.
  EXPECT_EQ(send(), reference);
  const auto again = attachmentRequests();
  ASSERT_EQ(again.size(), 5u);
  EXPECT_EQ(again[4].path, "/api/v1/attachments/" + id + "/finalize");
}

TEST_F(AttachmentSenderTest, IntentReplies) {
  const std::string lowerId = "6f9619ff-8b86-4011-b42d-00000000cccc";
  // A reply counts only with status 200: the 201 is refused although its body is complete. Neither
  // "Ready" nor "uploaded" is taken to mean that the bytes are already there, so both rows go
  // through all three requests. The unknown member "x" is ignored.
  const struct {
    const char* what;
    Reply reply;
    std::size_t requests;                 // sent in all
    std::optional<std::int64_t> failure;  // an AttachmentFailure's status
    bool decodingError;
  } cases[] = {
      {"Ready", Reply::json(200, R"({"id":")" + lowerId + R"(","state":"Ready"})"), 3, std::nullopt, false},
      {"uploaded", Reply::json(200, R"({"id":")" + lowerId + R"(","state":"uploaded","x":1})"), 3,
       std::nullopt, false},
      {"201", Reply::json(201, R"({"id":")" + lowerId + R"(","state":"pending"})"), 1, 201, false},
      {"204", Reply::json(204, ""), 1, 204, false},
      {"an id that is no UUID", Reply::json(200, R"({"id":"abc","state":"pending"})"), 1, std::nullopt, true},
      {"no state", Reply::json(200, R"({"id":")" + lowerId + R"("})"), 1, std::nullopt, true},
      {"an array", Reply::json(200, "[]"), 1, std::nullopt, true},
  };
  for (const auto& c : cases) {
    // A fresh service for each row, so its request count starts at zero and can be compared with
    // the row's total.
    FakeService local;
    local.on("/api/v1/attachments", c.reply);
    // The one pattern answers both the upload and the finalize request.
    local.on("/api/v1/attachments/*", Reply::json(200, ""));
    const AttachmentSender plain{
        ClientConfiguration(local.url("/"), "project-key", true),
        std::make_shared<URLSessionTransport>(TransportSettings{.caFile = {}, .sdkHeader = false}),
        directory};
    try {
      const auto reference = plain.send(stored, reportId, {});
      // Reached only if nothing was thrown, so a row that expects an error has to fail here. The
      // catch blocks check the opposite: a row that expects success has neither a status nor the
      // decoding flag to match.
      EXPECT_FALSE(c.failure || c.decodingError) << c.what;
      EXPECT_EQ(reference.id.lowercaseText(), lowerId) << c.what;
      const auto requests = local.requests();
      ASSERT_EQ(requests.size(), 3u) << c.what;
      // The id arrived in lower case and goes back out in upper case, because it is parsed and
      // written anew rather than copied.
      EXPECT_EQ(requests[1].path, "/api/v1/attachments/6F9619FF-8B86-4011-B42D-00000000CCCC") << c.what;
      EXPECT_EQ(requests[2].path, "/api/v1/attachments/6F9619FF-8B86-4011-B42D-00000000CCCC/finalize")
          << c.what;
    } catch (const AttachmentFailure& failure) {
      EXPECT_EQ(std::optional(failure.status()), c.failure) << c.what;
    } catch (const std::system_error& error) {
      EXPECT_TRUE(c.decodingError) << c.what << ": " << error.what();
      EXPECT_EQ(error.code().category(), decodingErrorCategory()) << c.what;
    }
    // Checked after success and failure alike: a refused intent must leave the count at 1, with
    // nothing uploaded.
    EXPECT_EQ(local.requestCount(), c.requests) << c.what;
  }

  // 16,385 bytes is past the transport's cap.
  FakeService local;
  // One byte over 16 × 1,024. The body is blank and would not parse either, so the expected code
  // also shows that the length is judged before the content.
  local.on("/api/v1/attachments", Reply::json(200, std::string(16'385, ' ')));
  const AttachmentSender plain{ClientConfiguration(local.url("/"), "k", true),
                               std::make_shared<URLSessionTransport>(), directory};
  EXPECT_EQ(thrownCode([&] { plain.send(stored, reportId, {}); }), TransportError::dataLengthExceedsMaximum);
}

TEST_F(AttachmentSenderTest, AFileThatIsNotTheStoredOneIsFoundBeforeAnyUpload) {
  // "abd" has the right length, so only the hash can tell it apart; the first two rows already
  // differ in size. A missing file keeps its own system error instead of being reported as damage.
  const struct {
    const char* what;
    std::optional<std::string> content;  // nothing: no file
    std::error_code error;
  } cases[] = {
      {"shorter", "ab", ClientError::damagedQueue},
      {"longer", "abcd", ClientError::damagedQueue},
      {"other bytes", "abd", ClientError::damagedQueue},
      {"missing", std::nullopt, std::error_code(ENOENT, std::generic_category())},
  };
  for (const auto& c : cases) {
    if (c.content)
      writeAttachment(*c.content);
    else
      std::filesystem::remove(directory / clientId.text());
    // The service lives through all rows, so the count is taken anew for each. The intent goes out
    // before the file is checked, hence exactly one more request.
    const auto before = service.requestCount();
    EXPECT_EQ(thrownCode([&] { send(); }), c.error) << c.what;
    const auto requests = attachmentRequests();
    ASSERT_EQ(requests.size(), before + 1) << c.what << ": only the intent";
    EXPECT_EQ(requests.back().path, "/api/v1/attachments") << c.what;
  }
}

TEST_F(AttachmentSenderTest, UploadAndFinalizeFailures) {
  // Takes over the upload and finalize paths from the standard service, which still answers the
  // intent.
  service.on("/api/v1/attachments/*", Reply::json(413, ""));
  try {
    send();
    ADD_FAILURE() << "a 413 was taken for success";
  } catch (const AttachmentFailure& failure) {
    EXPECT_EQ(failure.status(), 413);
  }
  EXPECT_EQ(service.requestCount(), 2u) << "finalized after a failed upload";

  // Finalize answered 200 with a body: the body is not read.
  service.on("/api/v1/attachments/*", Reply::json(200, R"({"anything":true})"));
  // The pattern covers the upload too, so an unexpected body in either reply does no harm.
  EXPECT_NO_THROW(send());
}

TEST_F(AttachmentSenderTest, AStopDuringTheUploadEndsItPromptly) {
  // The service holds its reply until the gate opens, which keeps the upload pending for as long
  // as the test needs.
  auto gate = std::make_shared<Gate>();
  Reply held = Reply::json(200, "");
  held.hold = gate;
  service.on("/api/v1/attachments/*", held);
  std::stop_source stop;
  auto sending = std::async(std::launch::async, [&] { return thrownCode([&] { send(stop.get_token()); }); });
  // The second request is the upload. Stopping before it has arrived could end the send during the
  // intent and test something else.
  ASSERT_TRUE(service.waitForRequests(2, 10s));
  stop.request_stop();
  // The gate is still shut here, so the send can only have ended through the stop. Opening it
  // first would let the reply win the race.
  EXPECT_EQ(sending.get(), CancellationError::cancelled);
  gate->release();
  EXPECT_EQ(service.requestCount(), 2u);

  // A token stopped beforehand prevents even the intent: the count stays at 2.
  std::stop_source early;
  early.request_stop();
  EXPECT_EQ(thrownCode([&] { send(early.get_token()); }), CancellationError::cancelled);
  EXPECT_EQ(service.requestCount(), 2u);
}

TEST_F(AttachmentSenderTest, TheServiceTakesAReportOnlyWithFinishedReferences) {
  const AttachmentReference reference = send();
  // Posts straight through the sender's transport with the same request id each time, so the
  // replies depend only on the attachment and on what was posted before.
  const auto post = [&](const Json& attachment) {
    HttpRequest request("POST", service.url("/api/v1/feedback"));
    request.setHeader("Content-Type", "application/json");
    request.body = dumpJson(Json{{"requestId", reportId.text()}, {"attachments", Json::array({attachment})}});
    return sender.transport->send(request);
  };
  // The right id with another proof is refused. The refusal does not use up the request id, since
  // the next post with it is accepted and not called a duplicate.
  EXPECT_EQ(post({{"id", reference.id.text()}, {"proof", std::string(64, 'b')}}).status, 400);
  const auto first = parseJson(post(reference.toJson()).body);
  EXPECT_EQ(first["status"], "accepted");
  const std::string receivedAt = first["receivedAt"];
  EXPECT_TRUE(receivedAt.ends_with("Z"));
  // Date and time down to the seconds fill the indexes 0 to 18, so a dot at 19 means that a
  // fraction of a second follows.
  EXPECT_EQ(receivedAt[19], '.');
  const auto second = parseJson(post(reference.toJson()).body);
  EXPECT_EQ(second["status"], "duplicate");
  // A repeated report is answered with the receipt of the first one, so a client that missed the
  // first reply still learns it.
  EXPECT_EQ(second["receiptId"], first["receiptId"]);
}

}  // namespace
}  // namespace beaconry::test
