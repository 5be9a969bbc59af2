// The survey record: marks, its file form and strict decoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/JsonRecord.h"
#include "Surveys/Surveys.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

using test::thrownCode;

std::vector<std::string> numbered(int from, int count) {
  std::vector<std::string> out;
  for (int i = from; i < from + count; ++i) out.push_back("s" + std::to_string(i));
  return out;
}

TEST(SurveyStoreMark, MovesTheIdToTheEndOfOneListAndKeepsTheNewest200) {
  SurveyStore store = SurveyStore::fresh(5.0);
  store.mark("a", false);
  store.mark("b", false);
  store.mark("c", false);
  store.mark("a", false);
  store.mark("a", false);
  EXPECT_EQ(store.state.shown, (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_TRUE(store.state.responded.empty());
  store.mark("b", true);
  EXPECT_EQ(store.state.responded, (std::vector<std::string>{"b"}));
  EXPECT_EQ(store.state.shown, (std::vector<std::string>{"b", "c", "a"}));

  store.state.shown = numbered(0, 200);
  store.mark("s150", false);
  EXPECT_EQ(store.state.shown.size(), 200u);
  EXPECT_EQ(store.state.shown.front(), "s0");
  EXPECT_EQ(store.state.shown.back(), "s150");
  store.mark("new", false);
  EXPECT_EQ(store.state.shown.size(), 200u);
  EXPECT_EQ(store.state.shown.front(), "s1");
  EXPECT_EQ(store.state.shown.back(), "new");
  EXPECT_EQ(store.state.firstSeenAt, 5.0);
}

TEST(SurveyStoreFile, EveryFieldSurvivesARoundTrip) {
  SurveyStore store = SurveyStore::fresh(1'733'900'000'123.5);
  store.state.counts = {{"export.done", 12}, {"\xC3\xA9v\xC3\xA9nement", INT64_MAX}};
  store.mark("one", false);
  store.mark("two", true);
  store.fetchedAt = 1'733'900'100'000.25;
  const SurveyConditions conditions{std::vector<std::string>{"linux", "macos"},     "100", "300", "2.0-beta",
                                    SurveyConditions::EventCount{"export.done", 2}, 3,     true};
  store.surveys = std::vector<Survey>{
      Survey{"one",
             "Full",
             {SurveyQuestion{"q1", SurveyQuestion::Kind::rating, "Rate", 10, std::nullopt},
              SurveyQuestion{"q2", SurveyQuestion::Kind::multiple, "Pick", std::nullopt,
                             std::vector<std::string>{"a", "b"}},
              SurveyQuestion{"q3", SurveyQuestion::Kind::single, "One", -4, std::vector<std::string>{}},
              SurveyQuestion{"q4", SurveyQuestion::Kind::open, "Why \xF0\x9F\x98\x80", std::nullopt,
                             std::nullopt}},
             conditions,
             "2026-12-31T23:59:59.500Z"},
      Survey{"bare", "", {}, SurveyConditions{}, std::nullopt}};
  const std::string encoded = store.encode();
  EXPECT_EQ(SurveyStore::decode(encoded), store);
  EXPECT_EQ(SurveyStore::decode(encoded).encode(), encoded);
}

TEST(SurveyStoreFile, AbsentOptionalsAreLeftOutNeverWrittenAsNull) {
  SurveyStore store = SurveyStore::fresh(7.0);
  store.surveys = std::vector<Survey>{Survey{"s", "n", {}, SurveyConditions{}, std::nullopt}};
  const Json json = parseJson(store.encode());
  EXPECT_FALSE(json.contains("fetchedAt"));
  EXPECT_EQ(json["surveys"][0].size(), 4u);
  EXPECT_EQ(json["surveys"][0]["conditions"], parseJson(R"({"once": false})"));
  EXPECT_EQ(parseJson(SurveyStore::fresh(7.0).encode()),
            parseJson(R"({"state": {"firstSeenAt": 7.0, "counts": {}, "shown": [], "responded": []}})"));
}

TEST(SurveyStoreFile, DecodingIsStrict) {
  const std::string state =
      R"("state": {"firstSeenAt": 1, "counts": {"a": 2}, "shown": [], "responded": []})";
  SurveyStore expected = SurveyStore::fresh(1.0);
  expected.state.counts = {{"a", 2}};
  EXPECT_EQ(SurveyStore::decode("{" + state + ", \"unknown\": 1}"), expected);
  const std::string survey = R"({"id": "s", "name": "n", "conditions": {"once": true}, "questions": )";
  struct Case {
    std::string text;
    DecodingError error;
  };
  const Case cases[] = {
      {R"({"state": {"firstSeenAt": 1, "counts": {}, "shown": []}})", DecodingError::keyNotFound},
      {R"({"state": {"firstSeenAt": 1, "counts": {}, "shown": [], "responded": null}})",
       DecodingError::valueNotFound},
      {R"({"state": {"firstSeenAt": 1, "counts": {"a": 1.5}, "shown": [], "responded": []}})",
       DecodingError::typeMismatch},
      {R"({"state": {"firstSeenAt": 1, "counts": {"a": null}, "shown": [], "responded": []}})",
       DecodingError::valueNotFound},
      {R"({"state": {"firstSeenAt": "1", "counts": {}, "shown": [], "responded": []}})",
       DecodingError::typeMismatch},
      {R"({"state": {"firstSeenAt": 1, "counts": {}, "shown": [1], "responded": []}})",
       DecodingError::typeMismatch},
      {"{" + state + R"(, "fetchedAt": true})", DecodingError::typeMismatch},
      {"{" + state + R"(, "surveys": [)" + survey + R"([{"id": "q", "type": "stars", "prompt": "p"}]}]})",
       DecodingError::dataCorrupted},
      {"{" + state + R"(, "surveys": [)" + survey + R"([{"id": "q", "type": "rating", "prompt": "p",
         "scale": 2.5}]}]})",
       DecodingError::typeMismatch},
      {"[]", DecodingError::typeMismatch},
      {"{" + state, DecodingError::dataCorrupted},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(thrownCode([&] { SurveyStore::decode(c.text); }), make_error_code(c.error)) << c.text;
  }
}

}  // namespace
}  // namespace beaconry
