// The survey reply parser, answer checks, build order and eligibility.
#include "Surveys/SurveyRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/JsonRecord.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

using test::repeated;

// A survey element of a reply with `questions` and `conditions` spliced in as JSON text.
std::string surveyJson(const std::string& id, const std::string& questions,
                       const std::string& conditions = R"({"once": false})") {
  return R"({"id": ")" + id + R"(", "name": "N", "questions": )" + questions + R"(, "conditions": )" +
         conditions + "}";
}

const std::string oneQuestion = R"([{"id": "q", "type": "open", "prompt": "Why?"}])";

std::string questions(int count) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) {
    out += (i > 0 ? "," : "") + std::string(R"({"id": "q)") + std::to_string(i) +
           R"(", "type": "rating", "prompt": "P"})";
  }
  return out + "]";
}

std::vector<std::string> ids(const std::vector<Survey>& surveys) {
  std::vector<std::string> out;
  for (const auto& survey : surveys) out.push_back(survey.id);
  return out;
}

TEST(SurveyParse, SkipsEachSurveyThatBreaksARuleAndKeepsTheRestInOrder) {
  const std::string body =
      R"({"surveys": [)" + surveyJson("good", oneQuestion) + "," +
      surveyJson("unknown-type", R"([{"id": "q", "type": "slider", "prompt": "P"}])") + "," +
      surveyJson("no-once", oneQuestion, "{}") + ", 42, null," +
      surveyJson("once-as-number", oneQuestion, R"({"once": 1})") + "," +
      surveyJson("fractional-scale", R"([{"id": "q", "type": "rating", "prompt": "P", "scale": 1.5}])") +
      "," + surveyJson("whole-scale", R"([{"id": "q", "type": "rating", "prompt": "P", "scale": 5.0}])") +
      "," + surveyJson("none", questions(0)) + "," + surveyJson("six", questions(6)) + "," +
      surveyJson("five", questions(5)) + R"(], "extra": true})";
  const auto surveys = SurveyRules::parse(body);
  EXPECT_EQ(ids(surveys), (std::vector<std::string>{"good", "whole-scale", "five"}));
  ASSERT_EQ(surveys.size(), 3u);
  EXPECT_EQ(surveys[1].questions[0].scale, 5);
}

TEST(SurveyParse, RepliesThatAreNoSurveyListGiveAnEmptyList) {
  const std::string deep = repeated("[", 129) + repeated("]", 129);
  for (const std::string& body :
       {std::string("not json"), std::string("[]"), std::string(R"({"other": []})"),
        std::string(R"({"surveys": null})"), std::string(R"({"surveys": {}})"),
        std::string("{\"surveys\": [\"\xff\"]}"), R"({"surveys": )" + deep + "}", std::string("")}) {
    EXPECT_TRUE(SurveyRules::parse(body).empty()) << body;
  }
}

TEST(SurveyParse, NullOptionalsReadAsAbsent) {
  const std::string body =
      R"({"surveys": [)" +
      surveyJson("a", R"([{"id": "q", "type": "rating", "prompt": "P", "scale": null,
                                              "options": null}])",
                 R"({"once": true, "platforms": null, "event": null, "waitDays": null})") +
      R"(, {"id": "b", "name": "N", "endsAt": null, "questions": )" + oneQuestion +
      R"(, "conditions": {"once": false}}]})";
  const auto surveys = SurveyRules::parse(body);
  ASSERT_EQ(surveys.size(), 2u);
  EXPECT_EQ(surveys[0].questions[0].scale, std::nullopt);
  EXPECT_EQ(surveys[0].questions[0].options, std::nullopt);
  SurveyConditions onlyOnce;
  onlyOnce.once = true;
  EXPECT_EQ(surveys[0].conditions, onlyOnce);
  EXPECT_EQ(surveys[1].endsAt, std::nullopt);
}

SurveyQuestion question(SurveyQuestion::Kind type, std::optional<std::int64_t> scale = std::nullopt,
                        std::optional<std::vector<std::string>> options = std::nullopt) {
  return SurveyQuestion{"q", type, "P", scale, std::move(options)};
}

TEST(SurveyAnswer, AcceptsOnlyTheCaseOfTheQuestionWithinItsBounds) {
  using K = SurveyQuestion::Kind;
  using R = SurveyResponse;
  // A family emoji of five code points is one character.
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  const std::vector<std::string> abc{"a", "b", "c"};
  const std::vector<std::string> elevenOptions(11, "a");
  struct Case {
    SurveyQuestion question;
    SurveyResponse response;
    bool valid;
  };
  const Case cases[] = {
      {question(K::open), {R::Text{repeated(family, 1000)}}, true},
      {question(K::open), {R::Text{repeated(family, 1001)}}, false},
      {question(K::open), {R::Text{""}}, false},
      {question(K::open), {R::Choice{"text"}}, false},
      {question(K::rating), {R::Rating{1}}, true},
      {question(K::rating), {R::Rating{5}}, true},
      {question(K::rating), {R::Rating{0}}, false},
      {question(K::rating), {R::Rating{6}}, false},
      {question(K::rating, 10), {R::Rating{0}}, true},
      {question(K::rating, 10), {R::Rating{10}}, true},
      {question(K::rating, 10), {R::Rating{11}}, false},
      {question(K::rating, 10), {R::Rating{-1}}, false},
      {question(K::rating, 7), {R::Rating{7}}, true},
      {question(K::rating, 7), {R::Rating{0}}, false},
      {question(K::rating, 0), {R::Rating{0}}, false},
      {question(K::rating), {R::Text{"3"}}, false},
      {question(K::single, std::nullopt, abc), {R::Choice{"b"}}, true},
      {question(K::single, std::nullopt, abc), {R::Choice{"B"}}, false},
      {question(K::single), {R::Choice{"a"}}, false},
      {question(K::single, std::nullopt, abc), {R::Text{"a"}}, false},
      {question(K::multiple, std::nullopt, abc), {R::Choices{{"a", "a", "c"}}}, true},
      {question(K::multiple, std::nullopt, abc), {R::Choices{{}}}, false},
      {question(K::multiple, std::nullopt, abc), {R::Choices{std::vector<std::string>(10, "a")}}, true},
      {question(K::multiple, std::nullopt, abc), {R::Choices{elevenOptions}}, false},
      {question(K::multiple, std::nullopt, abc), {R::Choices{{"a", "d"}}}, false},
      {question(K::multiple, std::nullopt, abc), {R::Choice{"a"}}, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(SurveyRules::validAnswer(cases[i].question, cases[i].response), cases[i].valid) << "case " << i;
  }
}

TEST(SurveyAnswer, ValueIsTheEventPropertyOfEachCase) {
  EXPECT_EQ((SurveyResponse{SurveyResponse::Rating{4}}.value()), BeaconryValue(4));
  EXPECT_EQ((SurveyResponse{SurveyResponse::Choice{"b"}}.value()), BeaconryValue("b"));
  EXPECT_EQ((SurveyResponse{SurveyResponse::Text{"why"}}.value()), BeaconryValue("why"));
  EXPECT_EQ((SurveyResponse{SurveyResponse::Choices{{"b", "a"}}}.value()),
            BeaconryValue(BeaconryValue::Array{"b", "a"}));
  EXPECT_NE(SurveyResponse{SurveyResponse::Choice{"b"}}, SurveyResponse{SurveyResponse::Text{"b"}});
}

TEST(SurveyBuildOrder, OrdersDigitsDottedVersionsAndText) {
  struct Case {
    std::string lhs;
    std::string rhs;
    int result;
  };
  const Case cases[] = {
      {"10", "9", 1},
      {"0010", "10", 0},
      {"007", "7", 0},
      {"1.10", "1.9", 1},
      {"1.0.0", "1", 0},
      {"10", "1.2", 1},
      {"1.2.0-beta", "1.2.0", -1},
      {"1.2.0", "1.2.0-beta", 1},
      {"1.2.0-beta.10", "1.2.0-beta.9", -1},
      {"1.0-rc", "1.0-RC", 1},
      {"1.2+5", "1.2+7", 0},
      {"v1.2", "01.2.0", 0},
      {"1.2", "1.2-", -1},
      {"abc", "abd", -1},
      {"", "", 0},
      // Digit strings compare exactly past 64 bits.
      {"18446744073709551617", "18446744073709551616", 1},
      // Any script's decimal digits make a dotted version, compared by length first.
      {"\xD9\xA1\xD9\xA0", "\xD9\xA9", 1},
      // A final line break is not the end of a version.
      {"1.2\n", "1.2", 1},
      // UTF-16 order: U+FF21 is above the surrogates of U+1F600, while its UTF-8 bytes sort below.
      {"\xEF\xBC\xA1", "\xF0\x9F\x98\x80", 1},
      // Ill-formed UTF-8 from a C++ caller still orders.
      {"\xFF", "a", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SurveyRules::compareBuilds(c.lhs, c.rhs), c.result) << c.lhs << " vs " << c.rhs;
    EXPECT_EQ(SurveyRules::compareBuilds(c.rhs, c.lhs), -c.result) << c.rhs << " vs " << c.lhs;
  }
}

class SurveyEligibility : public ::testing::Test {
 protected:
  AppContext context{"2.4.1", "240", "x86_64", "12.5"};
  SurveyState state{.firstSeenAt = 1'000'000.0,
                    .counts = {{"export.done", 3}},
                    .shown = {"seen"},
                    .responded = {"answered"}};
  const double now = 1'000'000.0;

  bool eligible(std::string_view id, const SurveyConditions& conditions, double at) const {
    return SurveyRules::matches(id, conditions, context, state, at);
  }
  // Conditions with `once` as given and whatever `set` adds.
  template <class Set>
  static SurveyConditions conditions(Set set, bool once = false) {
    SurveyConditions out;
    out.once = once;
    set(out);
    return out;
  }
  static SurveyConditions plain(bool once) {
    return conditions([](SurveyConditions&) {}, once);
  }
};

TEST_F(SurveyEligibility, AnsweredNeverShownOnlyWithOnce) {
  EXPECT_FALSE(eligible("answered", plain(false), now));
  EXPECT_TRUE(eligible("seen", plain(false), now));
  EXPECT_FALSE(eligible("seen", plain(true), now));
  EXPECT_TRUE(eligible("new", plain(true), now));
}

TEST_F(SurveyEligibility, EveryPresentConditionMustHold) {
  using E = SurveyConditions::EventCount;
  using Platforms = std::vector<std::string>;
  struct Case {
    SurveyConditions conditions;
    bool eligible;
  };
  const Case cases[] = {
      {conditions([](SurveyConditions& c) { c.platforms = Platforms{"linux"}; }), true},
      {conditions([](SurveyConditions& c) { c.platforms = Platforms{"macos"}; }), false},
      {conditions([](SurveyConditions& c) { c.platforms = Platforms{}; }), false},
      {conditions([](SurveyConditions& c) { c.minBuild = "240"; }), true},
      {conditions([](SurveyConditions& c) { c.minBuild = "241"; }), false},
      {conditions([](SurveyConditions& c) { c.maxBuild = "240"; }), true},
      {conditions([](SurveyConditions& c) { c.maxBuild = "99"; }), false},
      {conditions([](SurveyConditions& c) { c.minVersion = "2.4"; }), true},
      {conditions([](SurveyConditions& c) { c.minVersion = "2.4.2-beta"; }), false},
      {conditions([](SurveyConditions& c) {
         c.event = E{"export.done", 3};
       }),
       true},
      {conditions([](SurveyConditions& c) {
         c.event = E{"export.done", 4};
       }),
       false},
      {conditions([](SurveyConditions& c) {
         c.event = E{"never", 0};
       }),
       true},
      {conditions([](SurveyConditions& c) {
         c.event = E{"never", 1};
       }),
       false},
      {conditions([](SurveyConditions& c) { c.waitDays = 0; }), true},
      {conditions([](SurveyConditions& c) {
         c.platforms = Platforms{"linux"};
         c.minBuild = "1";
         c.event = E{"never", 1};
       }),
       false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(eligible("new", cases[i].conditions, now), cases[i].eligible) << "case " << i;
  }
}

TEST_F(SurveyEligibility, WaitDaysCountFromTheStateCreation) {
  const auto oneDay = conditions([](SurveyConditions& c) { c.waitDays = 1; });
  EXPECT_FALSE(eligible("new", oneDay, now + 86'400'000.0 - 1));
  EXPECT_TRUE(eligible("new", oneDay, now + 86'400'000.0));
  // Days past any 64-bit product of milliseconds never overflow into eligibility.
  EXPECT_FALSE(eligible("new", conditions([](SurveyConditions& c) { c.waitDays = INT64_MAX; }), 1e18));
}

}  // namespace
}  // namespace beaconry
