// Surveys: JSON forms of the survey records and the survey store's one mutation.
#include "Surveys/Surveys.h"

#include <algorithm>

#include "Support/JsonRecord.h"

namespace beaconry {
namespace {

// Converts survey records to and from JSON and keeps the store's lists of marked surveys. Records
// that hold others call their toJson and fromJson in turn, so encoding or decoding a store runs
// down through its state, surveys, questions and conditions. Nothing here catches an exception, so
// a failure in a nested record ends the whole decode. encode and decode add the step between JSON
// and text.
template <class Record>
std::vector<Record> recordList(const Json& array) {
  std::vector<Record> out;
  out.reserve(array.size());
  // One bad entry loses the whole list. SurveyRules::parse skips bad surveys by decoding them one
  // at a time instead.
  for (const auto& entry : array) out.push_back(Record::fromJson(entry));
  return out;
}

template <class Record>
Json recordArray(const std::vector<Record>& records) {
  // Starting from an array makes an empty list come out as [].
  Json out = Json::array();
  for (const auto& record : records) out.push_back(record.toJson());
  return out;
}

}  // namespace

Json SurveyQuestion::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  json["type"] = rawValue(type);
  json["prompt"] = prompt;
  setOptional(json, "scale", scale);
  setOptional(json, "options", options);
  return json;
}

SurveyQuestion SurveyQuestion::fromJson(const Json& json) {
  const RecordReader reader(json, "SurveyQuestion");
  SurveyQuestion out;
  out.id = reader.string("id");
  out.type = rawValueFromJson<Kind>(reader.value("type"));
  out.prompt = reader.string("prompt");
  out.scale = reader.optionalInteger("scale");
  out.options = reader.optionalStrings("options");
  return out;
}

Json SurveyConditions::toJson() const {
  Json json = Json::object();
  setOptional(json, "platforms", platforms);
  setOptional(json, "minBuild", minBuild);
  setOptional(json, "maxBuild", maxBuild);
  setOptional(json, "minVersion", minVersion);
  if (event) json["event"] = Json{{"name", event->name}, {"count", event->count}};
  setOptional(json, "waitDays", waitDays);
  json["once"] = once;
  return json;
}

SurveyConditions SurveyConditions::fromJson(const Json& json) {
  const RecordReader reader(json, "SurveyConditions");
  SurveyConditions out;
  out.platforms = reader.optionalStrings("platforms");
  out.minBuild = reader.optionalString("minBuild");
  out.maxBuild = reader.optionalString("maxBuild");
  out.minVersion = reader.optionalString("minVersion");
  if (const Json* event = reader.optionalObject("event")) {
    const RecordReader eventReader(*event, "SurveyConditions.EventCount");
    out.event = EventCount{eventReader.string("name"), eventReader.integer("count")};
  }
  out.waitDays = reader.optionalInteger("waitDays");
  // toJson writes once in every case, so it is read without an optional form, unlike the
  // conditions above.
  out.once = reader.boolean("once");
  return out;
}

Json Survey::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  json["name"] = name;
  json["questions"] = recordArray(questions);
  json["conditions"] = conditions.toJson();
  setOptional(json, "endsAt", endsAt);
  return json;
}

Survey Survey::fromJson(const Json& json) {
  const RecordReader reader(json, "Survey");
  Survey out;
  out.id = reader.string("id");
  out.name = reader.string("name");
  out.questions = recordList<SurveyQuestion>(reader.array("questions"));
  out.conditions = SurveyConditions::fromJson(reader.object("conditions"));
  // The end date stays text; its form is not checked here.
  out.endsAt = reader.optionalString("endsAt");
  return out;
}

BeaconryValue SurveyResponse::value() const {
  // std::visit needs an overload for each alternative of answer, so a new kind of answer must be
  // added here too. Choice and Text both become plain text, and the value alone does not tell them
  // apart.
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

Json SurveyState::toJson() const {
  Json json = Json::object();
  json["firstSeenAt"] = firstSeenAt;
  Json countsJson = Json::object();
  for (const auto& [name, count] : counts) countsJson[name] = count;
  json["counts"] = std::move(countsJson);
  json["shown"] = shown;
  json["responded"] = responded;
  return json;
}

SurveyState SurveyState::fromJson(const Json& json) {
  const RecordReader reader(json, "SurveyState");
  SurveyState out;
  out.firstSeenAt = reader.number("firstSeenAt");
  const Json& counts = reader.object("counts");
  // The keys are event names, not a fixed set, so the loop takes them from the object and the
  // reader fetches each count.
  const RecordReader countReader(counts, "SurveyState.counts");
  for (const auto& entry : counts.items()) {
    out.counts[entry.key()] = countReader.integer(entry.key());
  }
  out.shown = reader.strings("shown");
  out.responded = reader.strings("responded");
  return out;
}

SurveyStore SurveyStore::fresh(double nowMs) {
  SurveyStore store;
  // SurveyRules::matches measures waitDays from this time: with 3 days, a survey is held back
  // until 259,200,000 ms after it.
  store.state.firstSeenAt = nowMs;
  return store;
}

void SurveyStore::mark(std::string_view id, bool responded) {
  // A reference, so that the edits below reach the stored list. A responded mark leaves shown as
  // it was.
  auto& list = responded ? state.responded : state.shown;
  // Removing the id before appending it keeps it in the list once and makes it the newest: marking
  // a in [a, b] gives [b, a].
  std::erase_if(list, [id](const std::string& entry) { return entry == id; });
  list.emplace_back(id);
  // The oldest marks sit at the front and go first. The size test also keeps end() - maximumMarks
  // from pointing before begin(). A dropped id no longer counts as shown or responded in
  // SurveyRules::matches.
  if (list.size() > maximumMarks) list.erase(list.begin(), list.end() - maximumMarks);
}

Json SurveyStore::toJson() const {
  Json json = Json::object();
  json["state"] = state.toJson();
  setOptional(json, "fetchedAt", fetchedAt);
  // An unset list writes no key, while an empty one writes [], so the two stay distinct when read
  // back.
  if (surveys) json["surveys"] = recordArray(*surveys);
  return json;
}

SurveyStore SurveyStore::fromJson(const Json& json) {
  const RecordReader reader(json, "SurveyStore");
  SurveyStore out;
  out.state = SurveyState::fromJson(reader.object("state"));
  out.fetchedAt = reader.optionalNumber("fetchedAt");
  if (const Json* surveys = reader.optionalArray("surveys")) out.surveys = recordList<Survey>(*surveys);
  return out;
}

std::string SurveyStore::encode() const { return dumpJson(toJson()); }

SurveyStore SurveyStore::decode(std::string_view bytes) { return fromJson(parseJson(bytes)); }

}  // namespace beaconry
