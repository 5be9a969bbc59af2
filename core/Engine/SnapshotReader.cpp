// Value rules and object access for decoding saved project JSON into a ProjectSnapshot.
#include "Engine/SnapshotReader.h"

#include <cmath>
#include <limits>

#include "Base/JsonInteger.h"

namespace zoetra::snapshot::reading {
namespace {

using Kind = SnapshotDecodeError::Kind;
using json = nlohmann::json;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The engine writes a negative-zero float32 as the integer-looking token -0, which the JSON
// parser reads as the integer 0, dropping the sign. Such tokens are rewritten as -0.0 (outside
// strings only) so that -0 survives; integer fields read the -0.0 as the 0 it was. Returns
// false, leaving `out` alone, when the text holds no such token, which is the common case.
bool rewriteNegativeZeros(std::string_view text, std::string& out) {
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      continue;
    }
    if (c != '-' || i + 1 >= text.size() || text[i + 1] != '0') continue;
    if (i > 0 && (text[i - 1] == 'e' || text[i - 1] == 'E')) continue;  // an exponent's sign
    const std::size_t end = i + 2;
    if (end < text.size() &&
        (isDigit(text[end]) || text[end] == '.' || text[end] == 'e' || text[end] == 'E')) {
      continue;
    }
    if (copied == 0) out.reserve(text.size() + 16);
    out.append(text.substr(copied, end - copied)).append(".0");
    copied = end;
  }
  if (copied == 0) return false;
  out.append(text.substr(copied));
  return true;
}

// The snake-case conversion the decoder applies to keys: underscores go, the letter after each
// is made upper case ("fps_num" -> "fpsNum", "color2" unchanged).
std::string fieldName(std::string_view key) {
  std::string name;
  name.reserve(key.size());
  bool upper = false;
  for (char c : key) {
    if (c == '_') {
      upper = true;
      continue;
    }
    name.push_back(upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    upper = false;
  }
  return name;
}

const char* typeName(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::string:
      return "a string";
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    case json::value_t::number_float:
      return "a fractional number";
    default:
      return "a number";
  }
}

[[noreturn]] void failType(const PathNode& at, const char* expected, const json& value) {
  fail(Kind::typeMismatch, &at, std::string("expected ") + expected + ", found " + typeName(value));
}

}  // namespace

std::string pathText(const PathNode* node) {
  std::vector<const PathNode*> nodes;
  for (; node != nullptr; node = node->parent) nodes.push_back(node);
  std::string text;
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    if ((*it)->key.empty()) {
      text.append("[").append(std::to_string((*it)->index)).append("]");
    } else {
      if (!text.empty()) text.push_back('.');
      text.append((*it)->key);
    }
  }
  return text;
}

void fail(Kind kind, const PathNode* at, std::string detail) {
  throw SnapshotDecodeError(kind, pathText(at), detail);
}

std::int64_t readInteger(const json& value, const PathNode& at) {
  std::int64_t out = 0;
  const JsonIntegerProblem problem = readJsonInteger(value, out);
  if (problem == JsonIntegerProblem::none) return out;
  if (problem == JsonIntegerProblem::outOfRange) failType(at, "a 64-bit integer", value);
  // The engine's writer puts integers as integer tokens only; the one float an integer field can
  // hold is the -0.0 that rewriteNegativeZeros made of the token -0, which is the integer 0.
  if (value.is_number_float() && value.get<double>() == 0.0 && std::signbit(value.get<double>())) return 0;
  failType(at, "an integer", value);
}

double readNumber(const json& value, const PathNode& at) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    // The engine's written forms of non-finite float32 values.
    const auto& text = value.get_ref<const std::string&>();
    if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (text == "inf") return std::numeric_limits<double>::infinity();
    if (text == "-inf") return -std::numeric_limits<double>::infinity();
  }
  failType(at, "a number", value);
}

QString readText(const json& value, const PathNode& at) {
  if (value.is_string()) return QString::fromStdString(value.get_ref<const std::string&>());
  if (!value.is_array()) failType(at, "a string", value);
  // The engine's form of a string that is not UTF-8: its bytes as integers. Ill-formed sequences
  // become U+FFFD, so the text is readable even though it cannot round-trip exactly.
  QByteArray bytes;
  bytes.reserve(static_cast<qsizetype>(value.size()));
  for (std::size_t i = 0; i < value.size(); ++i) {
    const json& element = value[i];
    std::uint8_t byte = 0;
    if (readJsonInteger(element, byte) != JsonIntegerProblem::none) {
      const PathNode item{&at, {}, i};
      failType(item, "a byte value 0 to 255", element);
    }
    bytes.push_back(static_cast<char>(byte));
  }
  return QString::fromUtf8(bytes);
}

std::vector<double> readNumbers(const json& value, const PathNode& at) {
  if (!value.is_array()) failType(at, "an array of numbers", value);
  std::vector<double> numbers;
  numbers.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const PathNode item{&at, {}, i};
    numbers.push_back(readNumber(value[i], item));
  }
  return numbers;
}

json parseDocument(std::string_view text) {
  std::string rewritten;
  const std::string_view source = rewriteNegativeZeros(text, rewritten) ? rewritten : text;
  try {
    return json::parse(source.begin(), source.end());
  } catch (const json::exception& error) {
    fail(Kind::syntax, nullptr, error.what());
  }
}

ObjectReader::ObjectReader(const json& value, const PathNode* at) : object_(value), path_(at) {
  if (!value.is_object()) {
    if (at == nullptr) fail(Kind::typeMismatch, nullptr, "expected an object at the top level");
    failType(*at, "an object", value);
  }
}

const json* ObjectReader::find(std::string_view key) const {
  if (auto it = object_.find(key); it != object_.end()) return &*it;
  const std::string name = fieldName(key);
  for (auto it = object_.begin(); it != object_.end(); ++it) {
    if (fieldName(it.key()) == name) return &*it;
  }
  return nullptr;
}

const json& ObjectReader::require(std::string_view key, const PathNode& at) const {
  const json* value = find(key);
  if (value == nullptr) fail(Kind::missingKey, &at, "the key is missing");
  if (value->is_null()) fail(Kind::nullValue, &at, "null where a value is required");
  return *value;
}

bool ObjectReader::boolean(std::string_view key) const {
  return field(key, [](const json& value, const PathNode& at) {
    if (!value.is_boolean()) failType(at, "a boolean", value);
    return value.get<bool>();
  });
}

std::vector<Point> ObjectReader::points(std::string_view key) const {
  return field(key, [](const json& value, const PathNode& at) {
    requireArray(value, at);
    std::vector<Point> points;
    points.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      const PathNode item{&at, {}, i};
      points.push_back(readNumbers(value[i], item));
    }
    return points;
  });
}

std::optional<std::int64_t> ObjectReader::optionalInteger(std::string_view key) const {
  const PathNode at{path_, key};
  const json* value = find(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  return readInteger(*value, at);
}

const std::string& ObjectReader::tokenText(const json& value, const PathNode& at) {
  if (!value.is_string()) failType(at, "a token string", value);
  return value.get_ref<const std::string&>();
}

void ObjectReader::requireArray(const json& value, const PathNode& at) {
  if (!value.is_array()) failType(at, "an array", value);
}

void ObjectReader::failUnknownToken(const PathNode& at, const std::string& token,
                                    std::string_view enumeration) {
  fail(Kind::unknownToken, &at, "\"" + token + "\" is not a token of " + std::string(enumeration));
}

}  // namespace zoetra::snapshot::reading
