// JSON reading and writing shared by every SDK record: strict parsing, exact integers, ordered output.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Support/Errors.h"
#include "Support/JsonType.h"
#include "Support/Uuid.h"

namespace beaconry {

// Deepest nesting of arrays and objects that parseJson accepts.
inline constexpr int maximumJsonDepth = 128;

// Parses one JSON text. Malformed JSON, ill-formed UTF-8, trailing content, numbers out of the double
// range and nesting deeper than maximumJsonDepth throw DecodingError::dataCorrupted; nothing else is
// thrown.
Json parseJson(std::string_view text);

// Writes `json` compactly. A non-finite number or a string that is not UTF-8 throws
// EncodingError::invalidValue (the library would write null or throw its own type).
std::string dumpJson(const Json& json);

// The signed 64-bit integer a JSON number stands for exactly: an integer that fits, or an integral
// double inside the range ("1.0", "1e2"). Nothing for 1.5, 2^63, non-numbers.
std::optional<std::int64_t> exactInteger(const Json& json);

// Reads the fields of one JSON object, throwing DecodingError with the record and key in what().
// A key holding null counts as absent for the optional readers and as valueNotFound for the required
// ones. Keys not asked for are ignored. Holds a reference: the Json must outlive the reader.
class RecordReader {
 public:
  // Throws DecodingError::typeMismatch when `json` is not an object.
  RecordReader(const Json& json, std::string_view recordName);

  // The record's name as errors give it.
  std::string_view name() const { return name_; }

  std::string string(std::string_view key) const;
  std::optional<std::string> optionalString(std::string_view key) const;
  // Only integral numbers that fit: 1.5 is a type mismatch, never truncated to 1.
  std::int64_t integer(std::string_view key) const;
  std::optional<std::int64_t> optionalInteger(std::string_view key) const;
  double number(std::string_view key) const;
  std::optional<double> optionalNumber(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> optionalBoolean(std::string_view key) const;
  const Json& object(std::string_view key) const;
  const Json* optionalObject(std::string_view key) const;
  const Json& array(std::string_view key) const;
  const Json* optionalArray(std::string_view key) const;
  // A list whose every entry is a string; any other entry is a type mismatch.
  std::vector<std::string> strings(std::string_view key) const;
  std::optional<std::vector<std::string>> optionalStrings(std::string_view key) const;
  // A canonical UUID string in either case; other text is DecodingError::dataCorrupted.
  Uuid uuid(std::string_view key) const;
  std::optional<Uuid> optionalUuid(std::string_view key) const;
  // Any JSON value, null excluded.
  const Json& value(std::string_view key) const;
  const Json* optionalValue(std::string_view key) const;

  // Throws `error` naming this record and `key` in what().
  [[noreturn]] void fail(DecodingError error, std::string_view key, std::string_view what) const;

 private:
  // The value under `key` when present and not null; a type mismatch when `isType` refuses it.
  const Json* typed(std::string_view key, bool (Json::*isType)() const noexcept,
                    std::string_view expected) const;

  const Json& json_;
  std::string name_;
};

// Leaves an absent optional out of the object instead of writing null.
template <class T>
void setOptional(Json& object, std::string_view key, const std::optional<T>& value) {
  if (value) object[std::string(key)] = *value;
}

}  // namespace beaconry
