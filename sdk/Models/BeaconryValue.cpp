// BeaconryValue: its JSON form and decoding order.
#include "Models/BeaconryValue.h"

#include <cmath>

#include "Support/Errors.h"
#include "Support/JsonRecord.h"

namespace beaconry {

// Converts values to Json and back, recursing through arrays and objects, and copies out the text
// of a string value. encode and decode add the text step: one dumps what toJson builds, the other
// parses first and hands the result to fromJson. Objects pass through the two property-map
// functions, which call back for each member, so a map on its own and a map nested in a value
// follow the same rules.
std::optional<std::string> BeaconryValue::stringValue() const {
  if (const auto* text = get<std::string>()) return *text;
  return std::nullopt;
}

Json BeaconryValue::toJson() const {
  return std::visit(
      [](const auto& payload) -> Json {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, Array>) {
          Json array = Json::array();
          for (const auto& element : payload) array.push_back(element.toJson());
          return array;
        } else if constexpr (std::is_same_v<T, Object>) {
          return propertiesToJson(payload);
        } else if constexpr (std::is_same_v<T, double>) {
          // The JSON library would quietly write null.
          if (!std::isfinite(payload)) raise(EncodingError::invalidValue, "non-finite number");
          return payload;
        } else {
          // String, integer, boolean and null arrive here, since Json has a direct form for each.
          return payload;
        }
      },
      storage_);
}

BeaconryValue BeaconryValue::fromJson(const Json& json) {
  switch (json.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return nullptr;
    case Json::value_t::boolean:
      return json.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      // The kind the parser chose does not settle the case; the value does. 18446744073709551615
      // is beyond int64, so it becomes a double and loses its last digits.
      if (const auto integer = exactInteger(json)) return *integer;
      return json.get<double>();
    case Json::value_t::string:
      return json.get<std::string>();
    case Json::value_t::array: {
      Array array;
      array.reserve(json.size());
      for (const auto& element : json) array.push_back(fromJson(element));
      return array;
    }
    case Json::value_t::object:
      return propertiesFromJson(json);
    // Parsing JSON text does not produce this kind; a Json built in another way can hold it, and
    // it has no counterpart among the seven cases.
    case Json::value_t::binary:
      break;
  }
  raise(DecodingError::typeMismatch, "not a JSON value");
}

std::string BeaconryValue::encode() const { return dumpJson(toJson()); }

BeaconryValue BeaconryValue::decode(std::string_view text) { return fromJson(parseJson(text)); }

Json propertiesToJson(const PropertyMap& properties) {
  // Starting from an explicit object makes an empty map come out as {} and not as null.
  Json object = Json::object();
  for (const auto& [key, value] : properties) object[key] = value.toJson();
  return object;
}

PropertyMap propertiesFromJson(const Json& json) {
  // This test must come before the loop: items() also walks arrays, with the positions "0", "1"
  // and so on as keys, so an array would pass for a map.
  if (!json.is_object()) raise(DecodingError::typeMismatch, "expected a JSON object of properties");
  PropertyMap properties;
  // A repeated key keeps its last value, as the JSON library itself does for plain objects.
  for (const auto& [key, value] : json.items())
    properties.insert_or_assign(key, BeaconryValue::fromJson(value));
  return properties;
}

}  // namespace beaconry
