// Strict reading of saved project JSON into snapshot values: key paths, value rules, record readers.
#pragma once

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Engine/ProjectSnapshot.h"

namespace zoetra::snapshot::reading {

// One step of the key path from the document's root to the value being read, kept on the stack of
// the readers and turned into text only when decoding fails.
struct PathNode {
  const PathNode* parent = nullptr;
  std::string_view key;   // empty for a list element
  std::size_t index = 0;  // position in the list when key is empty
};

std::string pathText(const PathNode* node);

[[noreturn]] void fail(SnapshotDecodeError::Kind kind, const PathNode* at, std::string detail);

// Value rules shared by every field of every record.
std::int64_t readInteger(const nlohmann::json& value, const PathNode& at);
double readNumber(const nlohmann::json& value, const PathNode& at);
QString readText(const nlohmann::json& value, const PathNode& at);
std::vector<double> readNumbers(const nlohmann::json& value, const PathNode& at);

// Parses the document text; a syntax fault is a SnapshotDecodeError of kind `syntax`.
nlohmann::json parseDocument(std::string_view text);

// The members of one JSON object that stands for a record. Every accessor requires its key to be
// present and not null unless its name says optional; keys no accessor asks for are ignored.
class ObjectReader {
 public:
  // Fails with a type mismatch at `at` unless `value` is an object.
  ObjectReader(const nlohmann::json& value, const PathNode* at);

  std::int64_t integer(std::string_view key) const { return field(key, readInteger); }
  double number(std::string_view key) const { return field(key, readNumber); }
  QString text(std::string_view key) const { return field(key, readText); }
  std::vector<double> numbers(std::string_view key) const { return field(key, readNumbers); }
  bool boolean(std::string_view key) const;
  std::vector<Point> points(std::string_view key) const;
  std::optional<std::int64_t> optionalInteger(std::string_view key) const;

  template <class E>
  E token(std::string_view key) const {
    return field(key, [](const nlohmann::json& value, const PathNode& at) {
      const std::string& text = tokenText(value, at);
      if (auto parsed = fromRawValue<E>(text)) return *parsed;
      failUnknownToken(at, text, EnumTable<E>::name);
    });
  }

  // `read` takes an ObjectReader and returns the record.
  template <class Read>
  auto record(std::string_view key, Read read) const {
    return field(
        key, [&](const nlohmann::json& value, const PathNode& at) { return read(ObjectReader(value, &at)); });
  }

  template <class Read>
  auto optionalRecord(std::string_view key, Read read) const
      -> std::optional<decltype(read(std::declval<ObjectReader>()))> {
    const PathNode at{path_, key};
    const nlohmann::json* value = find(key);
    if (value == nullptr || value->is_null()) return std::nullopt;
    return read(ObjectReader(*value, &at));
  }

  template <class Read>
  auto list(std::string_view key, Read read) const {
    return field(key, [&](const nlohmann::json& value, const PathNode& at) {
      std::vector<decltype(read(std::declval<ObjectReader>()))> items;
      requireArray(value, at);
      items.reserve(value.size());
      for (std::size_t i = 0; i < value.size(); ++i) {
        const PathNode item{&at, {}, i};
        items.push_back(read(ObjectReader(value[i], &item)));
      }
      return items;
    });
  }

 private:
  // The member named `key`, or null when absent. Keys are matched as the decoder's snake-case
  // conversion does: a member whose key converts to the same field name also counts.
  const nlohmann::json* find(std::string_view key) const;

  template <class ReadValue>
  auto field(std::string_view key, ReadValue readValue) const
      -> std::invoke_result_t<ReadValue, const nlohmann::json&, const PathNode&> {
    const PathNode at{path_, key};
    return readValue(require(key, at), at);
  }

  const nlohmann::json& require(std::string_view key, const PathNode& at) const;
  static const std::string& tokenText(const nlohmann::json& value, const PathNode& at);
  static void requireArray(const nlohmann::json& value, const PathNode& at);
  [[noreturn]] static void failUnknownToken(const PathNode& at, const std::string& token,
                                            std::string_view enumeration);

  const nlohmann::json& object_;
  const PathNode* path_;
};

// Record readers, one per record, each in the file of its record.
Canvas readCanvas(const ObjectReader& in);
Output readOutput(const ObjectReader& in);
Asset readAsset(const ObjectReader& in);
Track readTrack(const ObjectReader& in);
FrameOverride readFrameOverride(const ObjectReader& in);
Transition readTransition(const ObjectReader& in);
Clip readClip(const ObjectReader& in);
Filter readFilter(const ObjectReader& in);
Mask readMask(const ObjectReader& in);
Keyframe readKeyframe(const ObjectReader& in);
Animation readAnimation(const ObjectReader& in);

}  // namespace zoetra::snapshot::reading
