// JSON reading and writing shared by every SDK record.
#include "Support/JsonRecord.h"

#include <cmath>
#include <limits>

#include "Support/Errors.h"

namespace beaconry {

Json parseJson(std::string_view text) {
  // The depth is checked while parsing, so a hostile text never builds a deep tree that a
  // recursive walk (ours or a destructor's) would have to descend.
  const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t event, Json&) {
    // The parser reports depth 0 for the outermost array or object, so 128 nested levels carry
    // depths 0 to 127 and the 129th is refused as it opens.
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= maximumJsonDepth) {
      raise(DecodingError::dataCorrupted, "JSON nested deeper than 128 levels");
    }
    // Returning false would make the parser silently drop the element; true keeps every one.
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), limitDepth);
  } catch (const Json::exception& e) {
    raise(DecodingError::dataCorrupted, e.what());
  }
}

namespace {

// Walks the whole tree and stops at the first infinity or NaN. Only floating-point values can be
// either, so integers, strings, booleans and null pass.
bool allNumbersFinite(const Json& json) {
  switch (json.type()) {
    case Json::value_t::number_float:
      return std::isfinite(json.get<double>());
    case Json::value_t::array:
    case Json::value_t::object:
      for (const auto& element : json) {
        if (!allNumbersFinite(element)) return false;
      }
      return true;
    default:
      return true;
  }
}

}  // namespace

std::string dumpJson(const Json& json) {
  if (!allNumbersFinite(json)) raise(EncodingError::invalidValue, "non-finite number");
  try {
    // An indent of -1 gives one line without blanks, false leaves non-ASCII characters unescaped,
    // and strict makes ill-formed UTF-8 throw rather than be replaced.
    return json.dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::exception& e) {
    raise(EncodingError::invalidValue, e.what());
  }
}

std::optional<std::int64_t> exactInteger(const Json& json) {
  // Unsigned values have to be handled first: is_number_integer is true for them as well, and
  // reading 2^63 as signed there would give a wrong number instead of nothing.
  if (json.is_number_unsigned()) {
    const auto value = json.get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (json.is_number_integer()) return json.get<std::int64_t>();
  if (json.is_number_float()) {
    // The range is tested before the cast because converting a double that does not fit is
    // undefined behaviour. -2^63 is let in, since an int64 holds it exactly.
    const double value = json.get<double>();
    // 2^63 itself is representable as a double but not as an int64.
    if (std::isfinite(value) && value == std::trunc(value) && value >= -0x1p63 && value < 0x1p63) {
      return static_cast<std::int64_t>(value);
    }
  }
  return std::nullopt;
}

// Refusing anything but an object here lets the readers look keys up without checking again. The
// name is copied, so recordName need not outlive the constructor.
RecordReader::RecordReader(const Json& json, std::string_view recordName) : json_(json), name_(recordName) {
  if (!json_.is_object()) {
    raise(DecodingError::typeMismatch, name_ + ": expected a JSON object");
  }
}

// For a record named "Event" and the key "id", the message reads "Event.id: missing".
void RecordReader::fail(DecodingError error, std::string_view key, std::string_view what) const {
  raise(error, name_ + "." + std::string(key) + ": " + std::string(what));
}

// Folds a missing key and a null into the same nullptr. The pointer leads into the caller's
// document, not to a copy.
const Json* RecordReader::optionalValue(std::string_view key) const {
  const auto it = json_.find(key);
  if (it == json_.end() || it->is_null()) return nullptr;
  return &*it;
}

// Unlike optionalValue, keeps the two cases apart: a missing key is keyNotFound, a null is
// valueNotFound.
const Json& RecordReader::value(std::string_view key) const {
  const auto it = json_.find(key);
  if (it == json_.end()) fail(DecodingError::keyNotFound, key, "missing");
  if (it->is_null()) fail(DecodingError::valueNotFound, key, "null");
  return *it;
}

// The shared step of the optional readers: nullptr for an absent or null key, the value when the
// predicate accepts it, otherwise a mismatch naming both the expected and the found type.
const Json* RecordReader::typed(std::string_view key, bool (Json::*isType)() const noexcept,
                                std::string_view expected) const {
  const Json* found = optionalValue(key);
  if (found != nullptr && !(found->*isType)()) {
    fail(DecodingError::typeMismatch, key,
         "expected " + std::string(expected) + ", found " + std::string(found->type_name()));
  }
  return found;
}

std::optional<std::string> RecordReader::optionalString(std::string_view key) const {
  const Json* found = typed(key, &Json::is_string, "a string");
  if (found == nullptr) return std::nullopt;
  return found->get<std::string>();
}

std::optional<std::int64_t> RecordReader::optionalInteger(std::string_view key) const {
  const Json* found = typed(key, &Json::is_number, "a number");
  if (found == nullptr) return std::nullopt;
  const auto integer = exactInteger(*found);
  // A second check after typed: the text "5" already failed there as not a number, while 1.5 or
  // 2^63 passes as a number and fails here.
  if (!integer) fail(DecodingError::typeMismatch, key, "expected a 64-bit integer");
  return integer;
}

std::optional<double> RecordReader::optionalNumber(std::string_view key) const {
  const Json* found = typed(key, &Json::is_number, "a number");
  if (found == nullptr) return std::nullopt;
  // Integers are accepted too and converted, so one beyond 2^53 may be rounded to the nearest
  // double.
  return found->get<double>();
}

std::optional<bool> RecordReader::optionalBoolean(std::string_view key) const {
  const Json* found = typed(key, &Json::is_boolean, "a boolean");
  if (found == nullptr) return std::nullopt;
  return found->get<bool>();
}

const Json* RecordReader::optionalObject(std::string_view key) const {
  return typed(key, &Json::is_object, "an object");
}

const Json* RecordReader::optionalArray(std::string_view key) const {
  return typed(key, &Json::is_array, "an array");
}

// An empty list gives an empty vector, not nothing. A null entry inside the list is not skipped
// but fails like any other non-string.
std::optional<std::vector<std::string>> RecordReader::optionalStrings(std::string_view key) const {
  const Json* array = optionalArray(key);
  if (array == nullptr) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(array->size());
  for (const auto& entry : *array) {
    if (!entry.is_string()) fail(DecodingError::typeMismatch, key, "expected a list of strings");
    out.push_back(entry.get<std::string>());
  }
  return out;
}

// A value that is not a string is a typeMismatch from optionalString; a string that does not parse
// is dataCorrupted.
std::optional<Uuid> RecordReader::optionalUuid(std::string_view key) const {
  const auto text = optionalString(key);
  if (!text) return std::nullopt;
  const auto uuid = Uuid::parse(*text);
  if (!uuid) fail(DecodingError::dataCorrupted, key, "not a UUID");
  return uuid;
}

// The required readers: presence first (keyNotFound, valueNotFound), then the optional reader's type
// check.
std::string RecordReader::string(std::string_view key) const {
  // Called only for its throws. Once it returns, the key is present and not null, so the optional
  // reader either throws or gives a value, and the dereference below never meets an empty one. The
  // other required readers rest on the same order.
  value(key);
  return *optionalString(key);
}
std::int64_t RecordReader::integer(std::string_view key) const {
  value(key);
  return *optionalInteger(key);
}
double RecordReader::number(std::string_view key) const {
  value(key);
  return *optionalNumber(key);
}
bool RecordReader::boolean(std::string_view key) const {
  value(key);
  return *optionalBoolean(key);
}
const Json& RecordReader::object(std::string_view key) const {
  value(key);
  // Refers into the document the reader was built on, so the reference lasts only as long as that
  // document is alive and unchanged.
  return *optionalObject(key);
}
const Json& RecordReader::array(std::string_view key) const {
  value(key);
  return *optionalArray(key);
}
std::vector<std::string> RecordReader::strings(std::string_view key) const {
  value(key);
  // A present but empty list satisfies the requirement and gives an empty vector.
  return *optionalStrings(key);
}
Uuid RecordReader::uuid(std::string_view key) const {
  value(key);
  return *optionalUuid(key);
}

}  // namespace beaconry
