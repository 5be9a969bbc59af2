// Raw-text enumerations: each case stands for one fixed text, in JSON and in event properties.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>

#include "Support/Errors.h"
#include "Support/JsonType.h"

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

// Reads a case from a JSON string; another type or an unknown text is a DecodingError. J is always
// Json; as a parameter of the template it lets this header do with Json's declaration, and the
// sources that read JSON include its definition anyway.
template <RawTextEnum E, std::same_as<Json> J>
E rawValueFromJson(const J& json) {
  if (!json.is_string()) raise(DecodingError::typeMismatch, "expected a string");
  const auto value = fromRawValue<E>(json.template get_ref<const std::string&>());
  if (!value)
    raise(DecodingError::dataCorrupted, "unknown value \"" + json.template get<std::string>() + "\"");
  return *value;
}

}  // namespace beaconry
