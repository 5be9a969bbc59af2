// A parsed JSON document: a tree of values held by an arena.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/views.h"

namespace zt::base::json {

// Integer: a number without fraction or exponent that fits in int64. Float: a number with a
// fraction or exponent that is finite as a 64-bit float. NumberText: every other number.
enum class Kind : uint8_t { Null, Bool, Integer, Float, NumberText, String, Array, Object };

struct Member;

// Arena-held and trivially destructible; the tree is released with its arena.
struct Value {
  Kind kind = Kind::Null;
  bool boolean = false;
  int64_t integer = 0;
  double number = 0;
  Str text;              // String: its decoded bytes; numbers: the number exactly as written
  List<Value> elements;  // Array
  List<Member> members;  // Object, in text order

  bool isNumber() const { return kind == Kind::Integer || kind == Kind::Float || kind == Kind::NumberText; }
  // The first member with this key (bytes compared), or null; null too when not an object.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
};

struct Member {
  Str key;
  Value value;
};

inline Value* Value::find(std::string_view key) {
  if (kind != Kind::Object) return nullptr;
  for (Member& m : members)
    if (m.key.view() == key) return &m.value;
  return nullptr;
}

inline const Value* Value::find(std::string_view key) const { return const_cast<Value*>(this)->find(key); }

}  // namespace zt::base::json
