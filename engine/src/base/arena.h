// Region allocator: blocks drawn from the C allocator, released only as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>

namespace zt::base {

// Not thread-safe; one arena belongs to one project model (or one scratch computation).
// Allocation never throws: a null result means the C allocator is exhausted.
class Arena {
 public:
  Arena() = default;
  ~Arena() { release(); }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  Arena(Arena&& other) noexcept
      : head_(other.head_),
        used_(other.used_),
        capacity_(other.capacity_),
        reserved_total_(other.reserved_total_) {
    other.head_ = nullptr;
    other.used_ = other.capacity_ = other.reserved_total_ = 0;
  }
  Arena& operator=(Arena&& other) noexcept {
    if (this != &other) {
      release();
      head_ = other.head_;
      used_ = other.used_;
      capacity_ = other.capacity_;
      reserved_total_ = other.reserved_total_;
      other.head_ = nullptr;
      other.used_ = other.capacity_ = other.reserved_total_ = 0;
    }
    return *this;
  }

  void* allocate(size_t size, size_t align = alignof(std::max_align_t));

  // Uninitialised storage for n objects of a trivially destructible type (nothing is ever
  // destroyed individually).
  template <typename T>
  T* allocArray(size_t n) {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    if (n > SIZE_MAX / sizeof(T)) return nullptr;
    return static_cast<T*>(allocate(n * sizeof(T) == 0 ? 1 : n * sizeof(T), alignof(T)));
  }

  // A copy of the bytes; an empty view gives a non-null empty string. Null on exhaustion.
  const char* copyString(std::string_view text);

  // Returns every block to the C allocator.
  void release();

  size_t bytesReserved() const { return reserved_total_; }

 private:
  struct Block {
    Block* next;
    size_t size;
  };
  static constexpr size_t kFirstBlock = 4096;
  static constexpr size_t kMaxBlock = size_t{1} << 24;

  Block* head_ = nullptr;
  size_t used_ = 0;      // bytes used in head_ after its header
  size_t capacity_ = 0;  // bytes usable in head_ after its header
  size_t reserved_total_ = 0;
};

}  // namespace zt::base
