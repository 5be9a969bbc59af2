// The field lists that drive every SDK record's JSON form, and how each field type is written and read.
//
// A record names each field once, with its key, in a field list: a generic callable
// `[](auto& field, auto& record) { field("key", record.member); ... }` that the writer walks with a
// const record and the reader with a mutable one, so keys and order cannot drift apart. A std::optional
// field may be absent or null when read and is left out when written; every other field is required.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Models/BeaconryValue.h"
#include "Models/RawValue.h"
#include "Support/Clock.h"
#include "Support/Encoding.h"
#include "Support/Errors.h"
#include "Support/JsonRecord.h"
#include "Support/Uuid.h"

namespace beaconry {

// How a field of type T is written (`write`) and read (`read`: the value under `key`, nothing when
// the key is absent or null, DecodingError naming the key when it holds something else). Types that
// appear as array entries read one entry (`entry`) instead.
template <class T>
struct FieldCodec;

// A record with its own JSON form, nested as an object.
template <class T>
concept JsonObjectRecord = !std::same_as<T, BeaconryValue> && requires(const T& record, const Json& json) {
  { record.toJson() } -> std::same_as<Json>;
  { T::fromJson(json) } -> std::same_as<T>;
};

template <>
struct FieldCodec<std::string> {
  static Json write(const std::string& value) { return value; }
  static std::optional<std::string> read(const RecordReader& r, std::string_view key) {
    return r.optionalString(key);
  }
};

// Any integral number that fits, "1.0" and "1e2" included (see exactInteger).
template <>
struct FieldCodec<std::int64_t> {
  static Json write(std::int64_t value) { return value; }
  static std::optional<std::int64_t> read(const RecordReader& r, std::string_view key) {
    return r.optionalInteger(key);
  }
};

// Addresses and sizes: only a number written as plain digits from 0 to 2^64 - 1, as the writer
// writes them; a fraction or an exponent is refused.
template <>
struct FieldCodec<std::uint64_t> {
  static Json write(std::uint64_t value) { return value; }
  static std::optional<std::uint64_t> read(const RecordReader& r, std::string_view key) {
    const Json* value = r.optionalValue(key);
    if (value == nullptr) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0) return value->get<std::uint64_t>();
    r.fail(DecodingError::typeMismatch, key, "an unsigned 64-bit integer");
  }
};

template <>
struct FieldCodec<double> {
  static Json write(double value) { return value; }
  static std::optional<double> read(const RecordReader& r, std::string_view key) {
    return r.optionalNumber(key);
  }
};

template <>
struct FieldCodec<bool> {
  static Json write(bool value) { return value; }
  static std::optional<bool> read(const RecordReader& r, std::string_view key) {
    return r.optionalBoolean(key);
  }
};

// Upper-case canonical text; read in either case.
template <>
struct FieldCodec<Uuid> {
  static Json write(const Uuid& value) { return value.text(); }
  static std::optional<Uuid> read(const RecordReader& r, std::string_view key) { return r.optionalUuid(key); }
};

// Seconds since referenceDate with a fraction, read back to the microsecond; a number no date holds
// is DecodingError::dataCorrupted.
template <>
struct FieldCodec<Date> {
  static Json write(Date value) { return referenceSeconds(value); }
  static std::optional<Date> read(const RecordReader& r, std::string_view key) {
    const auto seconds = r.optionalNumber(key);
    if (!seconds) return std::nullopt;
    const auto date = dateFromReferenceSeconds(*seconds);
    if (!date) r.fail(DecodingError::dataCorrupted, key, "not a storable date");
    return date;
  }
};

// Standard base64 with padding; other text is DecodingError::dataCorrupted.
template <>
struct FieldCodec<ByteVector> {
  static Json write(const ByteVector& value) { return base64Encode(value); }
  static std::optional<ByteVector> read(const RecordReader& r, std::string_view key) {
    const auto text = r.optionalString(key);
    if (!text) return std::nullopt;
    auto bytes = base64Decode(*text);
    if (!bytes) r.fail(DecodingError::dataCorrupted, key, "not standard base64");
    return bytes;
  }
};

// The case's raw text; an unknown text is DecodingError::dataCorrupted.
template <RawTextEnum E>
struct FieldCodec<E> {
  static Json write(E value) { return rawValue(value); }
  static std::optional<E> read(const RecordReader& r, std::string_view key) {
    const Json* value = r.optionalValue(key);
    if (value == nullptr) return std::nullopt;
    return rawValueFromJson<E>(*value);
  }
};

template <JsonObjectRecord R>
struct FieldCodec<R> {
  static Json write(const R& value) { return value.toJson(); }
  static std::optional<R> read(const RecordReader& r, std::string_view key) {
    const Json* value = r.optionalObject(key);
    if (value == nullptr) return std::nullopt;
    return R::fromJson(*value);
  }
  static R entry(const Json& json) { return R::fromJson(json); }
};

// An array entry of any JSON value, null included.
template <>
struct FieldCodec<BeaconryValue> {
  static Json write(const BeaconryValue& value) { return value.toJson(); }
  static BeaconryValue entry(const Json& json) { return BeaconryValue::fromJson(json); }
};

template <>
struct FieldCodec<std::vector<std::string>> {
  static Json write(const std::vector<std::string>& value) { return value; }
  static std::optional<std::vector<std::string>> read(const RecordReader& r, std::string_view key) {
    return r.optionalStrings(key);
  }
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static Json write(const std::vector<T>& values) {
    Json out = Json::array();
    for (const auto& value : values) out.push_back(FieldCodec<T>::write(value));
    return out;
  }
  static std::optional<std::vector<T>> read(const RecordReader& r, std::string_view key) {
    const Json* array = r.optionalArray(key);
    if (array == nullptr) return std::nullopt;
    std::vector<T> out;
    out.reserve(array->size());
    for (const auto& entry : *array) out.push_back(FieldCodec<T>::entry(entry));
    return out;
  }
};

// An object of named values, each required as its own field would be.
template <class T, class Compare>
struct FieldCodec<std::map<std::string, T, Compare>> {
  static Json write(const std::map<std::string, T, Compare>& values) {
    Json out = Json::object();
    for (const auto& [name, value] : values) out[name] = FieldCodec<T>::write(value);
    return out;
  }
  static std::optional<std::map<std::string, T, Compare>> read(const RecordReader& r, std::string_view key) {
    const Json* object = r.optionalObject(key);
    if (object == nullptr) return std::nullopt;
    const RecordReader entries(*object, std::string(r.name()) + "." + std::string(key));
    std::map<std::string, T, Compare> out;
    for (const auto& item : object->items()) {
      entries.value(item.key());
      out[item.key()] = *FieldCodec<T>::read(entries, item.key());
    }
    return out;
  }
};

// Event properties: any values, null included.
template <>
struct FieldCodec<PropertyMap> {
  static Json write(const PropertyMap& value) { return propertiesToJson(value); }
  static std::optional<PropertyMap> read(const RecordReader& r, std::string_view key) {
    const Json* object = r.optionalObject(key);
    if (object == nullptr) return std::nullopt;
    return propertiesFromJson(*object);
  }
};

namespace detail {

template <class T>
struct OptionalField : std::false_type {};
template <class T>
struct OptionalField<std::optional<T>> : std::true_type {
  using Value = T;
};

class FieldWriter {
 public:
  template <class T>
  void operator()(std::string_view key, const T& value) {
    if constexpr (OptionalField<T>::value) {
      if (value) json[std::string(key)] = FieldCodec<typename OptionalField<T>::Value>::write(*value);
    } else {
      json[std::string(key)] = FieldCodec<T>::write(value);
    }
  }

  Json json = Json::object();
};

class FieldReader {
 public:
  FieldReader(const Json& json, std::string_view recordName) : reader_(json, recordName) {}

  template <class T>
  void operator()(std::string_view key, T& value) const {
    if constexpr (OptionalField<T>::value) {
      value = FieldCodec<typename OptionalField<T>::Value>::read(reader_, key);
    } else {
      reader_.value(key);
      value = *FieldCodec<T>::read(reader_, key);
    }
  }

 private:
  RecordReader reader_;
};

}  // namespace detail

// The record as a JSON object of its fields in list order.
template <class Record, class Fields>
Json writeFields(const Record& record, const Fields& fields) {
  detail::FieldWriter writer;
  fields(writer, record);
  return std::move(writer.json);
}

// Fills `record` from a JSON object field by field in list order, so the first fault in that order is
// the one thrown (DecodingError naming `recordName` and the key). Keys not in the list are ignored.
template <class Record, class Fields>
void readFields(const Json& json, std::string_view recordName, const Fields& fields, Record& record) {
  detail::FieldReader reader(json, recordName);
  fields(reader, record);
}

template <class Record, class Fields>
Record readRecord(const Json& json, std::string_view recordName, const Fields& fields) {
  Record record{};
  readFields(json, recordName, fields, record);
  return record;
}

}  // namespace beaconry
