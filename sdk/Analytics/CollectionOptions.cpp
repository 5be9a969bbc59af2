// The sharing choice's strict JSON form.
#include "Analytics/CollectionOptions.h"

#include "Support/JsonRecord.h"

namespace beaconry {

// Turns the sharing choice into JSON text and back, each text function going through the matching
// object function, so the four keys must stay the same on both sides or stored choices stop
// decoding.
Json preferencesToJson(const CollectionPreferences& preferences) {
  Json json = Json::object();
  json["usage"] = preferences.usage;
  json["diagnostics"] = preferences.diagnostics;
  json["automaticUpdates"] = preferences.automaticUpdates;
  json["hasChosen"] = preferences.hasChosen;
  return json;
}

CollectionPreferences preferencesFromJson(const Json& json) {
  const RecordReader reader(json, "CollectionPreferences");
  CollectionPreferences preferences;
  preferences.usage = reader.boolean("usage");
  preferences.diagnostics = reader.boolean("diagnostics");
  preferences.automaticUpdates = reader.boolean("automaticUpdates");
  preferences.hasChosen = reader.boolean("hasChosen");
  return preferences;
}

std::string encodePreferences(const CollectionPreferences& preferences) {
  return dumpJson(preferencesToJson(preferences));
}

CollectionPreferences decodePreferences(std::string_view text) {
  // A failure in either step leaves as an exception, so the caller never receives a partly filled
  // choice.
  return preferencesFromJson(parseJson(text));
}

}  // namespace beaconry
