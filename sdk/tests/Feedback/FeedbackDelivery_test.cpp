// Delivering the feedback queue against the standard fake service: receipts and refusals, attachment
// uploads, back-off, expiry, the report body, passes that join or are stopped, local file faults,
// failed saves, and submit, cancel and retry from several threads at once.
#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "Feedback/FeedbackClient.h"
#include "Feedback/FeedbackKit.h"
#include "Support/Encoding.h"
#include "Support/Errors.h"
#include "Transport/URLSessionTransport.h"
#include "support/FakeService.h"
#include "support/StandardService.h"
#include "support/TestSupport.h"

namespace beaconry {

// What the client keeps to itself that a test waits on.
class FeedbackClientTestPeer {
 public:
  // Read under the client's own mutex, because passes on other threads change the count.
  static int joinedPasses(FeedbackClient& client) {
    const std::lock_guard lock(client.mutex_);
    return client.joinedPasses_;
  }
};

}  // namespace beaconry

namespace beaconry::test {
namespace {

using namespace std::chrono_literals;

// Draws a new request id on each call and includes a contact, which the body test looks for in
// what is sent.
FeedbackReport report(std::string_view message = "It crashed",
                      std::optional<FeedbackLink> link = std::nullopt) {
  return FeedbackReport(Uuid::random(), FeedbackReport::Category::bug, message, "me@example.com", context,
                        link);
}

// Keeps the order given. Each call draws new ids, so equal contents from two calls are different
// attachments.
std::vector<FeedbackAttachment> texts(std::initializer_list<std::string_view> contents) {
  std::vector<FeedbackAttachment> attachments;
  for (const auto content : contents) attachments.push_back(FeedbackAttachment::text(content));
  return attachments;
}

// The time and status go in unchecked, so a test can make receipts that the client must not
// accept.
std::string receipt(std::string_view receivedAt, std::string_view status = "accepted") {
  return nlohmann::json{{"receiptId", Uuid::random().text()}, {"receivedAt", receivedAt}, {"status", status}}
      .dump();
}

// What a delivery says, in one comparable text: "received accepted", "queued", "failed http_404".
std::string said(const FeedbackDelivery& delivery) {
  if (const auto* received = std::get_if<FeedbackDelivery::Received>(&delivery.outcome))
    return received->receipt.status == FeedbackReceipt::Status::accepted ? "received accepted"
                                                                         : "received duplicate";
  if (const auto* failed = std::get_if<FeedbackDelivery::Failed>(&delivery.outcome))
    return "failed " + failed->code;
  return "queued";
}

// A client over a folder of its own, talking to the standard service with a clock that stands still
// and a back-off factor the test sets.
struct World {
  // The client gets a function and not a number, so it reads the member at the time it asks. The
  // member is written with this-> because the parameter of the same name hides it.
  explicit World(double factor = 1.0)
      : factor(factor),
        client(ClientConfiguration(service.url("/"), "project-key", true), folder.path(), transport, clock,
               [this] { return this->factor; }) {}
  // The service's threads may still be answering a request the client gave up on; they must end
  // before the routes they run are gone. The transport's idle connections close first, so that the
  // service need not wait them out.
  ~World() {
    connections.reset();
    server.reset();
  }

  // The ending matches both addresses, the first version for plain reports and the second for
  // linked ones.
  std::vector<RecordedRequest> reportRequests() const {
    std::vector<RecordedRequest> found;
    for (auto& request : service.requests())
      if (request.path.ends_with("/feedback")) found.push_back(std::move(request));
    return found;
  }
  // Whatever is not a report belongs to an attachment: the intent, the upload or the finalize
  // request.
  std::size_t attachmentRequests() const { return service.requestCount() - reportRequests().size(); }
  std::filesystem::path attachments() const { return folder.path() / "attachments-v1"; }
  // A missing folder counts as no files, as the error code forms do not throw. The error is tested
  // on each round because increment reports its failure there too.
  std::size_t attachmentFiles() const {
    std::error_code error;
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(attachments(), error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
      ++count;
    return count;
  }
  // Gives a copy, or nothing once the report has left the queue, so a result taken earlier does
  // not follow later passes.
  std::optional<PendingFeedback> entry(const Uuid& id) {
    for (auto& pending : client.pending())
      if (pending.id() == id) return pending;
    return std::nullopt;
  }
  // Holds every request to `path` until the returned gate opens.
  std::shared_ptr<Gate> hold(const std::string& path, Reply reply) {
    // The gate is shared by the route and the test, so either may let go of it first.
    auto gate = std::make_shared<Gate>();
    reply.hold = gate;
    service.on(path, std::move(reply));
    return gate;
  }

  TemporaryFolder folder;
  std::unique_ptr<FakeService> server = std::make_unique<FakeService>();
  // A shorthand for the tests. The destructor ends the service while this reference still exists,
  // so nothing may use it from then on; the same goes for the transport below.
  FakeService& service = *server;
  StandardService standard{service};
  std::unique_ptr<URLSessionTransport> connections =
      std::make_unique<URLSessionTransport>(feedbackSettings());
  URLSessionTransport& transport = *connections;
  // Stands still unless a test advances it, which lets due times be compared exactly.
  ManualClock clock{referenceDate + 800'000'000s};
  double factor;
  // Declared last, so the folder, transport, clock and factor it uses are there before it and
  // outlast it.
  FeedbackClient client;
};

TEST(FeedbackDelivery, RepliesToTheReportDecideItsOutcome) {
  const std::string fraction = "2026-12-12T10:00:00.250Z";
  // Three groups of replies. A success with a readable receipt ends the report. A success without
  // one, a 429 and the 5xx statuses leave it queued, since the service may take it later. The
  // other statuses, a redirect among them, count as refusals. The status comes before the body:
  // 503 with a perfect receipt still means queued.
  const struct {
    const char* what;
    std::optional<Reply> reply;  // nothing: the standard service's receipt
    std::string outcome;
  } cases[] = {
      {"the standard receipt", std::nullopt, "received accepted"},
      {"201 with a receipt", Reply::json(201, receipt(fraction)), "received accepted"},
      {"a time with an offset", Reply::json(200, receipt("2026-12-12T10:00:00.5+02:00", "duplicate")),
       "received duplicate"},
      {"a time without its fraction", Reply::json(200, receipt("2026-12-12T10:00:00Z")), "queued"},
      {"a time that is no time", Reply::json(200, receipt("yesterday")), "queued"},
      {"another status", Reply::json(200, receipt(fraction, "stored")), "queued"},
      {"no receipt id", Reply::json(200, R"({"receivedAt":")" + fraction + R"(","status":"accepted"})"),
       "queued"},
      {"not JSON", Reply::json(200, "<html>"), "queued"},
      {"a reply over 16,384 bytes", Reply::json(200, std::string(16'385, ' ')), "queued"},
      {"429", Reply::json(429, ""), "queued"},
      {"500", Reply::json(500, ""), "queued"},
      {"503", Reply::json(503, receipt(fraction)), "queued"},
      {"404", Reply::json(404, ""), "failed http_404"},
      {"400", Reply::json(400, R"({"error":"invalid"})"), "failed http_400"},
      {"a redirect", Reply::json(302, ""), "failed http_302"},
  };
  for (const auto& c : cases) {
    World world;
    if (c.reply) world.service.on("/api/v1/feedback", *c.reply);
    const auto sent = report();
    // The pass has run by the time submit returns, so the queue and folder can be checked at once.
    const auto delivery = world.client.submit(sent, texts({"log"}));
    EXPECT_EQ(said(delivery), c.outcome) << c.what;
    EXPECT_EQ(delivery.requestId(), sent.requestId) << c.what;
    ASSERT_EQ(world.reportRequests().size(), 1u) << c.what;

    const auto entry = world.entry(sent.requestId);
    if (c.outcome.starts_with("received")) {
      EXPECT_FALSE(entry) << c.what;
      EXPECT_EQ(world.attachmentFiles(), 0u) << c.what;
      continue;
    }
    ASSERT_TRUE(entry) << c.what;
    // A refusal counts as an attempt and sets the next due time just as a transient fault does;
    // the two differ in the failure code.
    EXPECT_EQ(entry->attempts, 1) << c.what;
    // The first back-off is 10 seconds, here with a factor of 1.0.
    EXPECT_EQ(entry->nextAttemptAt, world.clock.now() + 10s) << c.what;
    // Cuts off the seven characters of the word failed and its space: from failed http_404 the
    // code http_404 remains.
    const auto code = c.outcome.starts_with("failed") ? std::optional(c.outcome.substr(7)) : std::nullopt;
    EXPECT_EQ(entry->failureCode, code) << c.what;
    // The file stays with the entry, even after a refusal, as a manual pass may still send it.
    EXPECT_EQ(world.attachmentFiles(), 1u) << c.what;
  }
}

TEST(FeedbackDelivery, AReportTheServiceAlreadyHasIsReceivedAndLeavesNothing) {
  World world;
  const auto sent = report();
  EXPECT_EQ(said(world.client.submit(sent, texts({"a", "b"}))), "received accepted");

  // Sent again (as after a reply that never arrived): the service knows the request id.
  const auto delivery = world.client.submit(sent, texts({"c"}));
  EXPECT_EQ(said(delivery), "received duplicate");
  EXPECT_TRUE(world.client.pending().empty());
  EXPECT_EQ(world.attachmentFiles(), 0u);
  EXPECT_EQ(test::fileText(world.folder.path() / "feedback-v1.json"), "[]");
}

TEST(FeedbackDelivery, RefusedReportsWaitForAManualPassAndTransientFaultsEndThePass) {
  World world;
  world.service.on("/api/v1/feedback", Reply::json(404, ""));
  const auto refused = report("refused");
  EXPECT_EQ(said(world.client.submit(refused, {})), "failed http_404");

  // Long past its back-off, an automatic pass still leaves it alone; a manual one sends it.
  world.clock.advance(2h);
  // The result lists only reports the pass dealt with; a skipped one has no entry in it.
  EXPECT_TRUE(world.client.retry(false).empty());
  EXPECT_EQ(world.reportRequests().size(), 1u);
  world.service.on("/api/v1/feedback", Reply::json(503, ""));
  const auto manual = world.client.retry(true);
  ASSERT_EQ(manual.size(), 1u);
  EXPECT_EQ(said(manual[0]), "queued");
  // A transient failure clears the code, so automatic passes take the report up again.
  EXPECT_EQ(world.entry(refused.requestId)->failureCode, std::nullopt);
  // The failed manual pass counts as the second attempt.
  EXPECT_EQ(world.entry(refused.requestId)->attempts, 2);

  // Two due reports, the first answered 503: the second is not tried in that pass.
  const auto second = report("second");
  world.client.enqueue(second, {});
  // Makes both reports due. They are taken in queue order, the older first.
  world.clock.advance(2h);
  const auto before = world.reportRequests().size();
  const auto pass = world.client.retry(false);
  // A 503 speaks for the whole service, so the pass ends there; the second report is neither sent
  // nor charged with an attempt.
  ASSERT_EQ(pass.size(), 1u);
  EXPECT_EQ(pass[0].requestId(), refused.requestId);
  EXPECT_EQ(world.reportRequests().size(), before + 1);
  EXPECT_EQ(world.entry(second.requestId)->attempts, 0);

  world.clock.advance(2h);
  world.service.on("/api/v1/feedback", Reply::json(200, receipt("2026-12-12T10:00:00.000Z")));
  const auto last = world.client.retry(false);
  // With the service back, one pass sends both, in the order they were queued.
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(said(last[0]), "received accepted");
  EXPECT_EQ(said(last[1]), "received accepted");
  EXPECT_TRUE(world.client.pending().empty());
}

TEST(FeedbackDelivery, RefusedUploadsAndTheirStatuses) {
  const struct {
    // Refusals while attachments are sent follow the same split as those of the report, but their
    // codes start with attachment_http_, which tells which step was refused.
    const char* what;
    std::string path;
    int status;
    std::string outcome;
  } cases[] = {
      {"intent 429", "/api/v1/attachments", 429, "queued"},
      {"intent 500", "/api/v1/attachments", 500, "queued"},
      {"intent 413", "/api/v1/attachments", 413, "failed attachment_http_413"},
      {"upload 413", "/api/v1/attachments/*", 413, "failed attachment_http_413"},
      {"upload 502", "/api/v1/attachments/*", 502, "queued"},
  };
  for (const auto& c : cases) {
    World world;
    world.service.on(c.path, Reply::json(c.status, ""));
    const auto sent = report();
    EXPECT_EQ(said(world.client.submit(sent, texts({"first", "second"}))), c.outcome) << c.what;
    // The report names its attachments, so it must not go out before they are all accepted.
    EXPECT_TRUE(world.reportRequests().empty()) << c.what << ": the report went out";
    // An attempt is counted per report and pass, not per attachment.
    EXPECT_EQ(world.entry(sent.requestId)->attempts, 1) << c.what;
    // Both files stay, including the one not yet reached.
    EXPECT_EQ(world.attachmentFiles(), 2u) << c.what;
  }
}

TEST(FeedbackDelivery, BackOffDoublesToAnHourAndTheFactorSpreadsIt) {
  const struct {
    // The delay is 10 s x 2^attempts, at most 3,600 s, and then times the factor. Eight earlier
    // attempts give 10 x 256 = 2,560 s; nine would give 5,120 s and are held at 3,600 s. The
    // factor comes after the cap, so 1.25 turns the longest delay into 4,500 s. Forty attempts
    // check that the doubling does not overflow.
    std::int64_t attemptsBefore;
    double factor;
    std::chrono::milliseconds delay;
  } cases[] = {
      {0, 1.0, 10s},     {1, 1.0, 20s},      {8, 1.0, 2'560s},    {9, 1.0, 3'600s},   {12, 1.0, 3'600s},
      {40, 1.0, 3'600s}, {0, 0.75, 7'500ms}, {0, 1.25, 12'500ms}, {12, 0.75, 2'700s}, {12, 1.25, 4'500s},
  };
  for (const auto& c : cases) {
    World world(c.factor);
    world.service.on("/api/v1/feedback", Reply::json(503, ""));
    // A stored entry with the count of earlier failed attempts, read at the client's first load.
    const PendingFeedback stored{report(),          world.clock.now(), c.attemptsBefore,
                                 world.clock.now(), std::nullopt,      std::vector<StoredAttachment>{}};
    // Written before any call on the client, since the queue is read at first use and not when the
    // client is made.
    std::ofstream(world.folder.path() / "feedback-v1.json") << FeedbackClient::encodeQueue({stored});
    ASSERT_EQ(said(world.client.retry(true).at(0)), "queued");
    const auto entry = world.entry(stored.id());
    EXPECT_EQ(entry->attempts, c.attemptsBefore + 1);
    // The clock has not moved since the attempt, so the difference is the delay itself.
    EXPECT_EQ(entry->nextAttemptAt - world.clock.now(), c.delay)
        << c.attemptsBefore << " attempts, factor " << c.factor;
  }
}

TEST(FeedbackDelivery, ReportsOlderThanThirtyDaysAreDroppedUnsent) {
  World world;
  const auto old = report("old");
  world.client.enqueue(old, texts({"old file"}));
  // One second apart, so that a single advance puts the two reports on either side of the limit.
  world.clock.advance(1s);
  const auto edge = report("edge");
  world.client.enqueue(edge, {});
  // 30 days of 86,400 seconds. `edge` is now exactly that old and still goes out; `old` is one
  // second older and is dropped.
  world.clock.advance(2'592'000s);

  const auto pass = world.client.retry(false);
  ASSERT_EQ(pass.size(), 2u);
  // Dropping is reported as a failure with its own code, so the caller learns of it although
  // nothing was sent.
  EXPECT_EQ(pass[0], (FeedbackDelivery{FeedbackDelivery::Failed{old.requestId, "expired"}}));
  EXPECT_EQ(said(pass[1]), "received accepted");
  EXPECT_EQ(world.reportRequests().size(), 1u);
  // Age is judged before the uploads, so not even an intent goes out for the old file.
  EXPECT_EQ(world.attachmentRequests(), 0u);
  EXPECT_EQ(world.attachmentFiles(), 0u);

  // A manual pass drops it too, even after a permanent failure.
  const auto refused = report("refused");
  world.service.on("/api/v1/feedback", Reply::json(404, ""));
  world.client.submit(refused, texts({"kept a while"}));
  world.clock.advance(2'592'001s);
  const auto manual = world.client.retry(true);
  ASSERT_EQ(manual.size(), 1u);
  EXPECT_EQ(said(manual[0]), "failed expired");
  // One request for `edge` and one for the refused submit; the manual pass adds none.
  EXPECT_EQ(world.reportRequests().size(), 2u);
  EXPECT_EQ(world.attachmentFiles(), 0u);
  EXPECT_TRUE(world.client.pending().empty());
}

TEST(FeedbackDelivery, TheReportBodyItsAddressAndUploadProgress) {
  World world;
  const auto sessionId = Uuid::random();
  const auto linked = report("linked", FeedbackLink("person-7", sessionId));
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  // Called with the number of attachments done and the total.
  const auto record = [&](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); };
  EXPECT_EQ(said(world.client.submit(linked, texts({"one", "two", "three"}), record)), "received accepted");
  // Two calls for each attachment, one before it and one after it. That is why {1, 3} and {2, 3}
  // come twice: the end of one upload, then the start of the next.
  EXPECT_EQ(progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                          {0, 3}, {1, 3}, {1, 3}, {2, 3}, {2, 3}, {3, 3}}));

  auto requests = world.reportRequests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& sent = requests[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path, "/api/v2/feedback");
  std::vector<std::string> names;
  for (const auto& [name, value] : sent.headers)
    if (!name.starts_with("LOCAL_") && !name.starts_with("REMOTE_")) names.push_back(name);
  // The whole list is compared, so a header the transport adds by itself, such as User-Agent or
  // Accept, fails here.
  EXPECT_EQ(names, (std::vector<std::string>{"Content-Length", "Content-Type", "Host", "X-Beaconry-Key"}));
  EXPECT_EQ(sent.header("X-Beaconry-Key"), "project-key");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");

  // Sorted keys, the references in the stored order, each naming what the service finalized.
  const auto body = nlohmann::json::parse(sent.body);
  // Parsing and dumping sorts the keys, so equal text shows that they were sent sorted and without
  // spaces.
  EXPECT_EQ(body.dump(), sent.body);
  EXPECT_EQ(body["schemaVersion"], 2);
  EXPECT_EQ(body["distinctId"], "person-7");
  EXPECT_EQ(body["sessionId"], sessionId.text());
  EXPECT_EQ(body["requestId"], linked.requestId.text());
  ASSERT_EQ(body["attachments"].size(), 3u);
  const auto held = world.standard.attachments();
  const char* contents[] = {"one", "two", "three"};
  for (int i = 0; i < 3; ++i) {
    const auto& reference = body["attachments"][i];
    // Only the id and the proof; name, type and size are not repeated in the report.
    EXPECT_EQ(reference.size(), 2u);
    const auto found = held.find(reference["id"].get<std::string>());
    ASSERT_NE(found, held.end());
    EXPECT_EQ(found->second.proof, reference["proof"]);
    // The digest ties each position in the list to its content, which proves the order and not
    // just that the ids exist.
    EXPECT_EQ(found->second.sha256, hexEncode(sha256(contents[i])));
  }

  // Unlinked before it went out: the first address and no link. Without attachments: no attachments
  // key and no progress.
  const auto later = report("later", FeedbackLink("person-7", sessionId));
  world.client.enqueue(later, {});
  world.client.forgetActivityLinks();
  progress.clear();
  // submit runs a pass over the whole queue, so `later` goes out first and the plain report after
  // it. With the linked report from above that makes three requests.
  EXPECT_EQ(said(world.client.submit(report("plain"), {}, record)), "received accepted");
  EXPECT_TRUE(progress.empty());
  requests = world.reportRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].path, "/api/v1/feedback");
  const auto unlinked = nlohmann::json::parse(requests[1].body);
  EXPECT_EQ(unlinked["requestId"], later.requestId.text());
  EXPECT_EQ(unlinked["schemaVersion"], 1);
  EXPECT_FALSE(unlinked.contains("distinctId"));
  EXPECT_FALSE(unlinked.contains("sessionId"));
  EXPECT_EQ(unlinked["contact"], "me@example.com");
  EXPECT_FALSE(nlohmann::json::parse(requests[2].body).contains("attachments"));
}

TEST(FeedbackDelivery, ASubmitDuringAPassJoinsItAndStaysQueued) {
  World world;
  const auto older = report("older");
  world.client.enqueue(older, texts({"older file"}));
  // The held route stands in for the standard upload and finalize, so the report route must not check.
  const auto gate = world.hold("/api/v1/attachments/*", Reply::json(200, ""));
  world.service.on("/api/v1/feedback", Reply::json(200, receipt("2026-12-12T10:00:00.000Z")));
  auto automatic = std::async(std::launch::async, [&] { return world.client.retry(false); });
  ASSERT_TRUE(world.service.waitForRequests(2, 10s));  // the intent, then the held upload

  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  const auto newer = report("newer");
  auto submitted = std::async(std::launch::async, [&] {
    return world.client.submit(
        newer, {}, [&](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); });
  });
  // Released only once the submit waits on the running pass; released earlier, the pass would end
  // first and the submit would start a pass of its own that sends the new report.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The deadline keeps a submit that does not join from hanging the test; the check on `joined`
  // then fails instead.
  while (FeedbackClientTestPeer::joinedPasses(world.client) < 1 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  // Read before the gate opens, because the pass may end at any moment after that.
  const int joined = FeedbackClientTestPeer::joinedPasses(world.client);
  // Opened before the expectations, so both threads can finish whatever the checks say.
  gate->release();
  EXPECT_EQ(joined, 1);

  const auto delivery = submitted.get();
  // The running pass had begun without the new report. The submit waits for it to end, sends
  // nothing and says that its report is queued.
  EXPECT_EQ(delivery, (FeedbackDelivery{FeedbackDelivery::Queued{newer.requestId}}));
  const auto pass = automatic.get();
  ASSERT_EQ(pass.size(), 1u);
  EXPECT_EQ(said(pass[0]), "received accepted");
  // The older report's upload finished while the new report's progress function was set.
  EXPECT_EQ(progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 1}}));
  EXPECT_EQ(world.entry(newer.requestId)->attempts, 0);
  EXPECT_EQ(world.reportRequests().size(), 1u);
}

TEST(FeedbackDelivery, AStoppedPassLeavesTheReportForTheNextAutomaticPass) {
  // Four calls that stop a running pass. They differ in what becomes of the report that was being
  // sent.
  enum class Stop { cancelAnother, stopDelivery, forgetLinks, cancelItself };
  const struct {
    const char* what;
    Stop stop;
  } cases[] = {
      {"another report cancelled", Stop::cancelAnother},
      {"delivery stopped", Stop::stopDelivery},
      {"links forgotten", Stop::forgetLinks},
      {"the report itself cancelled", Stop::cancelItself},
  };
  for (const auto& c : cases) {
    World world;
    const auto sent = report("held", FeedbackLink("person-7"));
    const std::string path = "/api/v2/feedback";
    // The report carries a link, so it goes to the second address, and the route has to be held
    // there.
    const auto gate = world.hold(path, Reply::json(200, receipt("2026-12-12T10:00:00.000Z")));
    auto submitted =
        std::async(std::launch::async, [&] { return world.client.submit(sent, texts({"file"})); });
    // Four requests mean that the uploads are over and the report itself is out, so the stop hits
    // the sending of the report.
    ASSERT_TRUE(world.service.waitForRequests(4, 10s)) << c.what;  // intent, upload, finalize, report

    switch (c.stop) {
      case Stop::cancelAnother: {
        const auto other = report("other");
        world.client.enqueue(other, {});
        // Cancelling stops the pass even when the cancelled report is not the one on its way.
        world.client.cancel(other.requestId);
        break;
      }
      case Stop::stopDelivery:
        world.client.stopDelivery();
        break;
      case Stop::forgetLinks:
        world.client.forgetActivityLinks();
        break;
      case Stop::cancelItself:
        world.client.cancel(sent.requestId);
        break;
    }
    // Waited for before the gate opens, so submit has to give up on the request without an answer.
    // It returns the cancellation as a failed delivery and does not throw.
    EXPECT_EQ(said(submitted.get()), "failed cancelled") << c.what;
    gate->release();

    const auto entry = world.entry(sent.requestId);
    if (c.stop == Stop::cancelItself) {
      EXPECT_FALSE(entry) << c.what;
      // The files go with the entry, though their upload was complete.
      EXPECT_EQ(world.attachmentFiles(), 0u) << c.what;
      continue;
    }
    ASSERT_TRUE(entry) << c.what;
    // The delivery says cancelled, but that is not stored as a failure code, because a stored code
    // would hold the report back for a manual pass.
    EXPECT_EQ(entry->failureCode, std::nullopt) << c.what << ": automatic passes would skip it";
    EXPECT_EQ(entry->attempts, 1) << c.what;

    // Both addresses get an answer, as a report whose link was forgotten now goes to the first
    // one.
    world.service.on("/api/v1/feedback", Reply::json(200, receipt("2026-12-12T10:00:00.000Z")));
    world.service.on(path, Reply::json(200, receipt("2026-12-12T10:00:00.000Z")));
    // The stopped attempt counts, so the first back-off of 10 seconds has to pass.
    world.clock.advance(10s);
    const auto next = world.client.retry(false);
    ASSERT_EQ(next.size(), 1u) << c.what;
    EXPECT_EQ(said(next[0]), "received accepted") << c.what;
    EXPECT_TRUE(world.client.pending().empty()) << c.what;
    EXPECT_EQ(world.reportRequests().back().path,
              c.stop == Stop::forgetLinks ? "/api/v1/feedback" : "/api/v2/feedback")
        << c.what;
  }

  // A stop between reports ends the pass with the cancellation before the next one.
  World world;
  const auto first = report("first");
  const auto second = report("second");
  world.client.enqueue(first, {});
  world.client.enqueue(second, {});
  const auto gate = world.hold("/api/v1/feedback", Reply::json(200, receipt("2026-12-12T10:00:00.000Z")));
  auto pass = std::async(std::launch::async, [&] { return world.client.retry(false); });
  ASSERT_TRUE(world.service.waitForRequests(1, 10s));
  world.client.stopDelivery();
  // retry throws the cancellation when it ends a pass, where submit in the cases above gives it
  // back as a delivery.
  EXPECT_EQ(thrownCode([&] { pass.get(); }), CancellationError::cancelled);
  gate->release();
  EXPECT_EQ(world.reportRequests().size(), 1u);
  EXPECT_EQ(world.entry(first.requestId)->failureCode, std::nullopt);
  // The pass did not reach the second report, so no attempt is charged to it.
  EXPECT_EQ(world.entry(second.requestId)->attempts, 0);
}

TEST(FeedbackDelivery, AMissingOrChangedAttachmentFileIsRetriedWhileTheReportLasts) {
  const struct {
    const char* what;
    std::optional<std::string> content;  // nothing: the file is removed
  } cases[] = {{"removed", std::nullopt}, {"changed", "other bytes"}, {"grown", "file and more"}};
  for (const auto& c : cases) {
    World world;
    const auto sent = report();
    const auto files = texts({"file"});
    world.client.enqueue(sent, files);
    const auto path = world.attachments() / files[0].id().text();
    if (c.content)
      std::ofstream(path, std::ios::trunc) << *c.content;
    else
      std::filesystem::remove(path);

    // A local fault leaves the report queued without a failure code, since the file may come back.
    EXPECT_EQ(said(world.client.retry(true).at(0)), "queued") << c.what;
    world.clock.advance(10s);
    EXPECT_EQ(said(world.client.retry(false).at(0)), "queued") << c.what << ": an automatic pass tries it";
    EXPECT_EQ(world.entry(sent.requestId)->attempts, 2) << c.what;
    EXPECT_EQ(world.entry(sent.requestId)->failureCode, std::nullopt) << c.what;
    EXPECT_TRUE(world.reportRequests().empty()) << c.what;

    // The file back as it was (a volume mounted again): sent.
    std::ofstream(path, std::ios::trunc) << "file";
    // The second attempt doubled the wait to 20 seconds.
    world.clock.advance(20s);
    // The same bytes under the same name match the stored record again, so nothing has to be
    // queued anew.
    EXPECT_EQ(said(world.client.retry(false).at(0)), "received accepted") << c.what;
  }
}

TEST(FeedbackDelivery, ADamagedQueueOrAFailedSaveEndsThePassWithItsError) {
  {
    World world;
    // The client has not loaded yet, so the pass is the first to read this file.
    std::ofstream(world.folder.path() / "feedback-v1.json") << "{not a queue";
    EXPECT_EQ(thrownCode([&] { world.client.retry(false); }), ClientError::damagedQueue);
    EXPECT_EQ(world.service.requestCount(), 0u);
  }
  // The queue file made unwritable while the request is out: neither a receipt nor a refusal can be
  // recorded, and the report stays as it was.
  for (const int status : {200, 404}) {
    World world;
    const auto sent = report();
    world.client.enqueue(sent, texts({"file"}));
    const auto queueFile = world.folder.path() / "feedback-v1.json";
    // The state to which the queue must hold after the failed save, with attempts and due time
    // unchanged.
    const auto before = world.client.pending();
    const auto answer = status == 200 ? receipt("2026-12-12T10:00:00.000Z") : std::string();
    // Runs while the client waits for the reply, so the queue loads and uploads normally and only
    // the save after the answer fails.
    world.service.on("/api/v1/feedback", [&, answer](const RecordedRequest&) {
      std::filesystem::remove(queueFile);
      std::filesystem::create_directory(queueFile);
      return Reply::json(status, answer);
    });
    EXPECT_EQ(thrownCode([&] { world.client.retry(true); }), ClientError::storageUnavailable) << status;
    EXPECT_EQ(world.client.pending(), before) << status;
    // The file outlives a failed save even after a receipt: removing it first would leave a queued
    // report without its attachment.
    EXPECT_EQ(world.attachmentFiles(), 1u) << status;
  }
}

TEST(FeedbackDelivery, SubmitCancelAndRetryFromSeveralThreads) {
  World world;
  std::atomic<bool> done{false};
  std::set<std::string> unexpected;
  std::mutex unexpectedMutex;
  // Called from three threads, hence the mutex around the set. Expected errors are dropped before
  // it is taken.
  const auto note = [&](const std::system_error& error) {
    // Cancellations are what the other threads cause; a full queue what the submitter causes.
    if (error.code() == CancellationError::cancelled || error.code() == ClientError::queueFull) return;
    const std::lock_guard lock(unexpectedMutex);
    unexpected.insert(error.what());
  };

  auto submitter = std::async(std::launch::async, [&] {
    // More reports than the 20 the queue holds, so a full queue is possible when the others stop
    // deliveries often.
    for (int i = 0; i < 24; ++i) {
      const auto sent = report("report " + std::to_string(i));
      try {
        // The empty progress function makes each submit set one while passes from other threads
        // may be running.
        world.client.submit(sent, texts({"a" + std::to_string(i)}), [](std::int64_t, std::int64_t) {});
      } catch (const std::system_error& error) {
        note(error);
      }
    }
    // Ends the loops of the other two threads, which run for as long as there are submits.
    done = true;
  });
  auto canceller = std::async(std::launch::async, [&] {
    int turn = 0;
    while (!done) {
      try {
        const auto queue = world.client.pending();
        // Every third look at a queue that is not empty cancels its newest report, most likely the
        // one just submitted.
        if (!queue.empty() && ++turn % 3 == 0) world.client.cancel(queue.back().id());
        if (turn % 7 == 0) world.client.stopDelivery();
      } catch (const std::system_error& error) {
        note(error);
      }
      std::this_thread::yield();
    }
  });
  auto retrier = std::async(std::launch::async, [&] {
    bool manual = false;
    while (!done) {
      try {
        // Switches between manual and automatic passes, starting with a manual one.
        world.client.retry(manual = !manual);
      } catch (const std::system_error& error) {
        note(error);
      }
    }
  });
  // The submitter is waited for first because the others stop only when it is done.
  submitter.get();
  canceller.get();
  retrier.get();
  // The first element is read only when the check fails, that is, when the set has one.
  EXPECT_TRUE(unexpected.empty()) << *unexpected.begin();

  // Whatever is left goes out with manual passes; nothing stays behind.
  for (int i = 0; i < 5 && !world.client.pending().empty(); ++i) world.client.retry(true);
  EXPECT_TRUE(world.client.pending().empty());
  // No file without an entry may remain either, whichever step a cancel or a stop interrupted.
  EXPECT_EQ(world.attachmentFiles(), 0u);
}

}  // namespace
}  // namespace beaconry::test
