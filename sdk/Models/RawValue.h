// Raw-text enumerations: each case stands for one fixed text, in JSON and in event properties.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Support/Errors.h"
#include "Support/JsonRecord.h"

namespace beaconry {

// Specialised for every raw-text enumeration with `static constexpr std::pair<E, std::string_view>
// table[]` listing every case once.
template <class E>
struct RawValues;

template <class E>
concept RawTextEnum = requires {
  RawValues<E>::table;
};

template <RawTextEnum E>
constexpr std::string_view rawValue(E value) {
  for (const auto& [entry, text] : RawValues<E>::table) {
    if (entry == value) return text;
  }
  return {};
}

// The case whose raw text is exactly `text`; nothing for any other text (letter case counts).
template <RawTextEnum E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
  for (const auto& [entry, raw] : RawValues<E>::table) {
    if (raw == text) return entry;
  }
  return std::nullopt;
}

// Reads a case from a JSON string; another type or an unknown text is a DecodingError.
template <RawTextEnum E>
E rawValueFromJson(const Json& json) {
  if (!json.is_string()) raise(DecodingError::typeMismatch, "expected a string");
  const auto value = fromRawValue<E>(json.get_ref<const std::string&>());
  if (!value) raise(DecodingError::dataCorrupted, "unknown value \"" + json.get<std::string>() + "\"");
  return *value;
}

}  // namespace beaconry
