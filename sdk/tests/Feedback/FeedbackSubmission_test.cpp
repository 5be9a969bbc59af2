// The pieces a feedback submission is made of: the sentences it publishes, the request id a form keeps
// across sends that did not settle, and upload progress carried over to the main thread in order.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <thread>

#include "Analytics/MainExecutor.h"
#include "Feedback/FeedbackClient.h"
#include "Feedback/FeedbackDraft.h"
#include "Feedback/FeedbackKit.h"
#include "Feedback/MainThreadProgress.h"
#include "Feedback/StatusSentences.h"
#include "Support/Errors.h"
#include "Transport/URLSessionTransport.h"
#include "support/FakeService.h"
#include "support/StandardService.h"
#include "support/TestSupport.h"

namespace beaconry::test {
namespace {

using namespace std::chrono_literals;

const Uuid someId = *Uuid::parse("0f8c2a61-3b1e-4d7a-9c55-7e2b1d4a6f90");

template <class E>
std::exception_ptr thrown(E error) {
  return std::make_exception_ptr(std::system_error(make_error_code(error)));
}

TEST(FeedbackSentences, DeliveriesAndFailuresReadAsTheirFixedSentences) {
  const FeedbackReceipt receipt{*Uuid::parse("a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d"),
                                "2025-01-01T00:00:00.123Z", FeedbackReceipt::Status::duplicate};
  const struct {
    FeedbackDelivery delivery;
    std::string sentence;
    bool settled;
  } deliveries[] = {
      {{FeedbackDelivery::Received{someId, receipt}},
       "Received. Receipt: A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D",
       true},
      {{FeedbackDelivery::Queued{someId}},
       "Queued on this computer. It will retry when the service is available.",
       true},
      {{FeedbackDelivery::Failed{someId, "cancelled"}},
       "Local send cancelled. An in-flight request may already have arrived.",
       false},
      {{FeedbackDelivery::Failed{someId, "expired"}}, "A pending report expired after 30 days.", true},
      {{FeedbackDelivery::Failed{someId, "http_400"}},
       "Not received (http_400). Retry or cancel the pending report.",
       true},
  };
  for (const auto& c : deliveries) {
    EXPECT_EQ(sentences::delivery(c.delivery), c.sentence);
    EXPECT_EQ(sentences::submissionSettled(c.delivery), c.settled) << c.sentence;
  }

  const std::string storage =
      "Could not save the report on this computer. Retry after checking available storage.";
  const struct {
    const char* what;
    std::exception_ptr error;
    std::string sentence;
  } failures[] = {
      {"invalid report", thrown(ClientError::invalidReport),
       "Enter a message within the size limit and check your contact address."},
      {"queue full", thrown(ClientError::queueFull),
       "The queue is full. Send or cancel pending reports first."},
      {"damaged queue", thrown(ClientError::damagedQueue),
       "Pending report storage is damaged. You can clear it to start again."},
      {"conflicting request", thrown(ClientError::conflictingRequest),
       "This draft ID is already in use. Keep the original report or start a new draft."},
      {"invalid endpoint", thrown(ClientError::invalidEndpoint), storage},
      {"storage unavailable", thrown(ClientError::storageUnavailable), storage},
      // Another domain's code with the same number as queueFull must not read as one.
      {"transport error", thrown(TransportError::dataLengthExceedsMaximum), storage},
      {"file-system error",
       std::make_exception_ptr(
           std::filesystem::filesystem_error("write", std::make_error_code(std::errc::no_space_on_device))),
       storage},
      {"not a system error", std::make_exception_ptr(std::runtime_error("odd")), storage},
  };
  for (const auto& c : failures) EXPECT_EQ(sentences::failure(c.error), c.sentence) << c.what;

  EXPECT_EQ(sentences::attachmentProgress(1, 2), "Attachments uploaded: 1 of 2. Report delivery pending.");
  EXPECT_EQ(sentences::uploadingAttachments,
            "Uploading reviewed attachments, then sending report\xE2\x80\xA6");
  EXPECT_EQ(sentences::deletionFailed(true), sentences::deletionPendingAfterFailure);
  EXPECT_EQ(sentences::deletionFailed(false), sentences::deletionNotStarted);
}

std::string receiptBody() {
  return nlohmann::json{{"receiptId", Uuid::random().text()},
                        {"receivedAt", "2026-12-12T10:00:00.000Z"},
                        {"status", "accepted"}}
      .dump();
}

// The person's form and the client under it: each send builds the report with the draft's id, as the
// session does, and hands it to the client.
struct Sender {
  Sender() : client(ClientConfiguration(service.url("/"), "project-key", true), folder.path(), transport) {}

  FeedbackReport build(std::string_view message) {
    return FeedbackReport(draft.requestId(client.pending()), FeedbackReport::Category::bug, message, "",
                          context);
  }
  // What the session's submit does with the client: a stored report keeps its id until it settles.
  FeedbackDelivery send(const FeedbackReport& report) {
    client.enqueue(report, {});
    draft.stored(report.requestId);
    auto delivery = client.submit(report, {});
    if (sentences::submissionSettled(delivery)) draft.finished();
    return delivery;
  }
  std::vector<std::string> requestIdsAtService() const {
    std::vector<std::string> ids;
    for (const auto& request : service.requests())
      if (request.path.ends_with("/feedback"))
        ids.push_back(nlohmann::json::parse(request.body).at("requestId").get<std::string>());
    return ids;
  }

  TemporaryFolder folder;
  FakeService service;
  StandardService standard{service};
  URLSessionTransport transport{feedbackSettings()};
  FeedbackClient client;
  FeedbackDraft draft;
};

TEST(FeedbackDraft, ASendStoppedInFlightIsSentAgainAsTheSameReport) {
  Sender sender;
  const auto gate = std::make_shared<Gate>();
  auto held = Reply::json(200, receiptBody());
  held.hold = gate;
  sender.service.on("/api/v1/feedback", held);

  const auto first = sender.build("Crash on export");
  auto sending = std::async(std::launch::async, [&] { return sender.send(first); });
  ASSERT_TRUE(sender.service.waitForRequests(1, 10s));
  sender.client.stopDelivery();
  const auto stopped = sending.get();
  gate->release();
  EXPECT_FALSE(sentences::submissionSettled(stopped));
  ASSERT_EQ(sender.client.pending().size(), 1u);

  // The form is unchanged and sent again: the queue keeps one report and the service sees one id.
  sender.service.on("/api/v1/feedback", Reply::json(200, receiptBody()));
  const auto again = sender.build("Crash on export");
  EXPECT_EQ(again.requestId, first.requestId);
  EXPECT_TRUE(std::holds_alternative<FeedbackDelivery::Received>(sender.send(again).outcome));
  EXPECT_TRUE(sender.client.pending().empty());
  const auto ids = sender.requestIdsAtService();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), std::set{first.requestId.text()});

  // Settled: the next report is a new one.
  EXPECT_FALSE(sender.draft.kept());
  EXPECT_NE(sender.build("Another").requestId, first.requestId);
}

TEST(FeedbackDraft, AChangedFormConflictsWhileTheOriginalWaitsAndIsNewOnceItLeaves) {
  Sender sender;
  const auto original = sender.build("Crash on export");
  sender.client.enqueue(original, {});
  sender.draft.stored(original.requestId);

  const auto changed = sender.build("Crash on export, twice");
  EXPECT_EQ(changed.requestId, original.requestId);
  const auto refused = thrownCode([&] { sender.client.enqueue(changed, {}); });
  EXPECT_EQ(refused, ClientError::conflictingRequest);
  EXPECT_EQ(sentences::failure(thrown(ClientError::conflictingRequest)),
            "This draft ID is already in use. Keep the original report or start a new draft.");
  EXPECT_EQ(sender.client.pending().size(), 1u);

  // The person cancels the original: the changed form now goes out as a report of its own.
  sender.client.cancel(original.requestId);
  const auto fresh = sender.build("Crash on export, twice");
  EXPECT_NE(fresh.requestId, original.requestId);
  EXPECT_FALSE(sender.draft.kept());
}

TEST(MainThreadProgress, EachCallWaitsForTheMainThreadAndKeepsItsOrder) {
  auto executor = std::make_shared<ManualExecutor>();
  std::mutex mutex;
  std::vector<std::string> shown;
  auto progress = progressOnMain(executor, [&](std::int64_t done, std::int64_t total) {
    const std::lock_guard lock(mutex);
    shown.push_back(sentences::attachmentProgress(done, total));
  });

  // On the main thread itself it cannot wait for itself.
  progress(0, 0);
  EXPECT_EQ(shown.size(), 1u);

  std::atomic<bool> passDone = false;
  std::vector<std::size_t> seenAfterEachCall;
  std::thread pass([&] {
    for (std::int64_t done = 0; done <= 2; ++done) {
      progress(done, 2);
      const std::lock_guard lock(mutex);
      seenAfterEachCall.push_back(shown.size());
    }
    passDone = true;
    executor->post([] {});  // wakes the main thread to see it
  });
  EXPECT_TRUE(executor->runUntil([&] { return passDone.load(); }, 10s));
  pass.join();
  EXPECT_EQ(seenAfterEachCall, (std::vector<std::size_t>{2, 3, 4}));
  EXPECT_EQ(shown.back(), "Attachments uploaded: 2 of 2. Report delivery pending.");
}

TEST(MainThreadProgress, WorkDroppedByAnExecutorGoingAwayEndsTheWait) {
  auto executor = std::make_shared<ManualExecutor>();
  bool ran = false;
  auto progress = progressOnMain(executor, [&](std::int64_t, std::int64_t) { ran = true; });
  auto pass = std::async(std::launch::async, [progress] { progress(1, 2); });
  while (executor->waiting() == 0) std::this_thread::yield();
  // The executor drops what it still holds; the pass is no longer waiting for a main thread.
  progress = {};
  executor.reset();
  EXPECT_EQ(pass.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace beaconry::test
