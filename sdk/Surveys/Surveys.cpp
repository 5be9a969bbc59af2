// Surveys: JSON forms of the survey records and the survey store's one mutation.
#include "Surveys/Surveys.h"

#include <algorithm>

#include "Models/RecordFields.h"

namespace beaconry {
namespace {

constexpr auto questionFields = [](auto& field, auto& record) {
  field("id", record.id);
  field("type", record.type);
  field("prompt", record.prompt);
  field("scale", record.scale);
  field("options", record.options);
};

constexpr auto eventCountFields = [](auto& field, auto& record) {
  field("name", record.name);
  field("count", record.count);
};

constexpr auto conditionsFields = [](auto& field, auto& record) {
  field("platforms", record.platforms);
  field("minBuild", record.minBuild);
  field("maxBuild", record.maxBuild);
  field("minVersion", record.minVersion);
  field("event", record.event);
  field("waitDays", record.waitDays);
  field("once", record.once);
};

constexpr auto surveyFields = [](auto& field, auto& record) {
  field("id", record.id);
  field("name", record.name);
  field("questions", record.questions);
  field("conditions", record.conditions);
  field("endsAt", record.endsAt);
};

constexpr auto surveyStateFields = [](auto& field, auto& record) {
  field("firstSeenAt", record.firstSeenAt);
  field("counts", record.counts);
  field("shown", record.shown);
  field("responded", record.responded);
};

constexpr auto surveyStoreFields = [](auto& field, auto& record) {
  field("state", record.state);
  field("fetchedAt", record.fetchedAt);
  field("surveys", record.surveys);
};

}  // namespace

Json SurveyQuestion::toJson() const { return writeFields(*this, questionFields); }

SurveyQuestion SurveyQuestion::fromJson(const Json& json) {
  return readRecord<SurveyQuestion>(json, "SurveyQuestion", questionFields);
}

Json SurveyConditions::EventCount::toJson() const { return writeFields(*this, eventCountFields); }

SurveyConditions::EventCount SurveyConditions::EventCount::fromJson(const Json& json) {
  return readRecord<EventCount>(json, "SurveyConditions.EventCount", eventCountFields);
}

Json SurveyConditions::toJson() const { return writeFields(*this, conditionsFields); }

SurveyConditions SurveyConditions::fromJson(const Json& json) {
  return readRecord<SurveyConditions>(json, "SurveyConditions", conditionsFields);
}

Json Survey::toJson() const { return writeFields(*this, surveyFields); }

Survey Survey::fromJson(const Json& json) { return readRecord<Survey>(json, "Survey", surveyFields); }

BeaconryValue SurveyResponse::value() const {
  struct Visitor {
    BeaconryValue operator()(const Rating& r) const { return r.value; }
    BeaconryValue operator()(const Choice& c) const { return c.value; }
    BeaconryValue operator()(const Text& t) const { return t.value; }
    BeaconryValue operator()(const Choices& c) const {
      BeaconryValue::Array values;
      values.reserve(c.values.size());
      for (const auto& v : c.values) values.emplace_back(v);
      return values;
    }
  };
  return std::visit(Visitor{}, answer);
}

Json SurveyState::toJson() const { return writeFields(*this, surveyStateFields); }

SurveyState SurveyState::fromJson(const Json& json) {
  return readRecord<SurveyState>(json, "SurveyState", surveyStateFields);
}

SurveyStore SurveyStore::fresh(double nowMs) {
  SurveyStore store;
  store.state.firstSeenAt = nowMs;
  return store;
}

void SurveyStore::mark(std::string_view id, bool responded) {
  auto& list = responded ? state.responded : state.shown;
  std::erase_if(list, [id](const std::string& entry) { return entry == id; });
  list.emplace_back(id);
  if (list.size() > maximumMarks) list.erase(list.begin(), list.end() - maximumMarks);
}

Json SurveyStore::toJson() const { return writeFields(*this, surveyStoreFields); }

SurveyStore SurveyStore::fromJson(const Json& json) {
  return readRecord<SurveyStore>(json, "SurveyStore", surveyStoreFields);
}

std::string SurveyStore::encode() const { return dumpJson(toJson()); }

SurveyStore SurveyStore::decode(std::string_view bytes) { return fromJson(parseJson(bytes)); }

}  // namespace beaconry
