// Conversions of snapshot values into the JSON values of edit payload dictionaries.
#pragma once

#include <QString>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "Engine/SnapshotEnum.h"

namespace zoetra::snapshot::dictionaries {

// A JSON number, except that the serialiser would turn NaN and the infinities into null, which
// the engine refuses; they go out as the engine's own written forms "nan", "inf" and "-inf",
// which it reads back as those values.
inline nlohmann::json number(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  return value;
}

inline nlohmann::json numbers(const std::vector<double>& values) {
  nlohmann::json list = nlohmann::json::array();
  for (double value : values) list.push_back(number(value));
  return list;
}

inline nlohmann::json points(const std::vector<std::vector<double>>& values) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& point : values) list.push_back(numbers(point));
  return list;
}

inline nlohmann::json text(const QString& value) { return value.toStdString(); }

template <class E>
nlohmann::json token(E value) {
  return std::string(rawValue(value));
}

}  // namespace zoetra::snapshot::dictionaries
