// Hashing of the snapshot's records: the std::hash adapter and the building blocks (numbers,
// number lists, enumerations) of their qHash functions.
#pragma once

#include <QHashFunctions>
#include <QString>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace zoetra::snapshot {

// std::hash for a record that has a qHash overload: `struct std::hash<R> : RecordHash {}`.
struct RecordHash {
  template <class R>
  std::size_t operator()(const R& record) const noexcept {
    return qHash(record, 0);
  }
};

}  // namespace zoetra::snapshot

namespace zoetra::snapshot::hashing {

// Equal records must hash equally: -0 and 0 compare equal, so both hash as 0. A NaN never equals
// anything, so any hash of it is consistent.
inline std::size_t mix(std::size_t seed, double value) noexcept { return qHashMulti(seed, value + 0.0); }

inline std::size_t mix(std::size_t seed, const QString& value) noexcept { return qHashMulti(seed, value); }

inline std::size_t mix(std::size_t seed, bool value) noexcept { return qHashMulti(seed, value); }

template <class T>
requires std::is_integral_v<T>
inline std::size_t mix(std::size_t seed, T value) noexcept { return qHashMulti(seed, value); }

template <class E>
requires std::is_enum_v<E>
inline std::size_t mix(std::size_t seed, E value) noexcept {
  return qHashMulti(seed, static_cast<std::underlying_type_t<E>>(value));
}

// Any other type brings its own qHash (the records).
template <class T>
requires std::is_class_v<T>
inline std::size_t mix(std::size_t seed, const T& value) noexcept {
  return qHashMulti(seed, qHash(value, 0));
}

// Lists hash their length too, so [[1], [2]] and [[1, 2]] differ.
template <class T>
inline std::size_t mix(std::size_t seed, const std::vector<T>& values) noexcept {
  seed = qHashMulti(seed, values.size());
  for (const auto& value : values) seed = mix(seed, value);
  return seed;
}

template <class... Fields>
inline std::size_t combine(std::size_t seed, const Fields&... fields) noexcept {
  ((seed = mix(seed, fields)), ...);
  return seed;
}

}  // namespace zoetra::snapshot::hashing
