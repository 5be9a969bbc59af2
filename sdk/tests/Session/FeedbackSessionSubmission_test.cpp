// Submitting feedback through the session against the standard fake service: the sentences in order,
// the report the service receives, and the ways a submit refuses.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Session/FeedbackSession.h"
#include "support/FakeService.h"
#include "support/StandardService.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

using namespace std::chrono_literals;

const CollectionOptions noDefaultChoice{CollectionPreferences{}, SessionPolicy::perProcess(), false, false,
                                        DeviceProfileMode::off};

class SubmissionTest : public ::testing::Test {
 protected:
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
    executor->drain();
    return session;
  }
  template <class T>
  T finish(const Task<T>& task) {
    EXPECT_TRUE(executor->runUntil([&] { return task.done(); }, 20s));
    return task.get();
  }

  test::TemporaryFolder folder;
  test::FakeService service;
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

  ASSERT_GE(said.size(), 4u);
  EXPECT_EQ(said.front(), "Uploading reviewed attachments, then sending report\u2026");
  EXPECT_EQ(said[1], "Attachments uploaded: 0 of 2. Report delivery pending.");
  EXPECT_EQ(said[said.size() - 2], "Attachments uploaded: 2 of 2. Report delivery pending.");
  EXPECT_TRUE(said.back().starts_with("Received. Receipt: ")) << said.back();
  EXPECT_TRUE(session->pending.get().empty());
  EXPECT_FALSE(session->busy.get());
  EXPECT_FALSE(session->activeSubmission.get());

  std::optional<nlohmann::json> body;
  for (const auto& request : service.requests())
    if (request.path.ends_with("/feedback")) body = nlohmann::json::parse(request.body);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->at("message"), "Crash on export");
  // No choice yet: the activity asked for is not linked.
  EXPECT_EQ(body->at("schemaVersion"), 1);
  EXPECT_EQ(body->at("attachments").size(), 2u);
  // Received: no attachment file is left behind.
  std::error_code error;
  EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "data" / "attachments-v1", error) || error);
}

TEST_F(SubmissionTest, RefusedSubmissionsSayWhyAndStoreNothing) {
  const auto unconfigured = make(false);
  EXPECT_FALSE(finish(unconfigured->submit(FeedbackReport::Category::feedback, "Hi", "", {}, false)));
  EXPECT_EQ(unconfigured->status.get(), "Feedback is not configured for this build.");

  const auto session = make();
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
  EXPECT_EQ(service.requestCount(), 0u);

  // While one runs, another returns at once and leaves the sentence as it was.
  const auto first = session->submit(FeedbackReport::Category::feedback, "First", "", {}, false);
  ASSERT_TRUE(session->busy.get());
  const auto before = session->status.get();
  const auto second = session->submit(FeedbackReport::Category::feedback, "Second", "", {}, false);
  EXPECT_TRUE(second.done());
  EXPECT_FALSE(second.get());
  EXPECT_EQ(session->status.get(), before);
  EXPECT_TRUE(finish(first));
}

}  // namespace
}  // namespace beaconry
