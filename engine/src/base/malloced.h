// Owners of blocks from the C allocator, for buffers that the engine must be able to refuse
// instead of throwing when memory runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace zt::base {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// An array from malloc, released with free.
template <typename T>
using Malloced = std::unique_ptr<T[], FreeDeleter>;

// Room for n elements (contents undefined); null when memory is short or n x sizeof(T)
// exceeds the largest object. Zero elements still take one byte, so that null always means failure.
template <typename T>
Malloced<T> mallocArray(size_t n) {
  if (n > PTRDIFF_MAX / sizeof(T)) return nullptr;
  return Malloced<T>(static_cast<T*>(std::malloc(n == 0 ? 1 : n * sizeof(T))));
}

}  // namespace zt::base
