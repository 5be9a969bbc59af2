// Token tables of the project snapshot's enumerations and the lookups they all share.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <optional>
#include <string_view>

namespace zoetra::snapshot {

// Specialised once per enumeration next to its declaration: `name` (used in decoding errors) and
// `tokens`, the snake-case JSON form of every case in case order. Case i has the numeric value i,
// which is also the engine's value for it, so no second table maps cases to engine numbers.
template <class E>
struct EnumTable;

template <class E>
constexpr std::size_t caseCount() {
  return EnumTable<E>::tokens.size();
}

// The case's token, the form the engine reads and writes ("floyd_steinberg").
template <class E>
constexpr std::string_view rawValue(E value) {
  const auto index = static_cast<std::size_t>(value);
  assert(index < caseCount<E>() && "enumeration value outside its table");
  return EnumTable<E>::tokens[index];
}

// The case whose token is exactly `token` (case-sensitive, no other spelling), or nothing.
template <class E>
constexpr std::optional<E> fromRawValue(std::string_view token) {
  const auto& tokens = EnumTable<E>::tokens;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i] == token) return static_cast<E>(i);
  }
  return std::nullopt;
}

// Every case in table order.
template <class E>
constexpr std::array<E, caseCount<E>()> allCases() {
  std::array<E, caseCount<E>()> cases{};
  for (std::size_t i = 0; i < cases.size(); ++i) cases[i] = static_cast<E>(i);
  return cases;
}

}  // namespace zoetra::snapshot
