// TelemetryClient's surveys and promotions against the loopback fake service: caches, counts, marks,
// failures and a request that returns after sharing was withdrawn.
#include <gtest/gtest.h>

#include <functional>
#include <future>

#include "ClientFixture.h"
#include "Support/Iso8601.h"
#include "Support/JsonRecord.h"
#include "support/TestSupport.h"

namespace beaconry::test {
namespace {

using namespace std::chrono_literals;

// Checks how the client fetches, caches and filters surveys and promotions, and how it keeps the
// event counts and marks that go with surveys. The fake service answers each path with a reply
// that a test can swap, and its request counts show whether an answer came from the cache or the
// network. The surveys and the promotions each have a store file in the data folder, which tests
// read back or overwrite to set up old, full or unusable states. Usage sharing must be on and no
// deletion pending, or nothing is fetched.
std::string survey(const std::string& id, const std::string& extra = "") {
  return R"({"id":")" + id +
         R"(","name":"N","questions":[{"id":"q","type":"open","prompt":"Why?"}],"conditions":{"once":false})" +
         extra + "}";
}

// Puts a comma before each survey but the first, so an empty list still gives valid JSON:
// {"surveys":[]}.
std::string surveyReply(const std::vector<std::string>& surveys) {
  std::string body = R"({"surveys":[)";
  for (std::size_t i = 0; i < surveys.size(); ++i) body += (i ? "," : "") + surveys[i];
  return body + "]}";
}

const std::string panelReply =
    R"({"schemaVersion":1,"panel":{"id":"6F9619FF-8B86-4011-B42D-000000000000","title":"Panel","items":[)"
    R"({"id":"6F9619FF-8B86-4011-B42D-000000000001","title":"One","url":"https://example.com/1","kind":"app"}]}})";

class SurveysTest : public ServiceClientTest {
 protected:
  // Sharing is applied first because the client fetches nothing without it. The two replies are
  // defaults, and a later on() for the same path takes their place.
  SurveysTest() {
    client->apply(shareAll);
    service.on("/api/v2/surveys", Reply::json(200, surveyReply({survey("s1"), survey("s2")})));
    service.on("/api/v2/promos", Reply::json(200, panelReply));
  }

  // `at` is the time the client measures the cache against, so a test can look ahead without
  // moving the clock.
  std::vector<std::string> fetchIds(Date at) {
    std::vector<std::string> ids;
    for (const auto& s : client->fetchSurveys(testContext(), at)) ids.push_back(s.id);
    return ids;
  }
  // Reads the file itself, so the checks see what was persisted and not what the client holds in
  // memory.
  SurveyStore store() const { return SurveyStore::decode(fileText(dir / "surveys-v1.json")); }
  void writeStore(const SurveyStore& s) const { writeFile(dir / "surveys-v1.json", s.encode()); }
  // Milliseconds since the epoch as a double, the form in which the stores keep fetchedAt and
  // firstSeenAt.
  double nowMs() const {
    return std::chrono::duration<double, std::milli>(clock.now().time_since_epoch()).count();
  }

  Date now() const { return clock.now(); }
};

TEST_F(SurveysTest, RequestsCarryOnlyTheSdkAndProjectKey) {
  client->fetchSurveys(testContext(), now());
  client->fetchPromos(now());
  ASSERT_EQ(service.requestCount(), 2u);
  for (const auto& request : service.requests()) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("X-Beaconry-Key"), "project-key");
    EXPECT_EQ(request.header("X-Beaconry-SDK"), "beaconry/0.2.3");
    // These requests are not tied to an installation. The base fixture backs this up by failing
    // the test if the identity store is touched.
    EXPECT_FALSE(request.header("Authorization"));
    EXPECT_FALSE(request.header("X-Beaconry-Signature"));
    EXPECT_TRUE(request.body.empty());
  }
}

TEST_F(SurveysTest, TheListIsCachedForFiveMinutes) {
  EXPECT_EQ(fetchIds(now()), (std::vector<std::string>{"s1", "s2"}));
  EXPECT_EQ(store().fetchedAt, nowMs());
  // 299,999 ms is one short of five minutes and is served from the file; at 300,000 ms the list
  // counts as old and the service is asked again.
  EXPECT_EQ(fetchIds(now() + 299'999ms), (std::vector<std::string>{"s1", "s2"}));
  EXPECT_EQ(requestsTo("/api/v2/surveys").size(), 1u);

  service.on("/api/v2/surveys", Reply::json(200, surveyReply({survey("s3")})));
  EXPECT_EQ(fetchIds(now() + 300'000ms), (std::vector<std::string>{"s3"}));
  EXPECT_EQ(requestsTo("/api/v2/surveys").size(), 2u);

  // A fetch time ahead of the clock still serves the list.
  SurveyStore future = store();
  future.fetchedAt = nowMs() + 3'600'000;
  writeStore(future);
  EXPECT_EQ(fetchIds(now()), (std::vector<std::string>{"s3"}));
  EXPECT_EQ(requestsTo("/api/v2/surveys").size(), 2u);
}

TEST_F(SurveysTest, FailuresKeepTheStoredListAndAskAgainNextTime) {
  ASSERT_EQ(fetchIds(now()).size(), 2u);
  // Taken before the clock moves on, because nowMs() follows the clock. The ten minutes then make
  // the stored list old enough to be asked for again.
  const double firstFetch = nowMs();
  clock.advance(10min);

  // The first reply has a well-formed body but a failing status, the second a good status but more
  // than 16,400 bytes. Neither may put "x" in place of the stored list.
  const Reply failures[] = {
      Reply::json(503, surveyReply({survey("x")})),
      Reply::json(200, surveyReply({survey("x", R"(,"pad":")" + std::string(16'400, 'a') + "\"")}))};
  for (const auto& failure : failures) {
    service.on("/api/v2/surveys", failure);
    const auto before = requestsTo("/api/v2/surveys").size();
    EXPECT_EQ(fetchIds(now()), (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(store().fetchedAt, firstFetch);
    EXPECT_EQ(fetchIds(now()).size(), 2u);
    // Both fetches go out, because a failure leaves fetchedAt alone and the list remains old.
    EXPECT_EQ(requestsTo("/api/v2/surveys").size(), before + 2) << "a failure must not start the cache";
  }

  // A reply that is no survey document is an answer: the empty list.
  service.on("/api/v2/surveys", Reply::json(200, "[1,2]"));
  EXPECT_TRUE(fetchIds(now()).empty());
  // The empty list is stored in place of s1 and s2, unlike after a failure, which keeps them.
  EXPECT_EQ(store().surveys, std::vector<Survey>{});
}

TEST_F(SurveysTest, EndDatesAndConditionsFilterTheList) {
  const std::string past = formatIso8601(now() - 1h);
  const std::string pastNoFraction = formatIso8601Seconds(now() - 1h);
  const std::string future = formatIso8601(now() + 1h);
  // The extra text follows the built-in conditions, so "elsewhere" carries that key twice, and it
  // is filtered out only because the later one counts.
  service.on(
      "/api/v2/surveys",
      Reply::json(200,
                  surveyReply({survey("ended", R"(,"endsAt":")" + past + "\""),
                               survey("no-fraction", R"(,"endsAt":")" + pastNoFraction + "\""),
                               survey("running", R"(,"endsAt":")" + future + "\""),
                               survey("garbled", R"(,"endsAt":"yesterday")"),
                               survey("elsewhere", R"(,"conditions":{"once":false,"platforms":["ios"]})")})));
  // An end date without fractional seconds is not taken as a date, just like "yesterday", so that
  // survey stays listed although its end is an hour past. Only "ended" is dropped for its date.
  EXPECT_EQ(fetchIds(now()), (std::vector<std::string>{"no-fraction", "running", "garbled"}));
}

TEST_F(SurveysTest, RecordedEventsAreCountedWhenPersisted) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(client->record(event("export.done")));
  const auto state = client->surveyState();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->counts.at("export.done"), 3);
  EXPECT_EQ(state->firstSeenAt, nowMs());
  // A second read must not add the same waiting counts again, which would give 6.
  EXPECT_EQ(client->surveyState()->counts.at("export.done"), 3) << "the waiting counts were not emptied";

  // A duplicate, or an event refused by the gate, is not counted.
  const TelemetryEvent again = event("export.done");
  // One event object means one uuid. The second record() also returns true, so only the count,
  // going from 3 to 4 and not to 5, shows that the duplicate was left out.
  ASSERT_TRUE(client->record(again));
  ASSERT_TRUE(client->record(again));
  EXPECT_EQ(client->surveyState()->counts.at("export.done"), 4);
}

TEST_F(SurveysTest, CountsStopAtOneHundredNamesAndOneMillion) {
  SurveyStore full = SurveyStore::fresh(nowMs());
  for (int i = 0; i < 100; ++i) full.state.counts.emplace("name." + std::to_string(i), 1);
  // One below the cap: the two records of name.0 would give 1,000,001, and the count stops at
  // 1,000,000.
  full.state.counts["name.0"] = 999'999;
  writeStore(full);

  ASSERT_TRUE(client->record(event("name.new")));
  ASSERT_TRUE(client->record(event("name.0")));
  ASSERT_TRUE(client->record(event("name.0")));
  ASSERT_TRUE(client->record(event("name.1")));
  const auto counts = client->surveyState()->counts;
  EXPECT_EQ(counts.size(), 100u);
  // A 101st name is dropped while the table is full, but names already in it go on counting, as
  // name.1 does from 1 to 2.
  EXPECT_FALSE(counts.contains("name.new"));
  EXPECT_EQ(counts.at("name.0"), 1'000'000);
  EXPECT_EQ(counts.at("name.1"), 2);
}

TEST_F(SurveysTest, MarksMoveToTheEndOfTheirList) {
  client->markSurvey("a", false);
  client->markSurvey("b", false);
  client->markSurvey("a", false);
  // The flag picks the list. The three calls with false take the shown list from a to a, b and
  // then to b, a without a repeated entry, while this one enters "a" as responded.
  client->markSurvey("a", true);
  const auto state = client->surveyState();
  EXPECT_EQ(state->shown, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(state->responded, (std::vector<std::string>{"a"}));
}

TEST_F(SurveysTest, WithoutUsageSharingNothingIsCountedFetchedOrKept) {
  ASSERT_EQ(fetchIds(now()).size(), 2u);
  client->fetchPromos(now());
  // Withdrawing usage deletes both files at once; the calls that follow must neither bring them
  // back nor reach the service.
  client->apply(diagnosticsOnly);
  EXPECT_FALSE(std::filesystem::exists(dir / "surveys-v1.json"));
  EXPECT_FALSE(std::filesystem::exists(dir / "promos-v1.json"));
  client->markSurvey("a", false);
  // The event itself is accepted, since diagnostics are shared, but it must not start a new count
  // store.
  ASSERT_TRUE(client->record(event("diag.event", EventCategory::diagnostics)));
  EXPECT_FALSE(client->surveyState());
  EXPECT_TRUE(fetchIds(now()).empty());
  EXPECT_FALSE(client->fetchPromos(now()));
  EXPECT_FALSE(std::filesystem::exists(dir / "surveys-v1.json"));
  EXPECT_EQ(service.requestCount(), 2u);

  client->apply(shareAll);
  // Sharing is back on here, so the pending deletion alone has to stop both fetches.
  writeFile(dir / "deletion-v1.pending", "pending");
  EXPECT_TRUE(fetchIds(now()).empty());
  EXPECT_FALSE(client->fetchPromos(now()));
  EXPECT_EQ(service.requestCount(), 2u);
}

TEST_F(SurveysTest, UnusableStoresStartAfresh) {
  // 262,145 is 256 KiB plus one byte. An unusable survey or promotion store is replaced without an
  // error, unlike a damaged profile, and firstSeenAt starts again from now.
  writeFile(dir / "surveys-v1.json", std::string(262'145, ' '));
  writeFile(dir / "promos-v1.json", "{not json");
  EXPECT_EQ(fetchIds(now()).size(), 2u);
  EXPECT_TRUE(client->fetchPromos(now()));
  EXPECT_EQ(service.requestCount(), 2u);
  EXPECT_EQ(store().state.firstSeenAt, nowMs());
}

TEST_F(SurveysTest, WhatHappensWhileTheRequestIsOutIsRespected) {
  const struct {
    const char* what;
    std::function<void(TelemetryClient&)> meanwhile;
    std::size_t surveys;
    std::optional<std::vector<std::string>> responded;  // nothing: no store file afterwards
  } cases[] = {
      {"sharing withdrawn", [](TelemetryClient& c) { c.apply(noChoice); }, 0, std::nullopt},
      {"a deletion owed", [&](TelemetryClient&) { writeFile(dir / "deletion-v1.pending", "pending"); }, 0,
       std::nullopt},
      {"a survey answered", [](TelemetryClient& c) { c.markSurvey("s0", true); }, 1,
       std::vector<std::string>{"s0"}},
  };
  for (const auto& c : cases) {
    // Undoes the previous row: sharing returns, the deletion marker goes, and so does the stored
    // list, which could otherwise answer without a request.
    client->apply(shareAll);
    std::filesystem::remove(dir / "deletion-v1.pending");
    std::filesystem::remove(dir / "surveys-v1.json");
    auto gate = std::make_shared<Gate>();
    Reply held = Reply::json(200, surveyReply({survey("s1")}));
    held.hold = gate;
    service.on("/api/v2/surveys", held);

    const auto before = service.requestCount();
    auto fetching =
        std::async(std::launch::async, [&] { return client->fetchSurveys(testContext(), now()); });
    // Once the service has seen the request, the client is past its checks before sending, so the
    // change below really falls between request and reply.
    ASSERT_TRUE(service.waitForRequests(before + 1, 10s)) << c.what;
    // This must finish while the fetch is still waiting, as the gate opens only on the next line.
    // A client that kept its lock during the request would hang here.
    c.meanwhile(*client);
    gate->release();
    EXPECT_EQ(fetching.get().size(), c.surveys) << c.what;
    if (c.responded) {
      // The fetched list is merged into the store as it is now. Writing back a copy from before
      // the request would lose the answer to s0.
      EXPECT_EQ(store().state.responded, *c.responded) << c.what;
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir / "surveys-v1.json")) << c.what << ": the store came back";
    }
  }
}

TEST_F(SurveysTest, PromotionsAreCachedForFiveMinutesFromThePast) {
  const auto panel = client->fetchPromos(now());
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->title, "Panel");
  EXPECT_EQ(client->fetchPromos(now() + 299'999ms), panel);
  EXPECT_EQ(requestsTo("/api/v2/promos").size(), 1u);
  // The age limit is the same as for surveys: 299,999 ms is answered from the file, 300,000 ms
  // asks again.
  EXPECT_EQ(client->fetchPromos(now() + 300'000ms), panel);
  EXPECT_EQ(requestsTo("/api/v2/promos").size(), 2u);

  // A cache from the future is asked again; a failure then still answers from it.
  writeFile(dir / "promos-v1.json", PromoStore{nowMs() + 3'600'000, panel}.encode());
  service.on("/api/v2/promos", Reply::json(503, ""));
  EXPECT_EQ(client->fetchPromos(now()), panel);
  EXPECT_EQ(requestsTo("/api/v2/promos").size(), 3u);
  // The failed request answers from the file but does not rewrite it, so the stored time is
  // unchanged.
  EXPECT_EQ(PromoStore::decode(fileText(dir / "promos-v1.json")).fetchedAt, nowMs() + 3'600'000);
}

TEST_F(SurveysTest, PromotionRepliesTable) {
  struct Case {
    const char* what;
    Reply reply;
    bool cached;  // an answer, cached without a panel
  };
  // A reply that parses as JSON is an answer even without a panel, and "no panel" is then cached.
  // Unparsable text, 16,385 bytes and a 503 are failures and leave no file, even though the 503
  // carries a good panel.
  const Case cases[] = {
      {"an array", Reply::json(200, "[1]"), true},
      {"an object that is no panel", Reply::json(200, R"({"schemaVersion":2})"), true},
      {"not JSON", Reply::json(200, "<html>"), false},
      {"16,385 bytes", Reply::json(200, std::string(16'385, ' ')), false},
      {"a 503", Reply::json(503, panelReply), false},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir / "promos-v1.json");
    service.on("/api/v2/promos", c.reply);
    const auto before = requestsTo("/api/v2/promos").size();
    EXPECT_FALSE(client->fetchPromos(now())) << c.what;
    EXPECT_FALSE(client->fetchPromos(now() + 299'999ms)) << c.what;
    // The second call comes within five minutes of the first, so a cached answer costs one request
    // in total and a failure two.
    EXPECT_EQ(requestsTo("/api/v2/promos").size(), before + (c.cached ? 1 : 2)) << c.what;
    EXPECT_EQ(std::filesystem::exists(dir / "promos-v1.json"), c.cached) << c.what;
  }
}

}  // namespace
}  // namespace beaconry::test
