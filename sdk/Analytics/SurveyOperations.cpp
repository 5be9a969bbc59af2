// What the person did with the maker's surveys and promotion panels, as usage events.
#include <algorithm>
#include <system_error>
#include <utility>

#include "Analytics/SessionAnalytics.h"
#include "Promos/PromoRules.h"
#include "Support/Errors.h"
#include "Surveys/SurveyRules.h"

namespace beaconry {

namespace {

constexpr std::string_view surveyIdKey = "$survey_id";
constexpr std::string_view questionIdKey = "$survey_question_id";

}  // namespace

bool SessionAnalytics::mayFetchOffers() const {
  const CollectionPreferences choice = currentPreferences();
  return choice.hasChosen && choice.usage && client();
}

void SessionAnalytics::surveyShown(const Survey& survey) { recordSurvey("$survey_shown", survey, {}, false); }

void SessionAnalytics::surveyDismissed(const Survey& survey, const std::optional<std::string>& questionId) {
  PropertyMap properties;
  if (questionId) properties.emplace(std::string(questionIdKey), *questionId);
  recordSurvey("$survey_dismissed", survey, std::move(properties), false);
}

void SessionAnalytics::surveyResponded(const Survey& survey, std::string_view questionId,
                                       const SurveyResponse& response) {
  // Questions sharing an id are answered as the first of them.
  const auto question = std::ranges::find(survey.questions, questionId, &SurveyQuestion::id);
  if (question == survey.questions.end() || !SurveyRules::validAnswer(*question, response)) {
    throw std::system_error(ClientError::invalidReport);
  }
  PropertyMap properties;
  properties.emplace(std::string(questionIdKey), std::string(questionId));
  properties.emplace("$survey_response", response.value());
  recordSurvey("$survey_sent", survey, std::move(properties), true);
}

void SessionAnalytics::recordSurvey(std::string_view name, const Survey& survey, PropertyMap properties,
                                    bool responded) {
  if (!client()) return;
  // Survey events stay out of the session sequence and the choice buffer: before a choice the client
  // drops them, and the survey is marked only for an event the client kept.
  properties.insert_or_assign(std::string(surveyIdKey), survey.id);
  chain_->chain([name = std::string(name), properties = std::move(properties), context = setup_.context,
                 sessionId = sessionId_, clock = setup_.clock,
                 sources = EventSources{setup_.random, setup_.host}, id = survey.id,
                 responded](TelemetryClient& client) {
    TelemetryEvent event(name, properties, EventCategory::usage, context, sessionId, std::nullopt, {},
                         clock->now(), sources);
    if (client.record(std::move(event))) client.markSurvey(id, responded);
  });
}

void SessionAnalytics::promoShown(const PromoPanel& panel,
                                  const std::optional<std::vector<std::string>>& itemIds) {
  auto structured = PromoRules::shownProperties(panel, itemIds);
  enqueue(builderTimedAtBuild("$promo_shown", {}, EventCategory::usage, std::move(structured)));
}

void SessionAnalytics::promoClicked(const PromoPanel& panel, const PromoItem& item) {
  auto structured = PromoRules::clickedProperties(panel, item);
  enqueue(builderTimedAtBuild("$promo_clicked", {}, EventCategory::usage, std::move(structured)));
}

}  // namespace beaconry
