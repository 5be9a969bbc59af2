// New model lists made from old ones with one element added, inserted or removed.
#pragma once

#include <cstddef>

#include "base/arena.h"
#include "base/err.h"
#include "base/views.h"

namespace zt::project {

// Every change makes a new list in the arena and leaves the old storage as it was. Lists of a
// working copy may share storage (a copied clip shares its keyframes with the original), so
// changing one in place could change another; the arena is released whole, so the old storage
// costs nothing beyond its bytes until the next edit.

// list with value inserted before position (0 to list.size).
template <typename T>
base::Status inserted(base::Arena& arena, const base::List<T>& list, size_t position, const T& value,
                      base::List<T>& out) {
  T* items = arena.allocArray<T>(list.size + 1);
  if (items == nullptr) return base::Err::OutOfMemory;
  for (size_t i = 0; i < position; ++i) new (&items[i]) T(list[i]);
  new (&items[position]) T(value);
  for (size_t i = position; i < list.size; ++i) new (&items[i + 1]) T(list[i]);
  out = base::List<T>{items, list.size + 1};
  return {};
}

template <typename T>
base::Status appended(base::Arena& arena, const base::List<T>& list, const T& value, base::List<T>& out) {
  return inserted(arena, list, list.size, value, out);
}

// list without the element at position (0 to list.size - 1); the others keep their order.
template <typename T>
base::Status removed(base::Arena& arena, const base::List<T>& list, size_t position, base::List<T>& out) {
  T* items = arena.allocArray<T>(list.size - 1);
  if (items == nullptr) return base::Err::OutOfMemory;
  size_t n = 0;
  for (size_t i = 0; i < list.size; ++i)
    if (i != position) new (&items[n++]) T(list[i]);
  out = base::List<T>{items, n};
  return {};
}

}  // namespace zt::project
