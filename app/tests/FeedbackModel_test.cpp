// The feedback model over the unconfigured stand-in and over the SDK's own session: what each
// answers, and that the SDK's published values reach the form as they are told.
#include <gtest/gtest.h>

#include <QTest>

#include "Beaconry/SdkFeedbackModel.h"
#include "Beaconry/ZoetraFeedbackView.h"
#include "Beaconry/ZoetraMorePanel.h"
#include "Beaconry/ZoetraSurveyCard.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GTextInput.h"
#include "Host/BundleInfo.h"
#include "support/FakeService.h"
#include "support/StandardService.h"
#include "support/TestSupport.h"

namespace zoetra {
namespace {

using namespace std::chrono_literals;

// Two implementations of the model behind the form are tested: one over an unconfigured session,
// one over the SDK's session talking to a fake service. The unconfigured one calls back before the
// call returns, so its tests check the result on the next line. The SDK's work waits on a manual
// executor and moves on when a test drains it or runs it until a condition holds, so those tests
// call, run the executor and then check. Both start from this choice, with usage and diagnostics
// sharing on.
const beaconry::CollectionPreferences kOn{
    .usage = true, .diagnostics = true, .automaticUpdates = false, .hasChosen = true};
// Differs from kOn in the two sharing flags only, so switching between them tests sharing and
// nothing else.
const beaconry::CollectionPreferences kOff{
    .usage = false, .diagnostics = false, .automaticUpdates = false, .hasChosen = true};

TEST(UnconfiguredFeedbackModel, AnswersAsAnUnconfiguredSession) {
  UnconfiguredSession session(kOn);
  UnconfiguredFeedbackModel model(session, beaconry::AppContext("2.0", "200", "x86_64", "12.5"));
  EXPECT_FALSE(model.isConfigured());
  EXPECT_EQ(model.context().appBuild, "200");

  std::optional<bool> answer;
  model.submit(beaconry::FeedbackReport::Category::feedback, "Hello", "", {}, false,
               [&](bool accepted) { answer = accepted; });
  // An empty optional is not equal to false, so this also fails if the callback was never called.
  EXPECT_EQ(answer, false);
  EXPECT_EQ(model.status(), "Feedback is not configured for this build.");
  EXPECT_FALSE(model.busy());

  int ended = 0;
  // One counter serves the three calls, so 3 means that each callback ran before its call
  // returned. It tells that the operation ended, not that anything was done: the privacy status
  // stays empty below.
  model.retry(true, [&] { ++ended; });
  model.exportInstallationData("/tmp/x.jsonl", [&] { ++ended; });
  model.deleteInstallationData([&] { ++ended; });
  EXPECT_EQ(ended, 3);
  EXPECT_FALSE(model.privacyBusy());
  EXPECT_TRUE(model.privacyStatus().isEmpty());
  EXPECT_FALSE(model.deletionPending());

  // The stand-in tells its choice, so the form's activity box follows the sharing switch.
  std::vector<bool> seen;
  QObject::connect(&model, &FeedbackSessionModel::preferencesChanged,
                   [&] { seen.push_back(model.sharingOn()); });
  // The slot reads the model while the signal is being sent, so a model that told first and
  // changed later would record true. One entry also means one signal for one change.
  session.setPreferences(kOff);
  EXPECT_EQ(seen, std::vector<bool>{false});
  EXPECT_EQ(model.preferences(), kOff);
}

TEST(UnconfiguredFeedbackModel, OffersNothingSoItsViewsStayEmpty) {
  UnconfiguredSession session(kOn);
  UnconfiguredFeedbackModel model(session, beaconry::AppContext("2.0", "200", "x86_64", "12.5"));
  ZoetraSurveyCard card(model);
  ZoetraMorePanel promotions(model);
  card.show();
  promotions.show();
  EXPECT_FALSE(card.survey());
  EXPECT_FALSE(promotions.panel());
  // A maximum height of 0 keeps a card with nothing to offer from taking room in a layout, even
  // though it has been shown.
  EXPECT_EQ(card.maximumHeight(), 0);
  EXPECT_EQ(promotions.maximumHeight(), 0);
}

// Builds a configured SDK session for each test, with its home and data in a temporary folder and
// its address pointing at the fake service. The model is made last, over the session and the
// executor, and as the last member it is destroyed first, before the session it was built on.
class SdkFeedbackModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::map<std::string, std::string> variables{{"HOME", (folder.path() / "home").string()},
                                                       {"BEACONRY_URL", service.url("/")},
                                                       {"BEACONRY_PUBLIC_KEY", "pk_test"}};
    host = std::make_unique<beaconry::HostEnvironment>(beaconry::HostEnvironment::withVariables(variables));
    const beaconry::MemoryBundleInfo bundle(nlohmann::json::object(), "com.example.app");
    session = beaconry::FeedbackSession::create(
        *host, bundle, std::make_shared<beaconry::MemoryDefaultsStore>(), executor, true,
        beaconry::LifecycleOptions{}, folder.path() / "data", false,
        beaconry::CollectionOptions(kOn, beaconry::SessionPolicy::perProcess(), false, false,
                                    beaconry::DeviceProfileMode::off));
    // Runs what creating the session has queued, so that a test's own calls don't mix with
    // start-up work.
    executor->drain();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a null
    // model.
    ASSERT_TRUE(session->isConfigured());
    model = std::make_unique<SdkFeedbackModel>(*session, *executor);
  }

  beaconry::test::TemporaryFolder folder;
  beaconry::test::FakeService service;
  beaconry::test::StandardService standard{service};
  std::unique_ptr<beaconry::HostEnvironment> host;
  std::shared_ptr<beaconry::ManualExecutor> executor = std::make_shared<beaconry::ManualExecutor>();
  std::shared_ptr<beaconry::FeedbackSession> session;
  std::unique_ptr<SdkFeedbackModel> model;
};

TEST_F(SdkFeedbackModelTest, ARefusedReportKeepsTheFormAndShowsWhy) {
  ZoetraFeedbackView view(*model);
  const QString tooLong(6'001, QLatin1Char('a'));
  view.messageEditor().editor().setPlainText(tooLong);
  view.contactField().entry().setText(QStringLiteral("me@example.org"));
  // Each published value as the form sees it when told, and what the model reads then.
  std::vector<std::pair<bool, bool>> busyTold;
  QObject::connect(model.get(), &FeedbackSessionModel::busyChanged,
                   [&](bool told) { busyTold.emplace_back(told, model->busy()); });

  QTest::mouseClick(&view.sendButton(), Qt::LeftButton);
  // The click returns before the refusal is known. Waiting for idle and for a status text together
  // makes sure that an answer has been published; after 20 s the wait gives up and the test stops.
  ASSERT_TRUE(executor->runUntil([&] { return !model->busy() && !model->status().isEmpty(); }, 20s));
  // Runs what is still queued after the condition held, so that the form has settled before its
  // fields are read.
  executor->drain();

  EXPECT_EQ(view.message(), tooLong);
  EXPECT_EQ(view.contact(), "me@example.org");
  EXPECT_EQ(view.statusLine().text(),
            "Enter a message within the size limit and check your contact address.");
  EXPECT_FALSE(view.statusLine().isHidden());
  for (const auto& [told, read] : busyTold) EXPECT_EQ(told, read) << "the model keeps the told value";
}

TEST_F(SdkFeedbackModelTest, AnAcceptedReportEndsWithTheSessionsAnswerAndItsState) {
  std::optional<bool> answer;
  model->submit(beaconry::FeedbackReport::Category::feedback, "  Works well \n", "", {}, false,
                [&](bool accepted) { answer = accepted; });
  // Busy is already set when submit returns, before the executor has run anything, so a form can't
  // offer a second send in between.
  EXPECT_TRUE(model->busy());
  ASSERT_TRUE(executor->runUntil([&] { return answer.has_value(); }, 20s));
  EXPECT_EQ(answer, true);
  // The executor stops as soon as the answer is in, so busy must be down and the status set by the
  // time the callback runs.
  EXPECT_FALSE(model->busy());
  EXPECT_TRUE(model->status().startsWith("Received.")) << model->status().toStdString();

  bool ended = false;
  model->deleteInstallationData([&] { ended = true; });
  ASSERT_TRUE(executor->runUntil([&] { return ended; }, 20s));
  EXPECT_FALSE(model->privacyBusy());
  // Compared with the session's own published value, so the model has to pass the text on
  // unchanged. The next check rules out two empty texts.
  EXPECT_EQ(model->privacyStatus().toStdString(), session->privacyStatus.get());
  EXPECT_FALSE(model->privacyStatus().isEmpty());
  // The session started with both flags of kOn, so it is the deletion that turned sharing off.
  EXPECT_FALSE(model->sharingOn()) << "deleting turns sharing off";
}

TEST_F(SdkFeedbackModelTest, TheFetchesAnswerWithTheServicesOffers) {
  const beaconry::Survey offered{
      "s1",
      "Speed",
      {{"q", beaconry::SurveyQuestion::Kind::open, "Fast?", std::nullopt, std::nullopt}},
      {},
      std::nullopt};
  // The reply is written by the SDK's own toJson, so it has the form the SDK reads and the test
  // need not spell out the fields.
  service.on("/api/v2/surveys",
             beaconry::test::Reply::json(200, R"({"surveys":[)" + offered.toJson().dump() + "]}"));
  const std::string panelId = "6F9619FF-8B86-4011-B42D-000000000000";
  const std::string itemId = "6F9619FF-8B86-4011-B42D-000000000001";
  service.on(
      "/api/v2/promos",
      beaconry::test::Reply::json(
          200, R"({"schemaVersion":1,"panel":{"id":")" + panelId + R"(","title":"More","items":[{"id":")" +
                   itemId + R"(","title":"One","url":"https://example.com/1","kind":"app"}]}})"));

  std::optional<std::vector<beaconry::Survey>> surveys;
  // The outer optional tells whether the callback ran, the inner one whether a panel was offered.
  // A reply without a panel would end the wait below and then fail at the check of the inner one.
  std::optional<std::optional<beaconry::PromoPanel>> panel;
  model->fetchSurveys([&](std::vector<beaconry::Survey> got) { surveys = std::move(got); });
  model->fetchPromos([&](std::optional<beaconry::PromoPanel> got) { panel = std::move(got); });
  // Both fetches are under way together, and the wait ends once both have called back, in either
  // order.
  ASSERT_TRUE(executor->runUntil([&] { return surveys && panel; }, 20s));
  ASSERT_EQ(surveys->size(), 1u);
  EXPECT_EQ(surveys->front().id, "s1");
  ASSERT_TRUE(*panel);
  ASSERT_EQ((*panel)->items.size(), 1u);
  EXPECT_EQ((*panel)->items[0].id, itemId);
  // An answer of the wrong kind is refused by the session, and the refusal reaches the caller.
  EXPECT_THROW(
      model->surveyResponded(offered, "q", beaconry::SurveyResponse{beaconry::SurveyResponse::Rating{3}}),
      std::exception);
}

}  // namespace
}  // namespace zoetra
