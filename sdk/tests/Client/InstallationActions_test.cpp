// The client work behind the session's delete, export and reset: what each reports back for the
// sentences, and the feedback reports a confirmed deletion unlinks.
#include "Feedback/InstallationActions.h"

#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "Identity/FileIdentityStore.h"
#include "support/StandardService.h"
#include "support/TestSupport.h"

namespace beaconry::test {
namespace {

// Each test starts from a client that shares everything and has already delivered one event, so an
// installation identity exists to delete, reset or link a report to.
class InstallationActionsTest : public ServiceClientTest {
 protected:
  // The members below have initialisers that run before this body, so the identity store and the
  // standard service are in place when the client is made and flushed.
  InstallationActionsTest() {
    client = makeServiceClient(store);
    client->apply(shareAll);
    EXPECT_TRUE(client->record(event()));
    EXPECT_EQ(client->flush(true), 1);
  }

  std::shared_ptr<FileIdentityStore> store = std::make_shared<FileIdentityStore>(dir / "identity.json");
  StandardService standard{service};
  FeedbackClient feedback{ClientConfiguration(service.url("/"), "project-key", true), dir, *http};
  std::filesystem::path destination = folder.path() / "beaconry-installation.jsonl";
};

TEST_F(InstallationActionsTest, AnUnconfirmedDeletionIsOwedAndAConfirmedOneUnlinksQueuedReports) {
  const FeedbackReport linked(Uuid::random(), FeedbackReport::Category::bug, "Crash on export", "",
                              testContext(), FeedbackLink("person-7", Uuid::random()));
  // The report stays queued here, so both deletion attempts below meet it with its link still on.
  feedback.enqueue(linked, {});

  // A 500 leaves the deletion unconfirmed: the outcome is not deleted, but the marker stays so the
  // next call can try again.
  service.on("/api/v1/installations/delete", Reply::json(500, "{}"));
  auto outcome = deleteInstallation(*client, &feedback, testContext());
  EXPECT_FALSE(outcome.deleted);
  EXPECT_TRUE(outcome.markerKept);
  EXPECT_TRUE(feedback.pending().front().report.isLinked()) << "unlinked before the service confirmed";
  // Owed: the export is refused and leaves no file.
  EXPECT_FALSE(exportInstallation(*client, destination));
  EXPECT_FALSE(std::filesystem::exists(destination));

  service.on("/api/v1/installations/delete", Reply::json(200, R"({"status":"deleted"})"));
  outcome = deleteInstallation(*client, &feedback, testContext());
  EXPECT_TRUE(outcome.deleted);
  EXPECT_FALSE(outcome.markerKept);
  EXPECT_FALSE(client->deletionPending());
  const auto kept = feedback.pending();
  ASSERT_EQ(kept.size(), 1u);
  // Comparing with linked.unlinked() checks that the report stays queued and that only its link is
  // taken off. Its schema version falls to 1, where a linked report has 2.
  EXPECT_EQ(kept[0].report, linked.unlinked());
  EXPECT_EQ(kept[0].report.schemaVersion, 1);

  // Without a feedback client the deletion stands on its own.
  EXPECT_TRUE(deleteInstallation(*client, nullptr, testContext()).deleted);
}

TEST_F(InstallationActionsTest, AMarkerThatCannotBeWrittenMeansTheDeletionNeverStarted) {
  // A directory in the marker's place makes writing the marker file fail. No request may then go
  // out, because a deletion must be on record before the service is asked.
  std::filesystem::create_directories(client->deletionMarker());
  const auto outcome = deleteInstallation(*client, &feedback, testContext());
  EXPECT_FALSE(outcome.deleted);
  EXPECT_FALSE(outcome.markerKept);
  EXPECT_TRUE(requestsTo("/api/v1/installations/delete").empty());
  // The client itself stays blocked while anything is in the marker's place.
  EXPECT_TRUE(client->deletionPending());
}

TEST_F(InstallationActionsTest, AReportIsLinkedOnlyWhileSomethingIsSharedAndNoDeletionIsOwed) {
  const auto session = Uuid::random();
  const auto installation = client->installationIdentifier();
  ASSERT_TRUE(installation);
  auto link = activityLink(*client, session);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->distinctId, *installation);
  EXPECT_EQ(link->sessionId, session);
  // The schema a report gets follows from the link.
  EXPECT_EQ(FeedbackReport(Uuid::random(), FeedbackReport::Category::bug, "m", "", testContext(), link)
                .schemaVersion,
            2);

  // One shared category is enough for a link, and a missing session does not prevent it.
  client->apply(diagnosticsOnly);
  EXPECT_TRUE(activityLink(*client, std::nullopt));
  // The last of the four preferences alone does not count as sharing, so the link disappears.
  client->apply(CollectionPreferences{false, false, false, true});
  EXPECT_FALSE(activityLink(*client, session));
  client->apply(shareAll);
  service.on("/api/v1/installations/delete", Reply::json(500, "{}"));
  deleteInstallation(*client, nullptr, testContext());
  // Sharing is chosen again after the failed deletion, so only the owed deletion can explain the
  // missing link.
  client->apply(shareAll);
  EXPECT_FALSE(activityLink(*client, session)) << "a deletion is owed";
}

TEST_F(InstallationActionsTest, ExportAndResetReportWhetherTheyHappened) {
  EXPECT_TRUE(exportInstallation(*client, destination));
  EXPECT_TRUE(std::filesystem::is_regular_file(destination));
  // The parent folder does not exist. The export reports false instead of throwing.
  EXPECT_FALSE(exportInstallation(*client, folder.path() / "missing" / "export.jsonl"));

  service.on("/api/v1/installations/reset", Reply::json(500, "{}"));
  // A refused reset gives false and does not block the next one, which succeeds once the service
  // answers 200.
  EXPECT_FALSE(resetInstallationIdentity(*client));
  service.on("/api/v1/installations/reset", Reply::json(200, "{}"));
  EXPECT_TRUE(resetInstallationIdentity(*client));
}

}  // namespace
}  // namespace beaconry::test
