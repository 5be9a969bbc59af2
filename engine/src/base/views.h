// Arena-held views: a counted byte string and an ordered run of elements.
#pragma once

#include <cstddef>
#include <string_view>

namespace zt::base {

// A counted byte string held by an arena (or a constant of the engine). Not owning, not
// NUL-terminated as far as callers are concerned; compares byte for byte.
struct Str {
  const char* data = "";
  size_t size = 0;

  constexpr Str() = default;
  constexpr Str(std::string_view text) : data(text.data()), size(text.size()) {}
  constexpr std::string_view view() const { return {data, size}; }
  constexpr operator std::string_view() const { return view(); }
  constexpr bool empty() const { return size == 0; }
  friend constexpr bool operator==(Str a, Str b) { return a.view() == b.view(); }
};

// An ordered run of elements held by an arena. Copying a List copies the view only.
template <typename T>
struct List {
  T* data = nullptr;
  size_t size = 0;

  T* begin() const { return data; }
  T* end() const { return data + size; }
  T& operator[](size_t i) const { return data[i]; }
  bool empty() const { return size == 0; }
  friend bool operator==(const List& a, const List& b) {
    if (a.size != b.size) return false;
    for (size_t i = 0; i < a.size; ++i)
      if (!(a.data[i] == b.data[i])) return false;
    return true;
  }
};

}  // namespace zt::base
