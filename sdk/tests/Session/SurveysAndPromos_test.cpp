// Surveys and promotions through the session against the fake service: the fetch gate, the order of
// marks and fetches, the survey events' properties and refusals, and the promotion events' numbering.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>

#include "Host/BundleInfo.h"
#include "Promos/PromoRules.h"
#include "Session/FeedbackSession.h"
#include "Support/Errors.h"
#include "support/FakeService.h"
#include "support/StandardService.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

using namespace std::chrono_literals;

// Runs a FeedbackSession against a fake HTTP service, with a manual clock and a hand-driven
// executor. A test makes a session, usually stores a preference choice, then reports surveys or
// promotions or fetches them. Reported events and survey marks pass through the analytics chain to
// the collector, so the helpers wait on the chain's barrier before they read anything back. The
// request counts kept by the fake service tell a cached or refused answer from one that was asked
// for.
const CollectionPreferences usageOn{true, false, false, true};
const CollectionPreferences diagnosticsOnly{false, true, false, true};

// By default a survey has one open question. Its last two fields stay empty, which leaves it
// without a limit of one showing, so a later fetch still returns it after it was marked as shown.
Survey survey(std::string id, std::vector<SurveyQuestion> questions = {
                                  {"q", SurveyQuestion::Kind::open, "Why?", std::nullopt, std::nullopt}}) {
  return Survey{std::move(id), "Name", std::move(questions), {}, std::nullopt};
}

// Goes through the survey's own toJson, so the fake reply has the fields that the session's parser
// expects.
std::string surveyJson(const std::string& id) { return survey(id).toJson().dump(); }

const std::string panelId = "6F9619FF-8B86-4011-B42D-000000000000";
const std::string itemOne = "6F9619FF-8B86-4011-B42D-000000000001";
const std::string itemTwo = "6F9619FF-8B86-4011-B42D-000000000002";
// The raw strings break off around each id to splice it in. The item order counts: itemTwo is at
// index 1, the position the click test expects.
const std::string panelReply = R"({"schemaVersion":1,"panel":{"id":")" + panelId +
                               R"(","title":"Panel","items":[{"id":")" + itemOne +
                               R"(","title":"One","url":"https://example.com/1","kind":"app"},{"id":")" +
                               itemTwo + R"(","title":"Two","url":"https://example.com/2","kind":"app"}]}})";

class OffersTest : public ::testing::Test {
 protected:
  // Default replies for every test. A test that needs another answer calls on again for the same
  // path.
  OffersTest() {
    service.on("/api/v2/surveys", test::Reply::json(200, R"({"surveys":[)" + surveyJson("a") + "]}"));
    service.on("/api/v2/promos", test::Reply::json(200, panelReply));
  }

  // Leaves the session without a preference choice; choose adds one. All sessions made in one test
  // get the same data folder, defaults store and executor, so they are not isolated from each
  // other. With configured false the URL and key variables are left out.
  std::shared_ptr<FeedbackSession> make(bool configured = true,
                                        SessionPolicy policy = SessionPolicy::perProcess()) {
    std::map<std::string, std::string> variables{{"HOME", (folder.path() / "home").string()}};
    if (configured) {
      variables["BEACONRY_URL"] = service.url("/");
      variables["BEACONRY_PUBLIC_KEY"] = "pk_test";
    }
    // Each session keeps its host by reference, so every one made stays alive.
    auto& host =
        hosts.emplace_back(std::make_unique<HostEnvironment>(HostEnvironment::withVariables(variables)));
    // Set before create, so the session works on the manual clock from its start.
    host->clock = &clock;
    const MemoryBundleInfo bundle(nlohmann::json::object(), "com.example.app");
    const CollectionOptions options{std::nullopt, policy, false, false, DeviceProfileMode::off};
    auto session = FeedbackSession::create(*host, bundle, defaults, executor, true, LifecycleOptions{},
                                           folder.path() / "data", false, options);
    executor->drain();
    return session;
  }
  // Waits in two steps, so that the choice is in force on return: the drain runs what
  // setPreferences left on the executor, then the barrier waits for the work already on the
  // analytics chain.
  std::shared_ptr<FeedbackSession> choose(std::shared_ptr<FeedbackSession> session,
                                          const CollectionPreferences& choice) {
    session->setPreferences(choice);
    executor->drain();
    session->analytics().chain().barrier().get();
    return session;
  }
  // Runs the executor while waiting, because the fetch may need work that only this thread carries
  // out. The 20 seconds are a ceiling for a failing test and not a delay. The check is an EXPECT
  // because gtest's ASSERT cannot be used in a function that returns a value.
  template <class T>
  T finish(const Task<T>& task) {
    EXPECT_TRUE(executor->runUntil([&] { return task.done(); }, 20s));
    return task.get();
  }
  // The barrier comes first, so events reported earlier have reached the collector before pending
  // is read. Needs a session that has a collector, since the pointer is used unchecked.
  std::vector<TelemetryEvent> journal(FeedbackSession& session) {
    session.analytics().chain().barrier().get();
    executor->drain();
    return session.collector()->pending();
  }
  // Filters its own list and leaves the collector's journal as it is. The remaining events keep
  // their order, which tests rely on when they index them. The prefix "$survey" takes in every
  // survey event, while "$survey_sent" takes only answers.
  std::vector<TelemetryEvent> named(FeedbackSession& session, std::string_view prefix) {
    auto events = journal(session);
    std::erase_if(events, [&](const TelemetryEvent& e) { return !e.event.starts_with(prefix); });
    return events;
  }
  std::size_t requestsTo(std::string_view path) const {
    const auto all = service.requests();
    return std::ranges::count_if(all, [&](const auto& r) { return r.path == path; });
  }
  // Gives an empty list both when no survey state exists and when the state has no marks. Like
  // journal, it needs a session with a collector.
  std::vector<std::string> shownMarks(FeedbackSession& session) {
    session.analytics().chain().barrier().get();
    const auto state = session.collector()->surveyState();
    return state ? state->shown : std::vector<std::string>{};
  }

  // The order of these members matters, because they are destroyed in reverse: standard refers to
  // service, and each host points to clock, so service and clock must be declared first and
  // outlive them.
  test::TemporaryFolder folder;
  test::FakeService service;
  test::StandardService standard{service};
  // Starts at a fixed time and is moved by tests through advance, so cache ages do not depend on
  // how fast a test runs.
  ManualClock clock{Date{std::chrono::seconds{1'780'000'000}}};
  // Held through unique_ptr so that a host keeps its address when the vector grows; sessions made
  // earlier still refer to it.
  std::vector<std::unique_ptr<HostEnvironment>> hosts;
  std::shared_ptr<MemoryDefaultsStore> defaults = std::make_shared<MemoryDefaultsStore>();
  std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
};

TEST_F(OffersTest, AClosedGateAnswersAtOnceAndAShownSurveyStoresAndMarksNothing) {
  const struct {
    const char* what;
    bool configured;
    std::optional<CollectionPreferences> choice;
  } cases[] = {
      {"before a choice", true, std::nullopt},
      {"usage off", true, diagnosticsOnly},
      {"unconfigured", false, usageOn},
  };
  // The case without a choice runs first: the sessions share their storage, and at that point no
  // other case can have stored a choice.
  for (const auto& c : cases) {
    auto session = make(c.configured);
    if (c.choice) session = choose(session, *c.choice);
    // Chained work held on the collection thread must not delay a closed gate's answer.
    std::promise<void> release;
    // A shared future can be copied into the chained lambda, which a plain future cannot.
    auto held = release.get_future().share();
    session->analytics().chain().chain([held](TelemetryClient&) { held.wait(); });

    const auto surveys = session->fetchSurveys();
    const auto panel = session->fetchPromos();
    // Checked while the chain is still blocked and before the executor is drained, so only an
    // answer given within the call itself passes.
    EXPECT_TRUE(surveys.done()) << c.what;
    EXPECT_TRUE(panel.done()) << c.what;
    session->surveyShown(survey("a"));
    // Must come before the checks below: named and shownMarks wait on the chain's barrier, which
    // cannot pass while the held work blocks it.
    release.set_value();
    if (surveys.done()) {
      EXPECT_TRUE(surveys.get().empty()) << c.what;
    }
    if (panel.done()) {
      EXPECT_FALSE(panel.get()) << c.what;
    }
    // A session may have no collector, as when it is unconfigured, and both helpers below would
    // then follow a null pointer.
    if (session->collector()) {
      EXPECT_TRUE(named(*session, "$survey").empty()) << c.what;
      EXPECT_TRUE(shownMarks(*session).empty()) << c.what;
    }
  }
  // Counted once after the loop, because the one fake service has seen the requests of all three
  // cases.
  EXPECT_EQ(requestsTo("/api/v2/surveys"), 0u);
  EXPECT_EQ(requestsTo("/api/v2/promos"), 0u);
}

TEST_F(OffersTest, ShownSurveysAreStoredAndMarkedInOrderBeforeTheNextFetchAsks) {
  const auto session = choose(make(), usageOn);
  const auto file = folder.path() / "data" / "surveys-v1.json";
  std::mutex mutex;
  // Stays empty if the handler never runs, which the ASSERT below tells apart from a request that
  // found no marks.
  std::optional<std::vector<std::string>> shownAtRequest;
  // Reads the survey file while the request is being answered, so it sees what was on disk at that
  // moment. A look after the fetch could not tell a mark stored in time from one stored too late.
  // The mutex guards the result, which is written here and read by the test.
  service.on("/api/v2/surveys", [&](const test::RecordedRequest&) {
    // With exceptions turned off, a missing or unreadable file gives a discarded value. That is
    // not an object, so the placeholder text is recorded instead.
    const auto stored = nlohmann::json::parse(std::ifstream(file), nullptr, false);
    const std::lock_guard lock(mutex);
    if (stored.is_object() && stored.contains("state")) {
      shownAtRequest = stored["state"]["shown"].get<std::vector<std::string>>();
    } else {
      shownAtRequest = std::vector<std::string>{"<no survey file>"};
    }
    return test::Reply::json(200, R"({"surveys":[)" + surveyJson("a") + "," + surveyJson("b") + "]}");
  });

  // Nothing is drained or waited for between the two marks and the fetch, so the session itself
  // has to put the fetch behind them.
  session->surveyShown(survey("a"));
  session->surveyShown(survey("b"));
  const auto fetched = finish(session->fetchSurveys());

  {
    const std::lock_guard lock(mutex);
    ASSERT_TRUE(shownAtRequest);
    EXPECT_EQ(*shownAtRequest, (std::vector<std::string>{"a", "b"})) << "b is the later mark";
  }
  const auto events = named(*session, "$survey");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].properties.at("$survey_id"), BeaconryValue("a"));
  EXPECT_EQ(events[1].properties.at("$survey_id"), BeaconryValue("b"));
  // Both surveys have been shown once, but neither is limited to one showing.
  EXPECT_EQ(fetched.size(), 2u);
  EXPECT_EQ(requestsTo("/api/v2/surveys"), 1u);

  const auto panel = finish(session->fetchPromos());
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->id, panelId);
  EXPECT_EQ(panel->items.size(), 2u);
}

// The first round of fetches fills both caches, and the second round runs against a service that
// fails.
TEST_F(OffersTest, AFailingServiceGivesTheCachedSurveysAndPanel) {
  const auto session = choose(make(), usageOn);
  ASSERT_EQ(finish(session->fetchSurveys()).size(), 1u);
  ASSERT_TRUE(finish(session->fetchPromos()));
  // Two different failures: an error status with well-formed JSON, and a success status with a
  // body that does not parse.
  service.on("/api/v2/surveys", test::Reply::json(500, "{}"));
  service.on("/api/v2/promos", test::Reply::json(200, "garbage"));
  // Past the caches' age, so both ask again and fall back.
  clock.advance(301s);
  EXPECT_EQ(finish(session->fetchSurveys()).size(), 1u);
  EXPECT_TRUE(finish(session->fetchPromos()));
  // The counts prove that the second answers are fallbacks. A cache still thought fresh would give
  // the same answers with only one request each.
  EXPECT_EQ(requestsTo("/api/v2/surveys"), 2u);
  EXPECT_EQ(requestsTo("/api/v2/promos"), 2u);
}

TEST_F(OffersTest, SurveyEventsCarryTheirPropertiesAndBadAnswersChainNothing) {
  const auto session = choose(make(), usageOn);
  // With a scale of 5, the test below has 5 accepted and 6 refused.
  const SurveyQuestion rating{"r", SurveyQuestion::Kind::rating, "How much?", 5, std::nullopt};
  const SurveyQuestion pick{"m", SurveyQuestion::Kind::multiple, "Which?", std::nullopt,
                            std::vector<std::string>{"x", "y", "z"}};
  // Two questions share the id "r": the first decides what an answer may be.
  const Survey first =
      survey("s1", {rating, pick, {"r", SurveyQuestion::Kind::open, "Again?", std::nullopt, std::nullopt}});
  // Has no question "r", so a rating of 3, which would fit the first survey, must be refused for
  // this one.
  const Survey other = survey("s2", {{"o", SurveyQuestion::Kind::open, "Else?", std::nullopt, std::nullopt}});

  session->surveyDismissed(first);
  auto events = named(*session, "$survey");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "$survey_dismissed");
  EXPECT_EQ(events[0].properties.at("$survey_id"), BeaconryValue("s1"));
  // The survey id is the only $survey property a dismissal may carry, and it takes no session
  // number; those belong to the promotion events.
  for (const auto& [key, value] : events[0].properties) {
    EXPECT_TRUE(key == "$survey_id" || !key.starts_with("$survey")) << key;
    EXPECT_NE(key, "$session_seq");
  }

  const struct {
    const char* what;
    const Survey* survey;
    std::string question;
    SurveyResponse response;
  } refused[] = {
      {"a question not in the survey", &first, "nope", {SurveyResponse::Text{"hi"}}},
      {"a rating off the scale", &first, "r", {SurveyResponse::Rating{6}}},
      {"another survey's question", &other, "r", {SurveyResponse::Rating{3}}},
      {"text for the shared id's rating", &first, "r", {SurveyResponse::Text{"hi"}}},
  };
  // A bad answer must throw even where nothing could be recorded, so the check on the answer
  // cannot sit behind the gate.
  const auto unconfigured = make(false);
  for (const auto& c : refused) {
    EXPECT_EQ(test::thrownCode([&] { session->surveyResponded(*c.survey, c.question, c.response); }),
              ClientError::invalidReport)
        << c.what;
    EXPECT_EQ(test::thrownCode([&] { unconfigured->surveyResponded(*c.survey, c.question, c.response); }),
              ClientError::invalidReport)
        << c.what << ", unconfigured";
  }
  // The one event left is the dismissal from above.
  EXPECT_EQ(named(*session, "$survey").size(), 1u) << "a refused answer recorded something";

  // A rating is sent as a number and a multiple choice as an array of the chosen texts.
  session->surveyResponded(first, "r", {SurveyResponse::Rating{5}});
  session->surveyResponded(first, "m", {SurveyResponse::Choices{{"x", "z"}}});
  events = named(*session, "$survey_sent");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].properties.at("$survey_question_id"), BeaconryValue("r"));
  EXPECT_EQ(events[0].properties.at("$survey_response"), BeaconryValue(5));
  EXPECT_EQ(events[1].properties.at("$survey_response"), BeaconryValue(BeaconryValue::Array{"x", "z"}));
  const auto state = session->collector()->surveyState();
  ASSERT_TRUE(state);
  // Two answers to the same survey leave a single entry.
  EXPECT_EQ(state->responded, std::vector<std::string>{"s1"});
}

TEST_F(OffersTest, AFullQueueSetsTheFailureTextAndMarksNothing) {
  const auto session = choose(make(), usageOn);
  // Starts from what the journal already holds, so the queue ends at exactly 1'000 events whatever
  // the session recorded by itself.
  for (auto queued = journal(*session).size(); queued < 1'000; ++queued)
    ASSERT_TRUE(session->collector()->record(
        TelemetryEvent("app.opened", {}, EventCategory::usage, session->context())));
  // A known text first, so the failure text can only come from the survey event that follows.
  session->collectionStatus.set("before");

  session->surveyShown(survey("a"));
  // The event is refused on the chain, after surveyShown has returned, so the test keeps the
  // executor running until the text appears.
  EXPECT_TRUE(executor->runUntil(
      [&] { return session->collectionStatus.get() == SessionAnalytics::queueingFailureText; }, 20s));
  // The mark depends on the event being queued: a survey whose event was refused does not count as
  // shown.
  EXPECT_TRUE(shownMarks(*session).empty());
}

TEST_F(OffersTest, PromotionEventsAreNumberedAndSurveyEventsBetweenThemAreNot) {
  const auto session = choose(make(true, SessionPolicy::inactivity(30)), usageOn);
  // Parses the service's reply directly, so the test gets a panel without a fetch.
  const auto panel = PromoRules::parse(panelReply);
  ASSERT_TRUE(panel);

  const struct {
    const char* what;
    // No list stands for all the panel's items, as the call without ids below shows. An empty list
    // is something else and is refused.
    std::optional<std::vector<std::string>> ids;
  } refused[] = {
      {"an id not in the panel", std::vector<std::string>{itemOne, "6F9619FF-8B86-4011-B42D-000000000009"}},
      {"an empty list", std::vector<std::string>{}},
  };
  // One unknown id refuses the whole call, even though itemOne beside it is valid.
  for (const auto& c : refused) {
    EXPECT_EQ(test::thrownCode([&] { session->promoShown(*panel, c.ids); }), ClientError::invalidReport)
        << c.what;
  }
  EXPECT_TRUE(named(*session, "$promo").empty());

  session->promoShown(*panel);
  session->surveyShown(survey("a"));
  session->promoClicked(*panel, panel->items[1]);

  const auto events = journal(*session);
  // Points into events, which is const and lives to the end of the test, so the pointers stay
  // valid.
  std::vector<const TelemetryEvent*> promos;
  const TelemetryEvent* shown = nullptr;
  for (const auto& e : events) {
    if (e.event.starts_with("$promo")) promos.push_back(&e);
    if (e.event == "$survey_shown") shown = &e;
  }
  ASSERT_EQ(promos.size(), 2u);
  ASSERT_TRUE(shown);
  EXPECT_FALSE(shown->properties.contains("$session_seq"));
  // This get gives a null pointer when the value is not an integer, hence the check before either
  // is followed.
  const auto* first = promos[0]->properties.at("$session_seq").get<std::int64_t>();
  const auto* second = promos[1]->properties.at("$session_seq").get<std::int64_t>();
  ASSERT_TRUE(first && second);
  // Compares the two numbers with each other, so the test does not depend on where counting
  // starts. Had the survey event between them taken a number, the difference would be 2.
  EXPECT_EQ(*second, *first + 1);

  EXPECT_EQ(promos[0]->event, "$promo_shown");
  EXPECT_EQ(promos[0]->properties.at("$promo_panel_id"), BeaconryValue(panelId));
  EXPECT_EQ(promos[0]->properties.at("$promo_item_ids"),
            BeaconryValue(BeaconryValue::Array{itemOne, itemTwo}));
  EXPECT_EQ(promos[1]->event, "$promo_clicked");
  EXPECT_EQ(promos[1]->properties.at("$promo_item_id"), BeaconryValue(itemTwo));
  // Positions count from zero, so the second item has position 1.
  EXPECT_EQ(promos[1]->properties.at("$promo_position"), BeaconryValue(1));
}

}  // namespace
}  // namespace beaconry
