// Feedback and the installation's data through the session against the standard fake service: the
// submit sentences in order, the report the service receives, the ways a submit refuses, and delete,
// export and durable recording with what they publish.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "Host/BundleInfo.h"
#include "Session/FeedbackSession.h"
#include "Support/Errors.h"
#include "support/FakeService.h"
#include "support/StandardService.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

using namespace std::chrono_literals;

// Runs feedback, deletion, export and durable recording through a real session whose main-thread
// work waits on a hand-turned executor and whose requests go to a fake service. Because nothing
// posted there runs until a test turns the executor, a test can inspect the busy flags between the
// start and the end of an action. make() builds the session and finish() turns the executor until
// a task is done. Tests that need an installation known to the service call enrol first. A reply
// set with service.on must be in place before the request it answers.
const CollectionOptions noDefaultChoice{CollectionPreferences{}, SessionPolicy::perProcess(), false, false,
                                        DeviceProfileMode::off};

class SubmissionTest : public ::testing::Test {
 protected:
  // Without the URL and key variables the session reports itself as unconfigured. HOME points into
  // the temporary folder, which keeps the user's real home out of the test. A second call reuses
  // the same folder, defaults and executor, so a later session can meet what an earlier one
  // stored.
  std::shared_ptr<FeedbackSession> make(bool configured = true) {
    std::map<std::string, std::string> variables{{"HOME", (folder.path() / "home").string()}};
    if (configured) {
      variables["BEACONRY_URL"] = service.url("/");
      variables["BEACONRY_PUBLIC_KEY"] = "pk_test";
    }
    host = std::make_unique<HostEnvironment>(HostEnvironment::withVariables(variables));
    const MemoryBundleInfo bundle(nlohmann::json::object(), "com.example.app");
    auto session = FeedbackSession::create(*host, bundle, defaults, executor, true, LifecycleOptions::all,
                                           folder.path() / "data", false, noDefaultChoice);
    // Runs what creation posted, so tests start from a settled session.
    executor->drain();
    return session;
  }
  // Turns the executor for up to 20 seconds, then returns the task's result. The check is an
  // EXPECT because ASSERT cannot be used in a function that returns a value. If the task ended
  // with an exception, get() throws it here.
  template <class T>
  T finish(const Task<T>& task) {
    EXPECT_TRUE(executor->runUntil([&] { return task.done(); }, 20s));
    return task.get();
  }

  test::TemporaryFolder folder;
  test::FakeService service;
  // Built from service, so it must stay declared after it: members are initialised in declaration
  // order.
  test::StandardService standard{service};
  std::unique_ptr<HostEnvironment> host;
  std::shared_ptr<MemoryDefaultsStore> defaults = std::make_shared<MemoryDefaultsStore>();
  std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
};

TEST_F(SubmissionTest, AReportWithTwoAttachmentsIsUploadedSentAndReceived) {
  const auto session = make();
  ASSERT_TRUE(session->isConfigured());
  std::vector<std::string> said;
  auto listening = session->status.subscribe([&](const std::string& text) { said.push_back(text); });

  std::vector<FeedbackAttachment> attachments{FeedbackAttachment::text("abc"),
                                              FeedbackAttachment::text("def")};
  const auto sent = session->submit(FeedbackReport::Category::bug, "  Crash on export \n", "",
                                    std::move(attachments), true);
  EXPECT_TRUE(finish(sent));

  // Stops the test before the indexing below could run out of range. Sentences are checked from
  // both ends because the number of progress steps in between is not fixed.
  ASSERT_GE(said.size(), 4u);
  EXPECT_EQ(said.front(), "Uploading reviewed attachments, then sending report\u2026");
  EXPECT_EQ(said[1], "Attachments uploaded: 0 of 2. Report delivery pending.");
  EXPECT_EQ(said[said.size() - 2], "Attachments uploaded: 2 of 2. Report delivery pending.");
  EXPECT_TRUE(said.back().starts_with("Received. Receipt: ")) << said.back();
  EXPECT_TRUE(session->pending.get().empty());
  EXPECT_FALSE(session->busy.get());
  EXPECT_FALSE(session->activeSubmission.get());

  std::optional<nlohmann::json> body;
  // Attachment uploads are requests too, so the report is picked out by its path; if several
  // match, the last one is kept.
  for (const auto& request : service.requests())
    if (request.path.ends_with("/feedback")) body = nlohmann::json::parse(request.body);
  ASSERT_TRUE(body);
  // The blanks and the line break around the typed message are gone by the time it is sent.
  EXPECT_EQ(body->at("message"), "Crash on export");
  // No choice yet: the activity asked for is not linked.
  EXPECT_EQ(body->at("schemaVersion"), 1);
  EXPECT_EQ(body->at("attachments").size(), 2u);
  // Received: no attachment file is left behind.
  std::error_code error;
  // is_empty sets the error code when the folder does not exist, which is as good a result as an
  // empty one.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "data" / "attachments-v1", error) || error);
}

TEST_F(SubmissionTest, RefusedSubmissionsSayWhyAndStoreNothing) {
  const auto unconfigured = make(false);
  EXPECT_FALSE(finish(unconfigured->submit(FeedbackReport::Category::feedback, "Hi", "", {}, false)));
  EXPECT_EQ(unconfigured->status.get(), "Feedback is not configured for this build.");

  const auto session = make();
  // Each row breaks one rule and keeps the other field acceptable: the 255-byte contact comes with
  // the valid message "Hi", so only the contact can cause the refusal.
  const struct {
    const char* what;
    std::string message;
    std::string contact;
  } invalid[] = {
      {"blanks only", " \n\t ", ""},
      {"6,001 units", std::string(6'001, 'a'), ""},
      {"a contact of 255 bytes", "Hi", std::string(255, 'c')},
  };
  for (const auto& c : invalid) {
    EXPECT_FALSE(finish(session->submit(FeedbackReport::Category::feedback, c.message, c.contact, {}, false)))
        << c.what;
    EXPECT_EQ(session->status.get(), "Enter a message within the size limit and check your contact address.")
        << c.what;
  }
  EXPECT_TRUE(session->client()->pending().empty());
  // The count covers the unconfigured session as well, since both would talk to the same fake
  // service.
  EXPECT_EQ(service.requestCount(), 0u);

  // While one runs, another returns at once and leaves the sentence as it was.
  const auto first = session->submit(FeedbackReport::Category::feedback, "First", "", {}, false);
  // submit() sets busy before it returns. The executor is not turned between the two calls, so the
  // first submission is still running when the second arrives.
  ASSERT_TRUE(session->busy.get());
  const auto before = session->status.get();
  const auto second = session->submit(FeedbackReport::Category::feedback, "Second", "", {}, false);
  // Done without a turn of the executor: the refusal is immediate and not queued behind the first
  // submission.
  EXPECT_TRUE(second.done());
  EXPECT_FALSE(second.get());
  EXPECT_EQ(session->status.get(), before);
  EXPECT_TRUE(finish(first));
}

TEST_F(SubmissionTest, AReportStoppedInFlightIsSentAgainUnderItsOwnRequestId) {
  const auto session = make();
  auto held = test::Reply::json(200, nlohmann::json{{"receiptId", Uuid::random().text()},
                                                    {"receivedAt", "2025-01-01T00:00:00.123Z"},
                                                    {"status", "accepted"}}
                                         .dump());
  // The gate keeps the reply back, which leaves the request in flight for as long as the test
  // needs.
  const auto gate = std::make_shared<test::Gate>();
  held.hold = gate;
  service.on("/api/v1/feedback", held);

  const auto first = session->submit(FeedbackReport::Category::bug, "Crash on export", "", {}, false);
  // The main thread keeps turning while the report request is held.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // finish() would not do here, because the task cannot end while the reply is held. The loop
  // turns the executor only until the request has reached the service, or ten seconds have passed.
  while (service.requestCount() == 0 && std::chrono::steady_clock::now() < deadline) {
    executor->drain();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(service.requestCount(), 1u);
  session->client()->stopDelivery();
  // The gate is still closed at this point, so the submission ends through cancellation and not
  // through a late reply.
  EXPECT_FALSE(finish(first));
  // Must happen before the second submit, whose request gets the same held reply.
  gate->release();
  EXPECT_EQ(session->status.get(), "Local send cancelled. An in-flight request may already have arrived.");
  // The report stays queued because the service may or may not have received it; the queued copy
  // is what allows a repeat under the same id.
  ASSERT_EQ(session->pending.get().size(), 1u);

  EXPECT_TRUE(finish(session->submit(FeedbackReport::Category::bug, "Crash on export", "", {}, false)));
  // A set, so the stopped request and its repeat collapse into one entry when their ids match. Two
  // entries would mean the service saw two different reports.
  std::set<std::string> ids;
  for (const auto& request : service.requests())
    if (request.path.ends_with("/feedback")) ids.insert(nlohmann::json::parse(request.body).at("requestId"));
  EXPECT_EQ(ids.size(), 1u);
  EXPECT_TRUE(session->pending.get().empty());
}

TEST_F(SubmissionTest, ADamagedQueueIsReportedAndClearingItStartsAgain) {
  const auto session = make();
  std::filesystem::create_directories(folder.path() / "data");
  // One byte more than 128 KiB (131,072), and blanks alone are not JSON either. The file is
  // written after the session was made, so the damage comes to light during submit.
  std::ofstream(folder.path() / "data" / "feedback-v1.json") << std::string(131'073, ' ');
  EXPECT_FALSE(finish(session->submit(FeedbackReport::Category::feedback, "Hi", "", {}, false)));
  EXPECT_EQ(session->status.get(), "Pending report storage is damaged. You can clear it to start again.");
  finish(session->clearPending());
  EXPECT_EQ(session->status.get(), "Pending local drafts removed.");
  EXPECT_TRUE(session->pending.get().empty());
  EXPECT_TRUE(finish(session->submit(FeedbackReport::Category::feedback, "Hi", "", {}, false)));
}

// Shares everything and delivers one event, so the installation is known to the service.
void enrol(FeedbackSession& session, ManualExecutor& executor) {
  session.setPreferences(CollectionPreferences{true, true, true, true});
  executor.drain();
  // Waits for the work the new choice put on the analytics chain, because record() below has to
  // find usage sharing switched on.
  session.analytics().chain().barrier().get();
  ASSERT_TRUE(
      session.collector()->record(TelemetryEvent("app.opened", {}, EventCategory::usage, session.context())));
  // At least one event must have been delivered, since the tests that follow rely on the service
  // knowing this installation.
  ASSERT_GE(session.collector()->flush(true), 1);
}

TEST_F(SubmissionTest, AnUnconfirmedDeletionStaysOwedAndTurnsSharingOffUntilTheServiceConfirms) {
  const auto session = make();
  enrol(*session, *executor);

  service.on("/api/v1/installations/delete", test::Reply::json(500, "{}"));
  finish(session->deleteInstallationData());
  // Only usage and diagnostics are switched off. The other two keep the values enrol gave them, so
  // a deletion does not undo the user's remaining choices.
  EXPECT_EQ(nlohmann::json::parse(*defaults->data(FeedbackSession::preferencesKey)),
            (nlohmann::json{
                {"usage", false}, {"diagnostics", false}, {"automaticUpdates", true}, {"hasChosen", true}}));
  EXPECT_TRUE(session->deletionPending.get());
  EXPECT_EQ(
      session->privacyStatus.get(),
      "Deletion is pending and collection is blocked. Retry when local storage, the service and credentials "
      "are available.");
  EXPECT_FALSE(session->privacyBusy.get());

  // An export while the deletion is owed is refused and writes nothing.
  const auto destination = folder.path() / "beaconry-installation.jsonl";
  // The owed deletion blocks the export even though only the delete route was made to fail.
  finish(session->exportInstallationData(destination));
  EXPECT_EQ(session->privacyStatus.get(),
            "Export was not saved. Check the service and installation credential, then retry.");
  EXPECT_FALSE(std::filesystem::exists(destination));

  // Replaces the failing reply, so the same call now serves as the retry and settles the deletion.
  service.on("/api/v1/installations/delete", test::Reply::json(200, R"({"status":"deleted"})"));
  finish(session->deleteInstallationData());
  EXPECT_FALSE(session->deletionPending.get());
  EXPECT_TRUE(session->privacyStatus.get().starts_with("Remote installation data deleted."));
  // Confirmation clears the debt but does not turn sharing back on.
  EXPECT_FALSE(session->preferences().usage);
}

TEST_F(SubmissionTest, ADeletionWhoseMarkerCannotBeWrittenNeverStarted) {
  const auto session = make();
  enrol(*session, *executor);
  // A directory at the marker's path makes it impossible to write a file there.
  std::filesystem::create_directories(session->collector()->deletionMarker());
  finish(session->deleteInstallationData());
  // With no marker on disk nothing is owed, yet sharing has still been turned off, as the checks
  // below show.
  EXPECT_FALSE(session->deletionPending.get());
  EXPECT_EQ(session->privacyStatus.get(),
            "Deletion could not start. Automatic collection stays off. Check local storage and retry.");
  EXPECT_FALSE(session->preferences().usage);
  EXPECT_FALSE(session->preferences().diagnostics);
}

TEST_F(SubmissionTest, ExportSavesAndASecondActionWhileBusyIsIgnored) {
  const auto session = make();
  enrol(*session, *executor);
  const auto destination = folder.path() / "beaconry-installation.jsonl";
  const auto exporting = session->exportInstallationData(destination);
  // Set before the call returns, without a turn of the executor, so the delete below is certain to
  // meet a busy session.
  ASSERT_TRUE(session->privacyBusy.get());
  const auto ignored = session->deleteInstallationData();
  EXPECT_TRUE(ignored.done());
  finish(exporting);
  EXPECT_TRUE(session->privacyStatus.get().starts_with("Installation export saved privately as JSON Lines."));
  EXPECT_TRUE(std::filesystem::exists(destination));
  // A deletion that ran would have turned usage off, as the deletion tests show.
  EXPECT_TRUE(session->preferences().usage) << "the ignored delete changed nothing";
}

TEST_F(SubmissionTest, DurableRecordingBeforeAChoiceStoresNothingAndAFullQueueThrows) {
  const auto session = make();
  // The task ends normally although the event is dropped; having made no choice is not an error.
  finish(session->recordDurably(NativeEvent(NativeEvent::FindInvoked{})));
  EXPECT_TRUE(session->collector()->pending().empty());

  session->setPreferences(CollectionPreferences{true, true, false, true});
  executor->drain();
  session->analytics().chain().barrier().get();
  // Counts from what is already queued instead of assuming an empty queue: with 2 events waiting,
  // the loop adds 998. The next event is the one that must be refused.
  for (auto queued = session->collector()->pending().size(); queued < 1'000; ++queued)
    ASSERT_TRUE(session->collector()->record(
        TelemetryEvent("app.opened", {}, EventCategory::usage, session->context())));
  const auto full = session->recordDurably(NativeEvent(NativeEvent::FindInvoked{}));
  // Waits without finish(), whose get() would throw outside thrownCode and end the test before the
  // error could be compared.
  EXPECT_TRUE(executor->runUntil([&] { return full.done(); }, 20s));
  EXPECT_EQ(test::thrownCode([&] { full.get(); }), ClientError::queueFull);
}

}  // namespace
}  // namespace beaconry
